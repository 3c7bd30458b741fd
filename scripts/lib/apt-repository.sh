# shellcheck shell=bash
# The release's apt repository: a folder that any static web server can
# serve, which apt adds with cellgarth2.sources and the project's keyring.
# Sourced by scripts/release and by the release's tests, which make the
# repository of a next version with the same functions. docs/release.md
# says how it is published.
#
# One suite, "stable", with one component, "main", serves every Debian
# release the packages are for:
#   pool/main/c/cellgarth2/*.deb        the packages
#   dists/stable/main/binary-ARCH/      Packages and Packages.gz, one ARCH
#                                       for each package
#   dists/stable/main/dep11/            the software centres' data, made by
#                                       appstream-generator from the packages
#   dists/stable/Release                made by apt-ftparchive, dated
#                                       SOURCE_DATE_EPOCH
#   dists/stable/InRelease, Release.gpg the signatures, once signed
# The same packages and SOURCE_DATE_EPOCH give the same unsigned files.
# Needs apt-utils, appstream-generator, gzip and tar; signing needs gnupg.

# The suite and component that cellgarth2.sources names.
APT_SUITE=stable
APT_COMPONENT=main

# Writes the repository of the packages $2... into the folder $1, which
# must not exist yet.
make_apt_repository() {
    local repo=$1 deb arch arches=() dists
    shift
    [ ! -e "$repo" ] || { echo "$repo exists already" >&2; return 1; }
    dists="$repo/dists/$APT_SUITE"
    mkdir -p "$repo/pool/$APT_COMPONENT/c/cellgarth2" || return 1
    for deb in "$@"; do
        arch=$(dpkg-deb -f "$deb" Architecture) && [ -n "$arch" ] || { echo "$deb is no Debian package" >&2; return 1; }
        [[ " ${arches[*]} " == *" $arch "* ]] || arches+=("$arch")
        cp "$deb" "$repo/pool/$APT_COMPONENT/c/cellgarth2/" || return 1
    done
    ((${#arches[@]})) || { echo "no packages for the repository $repo" >&2; return 1; }
    mapfile -t arches < <(printf '%s\n' "${arches[@]}" | LC_ALL=C sort)

    # Each architecture's index, with the paths relative to the repository.
    for arch in "${arches[@]}"; do
        mkdir -p "$dists/$APT_COMPONENT/binary-$arch" &&
            (cd "$repo" && LC_ALL=C apt-ftparchive --arch "$arch" packages "pool/$APT_COMPONENT") \
                >"$dists/$APT_COMPONENT/binary-$arch/Packages" &&
            gzip -9nk "$dists/$APT_COMPONENT/binary-$arch/Packages" || return 1
    done

    apt_software_centre_data "$repo" "${arches[@]}" || return 1

    # apt-ftparchive lists every index under the suite with its checksums;
    # it is written beside the suite, as the listing would otherwise name it.
    LC_ALL=C apt-ftparchive \
        -o APT::FTPArchive::Release::Origin="Cellgarth 2" \
        -o APT::FTPArchive::Release::Label="Cellgarth 2" \
        -o APT::FTPArchive::Release::Suite="$APT_SUITE" \
        -o APT::FTPArchive::Release::Codename="$APT_SUITE" \
        -o APT::FTPArchive::Release::Architectures="${arches[*]}" \
        -o APT::FTPArchive::Release::Components="$APT_COMPONENT" \
        -o APT::FTPArchive::Release::Description="Cellgarth 2, for Debian 12 and later" \
        -o APT::FTPArchive::Release::Date="$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")" \
        release "$dists" >"$repo/Release.new" && mv "$repo/Release.new" "$dists/Release"
}

# The software centres' data of the packages in the repository $1, for the
# architectures $2...: appstream-generator reads each package's metainfo,
# desktop entry and icons. apt fetches a DEP-11 file only where Release
# lists it uncompressed too, as Debian's own archive does, so each is kept
# both ways. The icon tarballs are packed again, dated and owned as the
# release's tarballs are.
apt_software_centre_data() {
    local repo=$1 workspace dep11 arch size status=0
    shift
    workspace=$(mktemp -d "${TMPDIR:-/tmp}/cellgarth2-dep11.XXXXXX") || return 1
    dep11="$repo/dists/$APT_SUITE/$APT_COMPONENT/dep11"
    cat >"$workspace/asgen-config.json" <<EOF
{
  "ProjectName": "Cellgarth2",
  "ArchiveRoot": "$(realpath "$repo")",
  "MediaBaseUrl": "https://cellgarth.org/apt/media",
  "Backend": "debian",
  "Features": {
    "metadataTimestamps": false, "noDownloads": true, "createScreenshotsStore": false,
    "optimizePNGSize": false, "processFonts": false, "processGStreamer": false,
    "processLocale": false, "screenshotVideos": false
  },
  "Suites": { "$APT_SUITE": { "sections": ["$APT_COMPONENT"], "architectures": [$(printf '"%s",' "$@" | sed 's/,$//')] } },
  "Icons": {
    "48x48": { "cached": true, "remote": false },
    "64x64": { "cached": true, "remote": false },
    "128x128": { "cached": true, "remote": false }
  }
}
EOF
    if ! (cd "$workspace" && LC_ALL=C appstream-generator process --workspace . "$APT_SUITE") >"$workspace/log" 2>&1; then
        cat "$workspace/log" >&2
        echo "appstream-generator failed" >&2
        status=1
    fi
    local made="$workspace/export/data/$APT_SUITE/$APT_COMPONENT"
    mkdir -p "$dep11" || status=1
    for arch in "$@"; do
        ((status == 0)) || break
        zcat "$made/Components-$arch.yml.gz" >"$dep11/Components-$arch.yml" 2>/dev/null &&
            grep -qx "Package: cellgarth2" "$dep11/Components-$arch.yml" &&
            gzip -9nk "$dep11/Components-$arch.yml" ||
            { cat "$workspace/log" >&2; echo "appstream-generator found no software for $arch" >&2; status=1; }
    done
    for size in 48x48 64x64 128x128; do
        ((status == 0)) || break
        mkdir -p "$workspace/icons-$size" && tar -C "$workspace/icons-$size" -xzf "$made/icons-$size.tar.gz" &&
            (cd "$workspace/icons-$size" && find . -type f -printf '%P\0' | LC_ALL=C sort -z |
                LC_ALL=C tar --null --no-recursion -T - --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
                    --numeric-owner --mode='u=rw,go=r' -cf -) >"$dep11/icons-$size.tar" &&
            gzip -9nk "$dep11/icons-$size.tar" || { echo "no icon tarball of $size" >&2; status=1; }
    done
    rm -rf "$workspace"
    return "$status"
}

# Signs the repository $1 with the key $2 from the user's GnuPG keyring:
# InRelease, the Release file signed inline, and Release.gpg, its detached
# signature, as apt reads either.
sign_apt_repository() {
    local dists="$1/dists/$APT_SUITE" key=$2
    rm -f "$dists/InRelease" "$dists/Release.gpg"
    gpg --batch --yes --quiet --local-user "$key" --digest-algo SHA512 --clearsign \
        --output "$dists/InRelease" "$dists/Release" &&
        gpg --batch --yes --quiet --local-user "$key" --digest-algo SHA512 --armor --detach-sign \
            --output "$dists/Release.gpg" "$dists/Release"
}
