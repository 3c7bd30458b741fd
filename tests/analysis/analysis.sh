#!/usr/bin/env bash
# Static analysis and formatting over the project's own sources.
#   analysis.sh format|tidy|cppcheck|shellcheck SOURCE_DIR BUILD_DIR
# The files are listed here, not matched by a pattern, and a check with no
# file to look at fails: it must never pass having checked nothing.
set -u -o pipefail
kind=$1
source=$(cd "$2" && pwd) || exit 1
build=$(cd "$3" && pwd) || exit 1
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
case $kind in
format) needs clang-format ;;
tidy) needs clang-tidy ;;
cppcheck) needs cppcheck ;;
shellcheck) needs shellcheck ;;
esac
export LC_ALL=C.UTF-8

# The shell files: every file of the checkout (where it is a git checkout,
# the files git tracks or would add; otherwise every file outside .git and
# the build trees) that is named *.sh or *.bash, or whose first line starts
# bash or sh, so that a new script is checked whatever its name.
if [ "$kind" = shellcheck ]; then
    list="$build/analysis/shellcheck-files"
    mkdir -p "$build/analysis" || die "cannot make $build/analysis"
    if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$source" ls-files -z --cached --others --exclude-standard >"$list" || die "git cannot list the files of $source"
    else
        find "$source" \( -path "$source/.git" -o -path "$build" -o -type d -exec test -e '{}/CMakeCache.txt' \; \) \
            -prune -o -type f -printf '%P\0' >"$list" || die "cannot list the files of $source"
    fi
    scripts=()
    while IFS= read -r -d '' file; do
        [ -f "$source/$file" ] || continue
        first=
        case $file in
        *.sh | *.bash) ;;
        *) IFS= read -r first <"$source/$file"
            [[ $first =~ ^\#!.*[/[:space:]](ba|da)?sh([[:space:]]|$) ]] || continue ;;
        esac
        scripts+=("$file")
    done <"$list"
    ((${#scripts[@]})) || die "no shell files in $source"
    # Warnings and errors, not info and style: at info level nearly every
    # finding is a form the scripts use on purpose, such as the harness's
    # `check && pass || fail` (pass only prints, so fail never runs after a
    # passed check), functions reached only through traps or wait_until, and
    # single quotes that keep $ for a `bash -c` script. What is left there
    # is checked by reading. -x follows the harness, common.sh and scripts/lib,
    # which the scripts source, so that the variables they set are known.
    # Two files a call, on every core: each call reads the sourced files again.
    cd "$source" || die "cannot enter $source"
    printf '%s\0' "${scripts[@]}" | xargs -0 -n 2 -P "$(nproc)" shellcheck -x -P SCRIPTDIR -S warning -f gcc -- \
        >"$build/analysis/shellcheck.log" 2>&1
    status=$?
    if ((status != 0)); then
        cat "$build/analysis/shellcheck.log" >&2
        grep -q '^[^:]*:[0-9]*:[0-9]*: \(error\|warning\):' "$build/analysis/shellcheck.log" &&
            die "shellcheck has findings"
        die "shellcheck failed (xargs's status $status)"
    fi
    echo "shellcheck: ${#scripts[@]} shell files checked at warning level, no finding"
    exit 0
fi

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
    # cppcheck says "Checking FILE ..." for each compile command, and then
    # "Checking FILE: DEFINES..." for its defines: the files it checked,
    # each once, are all those of the project's compile commands.
    checked=$(sed -nE 's/^Checking (.*) \.\.\.$/\1/p' "$build/cppcheck.log" | LC_ALL=C sort -u)
    wanted=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$commands/compile_commands.json" |
        grep -F "$source/" | LC_ALL=C sort -u)
    [ -n "$wanted" ] || die "the compile commands name no file under $source"
    [ "$checked" = "$wanted" ] || { diff <(echo "$wanted") <(echo "$checked") >&2
        die "cppcheck did not check exactly the project's compiled files (wanted <, checked >)"; }
    echo "cppcheck: $(wc -l <<<"$checked") files checked, no finding"
    ;;
*) die "unknown check $kind" ;;
esac
