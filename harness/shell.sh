# shellcheck shell=bash
# The shell harness of the project's shell tests, and of the scripts that
# run the program on a display of their own (scripts/run-headless,
# scripts/make-pictures, scripts/bench-web). Sourced, not run, by path
# from the sourcing file's own folder; it works for any user, in any
# folder, time zone and language. It sources scripts/lib/scratch.sh (scratch,
# scratch_elsewhere, stop_at_exit, at_exit: scratch folders, and the end of
# what a script started) and scripts/lib/project.sh (changelog_date,
# debian_architectures). The checks of packages and programs are in
# harness/package-checks.sh.
#
#   begin_checks NAME   scratch NAME, for a test: tools' output is read in
#                       the C locale, and checks are counted
#   pass / fail TEXT    one line each; fail counts and goes on
#   die TEXT            one FAIL line, and the script ends at once
#   finish              ends a test: status 1 when any check failed
#   needs TOOL...       skips the test (status 77, which ctest counts as
#                       skipped) when a tool is not on PATH, naming it;
#                       under CELLGARTH_NO_SKIPS=1 the test fails instead
#   skip_for_want_of TEXT  the same, for what TEXT names
#   needs_wine          the same where Wine's 64-bit loader is missing,
#                       naming Debian's package that installs it
#   architecture_runner ARCH   what runs ARCH's programs here, or nothing
#   no_display_text     SDL's text for SDL_Init with no display, from this
#                       machine's SDL
#   expect_no_display_report COMMAND...  the program, with no display, reports
#                       it in one line with that text, and status 1
#   wait_until SECONDS COMMAND...   polls COMMAND every 0.1 s until it succeeds
#   start_xvfb LOG      a virtual X server on a free display; exports DISPLAY
#   serve_directory DIR a static web server on a free port; sets $url, $http_pid
#   chromium_command PROFILE        headless Chromium's command in ${chromium[@]}
#   preload_shim SHIM   the variables that preload the test shim, in ${preload[@]}
#   program_ended       $program has ended
#   expect_clean_exit   after a close request, $program ends within 20 s with
#                       status 0, having printed nothing to $work/out
#   expect_entry_named NAME ENTRY WHAT  a window's app_id or class names ENTRY
#   same_pixels A B     the two pictures are equal, pixel for pixel
#   matching_model CAPTURE DIR      the model's finished picture in DIR that
#                       CAPTURE equals, printed; nothing where none does
#   expect_model_matched MODEL CAPTURE DUMP SEEDS   the verdict on that: a pass
#                       where MODEL is not empty, else a fail, the capture
#                       kept as DUMP under $CELLGARTH_DUMP_DIR
#   raise_version TREE  makes the source in TREE the next version, printed,
#                       for the tests of an upgrade
# Used within:
#   served_port LOG     the port that the web server's LOG names, in $port
#
# The scripts that source it run with `set -u -o pipefail`; tests/README.md
# ("Shell scripts") says why, and what that asks of them.

# Sourced once: a second time would count the checks afresh.
declare -F begin_checks >/dev/null && return 0

# shellcheck source=scripts/lib/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/scratch.sh"
# shellcheck source=scripts/lib/project.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/project.sh"

failures=0

pass() { echo "PASS: $*"; }
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
die() {
    echo "FAIL: $*" >&2
    exit 1
}
finish() { exit $((failures > 0)); }

# scripts/test and CI install every tool, so there a skip would hide a test
# that never ran: CELLGARTH_NO_SKIPS=1 turns it into a failure.
skip_for_want_of() {
    [ "${CELLGARTH_NO_SKIPS:-}" != 1 ] || die "no $1, and CELLGARTH_NO_SKIPS=1 allows no skip"
    echo "skipped: no $1"
    exit 77
}
needs() {
    local tool missing=()
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    ((${#missing[@]} == 0)) || skip_for_want_of "$(printf '%s, ' "${missing[@]}" | sed 's/, $//')"
}

# Wine's 64-bit loader, which runs the Windows build's programs (the
# toolchain file names it too). Debian's wine64 installs it; a release
# without that package (Debian 14 so far) has no Wine to run them.
needs_wine() {
    [ -x /usr/lib/wine/wine64 ] || skip_for_want_of "Wine (/usr/lib/wine/wine64, from Debian's package wine64)"
}

begin_checks() {
    # What the checks parse (dates, numbers, case, messages) is read in one
    # locale, whatever the tester's.
    export LC_ALL=C.UTF-8
    scratch "$1"
}

wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

start_xvfb() {
    local displayfd number
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -screen 0 800x600x24 -nolisten tcp >"$1" 2>&1 &
    stop_at_exit $!
    if ! read -r -t 20 -u "$displayfd" number; then
        echo "The virtual display did not start:" >&2
        cat "$1" >&2
        return 1
    fi
    export DISPLAY=":$number"
}

serve_directory() {
    local log
    log=$(mktemp "$work/http.XXXXXX.log") || return 1
    /usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$1" >"$log" 2>&1 &
    http_pid=$!
    stop_at_exit "$http_pid"
    local port=
    wait_until 10 served_port "$log" || { cat "$log" >&2; echo "The web server did not start" >&2; return 1; }
    # shellcheck disable=SC2034 # an output: the caller reads $url
    url="http://127.0.0.1:$port/"
}

# Sets serve_directory's $port to the port that the web server's log $1
# names, and fails where it names none yet.
served_port() { port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$1" | head -n 1) && [ -n "$port" ]; }

# The loader splits LD_PRELOAD at spaces as well as colons, so the shim is
# named by its file name alone and found through LD_LIBRARY_PATH, which is
# split at colons only: a checkout whose path has spaces works.
preload_shim() {
    # shellcheck disable=SC2034 # an output: the caller reads ${preload[@]}
    preload=(LD_PRELOAD="$(basename "$1")" LD_LIBRARY_PATH="$(dirname "$1")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}")
}

# Chromium with a profile of its own and nothing that reaches the network.
# Its sandbox stays on wherever it can run: not as root, and for anyone else
# through user namespaces or, where the user may not make them (a chroot,
# some containers), through Debian's setuid helper (chromium-sandbox).
chromium_command() {
    chromium=(chromium --headless=new --no-first-run --disable-background-networking --disable-component-update
        --disable-sync --disable-quic --user-data-dir="$1")
    if [ "$(id -u)" -eq 0 ]; then
        chromium+=(--no-sandbox)
    elif ! unshare --user --map-root-user true 2>/dev/null && [ ! -u /usr/lib/chromium/chrome-sandbox ]; then
        echo "Chromium's sandbox cannot run here (no user namespaces, no chromium-sandbox): it runs with --no-sandbox" >&2
        chromium+=(--no-sandbox)
    fi
}

program_ended() { ! kill -0 "$program" 2>/dev/null; }

# After a close request: waits up to 20 s for $program to end, then checks
# that it ended with status 0 and wrote nothing to $work/out.
expect_clean_exit() {
    local status=0
    if ! wait_until 20 program_ended; then
        fail "the program did not end after the close request"
        return
    fi
    wait "$program" || status=$?
    program=
    [ "$status" -eq 0 ] && pass "the close request ended it with status 0" ||
        fail "it ended with status $status; it wrote on standard error: $(cat "$work/err" 2>/dev/null)"
    [ ! -s "$work/out" ] && pass "it printed nothing" || fail "it printed: $(cat -A "$work/out")"
}

# That the name $1 that a window system or desktop gives the window (what
# $3 says it is: "its app_id", "its class") names the desktop entry $2, by
# the entry's file name or its StartupWMClass.
expect_entry_named() {
    local startup_class entry_id
    startup_class=$(sed -n 's/^StartupWMClass=//p' "$2")
    entry_id=$(basename "$2" .desktop)
    if [ "$1" = "$entry_id" ] || { [ -n "$startup_class" ] && [ "$1" = "$startup_class" ]; }; then
        pass "$3 \"$1\" names the desktop entry $(basename "$2")"
    else
        fail "$3 \"$1\" names neither $entry_id nor the entry's StartupWMClass \"$startup_class\""
    fi
}

# The verdict on a capture held against the model's finished pictures:
# $1 the model it equalled (empty for none), $2 the capture, kept as
# $CELLGARTH_DUMP_DIR/$3 when it equalled none, $4 the seed times tried.
expect_model_matched() {
    if [ -n "$1" ]; then
        pass "the finished picture equals the model's for seed time $(basename "$1" .ppm | cut -d- -f2)"
        return
    fi
    local dump=${CELLGARTH_DUMP_DIR:-$scratch_tmp}/$3
    mkdir -p "$(dirname "$dump")" && cp "$2" "$dump"
    fail "no capture equalled the model's finished picture for seed times $4; see $dump"
}

# Whether the pictures $1 and $2 are the same pixel for pixel. ImageMagick
# prints the count of differing pixels: "N" (6) or "N (N)" (7); where it
# cannot compare them it prints an error, which is no count.
same_pixels() {
    local count
    count=$(compare -metric AE "$1" "$2" null: 2>&1)
    [[ ${count%% *} =~ ^[0-9]+$ ]] && ((${count%% *} == 0))
}

# The model's finished picture in $2/finished-*.ppm that $1 equals, printed;
# nothing when there is none.
matching_model() {
    local model
    for model in "$2"/finished-*.ppm; do
        same_pixels "$model" "$1" && { echo "$model"; return; }
    done
}

# SDL's own text for SDL_Init on the X11 driver with no display, read from
# the machine's SDL (python3's ctypes) when the test runs. Every
# architecture's SDL installed beside it is the same version (multiarch holds
# them to it), so this is the text of each.
no_display_text() {
    env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 python3 -c '
import ctypes
sdl = ctypes.CDLL("libSDL2-2.0.so.0")
sdl.SDL_GetError.restype = ctypes.c_char_p
if sdl.SDL_Init(0x20) == 0:  # SDL_INIT_VIDEO
    raise SystemExit("SDL_Init succeeded with no display")
print(sdl.SDL_GetError().decode())'
}

# Fails where the program run by the command that follows, started with no
# display, does not report it in one line, with SDL's text, and status 1.
expect_no_display_report() {
    local out status=0 text before=$failures
    text=$(no_display_text) && [ -n "$text" ] || { fail "cannot read SDL's text for SDL_Init with no display"; return; }
    # Not through env(1), which would take a path holding = for a variable.
    out=$(unset DISPLAY WAYLAND_DISPLAY && export SDL_VIDEODRIVER=x11 && "$@" 2>/dev/null) || status=$?
    [ "$status" -eq 1 ] || fail "$*: ended with status $status, not 1, with no display"
    [ "$out" = "Error in CSDL::Init : $text" ] || fail "$*: reported '$out' with no display, not SDL's '$text'"
    ((failures > before)) || pass "$* with no display: '$out', status 1"
}

# The qemu-user program that runs architecture $1's programs on this
# machine, or nothing where the machine runs them itself: those of its own
# architecture, and an x86-64 kernel those of 32-bit x86 too.
architecture_runner() {
    local machine
    machine=$(dpkg --print-architecture) || return 1
    if [ "$1" = "$machine" ] || { [ "$1" = i386 ] && [ "$machine" = amd64 ]; }; then return 0; fi
    debian_architectures -f qemu "name=$1"
}

# The source in $1 becomes the next version, which is printed: the patch
# number in project() raised by one, a changelog entry a day after the
# latest, the metainfo's release and the man page's header to match, and a
# desktop entry whose comment names the version, so that a file left from
# the old version shows.
raise_version() {
    local tree=$1 version next epoch day entry
    version=$(sed -nE 's/^project\(Cellgarth2 VERSION ([0-9]+\.[0-9]+\.[0-9]+) .*/\1/p' "$tree/CMakeLists.txt")
    [[ $version =~ ^([0-9]+\.[0-9]+\.)([0-9]+)$ ]] || { echo "CMakeLists.txt's project() names no MAJOR.MINOR.PATCH version" >&2; return 1; }
    next="${BASH_REMATCH[1]}$((BASH_REMATCH[2] + 1))"
    read -r epoch _ < <(changelog_date "$tree/data/debian/changelog") && [ -n "$epoch" ] ||
        { echo "the changelog's date does not parse" >&2; return 1; }
    epoch=$((epoch + 86400))
    day=$(date -u -d "@$epoch" +%F)
    entry="cellgarth2 ($next) unstable; urgency=medium

  * A build of the next version, for the tests of an upgrade.

 -- Cellgarth 2 developers <developers@cellgarth.org>  $(LC_ALL=C date -u -R -d "@$epoch")
"
    { echo "$entry" && cat "$tree/data/debian/changelog"; } >"$tree/data/debian/changelog.next" &&
        mv "$tree/data/debian/changelog.next" "$tree/data/debian/changelog" &&
        sed -i "s/^project(Cellgarth2 VERSION $version /project(Cellgarth2 VERSION $next /" "$tree/CMakeLists.txt" &&
        sed -i "0,/<release /s//<release version=\"$next\" date=\"$day\"\/>\n    <release /" \
            "$tree/data/org.cellgarth.Cellgarth2.metainfo.xml" &&
        sed -i "1s/^\.TH \([^ ]*\) \([^ ]*\) \"[^\"]*\" \"Cellgarth 2 [^\"]*\"/.TH \1 \2 \"$day\" \"Cellgarth 2 $next\"/" \
            "$tree/data/cellgarth2.6" &&
        sed -i "s/^Comment=.*/& (version $next)/" "$tree/data/org.cellgarth.Cellgarth2.desktop" &&
        grep -q "^project(Cellgarth2 VERSION $next " "$tree/CMakeLists.txt" && grep -q "\"Cellgarth 2 $next\"" "$tree/data/cellgarth2.6" ||
        { echo "cannot raise the version in $tree" >&2; return 1; }
    echo "$next"
}
