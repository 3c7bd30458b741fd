# Shared by the scripts: package installs, the virtual display and the
# builds. Sourced, not run.

cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

# What building and running the program needs. Mesa's software OpenGL gives
# SDL an accelerated renderer on machines without a GPU.
RUN_PACKAGES=(cmake make g++ libsdl2-dev libgl1-mesa-dri)
# What the run command needs besides where there is no display.
HEADLESS_PACKAGES=(xvfb imagemagick)
# And what the tests, the benchmarks and the picture script need besides:
# GoogleTest and Google Benchmark; Xvfb, Xlib and XTEST for the program on a
# real X server; valgrind; clang and its tools; and for the package, CPack's
# dependency scan (dpkg-dev, file), lintian, AppStream's and the desktop
# entry's validators, man and hardening-check (devscripts).
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev "${HEADLESS_PACKAGES[@]}" libx11-dev libxtst-dev
    x11-utils valgrind clang clang-tidy clang-format cppcheck desktop-file-utils appstream dpkg-dev file
    lintian man-db devscripts)

# Installs whichever of the named Debian packages are missing.
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q || exit 1
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}" || exit 1
}

# Runs a command as root: directly when root already, through sudo otherwise.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        command -v sudo >/dev/null || { echo "Not root, and no sudo to run: $*" >&2; exit 1; }
        sudo DEBIAN_FRONTEND="${DEBIAN_FRONTEND:-}" "$@"
    fi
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

# Configures, builds and (where the preset has tests) tests one build of
# CMakePresets.json, using every core.
workflow() {
    CMAKE_BUILD_PARALLEL_LEVEL=$(nproc) CTEST_PARALLEL_LEVEL=$(nproc) cmake --workflow --preset "$1"
}
