#!/usr/bin/env bash
# The pixel buffer reads as ARGB8888 only on little-endian machines, so a
# configure for a big-endian one (s390x, through cmake/s390x-linux-gnu.cmake
# and Debian's cross compiler, g++-s390x-linux-gnu) must stop with one
# plain line naming the reason, before it looks for SDL and before any build
# system is written.
# Usage: byte_order_test.sh SOURCE_DIR CMAKE
set -u -o pipefail
source_dir=$1
cmake=$2
# shellcheck source=SCRIPTDIR/../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
needs s390x-linux-gnu-g++
begin_checks byte-order

refusal="Cellgarth 2 runs on little-endian machines only; s390x is big-endian"
"$cmake" -S "$source_dir" -B "$work/build" --toolchain "$source_dir/cmake/s390x-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release >"$work/out" 2>&1
status=$?
sed 's/^/    /' "$work/out"
((status != 0)) || fail "the configure for s390x succeeded"
# The compiler was run and found big-endian: without it the refusal would be
# a guess.
grep -q "^-- Check for working CXX compiler: .*s390x-linux-gnu-g++" "$work/out" || fail "the configure never identified the s390x compiler"
# CMake's FATAL_ERROR block: "CMake Error at FILE:LINE (message):", the
# message indented by two spaces, then a blank line.
message=$(sed -n '/^CMake Error at /,/^$/{/^CMake Error at /d;/^$/d;p}' "$work/out")
[ "$message" = "  $refusal" ] || fail "the configure's error is not the one line '$refusal': '$message'"
[ "$(grep -c '^CMake Error' "$work/out")" -eq 1 ] || fail "the configure reported more than the one error"
grep -q "SDL" "$work/out" && fail "the configure looked for SDL before it refused s390x"
[ ! -e "$work/build/Makefile" ] && [ ! -e "$work/build/build.ninja" ] || fail "the configure wrote a build system"
((failures)) || pass "the configure for s390x stops with: $refusal"
finish
