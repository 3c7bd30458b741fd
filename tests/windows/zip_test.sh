#!/usr/bin/env bash
# The zip for Windows, as it is published and as a user meets it.
#   zip_test.sh owners ZIP      every member records root's user and group
#                               (0 and 0), as a .deb's members do, whoever
#                               built it (cmake/zip-owners.py reads them)
#   zip_test.sh program ZIP MODEL.exe PREFIX [ICON.ico]
#                               unpacked into a folder of its own whose name
#                               has a space, the program runs with the
#                               SDL2.dll beside it and nothing else
#                               (program_test.sh, with PREFIX and ICON.ico)
set -u -o pipefail
mode=$1
zip=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../harness/shell.sh # the harness, beside the tests
source "$here/../../harness/shell.sh"

case $mode in
owners)
    needs python3
    begin_checks windows-zip-owners
    [ -f "$zip" ] || die "there is no zip $zip"
    # One line a member: its name, then user:group for each record of it.
    listing=$(python3 "$here/../../cmake/zip-owners.py" "$zip") || die "cmake/zip-owners.py could not read $zip"
    grep -Eq '^cellgarth2-[^/]+-win64/cellgarth2\.exe ' <<<"$listing" ||
        die "the owners' listing of $(basename "$zip") names no cellgarth2.exe: $listing"
    others=$(grep -v ' 0:0 0:0$' <<<"$listing")
    [ -z "$others" ] && pass "every member of $(basename "$zip") is root's ($(wc -l <<<"$listing") members)" ||
        fail "members of $(basename "$zip") record other owners than root's: $others"
    finish
    ;;
program)
    needs unzip
    model=$3
    prefix=$4
    icon=${5:-}
    scratch windows-zip
    [ -f "$zip" ] || die "there is no zip $zip"
    unpacked="$work/unpacked zip"
    mkdir "$unpacked" && (cd "$unpacked" && unzip -q "$zip") || die "could not unpack $zip"
    exe=$(compgen -G "$unpacked/cellgarth2-*-win64/cellgarth2.exe") || die "$(basename "$zip") holds no cellgarth2.exe"
    # The SDL2.dll beside the program, not the build's.
    env -u WINEPATH "$here/program_test.sh" "$exe" "$model" "$prefix" "$icon"
    exit $?
    ;;
*)
    die "usage: zip_test.sh owners ZIP | zip_test.sh program ZIP MODEL.exe PREFIX [ICON.ico]"
    ;;
esac
