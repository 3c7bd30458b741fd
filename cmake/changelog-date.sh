#!/usr/bin/env bash
# The date of a Debian changelog's latest entry, the one date the builds, the
# packages, the release and their tests take from it: printed as seconds
# since the epoch and as the day it names in its own offset ("EPOCH
# YYYY-MM-DD"). The trailer must be as Debian writes it (" -- Name <address>
# Tue, 22 Dec 2026 08:00:00 +0000", two spaces after the address), its
# weekday right; the month's English name is looked up here, not by date(1),
# so that no locale matters. Anything else is refused, with the reason, and
# status 1. Needs bash, sed and GNU date.
#   changelog-date.sh CHANGELOG
set -u -o pipefail
export LC_ALL=C
[ $# -eq 1 ] || { echo "Usage: changelog-date.sh CHANGELOG" >&2; exit 2; }
# sed stops at the first trailer itself: no reader ahead of it can close a
# pipe on it while it still writes, whatever the changelog's length.
stamp=$(sed -n '/^ -- .*>  /{s///p;q;}' "$1") || { echo "$1: sed could not read it (its own message is above)" >&2; exit 1; }
[ -n "$stamp" ] || { echo "$1: no entry's trailer line (' -- Name <address>  date') gives a date" >&2; exit 1; }
if [[ ! $stamp =~ ^([A-Z][a-z]{2}),\ ([0-9]{1,2})\ ([A-Z][a-z]{2})\ ([0-9]{4})\ ([0-9]{2}:[0-9]{2}:[0-9]{2})\ ([+-][0-9]{4})$ ]]; then
    echo "$1: the latest entry's date '$stamp' is not as Debian writes it (Tue, 22 Dec 2026 08:00:00 +0000)" >&2
    exit 1
fi
months=(Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
month=
for i in "${!months[@]}"; do
    [ "${months[$i]}" = "${BASH_REMATCH[3]}" ] && month=$((i + 1))
done
[ -n "$month" ] || { echo "$1: '${BASH_REMATCH[3]}' is not a month's name in '$stamp'" >&2; exit 1; }
day=$(printf '%s-%02d-%02d' "${BASH_REMATCH[4]}" "$month" $((10#${BASH_REMATCH[2]})))
if [ "$(TZ=UTC date -u -d "$day" +%a 2>/dev/null)" != "${BASH_REMATCH[1]}" ]; then
    echo "$1: $day is no ${BASH_REMATCH[1]}, or no day at all ('$stamp')" >&2
    exit 1
fi
epoch=$(date -u -d "$day ${BASH_REMATCH[5]} ${BASH_REMATCH[6]}" +%s) || exit 1
echo "$epoch $day"
