#!/usr/bin/env bash
# The real cellgarth2.exe under Wine on a private Xvfb, as a Windows user
# meets it: the 640 x 480 window titled "Cellgarth 2", its finished picture
# equal to the model's for the seeds that the Windows C runtime gives, a
# close request ending it with status 0 and nothing printed, arguments
# ignored, and an unknown video driver giving the one-line report (with
# Windows' CR LF) and status 1. With ICON.ico, the program's icon built
# into it: the icons Wine gives the window (_NET_WM_ICON, which SDL takes
# from the program's first icon resource) must be pictures of that icon.
# Usage: program_test.sh PROGRAM.exe MODEL.exe PREFIX [ICON.ico]
# MODEL.exe is the model tool; cellgarth2_sdl_text.exe beside it gives
# SDL's own error texts.
# PREFIX is a Wine prefix for this test alone: Wine's desktop belongs to the
# first program of a session, so windows would fail to open in a session
# that a program without a display started. Wine's other settings (WINEPATH
# for SDL2.dll) come from the caller.
set -u -o pipefail
program_exe=$1
model_exe=$2
export WINEPREFIX=$3
icon=${4:-}
here=$(dirname "$0")
wine=/usr/lib/wine/wine64
# shellcheck source=../../harness/shell.sh
source "$here/../../harness/shell.sh"
needs_wine
needs Xvfb xwininfo convert compare icotool python3
begin_checks windows-program
# The program must start a Wine session of its own, with this run's
# display: a session still running in the prefix (an earlier run's, ending,
# or a command's, which Wine's server outlives by a few seconds) would give
# it that session's desktop, on another display or on none, or kill it as
# the session ends. So the test waits for any such session to end first,
# and at its end ends its own and waits until it has.
wineserver=/usr/lib/wine/wineserver
"$wineserver" -w
at_exit '"$wineserver" -k 2>/dev/null; "$wineserver" -w'
start_xvfb "$work/xvfb.log" || die "Xvfb did not start"

# The program runs under cellgarth2_exit_code.exe, beside the model tool,
# which writes the exit code that Windows gives it into a file: a loaded
# machine can make Wine's server kill the Unix process of a program that is
# slow to end after Windows has recorded its end, so the Unix status (137)
# is not the program's.
launcher="$(dirname "$model_exe")/cellgarth2_exit_code.exe"
[ -f "$launcher" ] || die "there is no $launcher"
# Runs the program under the launcher, the exit code into $1.
run_program() { "$wine" "$launcher" "Z:$1" "Z:$program_exe" "${@:2}"; }
# The program's exit code, once the launcher has written it.
exit_code() { [ -s "$1" ] && tr -d '\r\n' <"$1"; }

# The seeds follow the second the program places them in, which lies between
# two readings of the clock: this one and one after its first frame.
first=$(date +%s)
run_program "$work/status" --help -v "some file.png" >"$work/out" 2>"$work/err" &
program=$!
window=
for _ in $(seq 300); do
    window=$(xwininfo -name "Cellgarth 2" 2>/dev/null | awk '/Window id:/ { print $4 }')
    [ -n "$window" ] && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    kill -0 "$program" 2>/dev/null || { wait "$program"; echo "The program ended with status $?." >&2; }
    cat "$work/out" "$work/err" >&2
    die "no window titled \"Cellgarth 2\" appeared"
fi
pass "a window titled \"Cellgarth 2\" appeared"
size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$size" = 640x480 ] && pass "it is 640 x 480" || fail "the window is $size, not 640x480"

# The seeds are placed after the window and the renderer are made, before
# the first frame: once the window shows more than black, they are known.
for _ in $(seq 600); do
    import -window "$window" "$work/capture.ppm" 2>/dev/null &&
        [ "$(convert "$work/capture.ppm" -format %k info:)" -gt 1 ] && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
last=$(date +%s)

mkdir "$work/model"
# Wine's drive Z: is the root of the file system.
"$wine" "$model_exe" "$first" "$last" "Z:$work/model" >"$work/model.log" 2>&1 ||
    { cat "$work/model.log"; fail "the model tool failed"; }
# Captures until the window equals one of the model's finished pictures.
matched=
deadline=$((SECONDS + 90))
while [ -z "$matched" ] && ((SECONDS < deadline)) && kill -0 "$program" 2>/dev/null; do
    import -window "$window" "$work/capture.ppm" 2>/dev/null || break
    matched=$(matching_model "$work/capture.ppm" "$work/model")
    [ -n "$matched" ] || sleep 0.5
done
expect_model_matched "$matched" "$work/capture.ppm" wine-capture.ppm "$first to $last"

# The window's icons, each held against the picture of the same size in the
# program's icon. Wine passes the large icon (32 x 32) on as it is and
# redraws the small one, so at least one must equal the program's, pixel for
# pixel, and every other must be close to it (a root mean square difference
# under a tenth). Wine's own default icon, which a program without an icon
# gets, is far from it (0.67 from the program's 32 x 32 picture).
if [ -n "$icon" ]; then
    before=$failures
    mkdir "$work/window-icons" "$work/icon"
    cp "$icon" "$work/icon/icon.ico" && icotool -x -o "$work/icon" "$work/icon/icon.ico" ||
        fail "could not read the pictures of $icon"
    sizes=$(/usr/bin/python3 "$here/../support/window_icon.py" "$window" "$work/window-icons" | xargs) ||
        fail "could not read the window's icons (_NET_WM_ICON)"
    [ -n "$sizes" ] || fail "the window has no icon (_NET_WM_ICON)"
    equal=
    for size in $sizes; do
        picture=$(compgen -G "$work/icon/icon_*_${size}x32.png" | head -n 1)
        if [ -z "$picture" ]; then
            fail "the window's icon has a $size picture, which the program's icon has not"
            continue
        fi
        # compare prints "ABSOLUTE (NORMALISED)"; the normalised one, as a
        # number, or the test fails on whatever else it printed.
        output=$(LC_ALL=C compare -metric RMSE "$picture" "$work/window-icons/$size.pam" null: 2>&1)
        difference=$(sed -nE 's/^[0-9.e+-]+ \(([0-9.e+-]+)\)$/\1/p' <<<"$output")
        if ! [[ $difference =~ ^[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?$ ]]; then
            fail "compare gave no difference for the window's $size icon: $output"
        elif LC_ALL=C awk -v d="$difference" 'BEGIN { exit !(d + 0 == 0) }'; then
            equal+=" $size"
        elif ! LC_ALL=C awk -v d="$difference" 'BEGIN { exit !(d + 0 < 0.1) }'; then
            fail "the window's $size icon is not the program's (difference $difference)"
        fi
    done
    [ -n "$equal" ] || fail "none of the window's icons ($sizes) equals the program's"
    ((failures == before)) && pass "the window's icons ($sizes) are the program's own, equal at$equal"
fi

# The program takes the request when it reads the event, one a frame, and
# then destroys its window: the test waits for that as long as a loaded
# machine may need, then for the program to end.
/usr/bin/python3 "$here/../support/request_close.py" "Cellgarth 2" --until-closed 120 ||
    fail "the window did not take the close request"
if wait_until 20 exit_code "$work/status" >/dev/null; then
    status=$(exit_code "$work/status")
    [ "$status" = 0 ] && pass "the close request ended it with status 0" ||
        fail "it ended with status $status; it wrote on standard error: $(cat "$work/err")"
    [ ! -s "$work/out" ] && pass "it printed nothing" || fail "it printed: $(cat -A "$work/out")"
else
    fail "the program did not end after the close request"
fi
# The launcher ends after it, whatever Wine's server does with it.
wait_until 20 program_ended || fail "the launcher did not end after the program"
program=

# An unknown video driver: SDL_Init fails, and the report is one line.
SDL_VIDEODRIVER=no-such-driver run_program "$work/status-driver" >"$work/out" 2>"$work/err"
status=$(exit_code "$work/status-driver") || status="unknown (the launcher wrote none)"
# The same SDL2.dll as the program's: the one beside it, where there is one.
text=$(SDL_VIDEODRIVER=no-such-driver WINEPATH="Z:$(dirname "$program_exe")${WINEPATH:+;$WINEPATH}" \
    "$wine" "$(dirname "$model_exe")/cellgarth2_sdl_text.exe" | tr -d '\r') && [ -n "$text" ] ||
    fail "SDL's own text for an unknown driver could not be read"
expected=$(printf 'Error in CSDL::Init : %s\r\n' "$text" | od -c)
[ "$status" = 1 ] && pass "an unknown driver ends it with status 1" || fail "an unknown driver gave status $status"
[ "$(od -c <"$work/out")" = "$expected" ] && pass "with the one-line report, ended by CR LF" ||
    fail "the report was: $(cat -A "$work/out")"

finish
