# shellcheck shell=bash
# shellcheck disable=SC2154 # $work is the scratch folder of the script that sources this
# The benchmark scripts: each runs two builds in turn, round after round,
# pinned to one core, and keeps every round's medians in $work/BUILD.ROUND as
# lines of "NAME MICROSECONDS". Sourced by scripts/bench-windows and
# scripts/bench-web.

# Runs a Google Benchmark program, the command that follows, with 5
# repetitions on core $core, and prints the median of each benchmark as
# "NAME MICROSECONDS". Windows ends its lines with CR LF.
field_bench_medians() {
    local status
    taskset -c "${core:?the benchmark script sets \$core}" "$@" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_color=false 2>"$work/stderr" | tr -d '\r' |
        LC_ALL=C awk '$1 ~ /_median$/ && $3 == "us" { sub(/_median$/, "", $1); print $1, $2 }'
    status=${PIPESTATUS[0]}
    [ "$status" -eq 0 ] || { echo "$1 failed with status $status:" >&2; cat "$work/stderr" >&2; return 1; }
}

# Prints, for each benchmark of the first round of build $1, the median of
# the rounds of builds $1 and $2 with their lowest and highest, and the
# ratio of the two medians; $3 and $4 name the builds in the heading.
bench_summary() {
    echo "== the median of the rounds (lowest to highest), us"
    printf '%-24s %-22s %-22s %s\n' benchmark "$3" "$4" "$4 / $3"
    local name first second
    while read -r name _; do
        first=$(rounds_median "$name" "$1")
        second=$(rounds_median "$name" "$2")
        printf '%-24s %-22s %-22s %s\n' "$name" "$first" "$second" \
            "$(LC_ALL=C awk -v a="${first%% *}" -v b="${second%% *}" 'BEGIN { printf "%.2f", b / a }')"
    done <"$work/$1.1"
}
rounds_median() {
    cat "$work/$2".* | LC_ALL=C awk -v name="$1" '$1 == name { print $2 }' | LC_ALL=C sort -g |
        LC_ALL=C awk '{ v[NR] = $1 } END { printf "%s (%s to %s)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
