#!/usr/bin/env bash
# Every printable ASCII character that a folder name may hold (all but the
# slash) either works or is refused at once, by name, by both guards:
# scripts/common.sh's, before a script installs anything, and the
# configure's own, before it looks for a compiler. The table below says
# which; the checks hold both guards to it, character by character. Then,
# in one folder whose name holds every character that works, beside a
# sibling folder that its name matches as a shell pattern, the README's
# first command, scripts/run, builds the program and runs it where there
# is no display, and the quick preset builds the program, its in-process
# tests and the harness's (the shim library found through its rpath) and
# passes them.
# Usage: folder_names_test.sh SOURCE_DIR CMAKE
set -u -o pipefail
source_dir=$1
cmake=$2
# shellcheck source=SCRIPTDIR/../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
needs c++ make tar Xvfb import
begin_checks folder-names

# The refused characters, each followed by a space and what it breaks.
refused=$(
    cat <<'EOF_REFUSED'
" CMake's own quoting
; CMake's lists
\ CMake's escapes (CMake reads it as a slash)
# the build tree's files
< the build tree's files
> the build tree's files
[ CMake's compiler check
] CMake's compiler check
: Make's targets
| Make's targets
? Make's wildcards
, the linker's -Wl, option
EOF_REFUSED
)
is_refused() { cut -c1 <<<"$refused" | grep -qF -x -- "$1"; }

# A copy of the checkout without its builds, in $1.
copy_source() {
    mkdir -p "$1" &&
        tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$1" -xf -
}

# The guards see the character between two letters, in a folder of its own.
mkdir -p "$work/guards"
copy_source "$work/guards/source" || die "cannot copy the checkout"
works=
faulty=
for code in $(seq 32 126); do
    printf -v character "\\$(printf '%03o' "$code")"
    [ "$character" = / ] && continue
    folder="$work/guards/a${character}b"
    mv "$work/guards/source" "$folder" || die "cannot name a folder a${character}b"
    script=$(bash -c 'source "$1/scripts/common.sh"' bash "$folder" 2>&1)
    script_status=$?
    configure=$(cd "$folder" && "$cmake" -S . -B build -DCELLGARTH_ARTEFACT_TESTS=ON 2>&1)
    configure_status=$?
    rm -rf "$folder/build"
    before=$failures
    if is_refused "$character"; then
        [ "$script_status" -ne 0 ] && [[ $script == "The checkout's path holds $character, which CMake cannot build in: "* ]] ||
            fail "scripts/common.sh took a${character}b (status $script_status): $script"
        # CMake wraps its message: read as one line. A backslash it reads
        # as a slash in the source folder's path, which is then not there:
        # it stops so before it reads CMakeLists.txt.
        wanted="The SOURCE folder's path holds the character $character, which CMake cannot build in."
        [ "$character" = '\' ] && wanted="CMake Error: The source directory \"$work/guards/a/b\" does not exist."
        [ "$configure_status" -ne 0 ] && grep -qF "$wanted" <<<"$(tr -s ' \n' '  ' <<<"$configure")" ||
            fail "the configure did not refuse a${character}b by name (status $configure_status): $configure"
        [[ $configure == "CMake Error"* ]] ||
            fail "the configure in a${character}b did something before it refused it: $configure"
    else
        [ "$script_status" -eq 0 ] && [ -z "$script" ] ||
            fail "scripts/common.sh refused a${character}b (status $script_status): $script"
        [ "$configure_status" -eq 0 ] || fail "the configure refused a${character}b (status $configure_status): $configure"
        works+=$character
    fi
    ((failures == before)) || faulty+=$character
    mv "$folder" "$work/guards/source" || die "cannot rename a${character}b back"
done
while IFS= read -r line; do
    [[ $faulty == *"${line:0:1}"* ]] || pass "${line:0:1} is refused by both guards, by name (${line:2})"
done <<<"$refused"

# The build, in a folder holding every character that works; its sibling
# is the same name with each * as another letter, which the name matches
# as a pattern where something reads it unquoted.
folder="$work/build-in/a${works}b"
sibling="$work/build-in/a${works//\*/x}b"
mkdir -p "$sibling" && copy_source "$folder" || die "cannot copy the checkout into a${works}b"
echo "scripts/run, with no display, in: $folder"
out=$(cd "$folder" && unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER && scripts/run 2>&1)
status=$?
if [ "$status" -eq 0 ] && [ -s "$folder/build/run/cellgarth2-capture.png" ]; then
    pass "scripts/run builds the program and runs it in a folder holding ${#works} characters"
else
    fail "scripts/run in a${works}b ended with status $status, with no capture: $out"
fi
echo "Building the quick preset in: $folder"
if (cd "$folder" && "$cmake" --workflow --preset quick >"$work/quick.log" 2>&1); then
    grep -q "^100% tests passed" "$work/quick.log" &&
        pass "the quick preset builds, and its tests pass, in a folder holding ${#works} characters: $works" ||
        fail "the quick preset in a${works}b passed no tests: $(tail -n 20 "$work/quick.log")"
else
    fail "the quick preset fails in a${works}b: $(grep -E 'Error|error|\*\*\*|Failed' "$work/quick.log" | head -n 20)"
fi
finish
