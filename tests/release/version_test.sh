#!/usr/bin/env bash
# The program's version is written once, in CMakeLists.txt's project(); the
# build carries it to the packages. Four files must hold it themselves: the
# Debian changelog's latest entry, the AppStream metadata's latest release,
# the man page's header and the README, which names the release's downloads.
# This checks that all of them name VERSION and that the first three's dates
# agree.
# Usage: version_test.sh SOURCE_DIR VERSION
set -u -o pipefail
source_dir=$1
version=$2
changelog=$source_dir/data/debian/changelog
metainfo=$source_dir/data/org.cellgarth.Cellgarth2.metainfo.xml
manpage=$source_dir/data/cellgarth2.6
readmes=("$source_dir/README.md" "$source_dir/data/windows/README.txt")
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
begin_checks version

# The changelog's latest entry: "cellgarth2 (VERSION) ..." above its items,
# " -- Name <address>  Tue, 22 Dec 2026 08:00:00 +0000" below them; its day
# as written, in its own offset.
entry_version=$(sed -n '1s/^cellgarth2 (\([^)]*\)).*/\1/p' "$changelog")
[ "$entry_version" = "$version" ] ||
    fail "$changelog: the latest entry is version '${entry_version:-?}', the build's is $version"
changelog_day=
read -r _ changelog_day < <(changelog_date "$changelog") || fail "the changelog gives no date"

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

# Each read-me shows the downloads by name, cellgarth2_VERSION_amd64.deb,
# cellgarth2-VERSION-win64.zip and so on, and may say "version VERSION":
# every version it names so is this one, and it names at least one.
mentions=
for readme in "${readmes[@]}"; do
    readme_versions=$(grep -noE '(cellgarth2[-_]|version )[0-9]+(\.[0-9]+)+' "$readme")
    case $? in
    0) ;;
    1) fail "$readme names no version of a download (cellgarth2-VERSION..., cellgarth2_VERSION_...)" ;;
    *) fail "$readme cannot be read" ;;
    esac
    grep -n 'VERSION' "$readme" && fail "$readme names VERSION where the version belongs (the lines above)"
    if [ -n "$readme_versions" ]; then
        others=$(sed -E 's/^([0-9]+):(cellgarth2[-_]|version )/\1 /' <<<"$readme_versions" |
            LC_ALL=C awk -v version="$version" '$2 != version { printf " line %s: %s;", $1, $2 }')
        [ -z "$others" ] || fail "$readme names other versions than the build's $version:$others"
        mentions+=" $(wc -l <<<"$readme_versions") in $(basename "$readme");"
    fi
done

[ -z "$changelog_day" ] || [ "$release_date" = "$changelog_day" ] ||
    fail "$metainfo: the release's date '${release_date:-?}' is not the changelog's, $changelog_day"
[ -z "$changelog_day" ] || [ "$man_date" = "$changelog_day" ] ||
    fail "$manpage: the header's date '${man_date:-?}' is not the changelog's, $changelog_day"

((failures == 0)) && pass "version $version, dated $changelog_day, in the changelog, the AppStream metadata and the man page; mentions of it in the read-mes:${mentions%;}"
finish
