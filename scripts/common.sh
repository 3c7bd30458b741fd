# shellcheck shell=bash
# Shared by the scripts: package installs and the builds, with the shell
# harness (scratch folders, the virtual display, ...) of
# harness/shell.sh. Sourced, not run.

cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
# shellcheck source=../harness/shell.sh
source harness/shell.sh

# The characters that CMakeLists.txt refuses in the checkout's path, and
# why, where the build only says so in errors about its own files (a
# double quote, a semicolon, a backslash, # < >, [ ], a colon, a bar, a
# question mark, a comma): the scripts say it first, before anything is
# installed. Every other printable character works (Configure.FolderNames).
refused=
for character in '"' ';' '\' '#' '<' '>' '[' ']' ':' '|' '?' ','; do
    [[ $PWD == *"$character"* ]] && refused+=" $character"
done
if [ -n "$refused" ]; then
    echo "The checkout's path holds${refused}, which CMake cannot build in: $PWD" >&2
    echo "Move the checkout, or rename the folder, to a path without any of: \" ; \\ # < > [ ] : | ? ," >&2
    exit 1
fi
unset character refused

# Stops, naming the character, where the checkout's path holds one that
# Wine cannot take: it cannot load Windows' own libraries from a prefix, nor
# start a program, whose path holds an asterisk, which no Windows file name
# may hold.
wine_takes_the_path() {
    if [[ $PWD == *'*'* ]]; then
        echo "The checkout's path holds the character *, in which Wine can run no program: $PWD" >&2
        echo "Move the checkout, or rename the folder, to a path without it for the Windows build's tests." >&2
        exit 1
    fi
}

# What building and running the program needs. Mesa's software OpenGL gives
# SDL an accelerated renderer on machines without a GPU.
# shellcheck disable=SC2034 # read by the scripts that source this file
RUN_PACKAGES=(cmake make g++ libsdl2-dev libgl1-mesa-dri)
# What the run command needs besides where there is no display.
HEADLESS_PACKAGES=(xvfb imagemagick)
# And what the tests, the benchmarks and the picture script need besides:
# GoogleTest and Google Benchmark; Xvfb, Xlib and XTEST for the program on a
# real X server; valgrind; clang and its tools, cppcheck and shellcheck; and
# for the package, CPack's dependency scan (dpkg-dev, file), lintian,
# AppStream's and the desktop entry's validators, man and hardening-check
# (devscripts); for native Wayland, sway with its headless backend, grim
# for captures, Mesa's EGL and Python to read sway's answers, with XWayland,
# xprop (x11-utils) and wayland-info for the window system SDL chooses where
# both run; the s390x cross compiler, for the configure's refusal of a
# big-endian target; and git, for the release's refusal of uncommitted
# changes.
# shellcheck disable=SC2034 # read by the scripts that source this file
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev "${HEADLESS_PACKAGES[@]}" libx11-dev libxtst-dev
    x11-utils valgrind clang clang-tidy clang-format cppcheck shellcheck desktop-file-utils appstream dpkg-dev file
    lintian man-db devscripts sway grim libegl1 libegl-mesa0 python3 xwayland wayland-utils g++-s390x-linux-gnu git)

# Sets WESTON_PACKAGES to weston and the headers of its libweston
# (libweston-N-dev, N weston's major version), for the Wayland test's run
# under weston, where it is used: where the installed SDL is 2.30 or later.
# Older SDL (Debian 12's 2.26) crashes on weston's headless backend, which
# has no seat, so the test skips weston there and nothing is added.
weston_packages() {
    local sdl major minor weston
    WESTON_PACKAGES=()
    sdl=$(dpkg-query -W -f='${Version}' libsdl2-dev 2>/dev/null) || return 0
    IFS=.+- read -r major minor _ <<<"$sdl"
    ((major > 2 || (major == 2 && minor >= 30))) || return 0
    weston=$(apt-cache show --no-all-versions weston 2>/dev/null | sed -n 's/^Version: \([0-9]*\)\..*/\1/p')
    [ -n "$weston" ] || { echo "SDL $sdl runs under weston, but apt has no weston to install" >&2; return 1; }
    # shellcheck disable=SC2034 # an output, read by the scripts that source this file
    WESTON_PACKAGES=(weston "libweston-$weston-dev" pkgconf)
}

# KDE Plasma's compositor for the desktop tests: KWin on Wayland, which
# brings XWayland, with Breeze's window decoration (without one KWin draws
# no title bar) and a session bus for its scripting interface. Debian 12's
# Plasma 5 and Debian 13's and 14's Plasma 6 name them alike.
# shellcheck disable=SC2034 # read by the scripts that source this file
KDE_PACKAGES=(kwin-wayland kwin-style-breeze dbus-daemon dbus-bin)

# Sets GNOME_PACKAGES to what the GNOME test needs: GNOME Shell with
# XWayland, D-Bus's session tools and gdbus; and the libdecor plugin that the
# package recommends, by the name this release has (Debian 13 and later:
# the GTK one, their default; Debian 12 has the cairo one alone), since on
# SDL 3 the window is a native Wayland one whose title bar libdecor draws.
gnome_packages() {
    local plugin=libdecor-0-plugin-1-gtk
    apt-cache show libdecor-0-plugin-1-gtk >/dev/null 2>&1 || plugin=libdecor-0-plugin-1-cairo
    # shellcheck disable=SC2034 # an output, read by the scripts that source this file
    GNOME_PACKAGES=(gnome-shell xwayland dbus-daemon libglib2.0-bin "$plugin")
}

# What building for the web needs: Debian's Emscripten, and CMake to drive it;
# ImageMagick scales the web app's icons; GoogleTest's source for the tests
# that run under Node.js.
# shellcheck disable=SC2034 # read by the scripts that source this file
WEB_PACKAGES=(cmake make emscripten node-acorn libsdl2-dev dpkg-dev imagemagick googletest)
# Chromium for the web tests, with the setuid helper that keeps its sandbox
# on where the user may make no user namespaces.
# shellcheck disable=SC2034 # read by the scripts that source this file
CHROMIUM_PACKAGES=(chromium chromium-sandbox)

# The packages that Debian names differently from one release to the next,
# chosen here alone by what the release's apt has (its lists are read first
# where there are none). Sets
#   WEBKIT_PACKAGES   WebKit for the web tests: WebKitGTK's WebDriver, which
#                     brings WebKitGTK and its MiniBrowser (webkit2gtk-driver
#                     in Debian 12 and 13, webkitgtk-webdriver from Debian 14
#                     on), and Mesa's OpenGL for its WebGL on Xvfb;
#   WINE_PACKAGE      wine64, which installs Wine's 64-bit loader
#                     /usr/lib/wine/wine64 that runs the Windows build's
#                     tests, or nothing where the release has no wine64
#                     (Debian 14 so far has no Wine at all);
#   SDL2_SOURCE_SUITE where SDL for Windows and the web, SDL 2 itself, comes
#                     from: empty where the Linux build's libsdl2-dev is built
#                     from Debian's libsdl2 source (Debian 12 and 13), whose
#                     version it then is; trixie where libsdl2-dev is
#                     sdl2-compat, SDL 2's interface on SDL 3 (Debian 14), so
#                     that it is Debian 13's libsdl2 source (docs/windows.md
#                     says why that one).
release_packages() {
    compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null || as_root apt-get update -q >/dev/null || exit 1
    local webdriver=webkit2gtk-driver wine=wine64 sdl=
    apt_has "$webdriver" || webdriver=webkitgtk-webdriver
    apt_has "$wine" || wine=
    [ "$(apt-cache show --no-all-versions libsdl2-dev 2>/dev/null | sed -n 's/^Source: \([^ ]*\).*/\1/p' | head -n 1)" = libsdl2 ] ||
        sdl=trixie
    # shellcheck disable=SC2034 # outputs, read by the scripts that source this file
    WEBKIT_PACKAGES=("$webdriver" xvfb libgl1-mesa-dri) WINE_PACKAGE=$wine SDL2_SOURCE_SUITE=$sdl
}

# Succeeds where apt has a version of package $1 to install.
apt_has() {
    local candidate
    candidate=$(LC_ALL=C apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

# Emscripten's JavaScript optimiser loads Debian's node-acorn, which a
# Node.js from elsewhere, first on PATH, finds only through NODE_PATH.
# emcc formats its warning about an absolute -I path with Python's %
# operator, the path inside the format, so a path holding a percent sign
# stops it with a Python error: the web's scripts stop first, naming it.
web_environment() {
    if [[ $PWD == *%* ]]; then
        echo "The checkout's path holds the character %, which Emscripten cannot build in: $PWD" >&2
        echo "Move the checkout, or rename the folder, to a path without it for the web build." >&2
        exit 1
    fi
    export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
}

# Installs whichever of the named Debian packages are missing.
ensure_packages() {
    local missing=() package wanted
    for package in "$@"; do
        # A name without an architecture is the machine's own, or one for
        # every architecture: arm64's SDL alone does not stand for it.
        wanted="($(dpkg --print-architecture)|all)"
        [[ $package == *:* ]] && wanted='[^ ]+'
        dpkg-query -W -f='${Status} ${Architecture}\n' "$package" 2>/dev/null |
            grep -E "ok installed $wanted\$" >/dev/null || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q || exit 1
    # Another apt at work (unattended upgrades, or a second install sharing
    # the package cache) holds its locks for a while: dpkg's lock is waited
    # for, the cache's is tried again. apt speaks the C locale here, so that
    # its message about the lock reads the same in any language.
    # Its output is shown as it comes and kept in a variable, not a file,
    # so that nothing is left behind when the install is interrupted; tee
    # appends, so that a log file that standard output goes to keeps what
    # came before.
    local attempt output screen
    exec {screen}>&1
    for attempt in $(seq 30); do
        output=$(DEBIAN_FRONTEND=noninteractive as_root env LC_ALL=C apt-get install -y -q --no-install-recommends \
            -o DPkg::Lock::Timeout=300 "${missing[@]}" 2>&1 | tee -a "/dev/fd/$screen"
            exit "${PIPESTATUS[0]}") && { exec {screen}>&-; return 0; }
        [[ $output == *"Could not get lock"* ]] || break
        echo "apt is busy elsewhere; trying again in 10 s (attempt $attempt of 30)"
        sleep 10
    done
    exec {screen}>&-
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

# Every script installs what its tests need before it runs them, so a test
# skipped here would be one that never ran, unseen: CELLGARTH_NO_SKIPS=1
# makes a missing tool fail its test, and workflow fails when ctest reports
# any test skipped.
export CELLGARTH_NO_SKIPS=1

# Configures, builds and (where the preset has tests) tests one build of
# CMakePresets.json, using every core; further arguments (--fresh) go to
# cmake --workflow. Its standard output, where ctest lists what it
# skipped, is kept in build/workflow-PRESET.log. Two scripts that build in
# one tree (scripts/run and scripts/release in build/run, scripts/test-web
# and scripts/run-web in build/web) would race there, so the workflow holds
# a lock on the tree's .workflow.lock, and one started meanwhile waits for
# it, saying so. The lock is this shell's alone: the commands it runs do not
# inherit it, so a server or wineserver they leave running cannot hold it.
workflow() {
    local log="build/workflow-$1.log" status tree lock
    mkdir -p build || return 1
    tree=$(cmake -DWORKFLOW="$1" -P cmake/workflow-binary-dir.cmake) && [ -n "$tree" ] && mkdir -p "$tree" ||
        { echo "No build tree for the workflow $1" >&2; return 1; }
    exec {lock}>>"$tree/.workflow.lock" || return 1
    if ! flock -n "$lock"; then
        echo "Waiting for the build that another script runs in $tree to end" >&2
        flock "$lock" || { exec {lock}>&-; return 1; }
    fi
    CMAKE_BUILD_PARALLEL_LEVEL=$(nproc) CTEST_PARALLEL_LEVEL=$(nproc) cmake --workflow --preset "$1" "${@:2}" {lock}>&- |
        tee "$log" {lock}>&-
    local statuses=("${PIPESTATUS[@]}")
    status=${statuses[0]}
    exec {lock}>&-
    # The skipped tests are read from the log: one that tee could not write
    # holds nothing to read, and fails the workflow rather than pass it.
    grep -q "^The following tests did not run:" "$log" 2>/dev/null
    case "${statuses[1]}:$?" in
    0:1) ;;
    0:0)
        echo "FAIL: $1: ctest skipped the tests listed above; every tool is installed here, so none may be skipped" >&2
        status=1
        ;;
    *)
        echo "FAIL: $1: its log $log could not be written or read, so its skipped tests cannot be listed" >&2
        status=1
        ;;
    esac
    return "$status"
}

# Adds each architecture named to dpkg's architectures, where it is missing,
# so that SDL and GoogleTest for it can be installed through multiarch.
enable_architectures() {
    local arch added=0
    for arch in "$@"; do
        dpkg --print-foreign-architectures | grep -x "$arch" >/dev/null && continue
        echo "Adding $arch to dpkg's architectures"
        as_root dpkg --add-architecture "$arch" || exit 1
        added=1
    done
    ((added == 0)) || as_root apt-get update -q || exit 1
}

# Fails, saying so in one line for each, where a library that every
# architecture must have at one version (Multi-Arch: same: the C library and
# GCC's runtime) is installed here at a version that the registry has not
# yet built for one of the architectures named, and at no later one: apt
# could then install none of that architecture's libraries beside this
# machine's, and would say so in a hundred lines of "not installable". A
# security update reaches some architectures hours or days after others.
# Asked once the machine's own packages are installed, which may have
# updated its C library; docs/release.md ("When the architectures'
# versions disagree") says what to do.
multiarch_versions_agree() {
    local arch package native version newest status=0
    for package in libc6 libgcc-s1 libstdc++6; do
        native=$(dpkg-query -W -f='${Version}' "$package:$(dpkg --print-architecture)" 2>/dev/null) && [ -n "$native" ] ||
            continue
        for arch in "$@"; do
            newest=
            # Debian's versions hold no spaces.
            for version in $(LC_ALL=C apt-cache show "$package:$arch" 2>/dev/null | sed -n 's/^Version: //p'); do
                if [ -z "$newest" ] || dpkg --compare-versions "$version" gt "$newest"; then newest=$version; fi
            done
            [ -z "$newest" ] || dpkg --compare-versions "$newest" ge "$native" && continue
            echo "$package is $native here ($(dpkg --print-architecture)), but the registry has no $arch build of it yet" \
                "(at most $newest), so $arch's libraries cannot be installed beside this machine's: see docs/release.md" >&2
            status=1
        done
    done
    return "$status"
}

# Succeeds where this Debian release has architecture $1: apt knows its
# cross toolchain (crossbuild-essential-$1), and the package registry serves
# its packages (the Release file of apt's sources names it, so that SDL and
# GoogleTest for it can be installed). Says otherwise which it lacks, and
# which release first has it where this one is older. apt's lists are read
# first where there are none.
debian_has_architecture() {
    local release number since served
    release=$(. /etc/os-release && echo "${PRETTY_NAME:-this system}")
    apt-cache show "crossbuild-essential-$1" >/dev/null 2>&1 || as_root apt-get update -q >/dev/null || exit 1
    if ! apt-cache show "crossbuild-essential-$1" >/dev/null 2>&1; then
        number=$(. /etc/os-release && echo "${VERSION_ID:-}")
        since=$(debian_architectures -f since "name=$1")
        if [[ $number =~ ^[0-9]+$ && $since =~ ^[0-9]+$ ]] && ((number < since)); then
            echo "$release has no $1: Debian $since is the first release with it" >&2
        else
            echo "$release has no cross toolchain for $1 (crossbuild-essential-$1)" >&2
        fi
        return 1
    fi
    served=$(registry_architectures)
    grep -x -- "$1" <<<"$served" >/dev/null && return 0
    echo "$release has no $1: its package registry serves none (it serves ${served//$'\n'/ })" >&2
    return 1
}

# The architectures that the package registry serves, one a line: those the
# Release files of apt's sources name.
registry_architectures() {
    local lists
    eval "$(apt-config shell lists Dir::State::Lists/d)"
    cat "${lists:-/var/lib/apt/lists}"/*Release 2>/dev/null | LC_ALL=C sed -n 's/^Architectures: *//p' | tr -s ' ' '\n' | LC_ALL=C sort -u
}

# Unpacks Debian's source package $1, of the version of the installed
# package $2 that it builds, into build/$3-source/, once, and leaves its path
# in $DEBIAN_SOURCE. Libraries for Windows and for the web are built from
# these, so every platform runs the same code as the Linux build and nothing
# but Debian's packages is fetched. Where apt has no source index, one is
# added that names the same places as the machine's own apt sources.
# With a Debian release's code name $4, the version is instead the one in
# that release's source index (trixie/main), which is added where apt has
# none, and $2 is not installed.
debian_source() {
    local package=$1 installed=$2 suite=${4:-} version unpacked
    if [ -n "$suite" ]; then
        ensure_packages dpkg-dev
        version=$(suite_source_version "$package" "$suite")
        [ -n "$version" ] || { add_source_index "$suite" && version=$(suite_source_version "$package" "$suite"); } ||
            return 1
        [ -n "$version" ] || { echo "Debian's $suite has no source package $package" >&2; return 1; }
    else
        ensure_packages "$installed" dpkg-dev
        # The native package's: with arm64's installed too, the name alone names both.
        version=$(dpkg-query -W -f='${source:Version}' "$installed:$(dpkg --print-architecture)")
    fi
    unpacked="$PWD/build/$3-source/$version"
    if [ ! -e "$unpacked/.unpacked" ]; then
        if ! apt-cache showsrc "$package" 2>/dev/null | grep -x "Version: $version" >/dev/null; then
            add_source_index || return 1
        fi
        rm -rf "$unpacked" && mkdir -p "$unpacked" || return 1
        echo "Fetching Debian's source of $package $version${suite:+ from $suite} (apt-get source $package=$version)"
        (cd "$unpacked" && apt-get source -q "$package=$version" >apt-source.log 2>&1) ||
            { cat "$unpacked/apt-source.log" >&2; return 1; }
        touch "$unpacked/.unpacked"
    fi
    DEBIAN_SOURCE=$(find "$unpacked" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
    [ -n "$DEBIAN_SOURCE" ] || { echo "No unpacked source of $package in $unpacked" >&2; return 1; }
}

# The version of source package $1 in the source index of Debian release
# $2 (its main component, not its updates), as apt-cache madison lists it.
suite_source_version() {
    LC_ALL=C apt-cache madison "$1" 2>/dev/null |
        awk -F'|' -v index_name=" $2/main Sources" '{ gsub(/^ +| +$/, "", $2); gsub(/^ +| +$/, "", $3) }
            substr($3, length($3) - length(index_name) + 1) == index_name { print $2; exit }'
}

# Adds deb-src entries for exactly the places the machine's deb entries name,
# then updates apt's lists. With a release's code name $1, the entries are
# for that release's main component instead, at the places that the
# machine's entries for its own release (their first suite) name.
add_source_index() {
    local list=/etc/apt/sources.list.d/cellgarth2-deb-src${1:+-$1} suite=${1:-}
    echo "apt has no source index${suite:+ of $suite}: adding $list.{sources,list} from the machine's own apt sources"
    {
        for file in /etc/apt/sources.list.d/*.sources; do
            [ -e "$file" ] && [[ $file != /etc/apt/sources.list.d/cellgarth2-deb-src* ]] || continue
            if [ -z "$suite" ]; then
                sed 's/^Types:.*/Types: deb-src/' "$file"
                echo
            else
                # Each paragraph whose suites include a release's own (one
                # without a dash: not -updates, not -security).
                LC_ALL=C awk -v suite="$suite" 'BEGIN { RS = ""; FS = "\n" }
                    $0 ~ /(^|\n)Suites:([ \t]+[a-z]+)*[ \t]+[a-z]+([ \t]|$)/ {
                        for (i = 1; i <= NF; i++) {
                            if ($i ~ /^Types:/) $i = "Types: deb-src"
                            else if ($i ~ /^Suites:/) $i = "Suites: " suite
                            else if ($i ~ /^Components:/) $i = "Components: main"
                            print $i
                        }
                        print ""
                    }' "$file"
            fi
        done
    } | as_root tee "$list.sources" >/dev/null
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | grep '^deb ' |
        if [ -z "$suite" ]; then
            sed 's/^deb /deb-src /'
        else
            # deb [OPTIONS] URI SUITE COMPONENT...: a line for the release's own suite.
            LC_ALL=C sed -nE "s/^deb ((\[[^]]*\] +)?[^ ]+) +[a-z]+ .*/deb-src \1 $suite main/p"
        fi | as_root tee "$list.list" >/dev/null
    as_root apt-get update -q >/dev/null || return 1
}

# Configures the CMake project in $2 with the command that follows, builds
# it in $1/build and installs it into $1/install, once; a second run finds it
# there. The build type is Release, unless the command loads an initial
# cache (-C FILE), which then names it.
#
# These are other projects' builds (SDL's, Google Benchmark's), and some of
# their commands reach the shell with paths unquoted (SDL copies its headers
# so), which a folder name with ( ) ' & or $ breaks. So they see the source
# and the build folder through symbolic links in a scratch folder under
# $TMPDIR, at a plain path, and those paths are mapped to relative ones in
# what is compiled (quoted within the flags, which the build tool hands to
# the shell as they are), so that the libraries are the same bytes wherever
# the checkout lies and whoever builds them.
build_once() {
    local root=$1 source=$2 word build_type=(-DCMAKE_BUILD_TYPE=Release)
    shift 2
    for word in "$@"; do [ "$word" = -C ] && build_type=(); done
    echo "Building $source (once; it is kept in $root)"
    rm -rf "$root" && mkdir -p "$root/build" || return 1
    locked_folder "$harness_tmp" build-links
    local links=$folder maps
    ln -s "$source" "$links/source" && ln -s "$root/build" "$links/build" || return 1
    maps="$(shell_quoted "-ffile-prefix-map=$links/source=$(basename "$source")") $(shell_quoted "-ffile-prefix-map=$links/build=build")"
    "$@" -S "$links/source" -B "$links/build" "${build_type[@]}" -DCMAKE_INSTALL_PREFIX="$root/install" \
        -DCMAKE_C_FLAGS="$maps" -DCMAKE_CXX_FLAGS="$maps" >"$root/configure.log" 2>&1 ||
        { tail -n 30 "$root/configure.log" >&2; return 1; }
    cmake --build "$links/build" --parallel "$(nproc)" >"$root/build.log" 2>&1 || { tail -n 30 "$root/build.log" >&2; return 1; }
    cmake --install "$links/build" >"$root/install.log" 2>&1 || { tail -n 30 "$root/install.log" >&2; return 1; }
    rm -rf "$links"
    touch "$root/install/.built"
}

# Builds SDL 2 from Debian's libsdl2 source, for another platform, windows
# or web, into build/sdl-$1/install, once: of the version the Linux build
# uses where that is SDL 2 itself, and otherwise, where the Linux build's SDL
# is sdl2-compat, Debian 13's, so that Windows and the web keep SDL 2 itself,
# as the released downloads have it (release_packages chooses).
# Windows gets SDL2.dll to ship beside the program; the web a static library
# with only what the program uses, its options in cmake/sdl-web.cmake, as
# Emscripten links everything into one module.
#
# SDL ships inside the Windows zip and the web page, so it is built to be the
# same bytes wherever and whenever: its source and build paths, which its
# assertions name, are mapped to relative ones (build_once says how), and
# SDL2.dll carries no link time.
# install/.built says how SDL was built, with the hash of its options file
# where there is one; one built otherwise is built again.
build_sdl() {
    local platform=$1 configure
    case $platform in
    windows) configure=(cmake -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/x86_64-w64-mingw32.cmake" -DSDL_SHARED=ON
        -DSDL_STATIC=OFF "-DCMAKE_SHARED_LINKER_FLAGS=-Wl,--no-insert-timestamp") ;;
    web) configure=(emcmake cmake -C "$PWD/cmake/sdl-web.cmake") ;;
    *) echo "build_sdl: no such platform: $platform" >&2; return 1 ;;
    esac
    local root="$PWD/build/sdl-$platform" how="SDL for $platform, reproducible: paths mapped, no link time"
    [ -e "$PWD/cmake/sdl-$platform.cmake" ] && how+=", options $(sha256sum <"$PWD/cmake/sdl-$platform.cmake")"
    if [ "$(cat "$root/install/.built" 2>/dev/null)" = "$how" ]; then
        echo "Using SDL for $platform built before, in $root/install"
        return 0
    fi
    [ -e "$root/install/.built" ] && echo "SDL for $platform in $root was built otherwise; building it again"
    release_packages
    debian_source libsdl2 libsdl2-dev sdl "$SDL2_SOURCE_SUITE" || return 1
    build_once "$root" "$DEBIAN_SOURCE" "${configure[@]}" -DSDL_TEST=OFF || return 1
    echo "$how" >"$root/install/.built"
}

# $1 in double quotes, as the shell reads it back: a backslash, a dollar
# sign or a backquote in it is escaped.
shell_quoted() {
    local text=${1//\\/\\\\}
    text=${text//\$/\\\$}
    text=${text//\`/\\\`}
    printf '"%s"' "$text"
}

# The benchmark scripts: each runs two builds in turn, round after round,
# pinned to one core, and keeps every round's medians in $work/BUILD.ROUND as
# lines of "NAME MICROSECONDS".

# Runs a Google Benchmark program, the command that follows, with 5
# repetitions on core $core, and prints the median of each benchmark as
# "NAME MICROSECONDS". Windows ends its lines with CR LF.
field_bench_medians() {
    local status
    taskset -c "${core:?the benchmark script sets \$core}" "$@" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_color=false 2>"$work/stderr" | tr -d '\r' |
        LC_ALL=C awk '$1 ~ /_median$/ && $3 == "us" { sub(/_median$/, "", $1); print $1, $2 }'
    status=${PIPESTATUS[0]}
    [ "$status" -eq 0 ] || { echo "$1 failed with status $status:" >&2; cat "$work/stderr" >&2; return 1; }
}

# Prints, for each benchmark of the first round of build $1, the median of
# the rounds of builds $1 and $2 with their lowest and highest, and the
# ratio of the two medians; $3 and $4 name the builds in the heading.
bench_summary() {
    echo "== the median of the rounds (lowest to highest), us"
    printf '%-24s %-22s %-22s %s\n' benchmark "$3" "$4" "$4 / $3"
    local name first second
    while read -r name _; do
        first=$(rounds_median "$name" "$1")
        second=$(rounds_median "$name" "$2")
        printf '%-24s %-22s %-22s %s\n' "$name" "$first" "$second" \
            "$(LC_ALL=C awk -v a="${first%% *}" -v b="${second%% *}" 'BEGIN { printf "%.2f", b / a }')"
    done <"$work/$1.1"
}
rounds_median() {
    cat "$work/$2".* | LC_ALL=C awk -v name="$1" '$1 == name { print $2 }' | LC_ALL=C sort -g |
        LC_ALL=C awk '{ v[NR] = $1 } END { printf "%s (%s to %s)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
