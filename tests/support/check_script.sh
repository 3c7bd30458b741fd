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

# After a close request: waits up to 20 s for $program to end, then checks
# that it ended with status 0 and wrote nothing to $work/out.
expect_clean_exit() {
    local status=0
    for _ in $(seq 200); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$program" 2>/dev/null; then
        fail "the program did not end after the close request"
        return
    fi
    wait "$program" || status=$?
    program=
    [ "$status" -eq 0 ] && pass "the close request ended it with status 0" ||
        fail "it ended with status $status; it wrote on standard error: $(cat "$work/err" 2>/dev/null)"
    [ ! -s "$work/out" ] && pass "it printed nothing" || fail "it printed: $(cat -A "$work/out")"
}

# The verdict on a capture held against the model's finished pictures:
# $1 the model it equalled (empty for none), $2 the capture, kept as
# $CELLGARTH_DUMP_DIR/$3 when it equalled none, $4 the seed times tried.
expect_model_matched() {
    if [ -n "$1" ]; then
        pass "the finished picture equals the model's for seed time $(basename "$1" .ppm | cut -d- -f2)"
        return
    fi
    local dump=${CELLGARTH_DUMP_DIR:-/tmp}/$3
    mkdir -p "$(dirname "$dump")" && cp "$2" "$dump"
    fail "no capture equalled the model's finished picture for seed times $4; see $dump"
}
