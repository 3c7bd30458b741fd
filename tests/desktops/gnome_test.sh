#!/usr/bin/env bash
# The real program under GNOME Shell, Debian's default desktop, as its users
# meet it: a headless GNOME Shell on Wayland, with XWayland, that the test
# starts on a private session bus (and an empty system bus of its own), with
# the program's desktop entry on XDG_DATA_DIRS in the test's folder; the
# program is started with what the desktop sets (DISPLAY, XAUTHORITY and
# WAYLAND_DISPLAY read from the shell itself, SDL_VIDEODRIVER unset), its
# seeds fixed by the test shim. One check a run, the first argument:
#   identity       the window is titled "Cellgarth 2", its class (X11) or
#                  app id (Wayland) is cellgarth2, and GNOME's window tracker
#                  matches it to the desktop entry
#   title-bar      its frame is taller than its content, and the strip above
#                  the content, in GNOME's own capture, is drawn
#   window-system  it opens through X11 (XWayland) on SDL 2, and natively
#                  on Wayland on SDL 3 (under sdl2-compat), by the SDL the
#                  program has loaded (desktop.sh)
#   picture        GNOME's capture of its content equals the model's
#                  finished picture, pixel for pixel
#   close          the window's close, what its title bar's close button
#                  does, ends it with status 0, printing nothing
#
# GNOME Shell answers org.gnome.Shell.Eval and .Screenshot only in unsafe
# mode, for which it has no option: a session mode of the test's own
# (gnome-shell/modes/, on XDG_DATA_DIRS) enables an extension of the test's
# own (gnome-shell/extensions/) that sets it. NO_SYSTEMD is the test's
# preload (no_systemd.c) that tells the shell it runs in no systemd unit.
# Run as root, the desktop runs as nobody, as the Wayland test's
# compositors do.
# Usage: gnome_test.sh CHECK PROGRAM SHIM MODEL_TOOL DESKTOP_ENTRY SEED_TIME NO_SYSTEMD
set -u -o pipefail
check=$1
program_path=$2
shim=$3
model_tool=$4
entry=$5
seed_time=$6
no_systemd=$7
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
# shellcheck source=desktop.sh
source "$(dirname "$0")/desktop.sh"
case $check in identity | title-bar | window-system | picture | close) ;; *) die "no such check: $check" ;; esac
needs gnome-shell Xwayland dbus-run-session dbus-daemon gdbus base64 convert cmp
begin_checks "gnome-$check"

# What the shell runs as, and its folders: home, runtime directory, data.
desktop="$work/desktop"
mkdir -p "$desktop/home" "$desktop/data/applications" "$desktop/lib" "$desktop/shots" &&
    mkdir -m 700 "$desktop/runtime" || die "cannot make $desktop"
as_desktop_user=()
if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$work" && chown -R nobody: "$desktop" || die "cannot hand $desktop to nobody"
    as_desktop_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
as_desktop() { "${as_desktop_user[@]}" "$@"; }

# The session mode and its extension; the extension names the running
# shell's major version, as GNOME loads no extension made for another.
shell_version=$(gnome-shell --version | sed -n 's/^GNOME Shell \([0-9]*\).*/\1/p')
[ -n "$shell_version" ] || die "gnome-shell --version names no version: $(gnome-shell --version 2>&1)"
extension=unsafe-mode@cellgarth2.test
as_desktop mkdir -p "$desktop/data/gnome-shell/modes" "$desktop/data/gnome-shell/extensions/$extension" ||
    die "cannot make the shell's data folders"
as_desktop tee "$desktop/data/gnome-shell/modes/cellgarth2-test.json" >/dev/null <<MODE
{ "parentMode": "user", "enabledExtensions": ["$extension"] }
MODE
as_desktop tee "$desktop/data/gnome-shell/extensions/$extension/metadata.json" >/dev/null <<METADATA
{ "uuid": "$extension", "name": "Unsafe mode", "description": "Lets the test call Eval and Screenshot",
  "shell-version": ["$shell_version"] }
METADATA
# GNOME 45 and later load an extension as a module; before, as a script.
if ((shell_version >= 45)); then
    extension_code='export default class UnsafeMode {
    enable() { global.context.unsafe_mode = true; }
    disable() { global.context.unsafe_mode = false; }
}'
else
    extension_code='function enable() { global.context.unsafe_mode = true; }
function disable() { global.context.unsafe_mode = false; }'
fi
as_desktop tee "$desktop/data/gnome-shell/extensions/$extension/extension.js" >/dev/null <<<"$extension_code"
as_desktop cp "$entry" "$desktop/data/applications/" && as_desktop cp "$no_systemd" "$desktop/lib/" ||
    die "cannot copy the desktop entry and the preload"

# mutter 48 makes a missing /tmp/.X11-unix with mode 1755 and then refuses
# it; the folder every X server shares is made as boot makes it.
if [ ! -d /tmp/.X11-unix ]; then
    mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || [ -d /tmp/.X11-unix ] || die "cannot make /tmp/.X11-unix"
fi

# The desktop's environment: nothing of the tester's. The program's folder
# is on PATH, as the desktop entry's Exec=cellgarth2 must be found for
# GNOME to list the entry.
desktop_environment=(env -i PATH="$(dirname "$program_path"):/usr/bin:/bin" HOME="$desktop/home"
    XDG_RUNTIME_DIR="$desktop/runtime" XDG_CONFIG_HOME="$desktop/home/config" XDG_CACHE_HOME="$desktop/home/cache"
    XDG_DATA_HOME="$desktop/home/data" XDG_DATA_DIRS="$desktop/data:/usr/local/share:/usr/share"
    GSETTINGS_BACKEND=memory DBUS_SYSTEM_BUS_ADDRESS="unix:path=$desktop/system-bus" LANG=C.UTF-8)
"${as_desktop_user[@]}" "${desktop_environment[@]}" dbus-daemon --session --nofork --address="unix:path=$desktop/system-bus" \
    >"$work/system-bus.log" 2>&1 &
stop_at_exit $!
wait_until 10 test -S "$desktop/system-bus" || { cat "$work/system-bus.log"; die "the empty system bus did not start"; }
"${as_desktop_user[@]}" "${desktop_environment[@]}" LD_PRELOAD="$(basename "$no_systemd")" LD_LIBRARY_PATH="$desktop/lib" \
    dbus-run-session -- bash -c 'echo "$$ $DBUS_SESSION_BUS_ADDRESS" >"$0.part" && mv "$0.part" "$0" &&
        exec gnome-shell --headless --wayland --virtual-monitor 1024x768 --mode=cellgarth2-test' \
    "$desktop/session" >"$work/shell.log" 2>&1 &
wait_until 20 test -s "$desktop/session" || { cat "$work/shell.log"; die "GNOME Shell's session did not start"; }
# The shell alone is stopped at the end: dbus-run-session then stops its
# bus, which it leaves running when it is stopped itself.
read -r shell_pid session_bus <"$desktop/session"
stop_at_exit "$shell_pid"

# Calls GNOME Shell's Eval with the JavaScript $1, whose value is a string,
# and prints that string. It travels base64-encoded, so that neither D-Bus's
# nor JSON's quoting touches it.
shell_eval() {
    local reply
    reply=$(as_desktop env DBUS_SESSION_BUS_ADDRESS="$session_bus" timeout 10 gdbus call --session \
        --dest org.gnome.Shell --object-path /org/gnome/Shell --method org.gnome.Shell.Eval \
        "GLib.base64_encode(new TextEncoder().encode(String((() => { $1 })())))" 2>&1) || return 1
    [[ $reply == "(true, '\""*"\"')" ]] || { echo "$reply" >&2; return 1; }
    reply=${reply#"(true, '\""}
    base64 -d <<<"${reply%"\"')"}"
}

# The shell is up once its start-up animation is over; it starts in the
# overview, where a window is a thumbnail, so that is left.
started() { [ "$(shell_eval 'return Main.layoutManager._startingUp' 2>/dev/null)" = false ]; }
wait_until 60 started || { cat "$work/shell.log"; die "GNOME Shell $shell_version did not start"; }
overview_hidden() {
    [ "$(shell_eval 'Main.overview.hide(); return Main.overview.visible || Main.overview.animationInProgress')" = false ]
}
wait_until 20 overview_hidden || die "GNOME Shell's overview did not close"
pass "GNOME Shell $shell_version runs headless, out of its overview"

# DISPLAY and XAUTHORITY change from run to run; the shell says what they are.
display=$(shell_eval 'return GLib.getenv("DISPLAY") ?? ""') &&
    xauthority=$(shell_eval 'return GLib.getenv("XAUTHORITY") ?? ""') &&
    wayland_display=$(shell_eval 'return GLib.getenv("WAYLAND_DISPLAY") ?? ""') || die "cannot read the shell's environment"
[ -n "$display" ] && [ -n "$wayland_display" ] ||
    die "the shell names no X display (\"$display\") or Wayland display (\"$wayland_display\")"

# The program as the desktop starts it, its seeds fixed, 1 ms between
# frames. A subshell sets the environment: env(1) would take a program whose
# path holds = for one more variable.
preload_shim "$shim"
start_program() {
    (unset SDL_VIDEODRIVER && export DISPLAY="$display" XAUTHORITY="$xauthority" WAYLAND_DISPLAY="$wayland_display" \
        XDG_RUNTIME_DIR="$desktop/runtime" "${preload[@]}" SHIM_SEED_TIME="$seed_time" SHIM_DELAY_MS=1 &&
        exec "$program_path") >"$work/out" 2>"$work/err" &
    program=$! previous=
    # The program's window, as GNOME sees it, one "key value" a line: title,
    # class, type (x11 or wayland), app (the desktop entry's id that the
    # window tracker matched, or what it made up), whether GNOME decorates
    # it (draws its frame), and the frame, buffer and client rectangles as
    # "x y width height". Nothing while it has no window, or one not yet
    # given a size.
    find_window_js="const w = global.get_window_actors().map(a => a.meta_window).find(w => w.get_pid() === $program);"
    window_js="$find_window_js if (!w || w.get_frame_rect().width === 0) return '';
const app = Shell.WindowTracker.get_default().get_window_app(w);
const r = rect => [rect.x, rect.y, rect.width, rect.height].join(' ');
const frame = w.get_frame_rect();
return ['title ' + w.get_title(), 'class ' + w.get_wm_class(),
    'type ' + (w.get_client_type() === Meta.WindowClientType.X11 ? 'x11' : 'wayland'),
    'app ' + (app ? app.get_id() : ''), 'decorated ' + w.decorated, 'frame ' + r(frame),
    'buffer ' + r(w.get_buffer_rect()),
    'client ' + r(w.frame_rect_to_client_rect(frame))].join(String.fromCharCode(10));"
}
field() { sed -n "s/^$1 //p" <<<"$window"; }
# The window is read until it holds still, two reads half a second apart
# alike, and where GNOME decorates an X11 window, until its frame is there,
# which mutter adds a moment after the window maps (on a loaded machine,
# seconds after). Whatever it then is, the checks judge. The wait, 40 s, is
# for a loaded machine, and ends as soon as the window holds still; where the
# program is then stuck in libdecor's GTK plugin (desktop.sh), it is started
# again, up to twice.
window_settled() {
    window=$(shell_eval "$window_js") || return 1
    if [ -z "$window" ]; then
        kill -0 "$program" 2>/dev/null && return 1
        return 0
    fi
    [ "$window" = "$previous" ] && { [ "$(field type) $(field decorated)" != "x11 true" ] ||
        [ "$(field frame)" != "$(field client)" ]; } && return 0
    previous=$window
    sleep 0.5
    return 1
}
window_shown() { [ -n "$window" ]; }
start_until_shown 40 window_settled window_shown start_program
[ -n "$window" ] || { cat "$work/err" "$work/shell.log" >&2; describe_program "$program"
    die "no window of the program appeared under GNOME Shell"; }
title=$(field title) class=$(field class) type=$(field type) app=$(field app)
read -r frame_x frame_y frame_width frame_height <<<"$(field frame)"
# Its content is the client area on X11; on Wayland, where the client draws
# any title bar itself, the buffer of its main surface.
if [ "$type" = x11 ]; then content=$(field client); else content=$(field buffer); fi
read -r x y width height <<<"$content"
echo "The window under GNOME Shell $shell_version: $(tr '\n' ';' <<<"$window")"
[ "${width}x$height" = 640x480 ] || die "its content is ${width}x$height, not 640x480"

# Saves GNOME's own capture of the area "X Y WIDTH HEIGHT" as $2, a PPM.
capture() {
    local reply area
    read -r -a area <<<"$1"
    rm -f "$desktop/shots/capture.png"
    reply=$(as_desktop env DBUS_SESSION_BUS_ADDRESS="$session_bus" timeout 10 gdbus call --session \
        --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
        --method org.gnome.Shell.Screenshot.ScreenshotArea "${area[@]}" false "$desktop/shots/capture.png" 2>&1) &&
        [[ $reply == "(true, "* ]] || { echo "GNOME Shell's capture failed: $reply" >&2; return 1; }
    convert "$desktop/shots/capture.png" -alpha off "$2"
}

case $check in
identity)
    [ "$title" = "Cellgarth 2" ] && pass "the window is titled \"Cellgarth 2\"" || fail "the window is titled \"$title\""
    [ "$class" = cellgarth2 ] && pass "its class is cellgarth2" || fail "its class is \"$class\", not cellgarth2"
    [ "$app" = "$(basename "$entry")" ] && pass "GNOME's window tracker matches it to $app" ||
        fail "GNOME's window tracker matches it to \"$app\", not $(basename "$entry")"
    ;;
title-bar)
    bar=$((y - frame_y))
    if ((frame_height > height && bar >= 16)); then
        pass "its frame is ${frame_width}x$frame_height, $bar px taller above its content: a title bar"
        capture "$frame_x $frame_y $frame_width $bar" "$work/title-bar.ppm" || fail "no capture of the title bar"
        colours=$(convert "$work/title-bar.ppm" -format %k info:)
        if ((colours >= 8)); then
            pass "GNOME's capture of the title bar shows it drawn ($colours colours)"
        else
            mkdir -p "${CELLGARTH_DUMP_DIR:-$scratch_tmp}" && cp "$work/title-bar.ppm" "${CELLGARTH_DUMP_DIR:-$scratch_tmp}/gnome-title-bar.ppm"
            fail "GNOME's capture of the title bar holds $colours colours: nothing is drawn there"
        fi
    else
        fail "it has no title bar: its frame is ${frame_width}x$frame_height at $frame_x,$frame_y, its content ${width}x$height at $x,$y"
    fi
    ;;
window-system)
    line=$(sdl_version "$program") && expected=$(sdl_window_system "$line") || die "cannot tell which SDL the program runs on"
    [ "$type" = "$expected" ] && pass "on SDL $line it opens through $type, as docs/linux.md says" ||
        fail "on SDL $line it opens through $type, not $expected"
    ;;
picture)
    "$model_tool" "$seed_time" "$seed_time" "$work" || die "the model tool failed"
    model="$work/finished-$seed_time.ppm" matched=
    for _ in $(seq 120); do
        capture "$content" "$work/capture.ppm" || break
        cmp -s "$model" "$work/capture.ppm" && { matched=$model; break; }
        sleep 0.25
    done
    expect_model_matched "$matched" "$work/capture.ppm" gnome-capture.ppm "$seed_time"
    ;;
close)
    closed=$(shell_eval "$find_window_js if (!w) return 'no window'; w.delete(global.get_current_time()); return 'asked';")
    [ "$closed" = asked ] || fail "GNOME Shell could not close the window: $closed"
    expect_clean_exit
    ;;
esac
finish
