#!/usr/bin/env bash
# Builds packages twice from two copies of the source, in different
# directories, at different times, with different umask (002, and the
# restrictive 077), time zone and locale, and checks that each package is
# the same bytes in both, and that a .deb or a zip stores the same modes
# whatever the umask: folders 0755, files 0644, the program 0755. On a
# difference it names what differs: with diffoscope where it is installed,
# otherwise member by member.
# Usage: reproducible_test.sh SOURCE_DIR WORKFLOW PACKAGE_PATTERNS [SHARED_DIR...]
#   WORKFLOW         the CMake workflow preset that builds and packages
#   PACKAGE_PATTERNS each package's path in a copy, a shell pattern; several
#                    are separated by spaces
#   SHARED_DIR      a folder under build/ that both copies take from
#                   SOURCE_DIR as it is, such as a prebuilt SDL
set -u -o pipefail
source_dir=$(realpath "$1")
workflow=$2
read -ra patterns <<<"$3"
shift 3
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
# shellcheck source=../../harness/package-checks.sh
source "$(dirname "$0")/../../harness/package-checks.sh"
((${#patterns[@]})) || die "no package named to compare"
case $workflow in
windows-package) needs makensis unzip zipinfo ;;
package | *-package) needs dpkg-deb dpkg-shlibdeps file ar ;;
esac
scratch reproducible

# A copy of the project's files, without its builds: every top-level folder
# whose name begins with "build", as .gitignore has it (/build*/), and .git.
# The copy's files take the umask in force, as a checkout's would, for root
# as for anyone.
copy() {
    mkdir -p "$1"
    (cd "$source_dir" && find . -mindepth 1 -maxdepth 1 ! -name .git ! \( -type d -name 'build*' \) -print0) |
        tar -C "$source_dir" --null -T - -cf - | tar -C "$1" --no-same-permissions -xf - || return 1
    local shared
    for shared in "${@:2}"; do
        mkdir -p "$1/$(dirname "$shared")"
        ln -s "$source_dir/$shared" "$1/$shared"
    done
}

# Copies the source to $1 and builds the package there with the given
# umask, time zone and locale.
build() {
    local tree=$1 mask=$2 zone=$3 locale=$4
    shift 4
    (umask "$mask" && copy "$tree" "$@") || die "could not copy the source to $tree"
    (
        cd "$tree" && umask "$mask" &&
            env -u SOURCE_DATE_EPOCH TZ="$zone" LC_ALL="$locale" CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" \
                cmake --workflow --preset "$workflow" >"$tree.log" 2>&1
    ) || { tail -n 30 "$tree.log" >&2; die "the build in $tree failed"; }
}

first="$work/first/cellgarth2"
# GNU ld lays out a Windows program's import tables in the order of its
# import libraries' paths, and mingw-w64's own lie under /usr: a checkout
# whose path sorts before /usr (as under /tmp or /home) could give other
# bytes than one whose path sorts after it (as under /var). So the
# second copy goes to the other side of /usr from the first: under /var/tmp
# when the first sorts before /usr, else under /tmp. Debian makes both
# writable by every user. That folder is locked and removed as $work is,
# and a run killed before it could remove it leaves it to the next run.
if LC_ALL=C expr "$first" \< /usr >/dev/null; then elsewhere=/var/tmp; else elsewhere=/tmp; fi
scratch_elsewhere "$elsewhere" reproducible-second
second="$folder/second copy/elsewhere/src"
build "$first" 002 UTC C "$@"
sleep 2 # a later clock for the second build
# A zone with an odd offset, written out so that it needs no time zone data.
build "$second" 077 "NPT-5:45" C.UTF-8 "$@"

# Checks one package; names what differs when the two are not the same.
compare_package() {
    local a b
    a=$(compgen -G "$first/$1" | head -n 1)
    b=$(compgen -G "$second/$1" | head -n 1)
    if [ -z "$a" ] || [ -z "$b" ]; then
        fail "no package matching $1 in both copies"
        return
    fi
    case $a in *.deb | *.zip) check_package_modes "$b" ;; esac
    if cmp -s "$a" "$b"; then
        pass "$(basename "$a") is the same in both builds: $(sha256sum <"$a" | cut -d' ' -f1)"
        return
    fi
    fail "$(basename "$a") differs between the two builds"
    if command -v diffoscope >/dev/null; then
        diffoscope --text - "$a" "$b" | head -n 200 >&2
    else
        case $a in
        *.deb) for part in -c -I; do diff <(dpkg-deb "$part" "$a") <(dpkg-deb "$part" "$b") >&2; done ;;
        *.zip) diff <(unzip -Zl "$a") <(unzip -Zl "$b") >&2 ;;
        *) echo "$(cmp -l "$a" "$b" | wc -l) bytes differ; the first at (offset, octal values):" >&2
            cmp -l "$a" "$b" | head -n 10 >&2 ;;
        esac
    fi
}
for pattern in "${patterns[@]}"; do
    compare_package "$pattern"
done
finish
