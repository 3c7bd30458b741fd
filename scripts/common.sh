# Shared by the scripts: package installs and the builds, with the shell
# harness (scratch folders, the virtual display, ...) of
# tests/support/harness.sh. Sourced, not run.

cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
source tests/support/harness.sh

# What building and running the program needs. Mesa's software OpenGL gives
# SDL an accelerated renderer on machines without a GPU.
RUN_PACKAGES=(cmake make g++ libsdl2-dev libgl1-mesa-dri)
# What the run command needs besides where there is no display.
HEADLESS_PACKAGES=(xvfb imagemagick)
# And what the tests, the benchmarks and the picture script need besides:
# GoogleTest and Google Benchmark; Xvfb, Xlib and XTEST for the program on a
# real X server; valgrind; clang and its tools; and for the package, CPack's
# dependency scan (dpkg-dev, file), lintian, AppStream's and the desktop
# entry's validators, man and hardening-check (devscripts); and for native
# Wayland, sway with its headless backend, grim for captures, Mesa's EGL and
# Python to read sway's answers.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev "${HEADLESS_PACKAGES[@]}" libx11-dev libxtst-dev
    x11-utils valgrind clang clang-tidy clang-format cppcheck desktop-file-utils appstream dpkg-dev file
    lintian man-db devscripts sway grim libegl1 libegl-mesa0 python3)

# What building for the web needs: Debian's Emscripten, and CMake to drive it;
# ImageMagick scales the web app's icons.
WEB_PACKAGES=(cmake make emscripten node-acorn libsdl2-dev dpkg-dev imagemagick)
# Chromium for the web tests, with the setuid helper that keeps its sandbox
# on where the user may make no user namespaces.
CHROMIUM_PACKAGES=(chromium chromium-sandbox)

# Emscripten's JavaScript optimiser loads Debian's node-acorn, which a
# Node.js from elsewhere, first on PATH, finds only through NODE_PATH.
web_environment() {
    export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
}

# Installs whichever of the named Debian packages are missing.
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q || exit 1
    # Another apt at work (unattended upgrades, or a second install sharing
    # the package cache) holds its locks for a while: dpkg's lock is waited
    # for, the cache's is tried again.
    local attempt log
    log=$(mktemp) || exit 1
    for attempt in $(seq 30); do
        DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends \
            -o DPkg::Lock::Timeout=300 "${missing[@]}" 2>&1 | tee "$log"
        [ "${PIPESTATUS[0]}" -eq 0 ] && { rm -f "$log"; return 0; }
        grep -q "Could not get lock" "$log" || break
        echo "apt is busy elsewhere; trying again in 10 s (attempt $attempt of 30)"
        sleep 10
    done
    rm -f "$log"
    exit 1
}

# Runs a command as root: directly when root already, through sudo
# otherwise, saying so first.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        command -v sudo >/dev/null || { echo "Not root, and no sudo to run: $*" >&2; exit 1; }
        echo "Running as root, through sudo: $*" >&2
        sudo DEBIAN_FRONTEND="${DEBIAN_FRONTEND:-}" "$@"
    fi
}

# Configures, builds and (where the preset has tests) tests one build of
# CMakePresets.json, using every core; further arguments (--fresh) go to
# cmake --workflow.
workflow() {
    CMAKE_BUILD_PARALLEL_LEVEL=$(nproc) CTEST_PARALLEL_LEVEL=$(nproc) cmake --workflow --preset "$1" "${@:2}"
}

# Adds arm64 to dpkg's architectures, where it is missing, so that SDL and
# GoogleTest for arm64 can be installed through multiarch.
enable_arm64() {
    dpkg --print-foreign-architectures | grep -qx arm64 && return 0
    echo "Adding arm64 to dpkg's architectures"
    as_root dpkg --add-architecture arm64 || exit 1
    as_root apt-get update -q || exit 1
}

# Unpacks Debian's source of the SDL that the Linux build uses (the version
# of the installed libsdl2-dev) into build/sdl-source/, once, and leaves its
# path in $SDL_SOURCE. SDL for Windows and for the web is built from it, so
# every platform runs the same SDL and nothing but Debian's packages is
# fetched. Where apt has no source index, one is added that names the same
# places as the machine's own apt sources.
sdl_source() {
    ensure_packages libsdl2-dev dpkg-dev
    local version unpacked
    # The native package's: with arm64's installed too, the name alone names both.
    version=$(dpkg-query -W -f='${source:Version}' "libsdl2-dev:$(dpkg --print-architecture)")
    unpacked="$PWD/build/sdl-source/$version"
    if [ ! -e "$unpacked/.unpacked" ]; then
        if ! apt-cache showsrc libsdl2 2>/dev/null | grep -qx "Version: $version"; then
            add_source_index || return 1
        fi
        rm -rf "$unpacked" && mkdir -p "$unpacked" || return 1
        echo "Fetching Debian's source of SDL $version (apt-get source libsdl2=$version)"
        (cd "$unpacked" && apt-get source -q "libsdl2=$version" >apt-source.log 2>&1) ||
            { cat "$unpacked/apt-source.log" >&2; return 1; }
        touch "$unpacked/.unpacked"
    fi
    SDL_SOURCE=$(find "$unpacked" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)
    [ -n "$SDL_SOURCE" ] || { echo "No unpacked SDL source in $unpacked" >&2; return 1; }
}

# Adds deb-src entries for exactly the places the machine's deb entries name,
# then updates apt's lists.
add_source_index() {
    local list=/etc/apt/sources.list.d/cellgarth2-deb-src
    echo "apt has no source index for SDL: adding $list.{sources,list} from the machine's own apt sources"
    {
        for file in /etc/apt/sources.list.d/*.sources; do
            [ -e "$file" ] && [ "$file" != "$list.sources" ] || continue
            sed 's/^Types:.*/Types: deb-src/' "$file"
            echo
        done
    } | as_root tee "$list.sources" >/dev/null
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | grep '^deb ' | sed 's/^deb /deb-src /' |
        as_root tee "$list.list" >/dev/null
    as_root apt-get update -q >/dev/null || return 1
}

# Builds SDL from $SDL_SOURCE for another platform, windows or web, and
# installs it into build/sdl-$1/install, once; a second run finds it there.
# Windows gets SDL2.dll to ship beside the program; the web a static library,
# as Emscripten links everything into one module.
#
# SDL ships inside the Windows zip and the web page, so it is built to be the
# same bytes wherever and whenever: its source and build paths, which its
# assertions name, are mapped to relative ones (quoted within the flags, for
# a checkout whose path has spaces), and SDL2.dll carries no link time.
# install/.built says how SDL was built; one built otherwise is built again.
build_sdl() {
    local platform=$1 configure
    case $platform in
    windows) configure=(cmake -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/x86_64-w64-mingw32.cmake" -DSDL_SHARED=ON
        -DSDL_STATIC=OFF -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--no-insert-timestamp) ;;
    web) configure=(emcmake cmake -DSDL_SHARED=OFF -DSDL_STATIC=ON) ;;
    *) echo "build_sdl: no such platform: $platform" >&2; return 1 ;;
    esac
    local root="$PWD/build/sdl-$platform" how="SDL for $platform, reproducible: paths mapped, no link time"
    if [ "$(cat "$root/install/.built" 2>/dev/null)" = "$how" ]; then
        echo "Using SDL for $platform built before, in $root/install"
        return 0
    fi
    sdl_source || return 1
    echo "Building SDL for $platform from $SDL_SOURCE (once; it is kept in $root)"
    rm -rf "$root" && mkdir -p "$root" || return 1
    local maps="\"-ffile-prefix-map=$SDL_SOURCE=$(basename "$SDL_SOURCE")\" \"-ffile-prefix-map=$root/build=build\""
    "${configure[@]}" -S "$SDL_SOURCE" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$root/install" \
        -DCMAKE_C_FLAGS="$maps" -DSDL_TEST=OFF >"$root/configure.log" 2>&1 ||
        { tail -n 30 "$root/configure.log" >&2; return 1; }
    cmake --build "$root/build" --parallel "$(nproc)" >"$root/build.log" 2>&1 || { tail -n 30 "$root/build.log" >&2; return 1; }
    cmake --install "$root/build" >"$root/install.log" 2>&1 || { tail -n 30 "$root/install.log" >&2; return 1; }
    echo "$how" >"$root/install/.built"
}
