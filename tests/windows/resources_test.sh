#!/usr/bin/env bash
# What Windows and Explorer read of cellgarth2.exe's resources, read back
# with binutils' windres and icoutils: its first icon is the program's own,
# in every size it was made with; its version resource names the product,
# the version, the copyright and the original file name; and it holds
# exactly one manifest, which asks for no more than the user's rights,
# names Windows 7 to 11 and declares no DPI awareness.
# Usage: resources_test.sh PROGRAM.exe ICON.ico VERSION
set -u -o pipefail
exe=$1
icon=$2
version=$3
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
needs x86_64-w64-mingw32-windres wrestool icotool
begin_checks windows-resources

resources=$(x86_64-w64-mingw32-windres -J coff -O rc -i "$exe") || die "windres cannot read the resources of $exe"
# One resource's text: from its header line ("NAME TYPE", or "NAME VERSIONINFO")
# to its END at the start of a line.
resource() { awk -v head="$1" '$0 ~ "^" head { on = 1 } on { print } on && /^END/ { exit }' <<<"$resources"; }

# Prints the pass line $1 when no check failed since the last verdict.
verdict_failures=0
verdict() { ((failures == verdict_failures)) && pass "$1"; verdict_failures=$failures; }

# The icon: the first group icon is the one SDL gives the window and
# Explorer shows. wrestool puts it back together as an .ico file, whose
# pictures must be the built icon's, size for size.
listing=$(wrestool -l "$exe")
first_group=$(grep -m 1 -- '--type=14 ' <<<"$listing" | sed -E 's/.*--name=([^ ]+).*/\1/')
[ -n "$first_group" ] || fail "the program has no icon"
# icotool names each picture after its .ico file, so both are called icon.ico.
mkdir -p "$work/built" "$work/stored"
cp "$icon" "$work/built/icon.ico" &&
    wrestool -x --type=14 --name="$first_group" -o "$work/stored/icon.ico" "$exe" &&
    icotool -x -o "$work/stored" "$work/stored/icon.ico" && icotool -x -o "$work/built" "$work/built/icon.ico" ||
    fail "could not extract the icons"
sizes=$(icotool -l "$icon" | sed -E 's/.*--width=([0-9]+) --height=([0-9]+).*/\1/' | sort -n | xargs)
for size in 16 24 32 48 256; do
    grep -qw "$size" <<<"$sizes" || fail "the icon has no ${size} x ${size} picture (it has: $sizes)"
done
pictures() { find "$1" -maxdepth 1 -name '*.png' -printf '%f\n' | sort | xargs; }
[ "$(pictures "$work/stored")" = "$(pictures "$work/built")" ] ||
    fail "the program's first icon holds $(pictures "$work/stored"), the built icon $(pictures "$work/built")"
for picture in "$work/built"/*.png; do
    cmp -s "$picture" "$work/stored/$(basename "$picture")" ||
        fail "the program's first icon differs from the built one in $(basename "$picture")"
done
verdict "the first icon is the program's own, in sizes $sizes"

# The version resource, as Explorer's Properties show it.
info=$(resource "1 VERSIONINFO")
IFS=. read -r major minor patch <<<"$version"
grep -q "^ FILEVERSION $major, $minor, $patch, 0\$" <<<"$info" || fail "FILEVERSION is not $version.0"
grep -q "^ PRODUCTVERSION $major, $minor, $patch, 0\$" <<<"$info" || fail "PRODUCTVERSION is not $version.0"
copyright=$(grep -m 1 '^Copyright ' "$(dirname "$0")/../../LICENSE")
while IFS='|' read -r key value; do
    grep -qF "VALUE \"$key\", \"$value\"" <<<"$info" || fail "the version's $key is not \"$value\""
done <<EOT
ProductName|Cellgarth 2
FileDescription|Cellgarth 2
FileVersion|$version
ProductVersion|$version
LegalCopyright|$copyright
OriginalFilename|cellgarth2.exe
EOT
grep -q 'VALUE "Translation", 0x409, 1200' <<<"$info" || fail "the version is not marked as US English in Unicode"
verdict "the version resource names Cellgarth 2 $version, its copyright and cellgarth2.exe"

# Exactly one manifest: the linker takes a second one with only a warning,
# and Windows would then read whichever comes first.
manifests=$(grep -c '^[^ ]* 24 /\* RT_MANIFEST \*/' <<<"$resources")
[ "$manifests" -eq 1 ] || fail "it holds $manifests manifests, not one"
manifest=$(resource "1 24 ")
grep -q 'requestedExecutionLevel level=""asInvoker""' <<<"$manifest" || fail "the manifest does not ask for asInvoker"
while read -r id name; do
    grep -q "supportedOS Id=\"\"{$id}\"\"" <<<"$manifest" || fail "the manifest does not name $name"
done <<EOT
35138b9a-5d96-4fbd-8e2d-a2440225f93a Windows 7
4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 Windows 8
1f676c76-80e1-4239-95bb-83d0f6d0da78 Windows 8.1
8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a Windows 10 and 11
EOT
# Declared DPI-aware, the 640 x 480 window would shrink on high-DPI screens.
grep -Eqi '<dpiAware|<dpiAwareness' <<<"$manifest" && fail "the manifest declares DPI awareness"
verdict "one manifest, which asks for asInvoker, names Windows 7 to 11 and leaves DPI scaling to Windows"
finish
