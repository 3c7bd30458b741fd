#!/usr/bin/env bash
# What the Windows loader sees of cellgarth2.exe: a GUI-subsystem program
# with ASLR at high-entropy addresses and DEP, the stack protector and
# fortification linked in, and imports of SDL2.dll and Windows' own DLLs
# alone (no compiler runtime DLL to ship).
# Usage: windows_pe_test.sh PROGRAM.exe
set -u
# objdump's dates in English and in UTC, and awk's tolower as in English,
# whatever the tester's language and time zone.
export LC_ALL=C TZ=UTC
exe=$1
objdump=x86_64-w64-mingw32-objdump
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
header=$("$objdump" -p "$exe") || { echo "FAIL: $objdump cannot read $exe" >&2; exit 1; }

grep -Eq '^Subsystem[[:space:]]+0*2[[:space:]]+\(Windows GUI\)' <<<"$header" || fail "not a GUI-subsystem program"
characteristics=$(awk '/^DllCharacteristics/ { on = 1; next } on && /^[[:space:]]+[A-Z_]+$/ { print $1; next } { on = 0 }' \
    <<<"$header")
for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -qx "$flag" <<<"$characteristics" || fail "DllCharacteristics lacks $flag (has: $(echo $characteristics))"
done
grep -Eq '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970' <<<"$header" || fail "the header carries a build time stamp"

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

((failures == 0)) && echo "PASS: $(echo $characteristics), GUI subsystem, imports: $(echo $imports)"
exit $((failures > 0))
