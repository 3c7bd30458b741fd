#!/usr/bin/env bash
# The zip for Windows, as it is published and as a user meets it.
#   zip_test.sh owners ZIP      every member records root's user and group
#                               (0 and 0), as a .deb's members do, whoever
#                               built it (read back by zipinfo, apart from
#                               cmake/zip-owners.py, which writes them)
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
    needs zipinfo
    begin_checks windows-zip-owners
    [ -f "$zip" ] || die "there is no zip $zip"
    # One line a member, from the central directory as zipinfo -v shows it,
    # in the order of zipinfo -1's names: its name, then user:group from its
    # "ux" field (0x7875: a version byte, then each id's size and its bytes,
    # lowest first), or "none".
    names=$(LC_ALL=C zipinfo -1 "$zip") || die "zipinfo could not list $zip"
    owners=$(LC_ALL=C zipinfo -v "$zip" | LC_ALL=C awk '
        function byte(i) { return index("0123456789abcdef", substr(hex[i], 1, 1)) * 16 - 17 + index("0123456789abcdef", substr(hex[i], 2, 1)) }
        function id(at, size,    value, i) { value = 0; for (i = at + size - 1; i >= at; i--) value = value * 256 + byte(i); return value }
        function member() { if (entries) print (owner == "" ? "none" : owner) }
        /^Central directory entry #/ { member(); entries++; owner = ""; next }
        /subfield with ID 0x7875 / { bytes = ""; reading = 1; next }
        reading { bytes = bytes " " $0
            if ($0 ~ /\.$/) {
                reading = 0; sub(/\.$/, "", bytes); n = split(tolower(bytes), hex, " ")
                uid_size = byte(2); gid_size = byte(3 + uid_size)
                owner = (n == 3 + uid_size + gid_size) ? id(3, uid_size) ":" id(4 + uid_size, gid_size) : "unreadable"
            } }
        END { member() }') || die "zipinfo could not read $zip"
    [ "$(wc -l <<<"$owners")" -eq "$(wc -l <<<"$names")" ] ||
        die "zipinfo -v shows $(wc -l <<<"$owners") members' fields for the $(wc -l <<<"$names") members of $zip"
    listing=$(paste -d ' ' <(echo "$names") <(echo "$owners"))
    grep -Eq '^cellgarth2-[^/]+-win64/cellgarth2\.exe ' <<<"$listing" ||
        die "the owners' listing of $(basename "$zip") names no cellgarth2.exe: $listing"
    others=$(grep -v ' 0:0$' <<<"$listing")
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
    # Not through env(1), which would take a path holding = for a variable.
    unset WINEPATH
    "$here/program_test.sh" "$exe" "$model" "$prefix" "$icon"
    exit $?
    ;;
*)
    die "usage: zip_test.sh owners ZIP | zip_test.sh program ZIP MODEL.exe PREFIX [ICON.ico]"
    ;;
esac
