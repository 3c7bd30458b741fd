#!/usr/bin/env bash
# The program's version is written once, in CMakeLists.txt's project(); the
# build carries it to the packages. Three files must hold it themselves: the
# Debian changelog's latest entry, the AppStream metadata's latest release and
# the man page's header. This checks that all of them name VERSION and that
# the three dates agree.
# Usage: version_test.sh SOURCE_DIR VERSION
set -u -o pipefail
source_dir=$1
version=$2
changelog=$source_dir/data/debian/changelog
metainfo=$source_dir/data/org.cellgarth.Cellgarth2.metainfo.xml
manpage=$source_dir/data/cellgarth2.6
source "$(dirname "$0")/../../harness/shell.sh"
begin_checks version

# The changelog's latest entry: "cellgarth2 (VERSION) ..." above its items,
# " -- Name <address>  Tue, 22 Dec 2026 08:00:00 +0000" below them.
entry_version=$(sed -n '1s/^cellgarth2 (\([^)]*\)).*/\1/p' "$changelog")
stamp=$(sed -n 's/^ -- .*>  //p' "$changelog" | head -n 1)
[ "$entry_version" = "$version" ] ||
    fail "$changelog: the latest entry is version '${entry_version:-?}', the build's is $version"

# The entry's day as written, in its own offset, read without the locale:
# the month's English name is looked up here, not by date(1).
changelog_date=
months=(Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if [[ $stamp =~ ^([A-Z][a-z]{2}),\ ([0-9]{1,2})\ ([A-Z][a-z]{2})\ ([0-9]{4})\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ [+-][0-9]{4}$ ]]; then
    weekday=${BASH_REMATCH[1]} day=${BASH_REMATCH[2]} month_name=${BASH_REMATCH[3]} year=${BASH_REMATCH[4]}
    for i in "${!months[@]}"; do
        [ "${months[$i]}" = "$month_name" ] && changelog_date=$(printf '%s-%02d-%02d' "$year" $((i + 1)) $((10#$day)))
    done
    [ -n "$changelog_date" ] || fail "$changelog: '$month_name' is not a month's name in '$stamp'"
fi
if [ -z "$changelog_date" ]; then
    fail "$changelog: the latest entry's date '$stamp' is not as Debian writes it (Tue, 22 Dec 2026 08:00:00 +0000)"
elif [ "$(LC_ALL=C TZ=UTC date -u -d "$changelog_date" +%a 2>/dev/null)" != "$weekday" ]; then
    fail "$changelog: $changelog_date is no $weekday, or no day at all ('$stamp')"
fi

# AppStream lists its releases newest first.
release=$(grep -o '<release [^>]*>' "$metainfo" | head -n 1)
release_version=$(sed -n 's/.* version="\([^"]*\)".*/\1/p' <<<"$release")
release_date=$(sed -n 's/.* date="\([^"]*\)".*/\1/p' <<<"$release")
[ "$release_version" = "$version" ] ||
    fail "$metainfo: the latest <release> is version '${release_version:-?}', the build's is $version"

# .TH CELLGARTH2 6 "DATE" "Cellgarth 2 VERSION" "Games and Demos"
header=$(grep -m 1 '^\.TH ' "$manpage")
man_date=$(sed -n 's/^\.TH [^ ]* [^ ]* "\([^"]*\)" .*/\1/p' <<<"$header")
man_version=$(sed -n 's/^\.TH [^ ]* [^ ]* "[^"]*" "Cellgarth 2 \([^"]*\)".*/\1/p' <<<"$header")
[ "$man_version" = "$version" ] ||
    fail "$manpage: the header names version '${man_version:-?}', the build's is $version ($header)"

[ "$release_date" = "$changelog_date" ] ||
    fail "$metainfo: the release's date '${release_date:-?}' is not the changelog's, $changelog_date"
[ "$man_date" = "$changelog_date" ] ||
    fail "$manpage: the header's date '${man_date:-?}' is not the changelog's, $changelog_date"

((failures == 0)) && pass "version $version, dated $changelog_date, in the changelog, the AppStream metadata and the man page"
finish
