#!/usr/bin/env bash
# The real program on native Wayland, with no X server: a private sway on
# its headless backend, started here and stopped at the end. It runs as the
# tester, or as an unprivileged account when the tester is root, since
# wlroots compositors refuse to run as root. The view must
# be titled "Cellgarth 2", name the desktop entry by its app_id, be 640 x 480,
# show the model's finished picture (grim's capture), and a close request
# from the compositor must end the program with status 0 and nothing printed.
# Usage: wayland_test.sh PROGRAM SHIM MODEL_TOOL DESKTOP_ENTRY SEED_TIME
set -u -o pipefail
program_path=$1
shim=$2
model_tool=$3
entry=$4
seed_time=$5
source "$(dirname "$0")/../../harness/shell.sh"
needs sway swaymsg grim python3 cmp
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
xwayland disable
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

# The view titled "Cellgarth 2": "app_id width height x y", or nothing.
view() {
    swaymsg -r -t get_tree | /usr/bin/python3 -c '
import json, sys
def nodes(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from nodes(child)
for node in nodes(json.load(sys.stdin)):
    if node.get("name") == "Cellgarth 2" and node.get("shell") == "xdg_shell":
        r = node["rect"]
        print(node.get("app_id"), r["width"], r["height"], r["x"], r["y"])
        break'
}

# The seeds are fixed by the test shim's clock; 1 ms between frames lets the
# picture finish in seconds.
preload_shim "$shim"
env -u DISPLAY "${preload[@]}" SDL_VIDEODRIVER=wayland SHIM_SEED_TIME="$seed_time" \
    SHIM_DELAY_MS=1 "$program_path" >"$work/out" 2>"$work/err" &
program=$!
found=
view_or_end() { found=$(view) && [ -n "$found" ] || ! kill -0 "$program" 2>/dev/null; }
wait_until 20 view_or_end
if [ -z "$found" ]; then
    cat "$work/err" "$work/sway.log" >&2
    die "no xdg_shell view titled \"Cellgarth 2\" appeared"
fi
read -r app_id width height x y <<<"$found"
pass "a native Wayland view titled \"Cellgarth 2\" appeared"
[ "${width}x$height" = 640x480 ] && pass "its content is 640 x 480" || fail "the view is ${width}x$height"
startup_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
entry_id=$(basename "$entry" .desktop)
if [ "$app_id" = "$entry_id" ] || { [ -n "$startup_class" ] && [ "$app_id" = "$startup_class" ]; }; then
    pass "its app_id \"$app_id\" names the desktop entry $(basename "$entry")"
else
    fail "its app_id \"$app_id\" names neither $entry_id nor the entry's StartupWMClass \"$startup_class\""
fi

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
finish
