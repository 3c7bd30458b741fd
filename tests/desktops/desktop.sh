# shellcheck shell=bash
# What the desktop tests and the Wayland test share: which SDL the program
# runs on, SDL 2 itself or sdl2-compat over SDL 3, and the window system
# that SDL opens its window through on a Wayland desktop that also runs
# XWayland (docs/linux.md, "On Wayland"). Sourced, after harness/shell.sh.

# The SDL that the running process $1 runs on, from the library in its memory:
# 3 where SDL 3 is loaded (sdl2-compat's SDL 2 interface runs on it), 2
# where SDL 2 is itself.
sdl_version() {
    local maps
    maps=$(cat "/proc/$1/maps") || return 1
    if grep -q '/libSDL3[.-]' <<<"$maps"; then
        echo 3
    elif grep -q '/libSDL2[.-]' <<<"$maps"; then
        echo 2
    else
        echo "process $1 has no SDL loaded" >&2
        return 1
    fi
}

# The window system that SDL $1 opens its window through where both X11
# (XWayland) and Wayland are there: SDL 2 tries X11 first, SDL 3 Wayland.
sdl_window_system() {
    case $1 in
    2) echo x11 ;;
    3) echo wayland ;;
    *) echo "no SDL $1" >&2; return 1 ;;
    esac
}

# What the program $1 is doing, for a test whose window did not come: each
# of its threads with its state and where in the kernel it waits, and each
# process it started (a plugin's helper, such as an image loader). From
# /proc alone, so that it needs no tool.
describe_program() {
    local task child
    [ -d "/proc/$1" ] || { echo "The program (process $1) has ended." >&2; return 0; }
    echo "The program (process $1), thread by thread (name, state, kernel wait):" >&2
    for task in /proc/"$1"/task/*; do
        # The state follows the name in stat, which ends at its last ")";
        # a thread's name may hold spaces and parentheses itself.
        echo "  $(cat "$task/comm" 2>/dev/null) $(sed 's/.*) //; s/ .*//' "$task/stat" 2>/dev/null) $(cat "$task/wchan" 2>/dev/null)" >&2
    done
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        [ -r "/proc/$child/cmdline" ] && echo "  its child $child: $(tr '\0' ' ' 2>/dev/null <"/proc/$child/cmdline")" >&2
    done
}

# Whether the program $1, which has shown no window, is stuck where SDL 3
# with libdecor's GTK plugin now and then stops (tests/README.md, "Known
# problems"): inside SDL_CreateWindow, its main thread waits in poll, in
# the plugin's dispatch, with no time limit, for an event the compositor
# has no reason to send. SDL's cursor thread has already read the
# compositor's first configure, and the plugin has handled it, before that
# wait. It is not the program's own wait: the program has not reached its
# frame loop. From /proc alone: its main thread in poll, and the plugin
# loaded where its map can be read.
stuck_in_libdecor() {
    [ "$(cat "/proc/$1/wchan" 2>/dev/null)" = do_sys_poll ] || return 1
    [ ! -r "/proc/$1/maps" ] || grep -q '/libdecor-gtk\.so' "/proc/$1/maps" 2>/dev/null
}

# Starts the program with the command given after the first three
# arguments (it sets $program) and waits up to $1 s (wait_until) for the
# condition $2. Where the command $3 then fails (no window came) and the
# program is stuck so, says what it is doing, ends it and starts it again:
# three starts at most. The test judges what the last start showed. A
# program that shows no window for any other reason is left for the test
# to fail at once.
start_until_shown() {
    local timeout=$1 condition=$2 shown=$3 start=("${@:4}") _
    "${start[@]}"
    wait_until "$timeout" "$condition"
    for _ in 2 3; do
        "$shown" && return 0
        stuck_in_libdecor "${program:?the start command sets it}" || return 0
        describe_program "$program"
        echo "NOTE: the program showed no window within $timeout s and waits in SDL_CreateWindow, in libdecor's GTK plugin, after the compositor's first configure (a known problem of SDL 3 with that plugin, tests/README.md); it is ended and started again" >&2
        kill -KILL "$program" 2>/dev/null
        wait "$program" 2>/dev/null
        "${start[@]}"
        wait_until "$timeout" "$condition"
    done
}
