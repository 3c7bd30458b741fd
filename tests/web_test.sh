#!/usr/bin/env bash
# The page in Debian's headless Chromium, served from 127.0.0.1 as any
# static web server would: the canvas is 640 x 480, the finished picture
# equals the model's for the seeds that Emscripten's C library gives, and
# with WebGL disabled the page shows the one-line CSDL::CreateRenderer
# report and the program stops with status 1.
# Usage: web_test.sh SITE_DIR MODEL_TOOL.js
set -u
site=$(realpath "$1")
model_tool=$(realpath "$2")
source "$(dirname "$0")/support/harness.sh"
begin_checks web
serve_directory "$site" || die "the web server did not start"

# Each visit with a fresh profile. Virtual time lets the page run its frames
# in seconds.
browse() {
    chromium_command "$(mktemp -d "$work/profile.XXXXXX")"
    timeout 120 "${chromium[@]}" --window-size=640,480 --force-device-scale-factor=1 --hide-scrollbars \
        --virtual-time-budget=60000 "$@" 2>>"$work/chromium.log"
}

first=$(date +%s)
browse --screenshot="$work/page.png" "$url" >/dev/null
browse --dump-dom "$url" >"$work/page.html"
last=$(date +%s)
[ -s "$work/page.png" ] || { tail -n 20 "$work/chromium.log"; die "Chromium made no screenshot"; }

canvas=$(grep -o '<canvas[^>]*>' "$work/page.html")
[[ $canvas == *'width="640"'* && $canvas == *'height="480"'* ]] && pass "the canvas is 640 x 480" ||
    fail "the canvas is: $canvas"
grep -q '<title>Cellgarth 2</title>' "$work/page.html" && pass "the page is titled \"Cellgarth 2\"" ||
    fail "the page is not titled \"Cellgarth 2\""
body=$(grep -o '<body[^>]*>' "$work/page.html")
[[ $body == *data-exit-status* ]] && fail "the program ended: $body" || pass "the program is still running"

# The seeds follow the (virtual) second the page started in; the model tool,
# compiled by the same Emscripten, draws them from the same C library.
mkdir "$work/model"
node "$model_tool" "$((first - 2))" "$((last + 2))" "$work/model" >"$work/model.log" 2>&1 ||
    { cat "$work/model.log"; fail "the model tool failed"; }
expect_model_matched "$(matching_model "$work/page.png" "$work/model")" "$work/page.png" web-capture.png "$((first - 2)) to $((last + 2))"

# Without WebGL SDL has no accelerated renderer: the checked call fails.
browse --disable-webgl --disable-3d-apis --dump-dom "$url" >"$work/nowebgl.html"
expected="Error in CSDL::CreateRenderer : Couldn't find matching render driver"
report=$(sed -n 's:.*<output id="report">\([^<]*\)</output>.*:\1:p' "$work/nowebgl.html")
[ "$report" = "$expected" ] && pass "without WebGL the page shows: $report" ||
    fail "without WebGL the page shows \"$report\", not \"$expected\""
body=$(grep -o '<body[^>]*>' "$work/nowebgl.html")
[[ $body == *'data-exit-status="1"'* ]] && pass "and the program stopped with status 1" ||
    fail "the program did not stop with status 1: $body"
finish
