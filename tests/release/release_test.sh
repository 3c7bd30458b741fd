#!/usr/bin/env bash
# Checks what scripts/release makes, as the person who publishes it and the
# people who download it need it to be.
# RELEASE_DIR is a checkout's build/release, as scripts/release writes it;
# where it does not exist, the test is skipped, saying so (a failure under
# CELLGARTH_NO_SKIPS=1).
#   release_test.sh check RELEASE_DIR         the files, their checksums, the
#       tarballs' times, owners, order and modes, every Debian package under
#       lintian, the program from each package run as a user would (the
#       other architectures' under qemu-user, i386's natively, with Debian's
#       SDL for each) and reading the time through a 64-bit time_t, and no
#       build path or link time in what is shipped
#   release_test.sh refuses SOURCE_DIR        scripts/release refuses a
#       checkout with uncommitted changes, and a tree without git, unless
#       asked for a snapshot (needs git; a SOURCE_DIR without git is
#       copied and committed first)
#   release_test.sh reproducible RELEASE_DIR  the release made once more, from
#       its own source tarball unpacked elsewhere, with no git, by nobody
#       where the first was root's and by the same user otherwise (as in
#       CI, where a newcomer makes both), at a later time, with a
#       restrictive umask (077), another time zone and locale and another
#       SOURCE_DATE_EPOCH in the environment, has the same SHA256SUMS; SDL for
#       Windows and the web, built before, is taken from RELEASE_DIR's checkout
set -u -o pipefail
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
# shellcheck source=../../harness/package-checks.sh
source "$(dirname "$0")/../../harness/package-checks.sh"
begin_checks "release-${1:-}"
export TZ=UTC

# The release's version, from its source tarball's name. The callers stop
# when it fails (its die ends only the command substitution).
release_version() {
    local tarball
    tarball=$(find "$1" -maxdepth 1 -name 'cellgarth2-*.tar.gz' ! -name '*-web.tar.gz' -printf '%f\n')
    [ "$(wc -l <<<"$tarball")" -eq 1 ] && [ -n "$tarball" ] || die "no one source tarball in $1: $tarball"
    tarball=${tarball#cellgarth2-}
    echo "${tarball%.tar.gz}"
}

# A tarball as a release holds it: gzip's header names no file and no time;
# every member is under the one top folder $2 (its first member), owned by
# 0:0, dated $3, mode 644 or 755 ($4 "data": no file executable), and the
# members of each folder follow one another in name order.
check_tarball() {
    local tarball=$1 top=$2 epoch=$3 kind=${4:-} header
    header=$(od -A n -t u1 -N 8 "$tarball" | tr -s ' ')
    read -r -a bytes <<<"$header"
    ((bytes[0] == 31 && bytes[1] == 139)) || { fail "$tarball is not gzipped"; return; }
    ((bytes[3] & 8)) && fail "$tarball: gzip's header stores a file name"
    ((bytes[4] + bytes[5] + bytes[6] + bytes[7] == 0)) || fail "$tarball: gzip's header stores a time"
    local listing
    listing=$(tar --numeric-owner --full-time -tvzf "$tarball") || { fail "tar cannot read $tarball"; return; }
    local want
    want=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
    local mode owner name first=1 parent
    declare -A last=()
    while read -r mode owner _ day time name; do
        if ((first)); then
            [ "$name" = "$top/" ] || fail "$tarball: the first member is $name, not the top folder $top/"
            first=0
        fi
        [[ $name == "$top/"* ]] || fail "$tarball: $name is outside $top/"
        [ "$owner" = 0/0 ] || fail "$tarball: $name is owned by $owner"
        [ "$day $time" = "$want" ] || fail "$tarball: $name is dated $day $time, not $want"
        case $mode in
        drwxr-xr-x | -rw-r--r--) ;;
        -rwxr-xr-x) [ "$kind" != data ] || fail "$tarball: $name is executable" ;;
        *) fail "$tarball: $name has mode $mode" ;;
        esac
        name=${name%/}
        parent=${name%/*}
        [ "$parent" != "$name" ] || parent=
        if [ -n "${last["/$parent"]:-}" ] && ! [[ ${last["/$parent"]} < $name ]]; then
            fail "$tarball: $name comes after ${last["/$parent"]}, out of name order"
        fi
        last["/$parent"]=$name
    done <<<"$listing"
}

# A Debian package of the release, for architecture $2, whose program the
# file tool describes as $3.
check_package() {
    local deb=$1 arch=$2 machine=$3 version=$4 root="$work/root-$2"
    [ -f "$deb" ] || { fail "no $deb"; return; }
    [ "$(dpkg-deb -f "$deb" Package)" = cellgarth2 ] || fail "$deb: not the package cellgarth2"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: version $(dpkg-deb -f "$deb" Version)"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb: architecture $(dpkg-deb -f "$deb" Architecture)"
    [[ $(dpkg-deb -f "$deb" Depends) == *libsdl2-2.0-0* ]] || fail "$deb: no dependency on SDL's runtime library"
    # Errors and warnings fail, as for the package the tests build.
    lintian --info --display-info --pedantic "$deb" >"$work/lintian-$arch.log" 2>&1
    if grep -q '^[EW]: ' "$work/lintian-$arch.log" || ! lintian --fail-on error,warning "$deb" >/dev/null 2>&1; then
        cat "$work/lintian-$arch.log" >&2
        fail "lintian reports errors or warnings in $deb"
    fi
    check_package_modes "$deb"
    dpkg-deb -x "$deb" "$root" || { fail "cannot unpack $deb"; return; }
    [[ $(file -b "$root/usr/bin/cellgarth2") == *"$machine"* ]] ||
        fail "$deb: the program is not for $machine: $(file -b "$root/usr/bin/cellgarth2")"
    expect_time64 "$root/usr/bin/cellgarth2" "$deb's program"
}

# The signatures of a signed release, each good for its keyring, which
# holds one key; and a changed byte makes the signature bad.
check_signatures() {
    local keyring="$release/cellgarth2-archive-keyring.pgp" dists="$release/apt/dists/stable" keys
    keys=$(LC_ALL=C gpg --batch --no-default-keyring --with-colons --show-keys "$keyring" 2>/dev/null | grep -c '^pub:')
    [ "$keys" -eq 1 ] || fail "cellgarth2-archive-keyring.pgp holds $keys keys, not one"
    LC_ALL=C gpgv --keyring "$keyring" "$release/SHA256SUMS.asc" "$release/SHA256SUMS" >"$work/gpgv.log" 2>&1 &&
        pass "SHA256SUMS.asc is a good signature of SHA256SUMS by the release's key" ||
        { cat "$work/gpgv.log" >&2; fail "SHA256SUMS.asc is no good signature of SHA256SUMS by cellgarth2-archive-keyring.pgp"; }
    sed '1s/^./x/' "$release/SHA256SUMS" >"$work/SHA256SUMS.changed"
    if LC_ALL=C gpgv --keyring "$keyring" "$release/SHA256SUMS.asc" "$work/SHA256SUMS.changed" >/dev/null 2>&1; then
        fail "SHA256SUMS.asc is a good signature of SHA256SUMS with a byte changed"
    fi
    LC_ALL=C gpgv --keyring "$keyring" "$dists/Release.gpg" "$dists/Release" >"$work/gpgv.log" 2>&1 ||
        { cat "$work/gpgv.log" >&2; fail "apt/dists/stable/Release.gpg is no good signature of Release"; }
    LC_ALL=C gpgv --keyring "$keyring" --output "$work/InRelease.text" "$dists/InRelease" >"$work/gpgv.log" 2>&1 ||
        { cat "$work/gpgv.log" >&2; fail "apt/dists/stable/InRelease is not signed by the release's key"; }
    cmp -s "$work/InRelease.text" "$dists/Release" || fail "apt/dists/stable/InRelease does not sign the Release file beside it"
}

# The release's apt repository: its pool holds the release's packages; its
# Release file is dated $1 (the changelog's date), names the suite, the
# component and every architecture, and lists each index with its right
# checksum, the software centres' data uncompressed too, as apt fetches it
# only so; and cellgarth2.sources names that suite and component.
check_apt_repository() {
    local repo="$release/apt" dists="$release/apt/dists/stable" arch deb path field want
    [ -d "$repo" ] || { fail "the release has no apt repository (apt/)"; return; }
    diff <(cd "$release" && find . -maxdepth 1 -name 'cellgarth2_*.deb' -printf 'main/c/cellgarth2/%P\n' | sort) \
        <(find "$repo/pool" -type f -printf '%P\n' | sort) >&2 ||
        fail "apt/pool does not hold exactly the release's packages (as main/c/cellgarth2/NAME)"
    for deb in "$release"/cellgarth2_*.deb; do
        cmp -s "$deb" "$repo/pool/main/c/cellgarth2/${deb##*/}" || fail "apt/pool's ${deb##*/} is not the release's"
    done
    [ -f "$dists/Release" ] || { fail "apt has no dists/stable/Release"; return; }
    declare -A fields=([Suite]=stable [Codename]=stable [Components]=main
        [Architectures]="$(printf '%s\n' "${debian_packages[@]}" | LC_ALL=C sort | xargs)"
        [Date]="$(LC_ALL=C date -u -R -d "@$1")")
    for field in "${!fields[@]}"; do
        want=${fields[$field]}
        [ "$(sed -n "s/^$field: //p" "$dists/Release")" = "$want" ] ||
            fail "apt's Release says '$(grep "^$field:" "$dists/Release")', not '$field: $want'"
    done
    # Each file that Release lists under SHA256, with its size and checksum.
    local listed
    listed=$(awk '/^[^ ]/ { in_sha = ($1 == "SHA256:") ; next } in_sha { print $1, $2, $3 }' "$dists/Release")
    while read -r want size path; do
        [ -f "$dists/$path" ] || { fail "apt's Release lists $path, which is not there"; continue; }
        [ "$(sha256sum <"$dists/$path" | cut -d ' ' -f 1) $(stat -c %s "$dists/$path")" = "$want $size" ] ||
            fail "apt's Release gives $path another checksum or size"
    done <<<"$listed"
    for arch in "${debian_packages[@]}"; do
        for path in "main/binary-$arch/Packages" "main/binary-$arch/Packages.gz" "main/dep11/Components-$arch.yml" \
            "main/dep11/Components-$arch.yml.gz"; do
            grep -q " $path\$" <<<"$listed" || fail "apt's Release does not list $path"
        done
        grep -qx "Filename: pool/main/c/cellgarth2/cellgarth2_${version}_$arch.deb" "$dists/main/binary-$arch/Packages" ||
            fail "apt's index of $arch names no cellgarth2_${version}_$arch.deb"
        grep -qx "ID: org.cellgarth.Cellgarth2" "$dists/main/dep11/Components-$arch.yml" &&
            grep -qx "Package: cellgarth2" "$dists/main/dep11/Components-$arch.yml" ||
            fail "apt's software centre data for $arch does not describe org.cellgarth.Cellgarth2 in cellgarth2"
    done
    for path in main/dep11/icons-48x48.tar main/dep11/icons-64x64.tar main/dep11/icons-128x128.tar; do
        grep -q " $path\$" <<<"$listed" && grep -q " $path.gz\$" <<<"$listed" || fail "apt's Release does not list $path and $path.gz"
        tar -tf "$dists/$path" 2>/dev/null | grep -qx cellgarth2_org.cellgarth.Cellgarth2.png ||
            fail "apt's $path holds no icon of the program"
    done
    declare -A entry=([Types]=deb [Suites]=stable [Components]=main [Signed-By]=/etc/apt/keyrings/cellgarth2.pgp)
    for field in "${!entry[@]}"; do
        [ "$(sed -n "s/^$field: //p" "$release/cellgarth2.sources")" = "${entry[$field]}" ] ||
            fail "cellgarth2.sources does not say '$field: ${entry[$field]}'"
    done
}

# The release folder $1: skipped where there is none; its version in
# $version and the checkout that made it in $checkout.
open_release() {
    [ -e "$1" ] || skip_for_want_of "release in $1 (scripts/release makes it)"
    release=$(realpath "$1") || die "cannot resolve $1"
    version=$(release_version "$release") || exit 1
    checkout=$(dirname "$(dirname "$release")")
    [ -x "$checkout/scripts/release" ] ||
        die "$release is not a checkout's build/release, as scripts/release writes it (no $checkout/scripts/release)"
}

case ${1:-} in
check)
    open_release "$2"
    # The Debian packages a release holds: one for each architecture that
    # scripts/lib/debian-architectures gives a package, whose program runs here
    # natively or under qemu-user.
    mapfile -t debian_packages < <(debian_architectures package!=none) && ((${#debian_packages[@]})) ||
        die "scripts/lib/debian-architectures names no architecture with a package"
    runners=()
    for arch in "${debian_packages[@]}"; do
        runner=$(architecture_runner "$arch") || die "no runner for $arch's programs"
        runners+=(${runner:+"$runner"})
    done
    needs lintian dpkg-deb ar file readelf "${runners[@]}" unzip zipinfo sha256sum od gpg gpgv
    echo "Checking the release of Cellgarth 2 $version in $release"
    expected=("cellgarth2-$version.tar.gz" "cellgarth2-$version-win64.zip" "cellgarth2-$version-web.tar.gz"
        "cellgarth2-$version-notes.txt" SHA256SUMS cellgarth2.sources)
    # A signed release has the signature of SHA256SUMS and the key that
    # checks it; an unsigned one neither.
    signatures=(SHA256SUMS.asc cellgarth2-archive-keyring.pgp)
    signed=0
    for file in "${signatures[@]}"; do [ -e "$release/$file" ] && signed=$((signed + 1)); done
    case $signed in
    0) echo "The release is unsigned: its signatures are not checked." ;;
    2) expected+=("${signatures[@]}") signed=1 ;;
    *) fail "the release has one of ${signatures[*]} without the other" ;;
    esac
    for arch in "${debian_packages[@]}"; do expected+=("cellgarth2_${version}_$arch.deb"); done
    # The installer, which the README promises in every release.
    expected+=("cellgarth2-$version-win64-setup.exe")
    for file in "${expected[@]}"; do
        [ -f "$release/$file" ] || fail "the release has no $file"
    done
    unexpected=$(find "$release" -mindepth 1 -maxdepth 1 ! \( -type d -name apt \) -printf '%f\n' |
        grep -vxF -f <(printf '%s\n' "${expected[@]}"))
    [ -z "$unexpected" ] || fail "the release holds files it should not: $unexpected"

    # SHA256SUMS names every other file once, and their sums are right.
    listed=$(sed 's/^[0-9a-f]\{64\}  //' "$release/SHA256SUMS" | sort)
    present=$(find "$release" -mindepth 1 -maxdepth 1 -type f ! -name SHA256SUMS ! -name SHA256SUMS.asc \
        ! -name cellgarth2-archive-keyring.pgp -printf '%f\n' | sort)
    [ "$listed" = "$present" ] || fail "SHA256SUMS does not list exactly the other files:
$(diff <(echo "$listed") <(echo "$present"))"
    (cd "$release" && sha256sum --strict --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"

    ((signed)) && check_signatures

    # The tarballs, dated as the source's changelog is.
    source_tarball="$release/cellgarth2-$version.tar.gz"
    tar -C "$work" -xzf "$source_tarball" || die "cannot unpack $source_tarball"
    tree="$work/cellgarth2-$version"
    read -r epoch _ < <(changelog_date "$tree/data/debian/changelog") && [ -n "$epoch" ] ||
        die "the changelog's date does not parse"
    check_tarball "$source_tarball" "cellgarth2-$version" "$epoch"
    grep -q "^project(Cellgarth2 VERSION $version " "$tree/CMakeLists.txt" ||
        fail "the source's CMakeLists.txt does not give version $version"
    web="$release/cellgarth2-$version-web.tar.gz"
    check_tarball "$web" "cellgarth2-$version-web" "$epoch" data
    for file in index.html cellgarth2.js cellgarth2.wasm; do
        tar -tzf "$web" | grep -x "cellgarth2-$version-web/$file" >/dev/null || fail "$web has no $file"
    done
    # Where the release was made of a clean checkout, the source tarball holds
    # exactly the commit's tracked files.
    if command -v git >/dev/null && git -C "$checkout" rev-parse --git-dir >/dev/null 2>&1; then
        if [ -z "$(git -C "$checkout" status --porcelain)" ]; then
            diff <(git -C "$checkout" ls-files | sort) <(cd "$tree" && find . -type f -printf '%P\n' | sort) >&2 ||
                fail "the source tarball does not hold exactly the commit's tracked files"
        else
            echo "The checkout has uncommitted changes: the source tarball is not compared with the commit."
        fi
    else
        echo "Not a git checkout (or no git here): the source tarball is not compared with a commit."
    fi

    # The notes: the changelog's latest entry, under the version and date.
    notes="$release/cellgarth2-$version-notes.txt"
    [ "$(head -n 1 "$notes")" = "Cellgarth 2 $version ($(date -u -d "@$epoch" +%F))" ] ||
        fail "the notes begin '$(head -n 1 "$notes")'"
    # The first item's first line, "  * " and its words, as Debian writes it;
    # a blank or otherwise written line would match the notes' blank lines.
    first_item=$(sed -n '3s/^  //p' "$tree/data/debian/changelog")
    if [[ $first_item =~ ^\*\ [^\ ] ]]; then
        grep -qxF "$first_item" "$notes" || fail "the notes lack the changelog's first item: $first_item"
    else
        fail "the changelog's third line is no item ('  * ' and its text): '$first_item'"
    fi
    grep -q "sha256sum --ignore-missing -c SHA256SUMS" "$notes" || fail "the notes do not say how to check a download"

    # The packages, and the program from each.
    roots=()
    for arch in "${debian_packages[@]}"; do
        machine=$(debian_architectures -f file "name=$arch") && runner=$(architecture_runner "$arch") ||
            die "scripts/lib/debian-architectures cannot say what $arch's program is"
        check_package "$release/cellgarth2_${version}_$arch.deb" "$arch" "$machine" "$version"
        roots+=("$work/root-$arch")
        grep -qF "cellgarth2_${version}_$arch.deb" "$release/cellgarth2-$version-notes.txt" ||
            fail "the notes do not list cellgarth2_${version}_$arch.deb"
        [ -x "$work/root-$arch/usr/bin/cellgarth2" ] || continue
        # qemu-user loads Debian's SDL for the architecture (libsdl2-2.0-0:ARCH) through multiarch.
        expect_no_display_report ${runner:+"$runner"} "$work/root-$arch/usr/bin/cellgarth2"
    done
    check_apt_repository "$epoch"

    # The zip holds the program and SDL2.dll in one folder, neither stamped
    # with its link time: both are linked with --no-insert-timestamp, so the
    # COFF header's time stamp is 0 (as tests/windows/pe_test.sh checks too).
    zip="$release/cellgarth2-$version-win64.zip"
    check_package_modes "$zip"
    mkdir -p "$work/zip" && (cd "$work/zip" && unzip -q "$zip") || fail "cannot unpack $zip"
    for file in cellgarth2.exe SDL2.dll; do
        binary="$work/zip/cellgarth2-$version-win64/$file"
        [ -f "$binary" ] || { fail "$zip has no $file"; continue; }
        expect_no_link_time "$binary" "$file in $zip" "$epoch"
    done
    # No path of the checkout or its builds reaches what is shipped: grep
    # looks through every unpacked package (status 1: no path found; 0: a
    # path found; anything else: it could not read them all).
    mkdir -p "$work/web" && tar -C "$work/web" -xzf "$web" || fail "cannot unpack $web"
    shipped=("$work/zip" "$work/web" "${roots[@]}")
    for folder in "${shipped[@]}"; do
        [ -n "$(find "$folder" -type f -print -quit 2>/dev/null)" ] ||
            fail "nothing unpacked in $folder to look for the build's path in"
    done
    leak_status=0
    leaks=$(grep -rlaF -- "$checkout/" "${shipped[@]}") || leak_status=$?
    case $leak_status in
    0) fail "these shipped files name the build's path $checkout/: $leaks" ;;
    1) pass "no shipped file names the build's path $checkout/" ;;
    *) fail "grep could not look through every unpacked package for the build's path (status $leak_status)" ;;
    esac
    ;;
refuses)
    source_dir=$(realpath "$2") || die "cannot resolve $2"
    needs git
    # A clone of the checkout; where the source is no git checkout (an
    # unpacked source tarball), a copy of it, committed as it is.
    clone="$work/checkout"
    if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
        git clone -q "$source_dir" "$clone" || die "cannot clone $source_dir"
    else
        mkdir -p "$clone" && tar -C "$source_dir" --exclude=./build -cf - . | tar -C "$clone" -xf - &&
            git -C "$clone" init -q && git -C "$clone" add -A &&
            git -C "$clone" -c user.name=Tester -c user.email=tester@example.org commit -q -m "The source" ||
            die "cannot commit a copy of $source_dir"
    fi
    # Refused before anything is built or installed.
    expect_refusal() {
        local what=$1 dir=$2 reason=$3 out status=0
        out=$(cd "$dir" && scripts/release 2>&1) || status=$?
        [ "$status" -ne 0 ] || fail "scripts/release made a release $what"
        grep -qF "$reason" <<<"$out" || fail "scripts/release $what does not say '$reason': $out"
        grep -qF "scripts/release --snapshot" <<<"$out" || fail "scripts/release $what does not say how to try it out"
        [ ! -e "$dir/build" ] || fail "scripts/release $what built something before refusing"
        rm -rf "$dir/build"
    }
    echo "# a change" >>"$clone/README.md"
    expect_refusal "with a changed file" "$clone" "uncommitted changes"
    git -C "$clone" checkout -q -- README.md
    touch "$clone/new-file"
    expect_refusal "with an untracked file" "$clone" "uncommitted changes"
    rm "$clone/new-file" && rm -rf "$clone/.git"
    expect_refusal "from a tree without git" "$clone" "no git checkout"
    ;;
reproducible)
    open_release "$2"
    # The release's own source, unpacked where the path has a space and
    # letters beyond ASCII, without git.
    tree="$work/zweiter Bau – ğü/cellgarth2-$version"
    mkdir -p "$(dirname "$tree")" && tar -C "$(dirname "$tree")" -xzf "$release/cellgarth2-$version.tar.gz" ||
        die "cannot unpack the source tarball"
    mkdir -p "$tree/build"
    for platform in windows web; do
        [ -e "$checkout/build/sdl-$platform/install/.built" ] && ln -s "$checkout/build/sdl-$platform" "$tree/build/"
    done
    # Where the first build was root's, nobody builds the second; an
    # ordinary user, who cannot become another, builds both.
    home="$(dirname "$tree")/home"
    mkdir -p "$home"
    builder=() who=$(id -un)
    if [ "$(id -u)" -eq 0 ]; then
        builder=(setpriv --reuid=nobody --regid=nogroup --clear-groups) who=nobody
        chmod a+rx "$work" && chown -R nobody:nogroup "$(dirname "$tree")" || die "cannot give the copy to nobody"
    fi
    echo "The second build: by $who, in $tree, umask 077, TZ=NPT-5:45, LC_ALL=C.UTF-8"
    sleep 2 # a later clock for the second build
    # A zone with an odd offset, written out so that it needs no time zone data.
    (cd "$tree" && umask 077 && "${builder[@]}" env HOME="$home" TZ="NPT-5:45" LC_ALL=C.UTF-8 \
        SOURCE_DATE_EPOCH=1000000000 scripts/release --snapshot >"$work/second.log" 2>&1) ||
        { tail -n 40 "$work/second.log" >&2; die "the second build failed"; }
    # The apt repository, unsigned, is the same too.
    diff -r --exclude=InRelease --exclude=Release.gpg "$release/apt" "$tree/build/release/apt" >&2 ||
        fail "the second build gives another apt repository"
    if cmp -s "$release/SHA256SUMS" "$tree/build/release/SHA256SUMS"; then
        ((failures == 0)) || finish
        echo "PASS: the second build, from the source tarball elsewhere, gives the same SHA256SUMS and apt repository"
        exit 0
    fi
    diff "$release/SHA256SUMS" "$tree/build/release/SHA256SUMS" >&2
    if command -v diffoscope >/dev/null; then
        while read -r _ file; do
            cmp -s "$release/$file" "$tree/build/release/$file" ||
                diffoscope --text - "$release/$file" "$tree/build/release/$file" | head -n 100 >&2
        done <"$release/SHA256SUMS"
    fi
    die "the second build gives other files"
    ;;
*)
    die "usage: release_test.sh check|reproducible RELEASE_DIR, or release_test.sh refuses SOURCE_DIR"
    ;;
esac
((failures == 0)) && pass "$1"
finish
