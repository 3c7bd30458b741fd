# shellcheck shell=bash
# The shell harness of the project's scripts and shell tests. Sourced, not
# run; it works for any user, in any folder, time zone and language.
#
#   scratch NAME        makes $work, a folder of this run's own under $TMPDIR
#                       (/tmp where unset), and sets the traps that, however
#                       the script ends, stop what it started ($program and
#                       every process given to stop_at_exit get SIGTERM;
#                       whatever of those and of the script's background
#                       jobs still runs 10 s later, SIGKILL), run the
#                       commands given to at_exit and remove the folder
#   scratch_elsewhere BASE NAME     one more such folder, under BASE, for a
#                       run that needs one at another path; in $folder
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
#   changelog_date FILE the latest entry's date: "EPOCH YYYY-MM-DD"
#   debian_architectures [-f FIELD] [CONDITION...]  the architectures of the
#                       table cmake/debian-architectures, one a line
#   architecture_runner ARCH   what runs ARCH's programs here, or nothing
#   no_display_text     SDL's text for SDL_Init with no display, from this
#                       machine's SDL
#   expect_no_display_report COMMAND...  the program, with no display, reports
#                       it in one line with that text, and status 1
#   pe_time_stamp FILE  the time stamp in a Windows program's COFF header
#   expect_no_link_time FILE NAME EPOCH   that stamp is 0 or EPOCH
#   wait_until SECONDS COMMAND...   polls COMMAND every 0.1 s until it succeeds
#   start_xvfb LOG      a virtual X server on a free display; exports DISPLAY
#   serve_directory DIR a static web server on a free port; sets $url, $http_pid
#   chromium_command PROFILE        headless Chromium's command in ${chromium[@]}
#   preload_shim SHIM   the variables that preload the test shim, in ${preload[@]}
#   expect_entry_named NAME ENTRY WHAT  a window's app_id or class names ENTRY
#   same_pixels A B     the two pictures are equal, pixel for pixel
#   expect_time64 PROGRAM NAME      a Linux program reads the time through a
#                       64-bit time_t (a 32-bit one calls __time64, not time)
#   check_package_modes PACKAGE     a .deb's or a zip's folders are 0755, its
#                       files 0644 and the program alone 0755
#
# A run killed where it cannot clean up (ctest's timeout sends SIGKILL)
# leaves its folder behind; the folder's lock goes with the process, and the
# next scratch removes every such folder of the user's that is unlocked.
#
# The scripts that source it run with `set -u -o pipefail`; docs/testing.md
# ("Shell scripts") says why, and what that asks of them.

harness_tmp=${TMPDIR:-/tmp}
# The checkout this harness belongs to, whatever folder a script moves to.
harness_root=$(CDPATH='' cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd) || exit 1
harness_pids=()
harness_grace=10
harness_hooks=()
harness_folders=()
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

stop_at_exit() { harness_pids+=("$@"); }
at_exit() { harness_hooks+=("$*"); }

# Removes what killed runs left under $1: folders of this user's, older
# than a minute (a new folder takes its lock within moments), whose lock is
# free.
sweep_scratch() {
    local dir
    for dir in "$1"/cellgarth2-*; do
        [ -d "$dir" ] && [ -O "$dir" ] && [ -e "$dir/.lock" ] || continue
        [ -n "$(find "$dir" -maxdepth 0 -mmin +1)" ] || continue
        if flock -n "$dir/.lock" true; then rm -rf "$dir"; fi
    done
}

# A folder cellgarth2-$2.XXXXXX of this run's own under $1, in $folder,
# locked for as long as the run (or a process it started) lives.
locked_folder() {
    local lock
    sweep_scratch "$1"
    folder=$(mktemp -d "$1/cellgarth2-$2.XXXXXX") || die "cannot make a scratch folder under $1"
    exec {lock}>"$folder/.lock" && flock -n "$lock" || die "cannot lock $folder/.lock"
    harness_folders+=("$folder")
}

scratch() {
    locked_folder "$harness_tmp" "$1"
    work=$folder
    trap end_scratch EXIT
    # bash runs the EXIT trap on a signal only when the signal is trapped too.
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
}
scratch_elsewhere() { locked_folder "$@"; }
end_scratch() {
    local pid hook
    for pid in ${program:-} "${harness_pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    # Whatever is still running after $harness_grace seconds (a child that
    # ignores SIGTERM, or one of the script's own background jobs) is
    # killed, so that it cannot hold the script until ctest's timeout.
    local job deadline=$((SECONDS + harness_grace)) pids=(${program:+"$program"} "${harness_pids[@]}")
    for job in $(jobs -p); do pids+=("$job"); done
    while harness_running "${pids[@]}" && ((SECONDS < deadline)); do
        sleep 0.1
    done
    for pid in "${pids[@]}"; do
        harness_running "$pid" && kill -KILL "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    for hook in "${harness_hooks[@]}"; do
        eval "$hook"
    done
    rm -rf "${harness_folders[@]}"
}

# Whether any of the processes given still runs; one that has ended but is
# not yet waited for (a zombie) does not.
harness_running() {
    local pid stat
    for pid; do
        read -r stat 2>/dev/null <"/proc/$pid/stat" || continue
        [[ ${stat##*) } == Z* ]] || return 0
    done
    return 1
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
    served_port() { port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$log" | head -n 1) && [ -n "$port" ]; }
    wait_until 10 served_port || { cat "$log" >&2; echo "The web server did not start" >&2; return 1; }
    # shellcheck disable=SC2034 # an output: the caller reads $url
    url="http://127.0.0.1:$port/"
}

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

# The modes a package stores, whatever its builder's umask: folders 0755,
# files 0644, and 0755 for the program (cellgarth2, or cellgarth2.exe) alone;
# in a .deb its members (control, data) 0644 as well. Each part is listed on
# its own, and a listing that fails, or lists nothing, fails the check,
# naming the part.
check_package_modes() {
    local package=$1 listing part entries mode name wrong=()
    case $package in
    *.deb)
        listing=$(set -o pipefail; ar tv "$package" | awk '{ print "-" $1, $NF }') && [ -n "$listing" ] ||
            { fail "$package: ar cannot list its members"; return; }
        for part in ctrl:control fsys:data; do
            entries=$(set -o pipefail; dpkg-deb "--${part%:*}-tarfile" "$package" | tar -tv | awk '{ print $1, $6 }') &&
                [ -n "$entries" ] || { fail "$package: cannot list its ${part#*:} archive"; return; }
            listing+=$'\n'$entries
        done ;;
    *.zip)
        listing=$(set -o pipefail; zipinfo "$package" | awk 'NF >= 9 && $2 ~ /^[0-9]+\.[0-9]+$/ { print $1, $NF }') &&
            [ -n "$listing" ] || { fail "$package: zipinfo cannot list its files"; return; } ;;
    *) fail "$package: no listing of modes for this kind of package"; return ;;
    esac
    while read -r mode name; do
        case $mode:$name in
        d*) [ "$mode" = drwxr-xr-x ] ;;
        *:*/cellgarth2 | *:*/cellgarth2.exe) [ "$mode" = -rwxr-xr-x ] ;;
        *) [ "$mode" = -rw-r--r-- ] ;;
        esac || wrong+=("$mode $name")
    done <<<"$listing"
    if ((${#wrong[@]})); then
        fail "$(basename "$package") stores other modes than 0755 for folders and the program, 0644 for files: ${wrong[*]}"
    else
        pass "$(basename "$package"): folders 0755, the program 0755, every other file 0644 ($(wc -l <<<"$listing") entries)"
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
    local dump=${CELLGARTH_DUMP_DIR:-$harness_tmp}/$3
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

# The date of a Debian changelog's latest entry, "EPOCH YYYY-MM-DD": the
# build's own reader (cmake/changelog-date.sh, which says what it takes),
# so that the tests, the scripts and the build read it alike.
changelog_date() { bash "$harness_root/cmake/changelog-date.sh" "$@"; }

# The Debian architectures that the project builds for, read from its one
# table by cmake/debian-architectures.sh, which says how to ask.
debian_architectures() { bash "$harness_root/cmake/debian-architectures.sh" "$@"; }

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

# Fails, naming the program $1 as $2, where it reads the time through a
# 32-bit time_t, whose glibc time() fails from 2038-01-19 on: a 32-bit
# program (ELF32) must call glibc's __time64 and not time, a 64-bit one time,
# whose time_t is 64 bits there. One of the two it must call.
expect_time64() {
    local class symbols want=time unwanted=__time64
    class=$(LC_ALL=C readelf -h "$1" | sed -n 's/^ *Class: *//p')
    # The undefined symbols, named after "UND": ppc64el's lines hold a
    # column more ("[<localentry>: 8]") before it.
    symbols=$(LC_ALL=C readelf --dyn-syms -W "$1" |
        awk '{ for (i = 1; i < NF; i++) if ($i == "UND") { name = $(i + 1); sub(/@.*/, "", name); print name } }') ||
        { fail "readelf cannot read the dynamic symbols of $2"; return; }
    case $class in
    ELF32) want=__time64 unwanted=time ;;
    ELF64) ;;
    *) fail "readelf cannot tell whether $2 is a 32-bit or a 64-bit program (class '$class')"; return ;;
    esac
    grep -qxF "$want" <<<"$symbols" || fail "$2, a ${class#ELF}-bit program, does not call $want"
    if grep -qxF "$unwanted" <<<"$symbols"; then
        fail "$2 calls $unwanted: its time_t is $([ "$class" = ELF32 ] && echo 32 || echo 64) bits"
    fi
}

# The TimeDateStamp of a Windows program or DLL, as the number it is: the
# COFF header follows the "PE\0\0" signature at the offset held at 0x3c, and
# its time stamp is 4 bytes into it; both numbers are little-endian, read so
# whatever this machine's byte order.
pe_time_stamp() {
    local offset signature stamp
    offset=$(od -An -t u4 --endian=little -j 60 -N 4 "$1") && [ -n "$offset" ] || return 1
    signature=$(od -An -t x1 -j $((offset)) -N 4 "$1" | tr -d ' \n')
    [ "$signature" = 50450000 ] || return 1
    stamp=$(od -An -t u4 --endian=little -j $((offset + 8)) -N 4 "$1") && [ -n "$stamp" ] || return 1
    echo $((stamp))
}

# Checks that a Windows program or DLL carries no link time: the builds
# link it with none (0), and where SOURCE_DATE_EPOCH is set, as
# scripts/release sets it to the changelog's date (EPOCH), the strip that
# packaging runs writes that instead. Any other stamp fails, naming FILE as
# $2 says.
expect_no_link_time() {
    local stamp
    stamp=$(pe_time_stamp "$1") || { fail "cannot read the COFF header of $2"; return; }
    if [ "$stamp" -eq 0 ] || [ "$stamp" -eq "$3" ]; then
        pass "$2 carries no link time (its time stamp is $stamp)"
    else
        fail "$2 is stamped with its link time ($stamp, neither 0 nor the changelog's $3)"
    fi
}
