#!/usr/bin/env bash
# The real program under KDE Plasma's compositor, KWin, as a user meets it
# there: SDL_VIDEODRIVER unset, DISPLAY (KWin's XWayland) and WAYLAND_DISPLAY
# both set, so that SDL chooses the window system itself. KWin runs nested
# in a private Xvfb, whose screen its one output covers, since without a GPU
# its own screenshot interface refuses every capture; KWin scripts, loaded
# over D-Bus, read its windows and close one as its title bar's close
# button does. One check a run:
#   identity       the program's window is titled "Cellgarth 2", its class
#                  (resourceClass) names the desktop entry, and so does
#                  KWin's desktopFileName where KWin sets one
#   title-bar      KWin draws a title bar: the frame is taller than the
#                  640 x 480 client area
#   window-system  the window opens through the window system that
#                  docs/linux.md gives for the SDL the program runs on:
#                  SDL 2 through X11 (XWayland), SDL 3 natively on Wayland
#   picture        the client area, captured, equals the model's finished
#                  picture pixel for pixel
#   close          KWin's close ends the program with status 0, nothing printed
# Usage: kde_test.sh CHECK PROGRAM SHIM MODEL_TOOL DESKTOP_ENTRY SEED_TIME
set -u -o pipefail
check=$1
program_path=$2
shim=$3
model_tool=$4
entry=$5
seed_time=$6
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
# shellcheck source=desktop.sh
source "$(dirname "$0")/desktop.sh"
case $check in identity | title-bar | window-system | picture | close) ;; *) die "no such check: $check" ;; esac
needs kwin_wayland Xvfb dbus-daemon dbus-send xwininfo import convert compare
# Without a window decoration plugin KWin draws no title bar at all;
# Plasma installs Breeze's.
kwin_decoration_installed() {
    local plugins
    plugins=$(find /usr/lib /usr/local/lib -path '*/plugins/org.kde.kdecoration*/*.so' 2>/dev/null) && [ -n "$plugins" ]
}
[ "$check" != title-bar ] || kwin_decoration_installed || skip_for_want_of "KWin window decoration (kwin-style-breeze)"
begin_checks kde

# KWin and what it starts keep their configuration, caches and sockets
# in the test's folder.
mkdir -m 700 "$work/runtime" && mkdir "$work/home" "$work/config" "$work/data" "$work/cache" "$work/state" ||
    die "cannot make KWin's folders in $work"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state"
unset WAYLAND_DISPLAY
start_xvfb "$work/xvfb.log" || die "no Xvfb"
xvfb_display=$DISPLAY
dbus-daemon --session --nofork --address="unix:path=$work/bus" >"$work/dbus.log" 2>&1 &
stop_at_exit $!
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
wait_until 10 test -S "$work/bus" || { cat "$work/dbus.log" >&2; die "the session bus did not start"; }

# KWin starts the program given last with the session's DISPLAY, the
# number XWayland took; this one writes it down for the test.
{
    echo '#!/bin/bash'
    printf 'session=%q\n' "$work/session"
    echo 'printf "DISPLAY=%s\nWAYLAND_DISPLAY=%s\n" "$DISPLAY" "$WAYLAND_DISPLAY" >"$session.part" && mv "$session.part" "$session"'
} >"$work/session.sh" && chmod 755 "$work/session.sh" || die "cannot write $work/session.sh"
# Debian 12's kwin_wayland carries a file capability (CAP_SYS_NICE, for
# its real-time scheduling) that a container's bounding set may withhold,
# and then it cannot be started at all: a copy, which carries none, runs
# the same code. KWin prints what its scripts print ("js: ...") with the
# scripting category on.
cp "$(command -v kwin_wayland)" "$work/kwin_wayland" || die "cannot copy kwin_wayland"
QT_LOGGING_RULES='kwin_scripting=true' "$work/kwin_wayland" --x11-display "$xvfb_display" --xwayland --width 800 --height 600 \
    --socket cellgarth2-kde --no-lockscreen --no-global-shortcuts --no-kactivities "$work/session.sh" \
    >"$work/kwin.log" 2>&1 &
kwin=$!
stop_at_exit "$kwin"
wait_until 30 test -s "$work/session" || { cat "$work/kwin.log" >&2; die "KWin did not start its session"; }
session_display=$(sed -n 's/^DISPLAY=//p' "$work/session")
session_wayland=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$work/session")
[ -n "$session_display" ] && [ -n "$session_wayland" ] ||
    die "KWin's session has no XWayland or Wayland display: $(tr '\n' ' ' <"$work/session")"
echo "KWin $("$work/kwin_wayland" --version 2>&1 | cut -d' ' -f2), XWayland on $session_display, Wayland on $session_wayland"

# Runs the KWin script $1 (JavaScript) and prints what it printed. Each
# script is loaded under a name of its own (a file name that mktemp makes
# unique, since the script may run in a subshell) and tags its lines with
# it, so that an earlier run's lines are never read as this one's.
kwin_script() {
    local name path id reply
    path=$(mktemp "$work/script-XXXXXXXX.js") || return 1
    name=$(basename "$path" .js)
    printf 'const tag = "%s";\n%s\n' "$name" "$1" >"$path"
    reply=$(dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
        string:"$path" string:"$name" 2>&1) || { echo "KWin did not load $name: $reply" >&2; return 1; }
    id=$(awk '$1 == "int32" { print $2 }' <<<"$reply")
    [ -n "$id" ] && [ "$id" -ge 0 ] || { echo "KWin refused $name: $reply" >&2; return 1; }
    # Plasma 6 names a script's object /Scripting/ScriptN, Plasma 5 /N.
    dbus-send --session --print-reply --dest=org.kde.KWin "/Scripting/Script$id" org.kde.kwin.Script.run >/dev/null 2>&1 ||
        dbus-send --session --print-reply --dest=org.kde.KWin "/$id" org.kde.kwin.Script.run >/dev/null ||
        { echo "KWin did not run $name" >&2; return 1; }
    wait_until 10 grep -q "^js: $name end" "$work/kwin.log" || { echo "$name did not end" >&2; return 1; }
    sed -n "s/^js: $name window //p" "$work/kwin.log"
}
# The windows of the process $program, a line each, its fields separated
# by the unit separator (0x1f), which no title holds and which read, unlike a
# tab, does not merge when a field is empty: caption, resourceClass, desktopFileName, then the frame's and the
# client area's x, y, width and height. Plasma 5 lists them as clientList
# and gives no client geometry (it is left empty).
window_script='
const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
const box = (r) => r ? [r.x, r.y, r.width, r.height].map(Math.round).join(" ") : "";
for (const w of windows) {
    if (w.pid === PID)
        print(tag + " window " + [w.caption, w.resourceClass, w.desktopFileName, box(w.frameGeometry), box(w.clientGeometry)].join("\x1f"));
}
print(tag + " end");'

preload_shim "$shim"
# A subshell sets the environment: env(1) would take a program whose path
# holds = for one more variable.
(unset SDL_VIDEODRIVER && export DISPLAY="$session_display" WAYLAND_DISPLAY="$session_wayland" "${preload[@]}" \
    SHIM_SEED_TIME="$seed_time" SHIM_DELAY_MS=1 && exec "$program_path") >"$work/out" 2>"$work/err" &
program=$!
found=
window_or_end() { found=$(kwin_script "${window_script//PID/$program}") && [ -n "$found" ] || program_ended; }
wait_until 20 window_or_end
[ -n "$found" ] || { cat "$work/err" "$work/kwin.log" >&2; die "KWin shows no window of the program"; }
[ "$(wc -l <<<"$found")" -eq 1 ] || die "the program has more than one window under KWin: $found"
IFS=$'\x1f' read -r caption class desktop_file frame client <<<"$found"
if [ -z "$client" ]; then
    # Plasma 5's scripts give no client area. Its windows from SDL 2 are X11
    # ones, and XWayland's root covers KWin's output from its corner, so the
    # X11 window's own place and size are the client area's.
    x11_client_area() {
        client=$(xwininfo -display "$session_display" -name "$caption" 2>/dev/null | awk -F: '
            /Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
            /^ *Width/ { w = $2 } /^ *Height/ { h = $2 }
            END { if (w != "") print x + 0, y + 0, w + 0, h + 0 }') && [ -n "$client" ]
    }
    wait_until 10 x11_client_area || die "KWin gives no client area, and XWayland has no window \"$caption\" to read it from"
    echo "KWin gives its scripts no client area; XWayland's window gives $client"
fi
read -r _ frame_y frame_width frame_height <<<"$frame"
read -r client_x client_y client_width client_height <<<"$client"
echo "KWin's window: \"$caption\", class $class, desktopFileName \"$desktop_file\", frame $frame, client area $client"

case $check in
identity)
    [ "$caption" = "Cellgarth 2" ] && pass "the window is titled \"Cellgarth 2\"" || fail "the window is titled \"$caption\""
    expect_entry_named "$class" "$entry" "its class"
    if [ -n "$desktop_file" ]; then
        expect_entry_named "$desktop_file" "$entry" "KWin's desktopFileName"
    else
        echo "KWin sets no desktopFileName for this window; its class stands for the entry"
    fi ;;
title-bar)
    [ "${client_width}x$client_height" = 640x480 ] && pass "the client area is 640 x 480" ||
        fail "the client area is ${client_width}x$client_height"
    if ((frame_height > client_height && frame_width >= client_width && frame_y < client_y)); then
        pass "KWin draws a title bar: the frame is $((client_y - frame_y)) px taller above the client area"
    else
        fail "the window has no title bar: frame $frame, client area $client"
    fi ;;
window-system)
    line=$(sdl_version "$program") && expected=$(sdl_window_system "$line") || die "cannot tell which SDL the program runs on"
    x11=0
    xwininfo -display "$session_display" -root -tree | grep -F '"Cellgarth 2"' >/dev/null && x11=1
    if [ "$expected" = x11 ]; then
        ((x11)) && pass "on SDL $line the window opens through X11 (XWayland lists it)" ||
            fail "on SDL $line the window should open through X11, but XWayland does not list it"
    else
        ((!x11)) && pass "on SDL $line the window opens natively on Wayland (XWayland does not list it)" ||
            fail "on SDL $line the window should open on Wayland, but it is an X11 window on XWayland"
    fi ;;
picture)
    # KWin's output covers the Xvfb screen from its corner, so the client
    # area is at the same place on both.
    "$model_tool" "$seed_time" "$seed_time" "$work" || die "the model tool failed"
    model="$work/finished-$seed_time.ppm"
    matched=
    for _ in $(seq 120); do
        import -display "$xvfb_display" -window root "$work/screen.png" 2>"$work/import.log" ||
            { cat "$work/import.log" >&2; break; }
        convert "$work/screen.png" -crop "${client_width}x$client_height+$client_x+$client_y" +repage \
            "$work/capture.ppm" || break
        same_pixels "$model" "$work/capture.ppm" && { matched=$model; break; }
        sleep 0.25
    done
    expect_model_matched "$matched" "$work/capture.ppm" kde-capture.ppm "$seed_time" ;;
close)
    closed=$(kwin_script 'for (const w of workspace.windowList ? workspace.windowList() : workspace.clientList()) {
    if (w.pid === '"$program"') { w.closeWindow(); print(tag + " window closed"); }
}
print(tag + " end");') || fail "KWin's script could not close the window"
    [ "$closed" = closed ] || fail "KWin closed no window of the program"
    expect_clean_exit ;;
esac
finish
