#!/usr/bin/env bash
# The Debian package as a user meets it, on a clean Debian 12 with nothing
# of the project's but the package and the close helper beside this script:
# apt installs it with what it depends on, and the installed program, its
# report and its man page are used as a person would use them.
set -euo pipefail
cd "$(dirname "$0")"
fail() { echo "FAIL: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive

deb=$(ls ./cellgarth2_*.deb)
apt-get update -q >/dev/null
apt-get install -y -q "$deb" >apt.log 2>&1 || { cat apt.log; fail "apt-get install $deb failed"; }
dpkg-query -W -f='${Status}' libsdl2-2.0-0 | grep -q "ok installed" || fail "SDL's runtime was not pulled in"
echo "PASS: apt-get install $deb, with SDL's runtime"

# An unknown video driver: the one-line report and status 1.
status=0
out=$(SDL_VIDEODRIVER=no-such-driver cellgarth2) || status=$?
[ "$status" -eq 1 ] || fail "cellgarth2 with an unknown driver ended with $status"
[[ $out == "Error in CSDL::Init : "* && $(wc -l <<<"$out") -eq 1 ]] || fail "unexpected report: $out"
echo "PASS: the one-line report: $out"

# On a virtual X server until a close request, as a window manager sends it.
apt-get install -y -q --no-install-recommends xvfb python3-xlib man-db >>apt.log 2>&1 ||
    { cat apt.log; fail "could not install the tools of this check"; }
Xvfb :7 -screen 0 800x600x24 -nolisten tcp >xvfb.log 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
export DISPLAY=:7
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X7 ] && break; sleep 0.1; done
cellgarth2 >program.out 2>program.err &
program=$!
python3 request_close.py "Cellgarth 2" --after 1 ||
    { cat program.err; fail "no close request reached a window titled \"Cellgarth 2\""; }
for _ in $(seq 200); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "cellgarth2 did not end after the close request"
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || { cat program.out program.err; fail "cellgarth2 ended with $status after the close request"; }
[ ! -s program.out ] || fail "cellgarth2 printed: $(cat program.out)"
echo "PASS: the installed cellgarth2 ran on Xvfb until a close request ended it with status 0"

page=$(man -w cellgarth2) || fail "man cellgarth2 finds no page"
# man justifies its lines, so runs of spaces are squeezed before matching.
MANWIDTH=80 man -P cat cellgarth2 2>&1 | tr -s ' ' | grep -q "coloured regions grow from random seeds" ||
    fail "man cellgarth2 shows no such page: $(man -P cat cellgarth2 2>&1 | head -5)"
echo "PASS: man cellgarth2 finds the page ($page)"
