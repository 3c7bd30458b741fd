#!/usr/bin/env bash
# The real program on native Wayland, with no X display given it: under a private sway
# on its headless backend, then under a private weston on its own, each
# started here and stopped at the end. They run as the tester, or as an
# unprivileged account when the tester is root, since wlroots compositors
# refuse to run as root. Under each, the view must be titled "Cellgarth 2",
# name the desktop entry by its app_id, be 640 x 480, show the model's
# finished picture (grim's capture under sway, weston's screenshooter under
# weston), and a close request from the compositor must end the program
# with status 0 and nothing printed.
#
# Then, under each, the program as a user starts it on a desktop that runs
# XWayland too: SDL_VIDEODRIVER unset and DISPLAY set. The window system it
# opens its window through depends on its SDL: SDL 2 tries X11 before
# Wayland; SDL 3 (sdl2-compat's libSDL2 loads it) prefers Wayland where the
# compositor offers the FIFO protocol (wp_fifo_manager_v1), and X11
# otherwise. The test reads which SDL the running program loaded and which
# protocols the compositor offers, and expects that system; the window's
# Wayland app_id or X11 class must name the desktop entry either way.
#
# Weston's headless backend has no seat, and SDL before 2.30 crashes where
# there is none (Debian 12's SDL 2.26 does), so with an older SDL the weston
# checks are skipped, saying so. WESTON_MODULE is the test's weston module
# (weston_close.c) through which weston is asked to close the window; the
# build makes it where SDL is 2.30 or later.
# Usage: wayland_test.sh PROGRAM SHIM MODEL_TOOL DESKTOP_ENTRY SEED_TIME SDL_VERSION [WESTON_MODULE]
set -u -o pipefail
program_path=$1
shim=$2
model_tool=$3
entry=$4
seed_time=$5
sdl_version=$6
weston_module=${7:-}
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
# shellcheck source=../desktops/desktop.sh
source "$(dirname "$0")/../desktops/desktop.sh"
IFS=. read -r sdl_major sdl_minor _ <<<"$sdl_version"
with_weston=1
((sdl_major == 2 && sdl_minor < 30)) && with_weston=0
tools=(sway swaymsg grim python3 cmp Xwayland xprop wayland-info)
((with_weston)) && tools+=(weston weston-debug weston-screenshooter convert compare)
needs "${tools[@]}"
begin_checks wayland

# The compositor's user owns its runtime directory; a tiling compositor
# would resize the view, so it floats.
runtime="$work/runtime"
mkdir -m 700 "$runtime" || die "cannot make $runtime"
as_compositor_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody: "$runtime" && chmod 755 "$work" || die "cannot hand $runtime to nobody"
    as_compositor_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
cat >"$work/sway.config" <<'CONFIG'
xwayland enable
default_border none
default_floating_border none
for_window [title="Cellgarth 2"] floating enable
CONFIG
chmod 644 "$work/sway.config"
"${as_compositor_user[@]}" env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
stop_at_exit $!
sockets() {
    socket=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -n 1)
    SWAYSOCK=$(find "$runtime" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n 1)
    [ -n "$socket" ] && [ -n "$SWAYSOCK" ]
}
wait_until 10 sockets || { cat "$work/sway.log"; die "sway did not start"; }
export SWAYSOCK XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket"
# Sway gives its own clients the DISPLAY of its XWayland, which it starts
# when the first X client connects, and the XAUTHORITY file whose cookie
# that XWayland asks of every client.
swaymsg exec "echo \"\$DISPLAY \$XAUTHORITY\" >\"$runtime/display\"" >/dev/null || die "sway could not run a command"
wait_until 10 test -s "$runtime/display" || die "sway told no DISPLAY"
read -r x_display authority <"$runtime/display"
[[ $x_display == :* ]] || die "sway's XWayland display is \"$x_display\""
# The settings an X client run here takes for it.
x_authority=(-u XAUTHORITY)
[ -z "$authority" ] || x_authority=(XAUTHORITY="$authority")

# The view titled "Cellgarth 2": "app_id width height x y", or nothing;
# with $1 = any, an X11 view through XWayland too, and then "SYSTEM APP_ID"
# (wayland, the app_id) or "x11".
view() {
    swaymsg -r -t get_tree | /usr/bin/python3 -c '
import json, sys
def nodes(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from nodes(child)
for node in nodes(json.load(sys.stdin)):
    if node.get("name") != "Cellgarth 2":
        continue
    r = node["rect"]
    if sys.argv[1] == "any":
        print({"xdg_shell": "wayland " + str(node.get("app_id")), "xwayland": "x11"}.get(node.get("shell"), "other"))
        break
    if node.get("shell") == "xdg_shell":
        print(node.get("app_id"), r["width"], r["height"], r["x"], r["y"])
        break' "${1:-}"
}

# Starts the program on the compositor that WAYLAND_DISPLAY names: on
# Wayland with no X display, or with $1 = chosen as a user starts it where
# XWayland runs too, with DISPLAY set to it and SDL choosing, and then as
# the compositor's user, since XWayland lets no other user's client in. The
# seeds are fixed by the test shim's clock; 1 ms between frames lets the
# picture finish in seconds.
preload_shim "$shim"
start_program() {
    local user=()
    [ "${1:-}" = chosen ] && user=("${as_compositor_user[@]}")
    # A subshell sets the environment: env(1) would take a program whose
    # path holds = for one more variable.
    (
        if [ "${1:-}" = chosen ]; then
            unset SDL_VIDEODRIVER XAUTHORITY
            [ "${x_authority[0]}" = -u ] || export "${x_authority[@]}"
            export DISPLAY="$x_display"
        else
            unset DISPLAY
            export SDL_VIDEODRIVER=wayland
        fi
        export "${preload[@]}" SHIM_SEED_TIME="$seed_time" SHIM_DELAY_MS=1 &&
            exec "${user[@]}" "$program_path"
    ) >"$work/out" 2>"$work/err" &
    program=$!
}

# How long a window may take to appear. A loaded machine (the sanitizer
# build on two cores beside other builds, as in CI) starts the program, SDL
# and Mesa slowly; the wait ends as soon as the window is there. Where the
# program is then stuck in libdecor's GTK plugin (desktop.sh), it is started
# again, up to twice.
window_timeout=40
# Whether the window that expect_chosen_system or expect_window waits for
# came ($found is theirs).
found_shown() { [ -n "$found" ]; }

# Starts the program as a user does where XWayland runs too, under the
# compositor $2 whose views the function $1 finds ("$1 any" prints "wayland
# APP_ID" or "x11"), and checks that it opens its window through the window
# system that its SDL chooses there, its app_id or X11 class naming the
# desktop entry; then ends it through its quit request, with SIGTERM.
expect_chosen_system() {
    local finder=$1 compositor=$2 sdl fifo=no expected=x11 system app_id class found=
    chosen_or_end() { found=$("$finder" any) && [ -n "$found" ] || ! kill -0 "$program" 2>/dev/null; }
    start_until_shown "$window_timeout" chosen_or_end found_shown start_program chosen
    if [ -z "$found" ]; then
        cat "$work/err" >&2
        describe_program "$program"
        die "no window titled \"Cellgarth 2\" appeared under $compositor with DISPLAY set as well"
    fi
    sdl=$(sdl_version "$program") || die "cannot tell which SDL the program runs on"
    wayland-info 2>/dev/null | grep -F "interface: 'wp_fifo_manager_v1'" >/dev/null && fifo=yes
    ((sdl == 3)) && [ "$fifo" = yes ] && expected=wayland
    read -r system app_id <<<"$found"
    if [ "$system" = "$expected" ]; then
        pass "with DISPLAY set too, SDL $sdl opened the window through $system (the compositor's FIFO protocol: $fifo)"
    else
        fail "with DISPLAY set too, SDL $sdl opened the window through $system, not $expected (the compositor's FIFO protocol: $fifo)"
    fi
    if [ "$system" = x11 ]; then
        # WM_CLASS(STRING) = "INSTANCE", "CLASS"
        class=$("${as_compositor_user[@]}" env "${x_authority[@]}" LC_ALL=C xprop -display "$x_display" -name "Cellgarth 2" WM_CLASS |
            sed -n 's/^WM_CLASS(STRING) = ".*", "\(.*\)"$/\1/p')
        expect_entry_named "$class" "$entry" "its X11 class"
    elif [ "$system" = wayland ]; then
        expect_entry_named "$app_id" "$entry" "its app_id"
    fi
    kill -TERM "$program" || fail "cannot signal the program"
    expect_clean_exit
}

# Starts the program and waits for its window, which the function $1 finds
# as "APP_ID WIDTH HEIGHT X Y", under the compositor $2 whose log is $3;
# checks its size and its app_id, and leaves $app_id, $width, $height, $x and
# $y set.
expect_window() {
    local finder=$1 compositor=$2 log=$3 found=
    window_or_end() { found=$("$finder") && [ -n "$found" ] || ! kill -0 "$program" 2>/dev/null; }
    start_until_shown "$window_timeout" window_or_end found_shown start_program
    if [ -z "$found" ]; then
        cat "$work/err" "$log" >&2
        describe_program "$program"
        die "no window titled \"Cellgarth 2\" appeared under $compositor"
    fi
    read -r app_id width height x y <<<"$found"
    pass "a native Wayland window titled \"Cellgarth 2\" appeared under $compositor"
    [ "${width}x$height" = 640x480 ] && pass "its content is 640 x 480" || fail "the window is ${width}x$height"
    expect_entry_named "$app_id" "$entry" "its app_id"
}

echo "== under sway $(sway --version | cut -d' ' -f3)"
expect_window view sway "$work/sway.log"

"$model_tool" "$seed_time" "$seed_time" "$work" || fail "the model tool failed"
model="$work/finished-$seed_time.ppm"
matched=
for _ in $(seq 120); do
    grim -t ppm -g "$x,$y ${width}x$height" "$work/capture.ppm" 2>"$work/grim.log" || { cat "$work/grim.log" >&2; break; }
    cmp -s "$model" "$work/capture.ppm" && { matched=$model; break; }
    sleep 0.25
done
expect_model_matched "$matched" "$work/capture.ppm" wayland-capture.ppm "$seed_time"

swaymsg '[title="Cellgarth 2"] kill' >/dev/null || fail "sway could not ask the view to close"
expect_clean_exit
expect_chosen_system view sway

if ((!with_weston)); then
    echo "SKIP: weston: SDL $sdl_version crashes on a compositor with no seat, as weston's headless" \
        "backend is (SDL 2.30 is the first that runs there); only sway was tried"
    finish
fi
echo "== under weston $(weston --version | cut -d' ' -f2)"
[ -n "$weston_module" ] || die "SDL is $sdl_version, but the build made no weston module for this test"

# Weston with its desktop shell, on an output larger than the window, with
# no panel and no fading to wait for; --debug lets the test's clients ask
# for the scene graph, a screenshot and the close request.
runtime="$work/weston-runtime"
mkdir -m 700 "$runtime" || die "cannot make $runtime"
cp "$weston_module" "$work/weston_close.so" && chmod 644 "$work/weston_close.so" || die "cannot copy $weston_module"
[ -z "${as_compositor_user[*]}" ] || chown nobody: "$runtime" || die "cannot hand $runtime to nobody"
cat >"$work/weston.ini" <<'CONFIG'
[shell]
panel-position=none
startup-animation=none
close-animation=none
background-color=0xff000000
CONFIG
chmod 644 "$work/weston.ini"
"${as_compositor_user[@]}" env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" weston --backend=headless \
    --renderer=pixman --width=800 --height=600 --socket=wayland-weston --idle-time=0 --config="$work/weston.ini" \
    --debug --modules="$work/weston_close.so" --xwayland >"$work/weston.log" 2>&1 &
stop_at_exit $!
wait_until 10 test -S "$runtime/wayland-weston" || { cat "$work/weston.log"; die "weston did not start"; }
export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-weston
# Weston names the display its XWayland listens on in its log.
weston_x_display() {
    x_display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\)$/\1/p' "$work/weston.log" | head -n 1)
    [ -n "$x_display" ]
}
wait_until 10 weston_x_display || { cat "$work/weston.log"; die "weston's XWayland is not listening"; }
# Weston's XWayland asks its clients for no cookie.
x_authority=(-u XAUTHORITY)

# The view titled "Cellgarth 2" in weston's scene graph: "app_id width height
# x y", or nothing; with $1 = any, an X11 view through XWayland too, and then
# "SYSTEM APP_ID" (wayland, the app_id) or "x11". Its lines read, in
# weston 14 and 16,
#   View 0 (role xdg_toplevel, PID N, top-level window 'Cellgarth 2' of APP_ID, 0x...):
#   View 3-1-1 (role xdg_toplevel, PID N, 'top-level window 'Cellgarth 2' of APP_ID'):
#       position: (X1, Y1) -> (X2, Y2)
#   View (Xw)3-3-1 (role xwayland, PID N, 'top-level window 'Cellgarth 2''):
# and a line of another form gives the app_id "unreadable", printing the line.
weston_view() {
    timeout 10 weston-debug scene-graph 2>/dev/null | awk -v any="${1:-}" '
        /role xwayland, .*top-level window '"'Cellgarth 2'"'/ && any { print "x11"; exit }
        /role xdg_toplevel, .*top-level window '"'Cellgarth 2'"'/ {
            app_id = $0; sub(/.* of /, "", app_id)
            if (!sub(/, 0x[0-9a-f]+\):$/, "", app_id) && !sub(/'"'"'\):$/, "", app_id) || app_id ~ /[ '"'"',]/) {
                print "weston-debug: a view line of an unknown form: " $0 > "/dev/stderr"
                app_id = "unreadable"
            }
            if (any) { print "wayland", app_id; exit }
            found = 1; next
        }
        found && /^[ \t]*position:/ {
            sub(/->/, " "); gsub(/[^0-9-]+/, " "); split($0, p, " ")
            if (!printed) print app_id, p[3] - p[1], p[4] - p[2], p[1], p[2]
            printed = 1
        }'
}
expect_window weston_view weston "$work/weston.log"

# weston-screenshooter saves the whole output as a PNG in the folder it runs
# in; the window's part of it must be the model's finished picture.
mkdir "$work/shots" || die "cannot make $work/shots"
matched=
for _ in $(seq 120); do
    rm -f "$work/shots"/*.png
    (cd "$work/shots" && timeout 10 weston-screenshooter) >"$work/screenshooter.log" 2>&1 ||
        { cat "$work/screenshooter.log" >&2; break; }
    shot=$(find "$work/shots" -name '*.png' | head -n 1)
    [ -n "$shot" ] || { echo "weston-screenshooter saved no picture" >&2; break; }
    convert "$shot" -crop "${width}x$height+$x+$y" +repage "$work/weston-capture.ppm" || break
    # The count of pixels that differ: ImageMagick 6 prints it alone,
    # ImageMagick 7 with its normalised value after it, "0 (0)".
    differ=$(LC_ALL=C compare -metric AE "$model" "$work/weston-capture.ppm" null: 2>&1)
    [ "${differ%% *}" = 0 ] && { matched=$model; break; }
    sleep 0.25
done
expect_model_matched "$matched" "$work/weston-capture.ppm" weston-capture.ppm "$seed_time"

asked=$(timeout 10 weston-debug cellgarth2-close 2>&1)
[ "$asked" = "asked 1 window(s) to close" ] || fail "weston could not ask the window to close: $asked"
expect_clean_exit
expect_chosen_system weston_view weston
finish
