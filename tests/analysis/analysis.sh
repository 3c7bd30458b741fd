#!/usr/bin/env bash
# Static analysis and formatting over the project's own sources.
#   analysis.sh format|tidy|cppcheck SOURCE_DIR BUILD_DIR
# The files are listed here, not matched by a pattern, and a check with no
# file to look at fails: it must never pass having checked nothing.
set -u -o pipefail
kind=$1
source=$(cd "$2" && pwd) || exit 1
build=$(cd "$3" && pwd) || exit 1
source "$(dirname "$0")/../../harness/shell.sh"
case $kind in
format) needs clang-format ;;
tidy) needs clang-tidy ;;
cppcheck) needs cppcheck ;;
esac
export LC_ALL=C.UTF-8

mapfile -d '' sources < <(find "$source/src" "$source/harness" "$source/tests" "$source/bench" -type f \
    \( -name '*.cpp' -o -name '*.c' -o -name '*.h' \) -print0 | sort -z)
mapfile -d '' units < <(printf '%s\0' "${sources[@]}" | grep -z '\.cpp$' || true)
((${#sources[@]})) || die "no source files under $source"
[ -s "$build/compile_commands.json" ] || die "no $build/compile_commands.json"
jobs=$(nproc)

# CMake writes each compile command as its build tool runs it, so a dollar
# sign in a path stands there as \$$ (make's and Ninja's $$ for $, quoted for
# the shell), which clang-tidy and cppcheck read as $$. They read a copy in
# which it is \$, a dollar sign to them as to the shell; one for each check,
# as the checks run at once.
commands="$build/analysis/$kind"
mkdir -p "$commands" && sed 's/\\\\\$\$/\\\\$/g' "$build/compile_commands.json" >"$commands/compile_commands.json" ||
    die "cannot write $commands/compile_commands.json"

case $kind in
format)
    clang-format --dry-run -Werror "${sources[@]}" || die "clang-format: files are not formatted as .clang-format asks"
    echo "clang-format: ${#sources[@]} files formatted as .clang-format asks"
    ;;
tidy)
    # Every unit must be in the compile commands: one the build does not
    # compile is an error, not a unit skipped. Headers are checked through them.
    # The units in tests/web/ are made only for the browser (they call
    # Emscripten's own functions), so only the web build compiles them; those
    # in tests/windows/ call Windows' own functions, for the Windows build.
    compiled=()
    for unit in "${units[@]}"; do
        [[ $unit == "$source/tests/web/"* || $unit == "$source/tests/windows/"* ]] && continue
        grep -qF "\"file\": \"$unit\"" "$build/compile_commands.json" && compiled+=("$unit") ||
            fail "$unit is not in $build/compile_commands.json, so it cannot be checked"
    done
    ((failures == 0)) || exit 1
    # GCC-only warning flags in the compile commands mean nothing to clang.
    printf '%s\0' "${compiled[@]}" | xargs -0 -n 1 -P "$jobs" \
        clang-tidy --quiet -p "$commands" --extra-arg=-Wno-unknown-warning-option || die "clang-tidy has findings"
    echo "clang-tidy: ${#compiled[@]} units checked, no finding"
    ;;
cppcheck)
    # Newer cppcheck (Debian 13's 2.17) follows only some of a function's
    # branches unless told to follow them all, and reports that it stopped
    # short (normalCheckLevelMaxBranches), which --error-exitcode counts as a
    # finding. It is told to follow them all; older ones (Debian 12's 2.10)
    # have no such option.
    depth=()
    [[ $(cppcheck --help) == *--check-level=* ]] && depth=(--check-level=exhaustive)
    cppcheck --project="$commands/compile_commands.json" --file-filter="$source/*" --library=googletest \
        --library=sdl --enable=warning,performance,portability --inline-suppr "${depth[@]}" \
        --suppress=missingIncludeSystem --error-exitcode=1 -j "$jobs" >"$build/cppcheck.log" 2>&1 ||
        { cat "$build/cppcheck.log" >&2; die "cppcheck found faults"; }
    checked=$(grep '^Checking ' "$build/cppcheck.log" | awk '{ print $2 }' | sort -u | wc -l)
    [ "$checked" -ge 1 ] || { cat "$build/cppcheck.log" >&2; die "cppcheck checked no file"; }
    echo "cppcheck: $checked files checked, no finding"
    ;;
*) die "unknown check $kind" ;;
esac
