# shellcheck shell=bash
# Scratch folders, and the end of what a script started, however it ends.
# Sourced by the scripts that need a folder of their own (scripts/release,
# scripts/bench-windows), by scripts/lib/platforms.sh, and by the test
# harness (harness/shell.sh), which every test and the scripts that start
# a display source. It works for any user, in any folder, time zone and
# language, and needs nothing but bash, coreutils and util-linux's flock.
#
#   scratch NAME        makes $work, a folder of this run's own under $TMPDIR
#                       (/tmp where unset, in $scratch_tmp), and sets the
#                       traps that, however the script ends, stop what it
#                       started ($program and every process given to
#                       stop_at_exit get SIGTERM; whatever of those and of
#                       the script's background jobs still runs
#                       $scratch_grace seconds later, 10, SIGKILL), run the
#                       commands given to at_exit and remove the folder
#   scratch_elsewhere BASE NAME     one more such folder, under BASE, for a
#                       run that needs one at another path; in $folder
#   stop_at_exit PID... processes that the end of the script stops
#   at_exit COMMAND...  a command that the end of the script runs
# Used within:
#   locked_folder BASE NAME     a folder cellgarth2-NAME.XXXXXX under BASE,
#                       locked while the run lives; in $folder
#   sweep_scratch BASE  removes the folders that killed runs left under BASE
#   end_scratch         the EXIT trap: stops, runs and removes all of the above
#   scratch_running PID...      whether any of them still runs
#
# A run killed where it cannot clean up (ctest's timeout sends SIGKILL)
# leaves its folder behind; the folder's lock goes with the process, and the
# next scratch removes every such folder of the user's that is unlocked.

# Sourced once: a second time would forget what the first registered.
declare -F scratch >/dev/null && return 0

scratch_tmp=${TMPDIR:-/tmp}
scratch_pids=()
scratch_grace=10
scratch_hooks=()
scratch_folders=()

stop_at_exit() { scratch_pids+=("$@"); }
at_exit() { scratch_hooks+=("$*"); }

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
    folder=$(mktemp -d "$1/cellgarth2-$2.XXXXXX") || { echo "FAIL: cannot make a scratch folder under $1" >&2; exit 1; }
    exec {lock}>"$folder/.lock" && flock -n "$lock" || { echo "FAIL: cannot lock $folder/.lock" >&2; exit 1; }
    scratch_folders+=("$folder")
}

scratch() {
    locked_folder "$scratch_tmp" "$1"
    # shellcheck disable=SC2034 # an output: the caller works in $work
    work=$folder
    trap end_scratch EXIT
    # bash runs the EXIT trap on a signal only when the signal is trapped too.
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
}
scratch_elsewhere() { locked_folder "$@"; }
end_scratch() {
    local pid hook
    for pid in ${program:-} "${scratch_pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    # Whatever is still running after $scratch_grace seconds (a child that
    # ignores SIGTERM, or one of the script's own background jobs) is
    # killed, so that it cannot hold the script until ctest's timeout.
    local job deadline=$((SECONDS + scratch_grace)) pids=(${program:+"$program"} "${scratch_pids[@]}")
    for job in $(jobs -p); do pids+=("$job"); done
    while scratch_running "${pids[@]}" && ((SECONDS < deadline)); do
        sleep 0.1
    done
    for pid in "${pids[@]}"; do
        scratch_running "$pid" && kill -KILL "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    for hook in "${scratch_hooks[@]}"; do
        eval "$hook"
    done
    rm -rf "${scratch_folders[@]}"
}

# Whether any of the processes given still runs; one that has ended but is
# not yet waited for (a zombie) does not.
scratch_running() {
    local pid stat
    for pid; do
        read -r stat 2>/dev/null <"/proc/$pid/stat" || continue
        [[ ${stat##*) } == Z* ]] || return 0
    done
    return 1
}
