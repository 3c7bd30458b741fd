#!/usr/bin/env bash
# The shell libraries as their readers meet them: the list at the top of
# each harness file (harness/*.sh) and of the libraries that the scripts
# and the harness share (scripts/lib/scratch.sh, project.sh and
# build-tree.sh) names every function that the file defines, and nothing
# else; and no shell file of the checkout sources a file by a relative
# path, which would depend on the folder it runs in (scripts/common.sh
# moves to the checkout's root), but by one made from its own folder.
#   libraries_test.sh SOURCE_DIR
set -u -o pipefail
source_dir=$1
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
begin_checks libraries

# The names that the opening comment lists: an entry is a line "#   NAME
# ARGUMENTS... what it does", three spaces in; "NAME / NAME ..." lists two.
listed() {
    awk '!/^#/ { exit }
        /^#   [a-z_]/ {
            n = split(substr($0, 5), word, " ")
            print word[1]
            for (i = 2; i + 1 <= n && word[i] == "/"; i += 2) print word[i + 1]
        }' "$1" | LC_ALL=C sort -u
}
# The functions that the file defines, nested ones too.
defined() {
    sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*()[[:space:]]*{.*/\1/p' "$1" | LC_ALL=C sort -u
}

files=("$source_dir"/harness/*.sh "$source_dir"/scripts/lib/{scratch,project,build-tree}.sh)
[ -e "${files[0]}" ] || die "no harness file in $source_dir/harness"
for file in "${files[@]}"; do
    name=${file#"$source_dir"/}
    [ -f "$file" ] || { fail "$name is not there"; continue; }
    functions=$(defined "$file") && [ -n "$functions" ] || { fail "$name defines no function"; continue; }
    entries=$(listed "$file")
    unlisted=$(LC_ALL=C comm -23 <(echo "$functions") <(echo "$entries") | paste -sd ' ')
    undefined=$(LC_ALL=C comm -13 <(echo "$functions") <(echo "$entries") | paste -sd ' ')
    if [ -z "$unlisted" ] && [ -z "$undefined" ]; then
        pass "$name lists its $(wc -l <<<"$functions") functions, and no other"
    else
        fail "$name's opening list${unlisted:+ leaves out $unlisted}${unlisted:+${undefined:+, and}}${undefined:+ names $undefined, which it does not define}"
    fi
done

# The shell files, as the static analysis finds them: named *.sh or *.bash,
# or starting with a bash or sh shebang; the files git tracks or would add,
# or every file outside .git and build/ where the source is no checkout.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' all < <(git -C "$source_dir" ls-files -z --cached --others --exclude-standard)
else
    mapfile -d '' all < <(find "$source_dir" \( -path "$source_dir/.git" -o -path "$source_dir/build" \) -prune -o \
        -type f -printf '%P\0')
fi
shell_files=()
for file in "${all[@]}"; do
    [ -f "$source_dir/$file" ] || continue
    case $file in
    *.sh | *.bash) ;;
    *) IFS= read -r first <"$source_dir/$file" || continue
        [[ $first =~ ^\#!.*[/[:space:]](ba|da)?sh([[:space:]]|$) ]] || continue ;;
    esac
    shell_files+=("$file")
done
((${#shell_files[@]} > 10)) || die "only ${#shell_files[@]} shell files found in $source_dir"
# A source command (source or .) at the start of a command, outside a
# comment, whose path is neither absolute nor made from a variable: one
# relative to the folder the script happens to run in.
pattern='^([^#]*([;&|({]|then|do|else)[[:space:]]*|[[:space:]]*)(source|\.)[[:space:]]+'
pattern+="[\"']?[^[:space:]\"'\$/=-]"
relative=$(cd "$source_dir" && LC_ALL=C grep -nE -- "$pattern" "${shell_files[@]}")
status=$?
((status <= 1)) || die "grep could not read the shell files (status $status)"
if ((status == 1)); then
    pass "none of the ${#shell_files[@]} shell files sources a file by a relative path"
else
    fail "these source a file by a path relative to the folder they run in:"$'\n'"$relative"
fi
finish
