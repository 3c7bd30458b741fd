#!/usr/bin/env bash
# An architecture is written once, as a line of scripts/lib/debian-architectures,
# which the scripts, the release, its test and CI read. What the table cannot
# hold must follow it: this checks that each architecture but the machine's
# own has its toolchain file, named for its GNU triplet (which
# dpkg-architecture gives), whose emulator is the table's; its configure and
# workflow presets ARCH and ARCH-package, which build with that file in
# build/ARCH and build/ARCH-package, ARCH with the tests and ARCH-package
# without; and that docs/linux.md's table ("Architectures") lists exactly the
# table's architectures, with whether each is released and where CI tests it.
# Usage: architectures_test.sh SOURCE_DIR
set -u -o pipefail
source_dir=$1
# CMake fills in ${sourceDir} with the folder's path, its links resolved.
physical_source_dir=$(cd "$source_dir" && pwd -P) || exit 1
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
needs dpkg-architecture cmake
begin_checks architectures

table=$(bash "$source_dir/scripts/lib/debian-architectures.sh") && [ -n "$table" ] ||
    die "scripts/lib/debian-architectures.sh reads no architecture"
# What cmake --list-presets prints: '  "NAME"' or '  "NAME" - its display name'.
presets() { (cd "$source_dir" && cmake --list-presets="$1") | sed -n 's/^  "\([^"]*\)".*/\1/p'; }
configure_presets=$(presets configure) && workflow_presets=$(presets workflow) ||
    die "cmake cannot list the presets of CMakePresets.json"
# A stub project beside a copy of the presets and toolchain files: it
# enables no language, so its presets configure with no compiler installed.
stub=$work/stub
mkdir -p "$stub" && cp "$source_dir/CMakePresets.json" "$stub/" && cp -R "$source_dir/cmake" "$stub/" &&
    printf 'cmake_minimum_required(VERSION 3.25)\nproject(stub NONE)\n' >"$stub/CMakeLists.txt" &&
    stub=$(cd "$stub" && pwd -P) || die "cannot make a stub project in $work"

while IFS= read -r arch; do
    field() { bash "$source_dir/scripts/lib/debian-architectures.sh" -f "$1" "name=$arch"; }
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
        grep -qxF -- "$preset" <<<"$configure_presets" ||
            { fail "CMakePresets.json has no configure preset $preset"; continue; }
        # The preset as CMake itself resolves it, through the presets it
        # inherits: its build tree and cache, where it configures the stub.
        (cd "$stub" && cmake --preset "$preset" >"$work/$preset.log" 2>&1) ||
            { fail "cmake --preset $preset does not configure:
$(cat "$work/$preset.log")"; continue; }
        cache=$stub/build/$preset/CMakeCache.txt
        if [ ! -f "$cache" ]; then
            tree=$(sed -n 's/^-- Build files have been written to: //p' "$work/$preset.log")
            fail "the preset $preset configures in '${tree#"$stub/"}', not build/$preset"
            continue
        fi
        used=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$cache")
        [ "$used" = "$stub/$toolchain" ] ||
            fail "the preset $preset builds with the toolchain file '${used#"$stub/"}', not $toolchain"
        testing=no
        grep -qE '^BUILD_TESTING:[A-Z]*=ON$' "$cache" && testing=yes
        want=yes
        [ "$preset" = "$arch-package" ] && want=no
        [ "$testing" = "$want" ] || fail "the preset $preset builds the tests: $testing; it should: $want"
        grep -qxF -- "$preset" <<<"$workflow_presets" ||
            { fail "CMakePresets.json has no workflow preset $preset"; continue; }
        # scripts/common.sh locks this tree while the workflow runs in it.
        tree=$(cd "$source_dir" && cmake -DWORKFLOW="$preset" -P cmake/workflow-binary-dir.cmake) ||
            { fail "cmake/workflow-binary-dir.cmake finds no build tree for the workflow $preset"; continue; }
        [ "$tree" = "$physical_source_dir/build/$preset" ] ||
            fail "the workflow $preset builds in '$tree', not build/$preset"
    done
done <<<"$table"

# docs/linux.md's table: "| NAME | for | toolchain | released | CI |", one row
# each, between its heading and the next.
docs=$source_dir/docs/linux.md
rows=$(sed -n '/^## Architectures$/,/^## /p' "$docs" | grep -E '^\| [a-z0-9]+ \|')
[ -n "$rows" ] || die "$docs has no table of architectures under \"## Architectures\""
documented=$(cut -d'|' -f2 <<<"$rows" | tr -d ' ')
[ "$documented" = "$table" ] || fail "$docs lists other architectures than scripts/lib/debian-architectures:
$(diff <(echo "$table") <(echo "$documented"))"
while IFS='|' read -r _ arch _ _ released ci _; do
    arch=${arch// /}
    grep -qxF -- "$arch" <<<"$table" || continue
    package=$(bash "$source_dir/scripts/lib/debian-architectures.sh" -f package "name=$arch")
    want=yes
    [ "$package" = none ] && want=no
    [[ $released =~ ^\ ${want}[\ :] ]] || fail "$docs says $arch's package is released '$released'; the table says $package"
    # The Debian releases named in the CI column, as the table writes them.
    named=$(grep -oE 'Debian [0-9]+' <<<"$ci" | sed 's/Debian //' | paste -sd,)
    [ "${named:--}" = "$(bash "$source_dir/scripts/lib/debian-architectures.sh" -f ci "name=$arch")" ] ||
        fail "$docs says CI tests $arch on '${ci# }'; the table says $(bash "$source_dir/scripts/lib/debian-architectures.sh" -f ci "name=$arch")"
done <<<"$rows"

((failures == 0)) && pass "each architecture of scripts/lib/debian-architectures has its toolchain file and presets, and docs/linux.md lists them as the table does"
finish
