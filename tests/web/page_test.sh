#!/usr/bin/env bash
# The page in a real browser, as a visitor meets it: headless Chromium, or
# Firefox ESR or WebKitGTK's MiniBrowser on a private Xvfb with Mesa's OpenGL
# (headless Firefox has no WebGL), driven through harness/browser.py, the
# site served from 127.0.0.1 as any static web server would. Checked:
# - the canvas is 640 x 480, the finished picture equals the model's for
#   the seeds that Emscripten's C library gives, and the program keeps
#   running;
# - at a phone's size, upright and sideways, and at a desktop's, the whole
#   picture is in view, 4:3, at its own size where that fits and as large as
#   fits where it does not, with no sideways scroll, its pixels crisp
#   (MiniBrowser's narrowest viewport is 447 px, at one device pixel per
#   CSS pixel: a phone's size is as near as it comes);
# - the page can be installed: a manifest with the name, start address,
#   display and colours, icons of 192 and 512 px, a favicon and the 180 px
#   icon of an iPhone's home screen, all loading at their stated sizes (and
#   Chromium finds nothing against installing it);
# - with the server stopped, the page opens again and the program runs to
#   the finished picture, from the service worker's cache, which holds every
#   file of the site under the build's version;
# - a new build's worker waits while the old page is open, then replaces
#   the old cache and serves the new page;
# - the canvas has the role of an image and a name for a screen reader;
# - whatever stops the module, the page says so once, in one line: a module
#   that does not load, one the browser cannot compile, a trap at the start
#   and after the browser's turn, a C++ exception nothing catches, and an
#   abort (a module made to fail, served under the page's names);
# - without WebGL the page shows the one-line CSDL::CreateRenderer report
#   and the program stops with status 1.
# The screenshots at each size are kept in $CELLGARTH_DUMP_DIR for a person
# to look at.
# Usage: page_test.sh chromium|firefox|webkit SITE_DIR MODEL_TOOL.js VERSION SERVICE_WORKER_SCRIPT SDL_TEXT_PAGE
#            PLANTED_FAULT
# SDL_TEXT_PAGE is the folder of the page that asks the same SDL for its
# error text, served beside the site for the check without WebGL;
# PLANTED_FAULT the folder of the failing module, cellgarth2.js and .wasm.
set -u -o pipefail
engine=$1
site=$(realpath "$2")
model_tool=$(realpath "$3")
version=$4
worker_script=$(realpath "$5")
sdl_text_page=$(realpath "$6")
planted_fault=$(realpath "$7")
driver=$(realpath "$(dirname "$0")/../../harness/browser.py")
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
case $engine in
chromium) needs chromium python3 node convert compare ;;
firefox) needs firefox-esr Xvfb python3 node convert compare ;;
webkit) needs WebKitWebDriver Xvfb python3 node convert compare ;;
esac
begin_checks "web-$engine"
dumps=${CELLGARTH_DUMP_DIR:-$scratch_tmp}
mkdir -p "$dumps"

# A copy of the site, so that a second build of it can be made here, served
# again from the same address (the service worker's origin) when stopped.
cp -R "$site" "$work/site" || die "cannot copy the site $site"
serve_directory "$work/site" || die "the web server did not start"
port=${url#http://127.0.0.1:}
port=${port%/}
stop_serving() { kill -TERM "$http_pid" && wait "$http_pid" 2>/dev/null; }
serve_again() {
    /usr/bin/python3 -u -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >>"$work/server.log" 2>&1 &
    http_pid=$!
    stop_at_exit "$http_pid"
    wait_until 10 grep -q "port $port" "$work/server.log" || die "the web server did not start again on port $port"
}

if [ "$engine" != chromium ]; then
    start_xvfb "$work/xvfb.log" || die "Xvfb did not start"
fi

# The driver reads each command as one line (ask makes a script one line) and
# answers each with one line, "ok [RESULT]" or "error REASON"; ask leaves
# the result or the reason in $reply.
profiles=0
start_browser() {
    profiles=$((profiles + 1))
    local profile="$work/profile-$profiles" command=()
    if [ "$engine" = chromium ]; then
        chromium_command "$profile"
        command=(-- "${chromium[@]}")
    fi
    coproc BROWSER { exec /usr/bin/python3 -u "$driver" "$engine" "$profile" "$@" "${command[@]}" 2>>"$work/driver.log"; }
    stop_at_exit "$BROWSER_PID"
    answer || { cat "$work"/profile-*.log >&2; die "$engine did not start: $reply"; }
}
stop_browser() {
    ask quit
    wait "$BROWSER_PID" 2>/dev/null
}
ask() {
    local line="$*"
    printf '%s\n' "${line//$'\n'/ }" >&"${BROWSER[1]}"
    answer
}
answer() {
    local line
    IFS= read -r -t 150 line <&"${BROWSER[0]}" || { reply="no answer"; return 1; }
    reply=${line#ok}
    reply=${reply# }
    [[ $line == ok || $line == "ok "* ]] || { reply=${line#error }; return 1; }
}

# Waits until the picture in the 640 x 480 viewport is whole (no pixel left
# black) and has not changed for a second, and leaves it in $1; $2 says
# which run it is, for a failure.
finished_picture() {
    local previous="$work/previous.png"
    rm -f "$previous"
    # The darkest pixel's brightest channel comes through -print, which
    # ImageMagick 6 and 7 both write; ImageMagick 7 writes no -format text
    # to info:.
    local darkest
    for _ in $(seq 150); do
        ask shot "$1" || { fail "$2: no screenshot: $reply"; return 1; }
        darkest=$(convert "$1" -alpha off -separate -evaluate-sequence max -print '%[min]' null:)
        if [ -n "$darkest" ] && [ "$darkest" != 0 ] && [ -e "$previous" ] && same_pixels "$previous" "$1"; then
            return 0
        fi
        cp "$1" "$previous"
        sleep 1
    done
    cp "$1" "$dumps/web-$engine-unfinished.png"
    fail "$2: the picture was not finished after 150 s; see $dumps/web-$engine-unfinished.png"
    return 1
}
# The seeds follow the second the page started in, between $1 and $2; the
# model tool, compiled by the same Emscripten, draws them from the same C
# library. $3 is the capture, $4 its name for a failure.
expect_model_picture() {
    rm -rf "$work/model" && mkdir "$work/model"
    node "$model_tool" "$1" "$2" "$work/model" >"$work/model.log" 2>&1 ||
        { cat "$work/model.log"; fail "the model tool failed"; return; }
    expect_model_matched "$(matching_model "$3" "$work/model")" "$3" "$4" "$1 to $2"
}
# The page's own report and exit status, once the program has stopped.
program_stopped() { ask eval "document.body.dataset.exitStatus || ''" && [ -n "$reply" ]; }

start_browser
ask version && echo "the page in $reply"
ask viewport 640 480 1 || fail "no viewport of 640 x 480: $reply"
first=$(date +%s)
ask open "$url" || fail "the page did not open: $reply"
ask eval "document.title" && [ "$reply" = "Cellgarth 2" ] && pass "the page is titled \"Cellgarth 2\"" ||
    fail "the page is titled \"$reply\""
if finished_picture "$work/page.png" "the first visit"; then
    expect_model_picture "$((first - 1))" "$(date +%s)" "$work/page.png" "web-$engine-capture.png"
fi
ask eval "document.body.dataset.exitStatus || 'running'" && [ "$reply" = running ] &&
    pass "the program is still running" || fail "the program ended: $reply"

# What a screen reader is told: the canvas as an image, by its label.
ask eval "document.querySelector('canvas').getAttribute('aria-label') || ''"
label=$reply
if [ -z "$label" ]; then
    fail "the canvas has no label"
elif ask accessible image "$label" && [ "$reply" = "canvas#canvas" ]; then
    pass "$engine's accessibility tree has the canvas as an image named \"$label\""
else
    fail "$engine's accessibility tree has \"${reply:-nothing}\" as an image named \"$label\", not the canvas"
fi

# Each size: CSS width and height, device pixels per CSS pixel, a name.
sizes=("390 844 3 phone" "844 390 3 phone-sideways" "1280 800 1 desktop" "640 480 1 exact")
layout="(() => { const c = document.querySelector('canvas'), r = c.getBoundingClientRect(),
    d = document.documentElement;
    return [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight, d.scrollWidth, d.clientWidth,
        c.width, c.height, getComputedStyle(c).imageRendering].join(' '); })()"
sizes_before=$failures
for size in "${sizes[@]}"; do
    read -r width height scale name <<<"$size"
    ask viewport "$width" "$height" "$scale" || { fail "$name: no viewport: $reply"; continue; }
    # The viewport asked for, but MiniBrowser's, never narrower than 447 px.
    given="$width $height"
    [ "$engine" = webkit ] && ((width < 447)) && given="447 $height"
    [ "$reply" = "$given" ] || fail "at $width x $height ($name) $engine gives a viewport of ${reply/ / x }, not ${given/ / x }"
    sleep 0.5
    ask shot "$dumps/web-$engine-$name.png" || fail "$name: no screenshot: $reply"
    ask eval "$layout" || { fail "$name: $reply"; continue; }
    read -r left top right bottom view_width view_height scroll_width client_width canvas_width canvas_height \
        rendering <<<"$reply"
    verdict=$(awk -v l="$left" -v t="$top" -v r="$right" -v b="$bottom" -v vw="$view_width" -v vh="$view_height" \
        -v sw="$scroll_width" -v cw="$client_width" 'BEGIN {
        w = r - l; h = b - t; want = 640; if (cw < want) want = cw; if (vh * 4 / 3 < want) want = vh * 4 / 3
        if (sw > cw) { print "the page scrolls sideways, " sw " px wide in " cw; exit }
        if (l < -0.5 || t < -0.5 || r > vw + 0.5 || b > vh + 0.5) { print "the picture is partly off the screen"; exit }
        if (w - want > 1 || want - w > 1) { print "the picture is " w " px wide, not " want; exit }
        if (w * 3 - h * 4 > 2 || h * 4 - w * 3 > 2) { print "the picture is " w " x " h ", not 4:3"; exit }
        print "ok " w " x " h }')
    what="at $width x $height ($name), the canvas at ($left, $top) to ($right, $bottom)"
    [ "${verdict%% *}" = ok ] && pass "$what: whole, ${verdict#ok }, no sideways scroll" || fail "$what: $verdict"
    [ "$canvas_width x $canvas_height" = "640 x 480" ] && [ "$rendering" = pixelated ] ||
        fail "$name: the canvas has $canvas_width x $canvas_height pixels, drawn $rendering"
done
((failures == sizes_before)) &&
    pass "the canvas keeps 640 x 480 pixels, drawn pixelated, at every size; screenshots in $dumps/web-$engine-*.png"

# Every icon the manifest and the page name, loaded, at the size it states.
installable="(async () => {
    const link = document.querySelector('link[rel=manifest]');
    if (!link) return 'no manifest';
    const m = await (await fetch(link.href)).json(), problems = [];
    if (m.name !== 'Cellgarth 2') problems.push('name ' + m.name);
    for (const key of ['start_url', 'display', 'background_color', 'theme_color'])
        if (!m[key]) problems.push('no ' + key);
    const size = src => new Promise(done => { const i = new Image();
        i.onload = () => done(i.naturalWidth + 'x' + i.naturalHeight); i.onerror = () => done('none'); i.src = src; });
    const icons = (m.icons || []).map(i => ({ src: new URL(i.src, link.href).href, sizes: i.sizes }));
    for (const wanted of ['192x192', '512x512'])
        if (!icons.some(i => i.sizes === wanted)) problems.push('no icon of ' + wanted);
    const links = rel => [...document.querySelectorAll('link[rel=' + rel + ']')].map(l => ({ src: l.href, sizes: l.sizes.value }));
    const favicons = links('icon').concat(links('apple-touch-icon'));
    if (!links('icon').length) problems.push('no favicon');
    if (!links('apple-touch-icon').some(i => i.sizes === '180x180')) problems.push('no apple-touch-icon of 180x180');
    for (const i of icons.concat(favicons)) {
        const loaded = await size(i.src);
        if (loaded !== i.sizes) problems.push(i.src + ' is ' + loaded + ', not ' + i.sizes);
    }
    return problems.join('; ') || 'ok';
})()"
ask eval "$installable" && [ "$reply" = ok ] &&
    pass "the manifest names the program, its start, display and colours, with icons of 192 and 512 px, a favicon and an iPhone's 180 px icon" ||
    fail "the page as an app: $reply"
if [ "$engine" = chromium ]; then
    ask installability && [ "$reply" = "[]" ] && pass "Chromium finds nothing against installing the page" ||
        fail "Chromium would not install the page: $reply"
fi

# Offline: the service worker has kept every file of the site.
worker_active() {
    ask eval "Promise.race([navigator.serviceWorker.ready.then(r => r.active.state),
        new Promise(done => setTimeout(() => done('none'), 5000))])" && [ "$reply" = activated ]
}
wait_until 30 worker_active || fail "no active service worker: $reply"
ask eval "caches.keys().then(k => k.join(' '))"
old_cache=$reply
[[ $old_cache =~ ^cellgarth2-${version//./\\.}-[0-9a-f]{16}$ ]] && pass "the files are kept in the cache $old_cache" ||
    fail "the caches are \"$old_cache\", not one named after version $version"
files=$( (echo /; cd "$work/site" && find . -type f ! -name service-worker.js | sed 's:^\.::') | sort | tr '\n' ' ')
files=${files% }
ask eval "caches.open('$old_cache').then(c => c.keys()).then(k => k.map(r => new URL(r.url).pathname).sort().join(' '))"
[ "$reply" = "$files" ] && pass "it holds every file of the site" || fail "it holds \"$reply\", not \"$files\""
stop_serving
ask viewport 640 480 1 || fail "no viewport of 640 x 480: $reply"
first=$(date +%s)
if ask open "$url"; then
    ask eval "navigator.serviceWorker.controller ? 'kept' : 'network'" && [ "$reply" = kept ] &&
        pass "with the server stopped the page opens again, from the service worker" ||
        fail "with the server stopped the page opened, but not from the service worker: $reply"
    if finished_picture "$work/offline.png" "offline"; then
        expect_model_picture "$((first - 1))" "$(date +%s)" "$work/offline.png" "web-$engine-offline.png"
    fi
else
    fail "with the server stopped the page did not open: $reply"
fi

# A new build of the site, served from the same address.
sed -i 's:<title>:<meta name="build" content="second">&:' "$work/site/index.html" &&
    grep -q '<meta name="build" content="second">' "$work/site/index.html" || die "cannot mark the second build's page"
cmake -DSITE="$work/site" -DVERSION="$version" -P "$worker_script" || fail "the service worker was not made again"
serve_again
ask open "$url"
worker_waits() {
    ask eval "navigator.serviceWorker.getRegistration().then(r => r.waiting ? 'waiting' : 'none')" &&
        [ "$reply" = waiting ]
}
wait_until 30 worker_waits && pass "the new build's service worker is installed and waits while the old page is open" ||
    fail "no new service worker came: $reply"
ask eval "document.querySelector('meta[name=build]') ? 'new' : 'old'" && [ "$reply" = old ] ||
    fail "the page came from the server, not from the old build's cache: the $reply build"
# The old page closed, the new worker starts; the browser may take a moment.
for _ in $(seq 10); do
    ask newtab
    sleep 1
    ask open "$url"
    ask eval "document.querySelector('meta[name=build]') ? 'new' : 'old'" && [ "$reply" = new ] && break
done
[ "$reply" = new ] && pass "once the old page is closed the new build is served" || fail "the page is the $reply build"
ask eval "caches.keys().then(k => k.join(' '))"
[[ $reply =~ ^cellgarth2-${version//./\\.}-[0-9a-f]{16}$ && $reply != "$old_cache" ]] &&
    pass "the new build's cache, $reply, has replaced the old one" ||
    fail "after the new build the caches are \"$reply\" (the old one was $old_cache)"
stop_browser

# Whatever stops the module, the page says so once, in one plain line,
# and gives "abort" as the status. Each case: the page's address under
# stops/, and its line after "Cellgarth 2 stopped: " (an extended regular
# expression; an abort has Emscripten's reason where its run-time checks
# are in). Each folder holds the page with a module of its own, under the
# page's names, and no service worker.
start_browser --no-webgl
mkdir "$work/site/stops" || die "cannot make $work/site/stops"
for module in missing invalid planted; do
    mkdir "$work/site/stops/$module" && cp "$site/index.html" "$site/cellgarth2.js" "$work/site/stops/$module/" ||
        die "cannot make the page stops/$module"
done
echo "not a module" >"$work/site/stops/invalid/cellgarth2.wasm" &&
    cp "$planted_fault/cellgarth2.js" "$planted_fault/cellgarth2.wasm" "$work/site/stops/planted/" ||
    die "cannot make the pages with an invalid and a planted module"
stops=("missing/ cellgarth2\.wasm did not load \(HTTP 404 .*\)"
    "invalid/ cellgarth2\.wasm cannot be run by this browser \(CompileError: .*\)"
    "planted/?trap RuntimeError: .*"
    "planted/?trap-later RuntimeError: .*"
    "planted/?throw-later a C\+\+ exception that nothing caught"
    "planted/?abort-later (the program aborted|native code called abort\(\))")
for case in "${stops[@]}"; do
    read -r address line <<<"$case"
    ask open "${url}stops/$address" || { fail "$address: the page did not open: $reply"; continue; }
    wait_until 30 program_stopped || { fail "$address: the page says nothing of the module's end"; continue; }
    status=$reply
    # Anything said after the first line comes within moments.
    sleep 1
    ask eval "document.getElementById('report').textContent.split(String.fromCharCode(10)).length"
    lines=$reply
    ask eval "document.getElementById('report').textContent"
    if [ "$lines" = 1 ] && [ "$status" = abort ] && [[ $reply =~ ^"Cellgarth 2 stopped: "$line$ ]]; then
        pass "$address: the page says once, in one line: $reply"
    else
        fail "$address: the page says \"$reply\" ($lines lines, status $status), not one line" \
            "\"Cellgarth 2 stopped: $line\" and status abort"
    fi
done

# Without WebGL SDL has no accelerated renderer: the checked call fails,
# with the text that the same SDL gives in the same browser.
cp -R "$sdl_text_page" "$work/site/sdl-text" || die "cannot copy the SDL text page $sdl_text_page"
ask open "${url}sdl-text/" || fail "the SDL text page did not open: $reply"
wait_until 60 program_stopped || fail "the SDL text page did not end: $reply"
ask eval "document.getElementById('text').textContent"
expected="Error in CSDL::CreateRenderer : $reply"
[ -n "$reply" ] || fail "SDL gave no text for a renderer without WebGL"
ask open "$url" || fail "the page did not open without WebGL: $reply"
wait_until 60 program_stopped || fail "without WebGL the program did not stop: $reply"
status=$reply
ask eval "document.getElementById('report').textContent"
[ "$reply" = "$expected" ] && pass "without WebGL the page shows: $reply" ||
    fail "without WebGL the page shows \"$reply\", not \"$expected\""
[ "$status" = 1 ] && pass "and the program stopped with status 1" || fail "the program stopped with status \"$status\""
stop_browser
finish
