# shellcheck shell=bash
# The libraries that Windows and the web are built with, from Debian's own
# sources (SDL, and the benchmark library for Windows), and the characters
# that their tools cannot take in a path. Sourced by the Windows and web
# scripts (test-windows, test-web, run-web, bench-windows, bench-web) and by
# scripts/release.

# shellcheck source=scripts/lib/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"
# Last, as it brings scripts/common.sh, which moves to the checkout's root.
# shellcheck source=scripts/lib/packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"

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
    locked_folder "$scratch_tmp" build-links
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
