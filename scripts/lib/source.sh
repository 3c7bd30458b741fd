# shellcheck shell=bash
# The release's tarballs: how they are packed, and which files the source
# tarball holds. Sourced by scripts/release, and by CI, which makes the
# source tarball at the start of a run with these same functions so that
# the root building from it need not wait for the release.
# Needs bash, tar, gzip, find and, in a git checkout, git; reads
# SOURCE_DATE_EPOCH.

# Writes the gzipped tar $1 of the files whose paths, relative to folder $2,
# are given NUL-separated on standard input, under one top folder $3: in
# name order, owned by root, dated SOURCE_DATE_EPOCH, with modes that do not
# follow the builder's umask, and no name or time in gzip's header. With a
# fourth argument, "data", no file is executable.
pack() {
    local out=$1 from=$2 top=$3 stage status=0
    stage=$(mktemp -d "${TMPDIR:-/tmp}/cellgarth2-pack.XXXXXX") || return 1
    mkdir -p "$stage/$top" &&
        tar -C "$from" --null --no-recursion -T - -cf - | tar -C "$stage/$top" -xf - &&
        { [ "${4:-}" != data ] || find "$stage" -type f -exec chmod a-x {} +; } &&
        LC_ALL=C tar -C "$stage" --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
            --numeric-owner --mode='u=rwX,go=rX' -cf - "$top" | gzip -9n >"$out" || status=1
    rm -rf "$stage"
    return "$status"
}

# Prints, NUL-separated, the files of the source in the current folder: the
# commit's tracked files in a git checkout; for a snapshot ($1 = 1) every
# file there but the builds, as they are (in a checkout, the ones git
# tracks or would add).
source_files() {
    local snapshot=$1
    if [ -e .git ]; then
        if ((snapshot)); then
            git ls-files -z --cached --others --exclude-standard |
                while IFS= read -r -d '' file; do if [ -e "$file" ]; then printf '%s\0' "$file"; fi; done
        else
            git ls-files -z
        fi
    else
        find . -path ./build -prune -o -path ./.git -prune -o ! -type d -printf '%P\0'
    fi
}

# Writes the source tarball of version $2 of the current folder to $1, a
# snapshot where $3 is 1.
source_tarball() {
    source_files "$3" | pack "$1" . "cellgarth2-$2"
}
