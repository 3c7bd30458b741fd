#!/usr/bin/env bash
# The shell harness itself: that a script's scratch ends what it started
# even when a child ignores SIGTERM, and keeps the script's own status; that
# a missing tool skips a test by name, or fails it under CELLGARTH_NO_SKIPS;
# and that the changelog's date is read as Debian writes it, and refused
# otherwise.
#   shell_test.sh
set -u -o pipefail
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
harness=$(CDPATH='' cd "$(dirname "$0")/../../harness" && pwd)/shell.sh || die "cannot find the harness"
begin_checks harness

# A script of the harness's own kind, run with the harness sourced and
# this test's folder in $outer: its status, and what it printed, in
# $work/out.
run_script() {
    outer=$work bash -c 'source "$0" && scratch_grace=1 && eval "$1"' "$harness" "$1" >"$work/out" 2>&1
}

# A child that ignores SIGTERM is killed once the grace has passed, and the
# script's own status still comes out.
run_script 'scratch ends; bash -c "trap \"\" TERM; echo \$\$ >\"$outer/stubborn.pid\"; exec sleep 300" & stop_at_exit $!
    wait_until 5 test -s "$outer/stubborn.pid"; echo "$work" >"$outer/scratch"; exit 3'
status=$?
stubborn=$(cat "$work/stubborn.pid" 2>/dev/null)
[ "$status" -eq 3 ] && pass "the script's own status, 3, comes out" || fail "the script ended with $status, not 3: $(cat "$work/out")"
if [ -z "$stubborn" ]; then
    fail "the child never started: $(cat "$work/out")"
elif kill -0 "$stubborn" 2>/dev/null; then
    fail "the child that ignores SIGTERM ($stubborn) still runs after the script ended"
    kill -KILL "$stubborn"
else
    pass "the child that ignores SIGTERM was ended with the script"
fi
scratch_of_child=$(cat "$work/scratch" 2>/dev/null)
[ -n "$scratch_of_child" ] && [ ! -e "$scratch_of_child" ] && pass "its scratch folder is removed" ||
    fail "its scratch folder '$scratch_of_child' is left"

# A missing tool: skipped by name (77), or, where no skip is allowed, failed.
for case in ":77:skipped: no no-such-tool-here" "1:1:FAIL: no no-such-tool-here, and CELLGARTH_NO_SKIPS=1 allows no skip"; do
    IFS=: read -r no_skips want text <<<"$case"
    CELLGARTH_NO_SKIPS=$no_skips run_script 'needs bash no-such-tool-here; echo "ran on"'
    status=$?
    out=$(cat "$work/out")
    if [ "$status" -eq "$want" ] && [ "$out" = "$text" ]; then
        pass "needs, CELLGARTH_NO_SKIPS='$no_skips': status $status, \"$out\""
    else
        fail "needs, CELLGARTH_NO_SKIPS='$no_skips': status $status, \"$out\"; wanted $want, \"$text\""
    fi
done

# The changelog's date: as Debian writes it, or refused with the reason.
# A changelog of $2 entries (one where empty), the latest dated $1 and each
# older one a day earlier than 22 December 2026: a long one is read to its
# first trailer alone, every time.
changelog() {
    local entry
    for ((entry = 1; entry <= ${2:-1}; entry++)); do
        printf 'cellgarth2 (2.0.%d) unstable; urgency=medium\n\n  * A change, described in a line of the length a real one has.\n\n' "$entry"
        ((entry == 1)) && printf ' -- A Name <a@example.org>  %s\n\n' "$1" ||
            printf ' -- A Name <a@example.org>  Mon, 21 Dec 2026 08:00:00 +0000\n\n'
    done >"$work/changelog"
}
while IFS='|' read -r stamp entries want; do
    changelog "$stamp" "$entries"
    got=$(changelog_date "$work/changelog" 2>&1)
    status=$?
    case="'$stamp'${entries:+ atop $entries entries}"
    if [ "$want" = refused ]; then
        ((status != 0)) && pass "$case is refused: $got" || fail "$case was taken as $got"
    else
        ((status == 0)) && [ "$got" = "$want" ] && pass "$case is $got" || fail "$case gave '$got', not '$want'"
    fi
done <<'EOF_CASES'
Tue, 22 Dec 2026 08:00:00 +0000||1797926400 2026-12-22
Tue, 22 Dec 2026 09:45:00 +0145||1797926400 2026-12-22
Tue, 22 Dec 2026 08:00:00 +0000|300|1797926400 2026-12-22
Wed, 22 Dec 2026 08:00:00 +0000||refused
Tue, 22 Dek 2026 08:00:00 +0000||refused
Tue, 31 Feb 2026 08:00:00 +0000||refused
2026-12-22||refused
EOF_CASES
if got=$(changelog_date "$work/no-such-changelog" 2>&1); then
    fail "a changelog that is not there gave '$got'"
else
    pass "a changelog that is not there is refused: $(tail -n 1 <<<"$got")"
fi
finish
