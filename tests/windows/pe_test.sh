#!/usr/bin/env bash
# What the Windows loader sees of cellgarth2.exe: a GUI-subsystem program
# with ASLR at high-entropy addresses and DEP, the stack protector and
# fortification linked in, and imports of SDL2.dll and Windows' own DLLs
# alone (no compiler runtime DLL to ship).
# Usage: pe_test.sh PROGRAM.exe
set -u -o pipefail
exe=$1
objdump=x86_64-w64-mingw32-objdump
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
# shellcheck source=../../harness/package-checks.sh
source "$(dirname "$0")/../../harness/package-checks.sh"
needs "$objdump" x86_64-w64-mingw32-nm od
begin_checks windows-pe
header=$("$objdump" -p "$exe") || die "$objdump cannot read $exe"

grep -Eq '^Subsystem[[:space:]]+0*2[[:space:]]+\(Windows GUI\)' <<<"$header" || fail "not a GUI-subsystem program"
characteristics=$(awk '/^DllCharacteristics/ { on = 1; next } on && /^[[:space:]]+[A-Z_]+$/ { print $1; next } { on = 0 }' \
    <<<"$header")
for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -qx "$flag" <<<"$characteristics" || fail "DllCharacteristics lacks $flag (has: $(echo $characteristics))"
done
# No link time in the COFF header (the release's check too).
read -r epoch _ < <(changelog_date "$(dirname "$0")/../../data/debian/changelog") && [ -n "$epoch" ] ||
    die "cannot read the changelog's date"
expect_no_link_time "$exe" "$exe" "$epoch"

imports=$(awk '/DLL Name:/ { print tolower($3) }' <<<"$header" | sort)
[ -n "$imports" ] || fail "no imported DLLs were read"
for dll in $imports; do
    case $dll in
    sdl2.dll | kernel32.dll | msvcrt.dll | advapi32.dll | shell32.dll | user32.dll) ;;
    *) fail "imports $dll, which Windows does not have and the zip does not ship" ;;
    esac
done
grep -qx sdl2.dll <<<"$imports" || fail "does not import SDL2.dll"

symbols=$(x86_64-w64-mingw32-nm "$exe")
for symbol in __stack_chk_fail __chk_fail; do
    grep -Eq " T $symbol\$" <<<"$symbols" || fail "$symbol is not linked in (stack protector and fortification)"
done

((failures == 0)) && pass "$(echo $characteristics), GUI subsystem, imports: $(echo $imports)"
finish
