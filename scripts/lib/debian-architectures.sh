#!/usr/bin/env bash
# Reads the table of Debian architectures beside it (debian-architectures,
# which says what each field means) for the scripts, the tests and CI.
#
# Usage: debian-architectures.sh [-f FIELD] [CONDITION...]
#   Prints FIELD (the name where none is given) of every architecture that
#   meets each CONDITION, each on a line of its own, in the table's order:
#     FIELD=VALUE   the field is VALUE (ci: the releases listed hold VALUE)
#     FIELD!=VALUE  it is not
#   debian-architectures.sh package=cross    arm64 armel armhf i386 ppc64el
#   debian-architectures.sh -f qemu name=armhf                     qemu-arm
# A field or condition that the table does not have is an error (status 2).
set -u -o pipefail
output=name
if [ "${1:-}" = -f ]; then
    [ $# -ge 2 ] || { echo "debian-architectures.sh: -f needs a field" >&2; exit 2; }
    output=$2
    shift 2
fi
LC_ALL=C awk -F'|' -v output="$output" -v conditions="$*" '
    BEGIN {
        count = split("name since package ci qemu file notes", names, " ")
        for (i = 1; i <= count; i++) column[names[i]] = i
        if (!(output in column)) { print "debian-architectures.sh: no field " output > "/dev/stderr"; exit 2 }
        wanted = split(conditions, condition, " ")
        for (i = 1; i <= wanted; i++) {
            if (!match(condition[i], /^[a-z]+!?=/)) {
                print "debian-architectures.sh: not a condition: " condition[i] > "/dev/stderr"; exit 2
            }
            negated[i] = substr(condition[i], RLENGTH - 1, 1) == "!"
            field = substr(condition[i], 1, RLENGTH - 1 - negated[i])
            if (!(field in column)) { print "debian-architectures.sh: no field " field > "/dev/stderr"; exit 2 }
            which[i] = column[field]
            value[i] = substr(condition[i], RLENGTH + 1)
        }
    }
    /^[[:space:]]*(#|$)/ { next }
    {
        if (NF != count) { printf "debian-architectures.sh: line %d has %d fields, not %d\n", NR, NF, count > "/dev/stderr"; exit 2 }
        for (i = 1; i <= NF; i++) gsub(/^[[:space:]]+|[[:space:]]+$/, "", $i)
        for (i = 1; i <= wanted; i++) {
            field = $(which[i])
            met = which[i] == column["ci"] ? index("," field ",", "," value[i] ",") > 0 : field == value[i]
            if (met == negated[i]) next
        }
        print $(column[output])
    }' "$(dirname "${BASH_SOURCE[0]}")/debian-architectures"
