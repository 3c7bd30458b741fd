# Shared by the test scripts that drive the real program from the shell.
# Sourced, not run. Gives a scratch folder, $work, removed at the end; stops
# at the end, however the script ends, whatever it left running in $program
# and $server (a display, compositor or web server); and counts checks:
# pass prints one, fail prints one and counts it, and the script ends with
# `exit $((failures > 0))`.
work=$(mktemp -d /tmp/cellgarth2-check-XXXXXX)
end_check() {
    [ -n "${program:-}" ] && kill -TERM "$program" 2>/dev/null
    [ -n "${server:-}" ] && kill -TERM "$server" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap end_check EXIT
# bash runs the EXIT trap on a signal only when the signal is trapped too.
trap 'exit 130' INT
trap 'exit 143' TERM HUP
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }
