# shellcheck shell=bash
# The Debian packages that the tests, the benchmarks and the Windows and web
# builds install, beside scripts/common.sh's for building and running, and
# the names that differ from one Debian release to the next, chosen in one
# place. Sourced by the scripts that install them and by platforms.sh.

# scripts/common.sh, whose HEADLESS_PACKAGES the tests' list holds.
# shellcheck source=scripts/common.sh
declare -F ensure_packages >/dev/null || source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"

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
