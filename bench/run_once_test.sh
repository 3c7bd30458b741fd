#!/usr/bin/env bash
# Runs a benchmark once, briefly, so that the benchmarks keep building and
# running to their end; no figure is judged here.
#   run_once_test.sh google BENCHMARK   a Google Benchmark program: it ends
#                                       with status 0, having reported every
#                                       benchmark that it lists
#   run_once_test.sh plain BENCHMARK    the plain timing program: it ends
#                                       with status 0, having printed a time
#                                       for each radius, the last at 800
set -u -o pipefail
kind=$1
bench=$2
# shellcheck source=../harness/shell.sh
source "$(dirname "$0")/../harness/shell.sh"
begin_checks bench
case $kind in
google)
    names=$("$bench" --benchmark_list_tests=true) || die "$bench cannot list its benchmarks"
    [ -n "$names" ] || die "$bench lists no benchmark"
    "$bench" --benchmark_min_time=0.01 --benchmark_color=false >"$work/out" 2>&1
    status=$?
    [ "$status" -eq 0 ] || fail "$bench ended with status $status: $(tail -n 20 "$work/out")"
    unreported=$(while read -r name; do grep -q "^$name " "$work/out" || echo "$name"; done <<<"$names")
    [ -z "$unreported" ] || fail "$bench did not report: ${unreported//$'\n'/ }"
    ((failures)) || pass "$bench ran each of its $(wc -l <<<"$names") benchmarks to its end"
    ;;
plain)
    "$bench" >"$work/out" 2>&1
    status=$?
    [ "$status" -eq 0 ] || fail "$bench ended with status $status: $(tail -n 20 "$work/out")"
    radii=$(sed -nE 's/^DrawField radius ([0-9]+): median [0-9]+ us .*/\1/p' "$work/out" | xargs)
    [ "$radii" = "1 50 200 400 800" ] || fail "$bench timed the radii '$radii', not 1 50 200 400 800: $(cat "$work/out")"
    ((failures)) || pass "$bench timed every radius, $radii, to its end"
    ;;
*) die "run_once_test.sh: no such kind: $kind" ;;
esac
finish
