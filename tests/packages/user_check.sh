#!/usr/bin/env bash
# The Debian package as a user meets it, on a clean Debian machine where
# nothing of the project's is built or installed: apt installs the package
# with what it depends on, and the installed program, its report and its man
# page are used as a person would use them. Run as root, or as a user with
# sudo. It installs the package onto the machine it runs on, so it runs only
# where a package is named: as its argument, or in CELLGARTH_PACKAGE (as
# ctest runs it); with neither it is skipped, saying so.
#   user_check.sh [PACKAGE.deb]
set -u -o pipefail
here=$(cd "$(dirname "$0")" && pwd) || exit 1
# shellcheck source=../../harness/shell.sh
source "$here/../../harness/shell.sh"
begin_checks package-user
package=${1:-${CELLGARTH_PACKAGE:-}}
[ -n "$package" ] ||
    skip_for_want_of "package named to install (set CELLGARTH_PACKAGE=FILE.deb; the check installs it on this machine)"
[ -f "$package" ] || die "no package $package to install"
deb=$(realpath "$package") || die "cannot resolve $package"
export DEBIAN_FRONTEND=noninteractive
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    needs sudo
    sudo=(sudo)
fi
needs apt-get dpkg-query

"${sudo[@]}" apt-get update -q >/dev/null || die "apt-get update failed"
"${sudo[@]}" apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; die "apt-get install $deb failed"; }
dpkg-query -W -f='${Status}' libsdl2-2.0-0 | grep "ok installed" >/dev/null || die "SDL's runtime was not pulled in"
pass "apt-get install $deb, with SDL's runtime"
# With apt's defaults a libdecor plugin comes too, the package's
# recommendation, which draws the title bar of a native Wayland window.
plugins=$(dpkg-query -W -f='${Package} ${Status}\n' 'libdecor-0-plugin-1-*' 2>/dev/null | awk '$NF == "installed" { print $1 }')
[ -n "$plugins" ] && pass "with a libdecor plugin, for a Wayland window's title bar: $plugins" ||
    fail "apt installed no libdecor plugin (libdecor-0-plugin-1-*), which the package recommends"

# An unknown video driver: the one-line report and status 1.
status=0
out=$(SDL_VIDEODRIVER=no-such-driver cellgarth2) || status=$?
[ "$status" -eq 1 ] || die "cellgarth2 with an unknown driver ended with $status"
[[ $out == "Error in CSDL::Init : "* && $(wc -l <<<"$out") -eq 1 ]] || die "unexpected report: $out"
pass "the one-line report: $out"

# On a virtual X server until a close request, as a window manager sends it.
"${sudo[@]}" apt-get install -y -q --no-install-recommends xvfb python3-xlib man-db >>"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; die "could not install the tools of this check"; }
start_xvfb "$work/xvfb.log" || die "Xvfb did not start"
cellgarth2 >"$work/out" 2>"$work/err" &
program=$!
# The window shows the finished picture: every pixel a region's bright
# colour or a seed's marker, none left of the background, and no change.
# SDL may be SDL 2 itself or SDL 2's interface over SDL 3 (sdl2-compat), as
# the release's apt installs it: the libraries the program has mapped say
# which.
dumps=${CELLGARTH_DUMP_DIR:-$harness_tmp}
found=$(python3 "$here/../support/finished_picture.py" "Cellgarth 2" --within 300 --save "$work/finished.ppm" 2>&1) ||
    { cat "$work/err"; mkdir -p "$dumps" && cp "$work/finished.ppm" "$dumps/package-user-finished.ppm" 2>/dev/null
      die "the window titled \"Cellgarth 2\" showed no finished picture: $found (the last picture read, if any: $dumps/package-user-finished.ppm)"; }
pass "the window showed the finished picture: $found"
libraries=$(grep -o 'libSDL[^/ ]*\.so[.0-9]*' "/proc/$program/maps" | LC_ALL=C sort -u | xargs)
[ -n "$libraries" ] && pass "it draws through $libraries" || fail "it has no SDL library mapped"
# The program takes one event a frame, and on a loaded machine its first
# frames are slow: the window's going shows that it took the request, after
# which it ends at once.
python3 "$here/../support/request_close.py" "Cellgarth 2" --until-closed 120 ||
    { cat "$work/err"; die "the window titled \"Cellgarth 2\" did not take a close request"; }
expect_clean_exit
((failures == 0)) || die "the installed cellgarth2 did not end cleanly after the close request"

page=$(man -w cellgarth2) || die "man cellgarth2 finds no page"
# man justifies its lines, so runs of spaces are squeezed before matching.
text=$(MANWIDTH=80 man -P cat cellgarth2 2>&1 | tr -s ' ') || die "man cellgarth2 failed: $text"
grep -q "coloured regions grow from random seeds" <<<"$text" ||
    die "man cellgarth2 shows no such page: $(head -5 <<<"$text")"
pass "man cellgarth2 finds the page ($page)"
finish
