#!/usr/bin/env bash
# Makes the apt repository of a next version of a release, for the test of
# the upgrade that apt brings (tests/packages/user_check.sh): the release's
# own source with its version raised by one (2.0.0 becomes 2.0.1), a new
# changelog entry a day later, and a desktop entry whose comment names the
# version, so that a file left from the old version shows. Its amd64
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
version=${tree##*/cellgarth2-}
[[ $version =~ ^([0-9]+\.[0-9]+\.)([0-9]+)$ ]] || die "the release's version $version is not MAJOR.MINOR.PATCH"
next="${BASH_REMATCH[1]}$((BASH_REMATCH[2] + 1))"

read -r epoch _ < <(changelog_date "$tree/data/debian/changelog") && [ -n "$epoch" ] || die "the changelog's date does not parse"
epoch=$((epoch + 86400))
day=$(date -u -d "@$epoch" +%F)
entry="cellgarth2 ($next) unstable; urgency=medium

  * A build of the next version, for the test of the upgrade.

 -- Cellgarth 2 developers <developers@cellgarth.org>  $(LC_ALL=C date -u -R -d "@$epoch")
"
{ echo "$entry"; cat "$tree/data/debian/changelog"; } >"$work/changelog" && mv "$work/changelog" "$tree/data/debian/changelog" &&
    sed -i "s/^project(Cellgarth2 VERSION $version /project(Cellgarth2 VERSION $next /" "$tree/CMakeLists.txt" &&
    sed -i "0,/<release /s//<release version=\"$next\" date=\"$day\"\/>\n    <release /" "$tree/data/org.cellgarth.Cellgarth2.metainfo.xml" &&
    sed -i "1s/^\.TH \([^ ]*\) \([^ ]*\) \"[^\"]*\" \"Cellgarth 2 [^\"]*\"/.TH \1 \2 \"$day\" \"Cellgarth 2 $next\"/" "$tree/data/cellgarth2.6" &&
    sed -i "s/^Comment=.*/& (version $next)/" "$tree/data/org.cellgarth.Cellgarth2.desktop" ||
    die "cannot raise the version in $tree"
grep -q "^project(Cellgarth2 VERSION $next " "$tree/CMakeLists.txt" && grep -q "\"Cellgarth 2 $next\"" "$tree/data/cellgarth2.6" ||
    die "the version was not raised in $tree"

echo "Building version $next, for the test of the upgrade"
(cd "$tree" && CMAKE_BUILD_PARALLEL_LEVEL=$(nproc) cmake --workflow --preset package >"$work/build.log" 2>&1) || { tail -n 40 "$work/build.log" >&2; die "the build of $next failed"; }
deb="$tree/build/run/packages/cellgarth2_${next}_amd64.deb"
[ -f "$deb" ] || die "the build of $next made no $deb"
rm -rf "$out" && mkdir -p "$out" || die "cannot make $out"
export SOURCE_DATE_EPOCH=$epoch
make_apt_repository "$out/apt" "$deb" && sign_apt_repository "$out/apt" "$key" || die "cannot make the repository of $next"
echo "The repository of version $next: $out/apt"
