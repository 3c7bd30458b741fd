#!/usr/bin/env bash
# An architecture is written once, as a line of cmake/debian-architectures,
# which the scripts, the release, its test and CI read. What the table cannot
# hold must follow it: this checks that each architecture but the machine's
# own has its toolchain file, named for its GNU triplet (which
# dpkg-architecture gives), whose emulator is the table's; its presets ARCH
# and ARCH-package; and that docs/linux.md's table ("Architectures") lists
# exactly the table's architectures, with whether each is released and where
# CI tests it.
# Usage: architectures_test.sh SOURCE_DIR
set -u -o pipefail
source_dir=$1
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
needs dpkg-architecture cmake
begin_checks architectures

table=$(bash "$source_dir/cmake/debian-architectures.sh") && [ -n "$table" ] ||
    die "cmake/debian-architectures.sh reads no architecture"
# What cmake --list-presets prints: '  "NAME"' or '  "NAME" - its display name'.
presets() { (cd "$source_dir" && cmake --list-presets="$1") | sed -n 's/^  "\([^"]*\)".*/\1/p'; }
configure_presets=$(presets configure) && workflow_presets=$(presets workflow) ||
    die "cmake cannot list the presets of CMakePresets.json"

while IFS= read -r arch; do
    field() { bash "$source_dir/cmake/debian-architectures.sh" -f "$1" "name=$arch"; }
    [ "$(field package)" = native ] && continue
    triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null) && [ -n "$triplet" ] ||
        { fail "dpkg-architecture knows no architecture $arch"; continue; }
    toolchain=cmake/$triplet.cmake
    if [ -f "$source_dir/$toolchain" ]; then
        emulator=$(sed -n 's/^set(CELLGARTH_EMULATOR \([^ )]*\))$/\1/p' "$source_dir/$toolchain" | head -n 1)
        [ "$emulator" = "$(field qemu)" ] ||
            fail "$toolchain runs $arch's programs under '$emulator', the table under '$(field qemu)'"
    else
        fail "$arch has no toolchain file $toolchain"
    fi
    for preset in "$arch" "$arch-package"; do
        grep -qxF -- "$preset" <<<"$configure_presets" || fail "CMakePresets.json has no configure preset $preset"
        grep -qxF -- "$preset" <<<"$workflow_presets" || fail "CMakePresets.json has no workflow preset $preset"
    done
    [ "$(grep -cF "\"toolchainFile\": \"\${sourceDir}/$toolchain\"" "$source_dir/CMakePresets.json")" -ge 2 ] ||
        fail "the presets $arch and $arch-package do not both build with $toolchain"
done <<<"$table"

# docs/linux.md's table: "| NAME | for | toolchain | released | CI |", one row
# each, between its heading and the next.
docs=$source_dir/docs/linux.md
rows=$(sed -n '/^## Architectures$/,/^## /p' "$docs" | grep -E '^\| [a-z0-9]+ \|')
[ -n "$rows" ] || die "$docs has no table of architectures under \"## Architectures\""
documented=$(cut -d'|' -f2 <<<"$rows" | tr -d ' ')
[ "$documented" = "$table" ] || fail "$docs lists other architectures than cmake/debian-architectures:
$(diff <(echo "$table") <(echo "$documented"))"
while IFS='|' read -r _ arch _ _ released ci _; do
    arch=${arch// /}
    grep -qxF -- "$arch" <<<"$table" || continue
    package=$(bash "$source_dir/cmake/debian-architectures.sh" -f package "name=$arch")
    want=yes
    [ "$package" = none ] && want=no
    [[ $released =~ ^\ ${want}[\ :] ]] || fail "$docs says $arch's package is released '$released'; the table says $package"
    # The Debian releases named in the CI column, as the table writes them.
    named=$(grep -oE 'Debian [0-9]+' <<<"$ci" | sed 's/Debian //' | paste -sd,)
    [ "${named:--}" = "$(bash "$source_dir/cmake/debian-architectures.sh" -f ci "name=$arch")" ] ||
        fail "$docs says CI tests $arch on '${ci# }'; the table says $(bash "$source_dir/cmake/debian-architectures.sh" -f ci "name=$arch")"
done <<<"$rows"

((failures == 0)) && pass "each architecture of cmake/debian-architectures has its toolchain file and presets, and docs/linux.md lists them as the table does"
finish
