#!/usr/bin/env bash
# Makes the apt repository of a next version of a release, for the test of
# the upgrade that apt brings (tests/packages/user_check.sh): the release's
# own source with its version raised by one (2.0.0 becomes 2.0.1, by
# raise_version in harness/shell.sh). Its amd64
# package is built with the package workflow, and its repository made and
# signed as scripts/release makes and signs the release's.
#   next_version.sh RELEASE_DIR OUT_DIR KEY
# RELEASE_DIR is a release as scripts/release writes it; OUT_DIR/apt is
# made (OUT_DIR is emptied first); KEY is the key in the user's GnuPG
# keyring that signed the release. Needs what scripts/run needs, with
# apt-utils, appstream-generator and gnupg.
set -u -o pipefail
here=$(cd "$(dirname "$0")" && pwd) || exit 1
# shellcheck source=../../harness/shell.sh
source "$here/../../harness/shell.sh"
# shellcheck source=../../scripts/lib/apt-repository.sh
source "$here/../../scripts/lib/apt-repository.sh"
(($# == 3)) || die "usage: next_version.sh RELEASE_DIR OUT_DIR KEY"
release=$(realpath "$1") && out=$(realpath -m "$2") || die "cannot resolve $1 or $2"
key=$3
scratch next-version
tarball=$(find "$release" -maxdepth 1 -name 'cellgarth2-*.tar.gz' ! -name '*-web.tar.gz' -print -quit)
[ -n "$tarball" ] || die "no source tarball in $release"
tar -C "$work" -xzf "$tarball" || die "cannot unpack $tarball"
tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'cellgarth2-*' -print -quit)
next=$(raise_version "$tree") || die "cannot make the next version of $tree"
read -r epoch _ < <(changelog_date "$tree/data/debian/changelog")

echo "Building version $next, for the test of the upgrade"
(cd "$tree" && CMAKE_BUILD_PARALLEL_LEVEL=$(nproc) cmake --workflow --preset package >"$work/build.log" 2>&1) || { tail -n 40 "$work/build.log" >&2; die "the build of $next failed"; }
deb="$tree/build/run/packages/cellgarth2_${next}_amd64.deb"
[ -f "$deb" ] || die "the build of $next made no $deb"
rm -rf "$out" && mkdir -p "$out" || die "cannot make $out"
export SOURCE_DATE_EPOCH=$epoch
make_apt_repository "$out/apt" "$deb" && sign_apt_repository "$out/apt" "$key" || die "cannot make the repository of $next"
echo "The repository of version $next: $out/apt"
