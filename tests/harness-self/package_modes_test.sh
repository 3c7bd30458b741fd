#!/usr/bin/env bash
# The harness's check of the modes a package stores (check_package_modes):
# it passes a .deb whose folders, files and program have the modes a package
# must store, and fails, naming what is wrong, one with a file of another
# mode, one whose data archive cannot be read (ar still lists its members),
# and a file that is no .deb at all.
#   package_modes_test.sh
set -u -o pipefail
# shellcheck source=../../harness/package-checks.sh
source "$(dirname "$0")/../../harness/package-checks.sh"
harness=$(CDPATH='' cd "$(dirname "$0")/../../harness" && pwd)/package-checks.sh || die "cannot find the harness"
begin_checks harness-package-modes
needs dpkg-deb ar tar gzip

# A package of folders 0755, files 0644 and the program 0755, built as
# root's; $1 names a file to give mode 0600 instead.
make_deb() {
    local tree="$work/tree" out=$2
    rm -rf "$tree" && mkdir -p "$tree/DEBIAN" "$tree/usr/bin" "$tree/usr/share/doc/cellgarth2" || return 1
    printf 'Package: cellgarth2\nVersion: 2.0.0\nArchitecture: all\nMaintainer: A Name <a@example.org>\nDescription: a test\n' \
        >"$tree/DEBIAN/control"
    printf '#!/bin/sh\n' >"$tree/usr/bin/cellgarth2"
    echo text >"$tree/usr/share/doc/cellgarth2/README"
    find "$tree" -type d -exec chmod 0755 {} + && find "$tree" -type f -exec chmod 0644 {} + &&
        chmod 0755 "$tree/usr/bin/cellgarth2" || return 1
    [ -z "$1" ] || chmod 0600 "$tree/$1" || return 1
    dpkg-deb --root-owner-group -Zgzip -b "$tree" "$out" >/dev/null
}
make_deb "" "$work/good.deb" || die "cannot build a package"
make_deb usr/share/doc/cellgarth2/README "$work/private.deb" || die "cannot build a package"
# The same package with its data archive replaced by bytes that are no gzip.
mkdir -p "$work/members" && (cd "$work/members" && ar x "$work/good.deb" && echo "no archive" >data.tar.gz &&
    ar rc "$work/damaged.deb" debian-binary control.tar.gz data.tar.gz) || die "cannot damage a package"
echo "no package" >"$work/text.deb"

# Each case: the package, the status check_package_modes must give, and
# what its output must hold.
while IFS='|' read -r package want text; do
    out=$(bash -c 'source "$0" && begin_checks modes && check_package_modes "$1"; finish' "$harness" "$work/$package" 2>&1)
    status=$?
    if [ "$status" -eq "$want" ] && [[ $out == *"$text"* ]]; then
        pass "$package: status $status, \"$text\""
    else
        fail "$package: status $status, not $want, or no \"$text\" in: $out"
    fi
done <<'EOF_CASES'
good.deb|0|good.deb: folders 0755, the program 0755, every other file 0644
private.deb|1|-rw------- ./usr/share/doc/cellgarth2/README
damaged.deb|1|cannot list its data archive
text.deb|1|ar cannot list its members
EOF_CASES
finish
