# Shared by scripts/run and scripts/test: package installs and the build.
# Sourced, not run.

cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
BUILD_DIR=${BUILD_DIR:-build}

# What building and running the program needs. Mesa's software OpenGL gives
# SDL an accelerated renderer on machines without a GPU.
RUN_PACKAGES=(cmake make g++ libsdl2-dev libgl1-mesa-dri)
# And what the tests, the benchmarks and the picture script need besides.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb libx11-dev libxtst-dev valgrind
    clang-tidy clang-format cppcheck imagemagick x11-utils desktop-file-utils dpkg-dev)

# Installs whichever of the named Debian packages are missing.
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Missing packages (${missing[*]}) and no sudo to install them." >&2; exit 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -q || exit 1
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" || exit 1
}

# Starts Xvfb on the first free display number, logging to $1, and exports
# DISPLAY for it; the server's process id is left in $server.
start_virtual_display() {
    local displayfd number
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -screen 0 800x600x24 -nolisten tcp >"$1" 2>&1 &
    server=$!
    if ! read -r -t 20 -u "$displayfd" number; then
        echo "The virtual display did not start:" >&2
        cat "$1" >&2
        return 1
    fi
    export DISPLAY=":$number"
}

# Configures (once) and builds the given targets, or everything.
build() {
    cmake -S . -B "$BUILD_DIR" "${CMAKE_OPTIONS[@]}" >/dev/null || exit 1
    cmake --build "$BUILD_DIR" --parallel "$(nproc)" ${1:+--target "$@"} || exit 1
}
