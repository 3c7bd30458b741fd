#!/usr/bin/env bash
# The Debian packages as a user meets them, on a clean Debian machine where
# nothing of the project's is built or installed: apt installs each package
# with what it depends on, and the installed program is used as a person
# would use it. Run as root, or as a user with sudo. It installs packages
# onto the machine it runs on, so it runs only where packages are named: as
# its argument, or in CELLGARTH_PACKAGE (as ctest runs it); with neither it
# is skipped, saying so.
#   user_check.sh [PACKAGE.deb | RELEASE_DIR]
# A PACKAGE.deb is installed with apt from its file, and used.
# A RELEASE_DIR is a signed release as scripts/release writes it. Its apt
# repository is served on 127.0.0.1 and added as the README says, with the
# release's keyring and cellgarth2.sources, and then:
#   - apt-get update brings the software centres' data: appstreamcli finds
#     the program before it is installed;
#   - each package that scripts/lib/debian-architectures gives is installed from
#     the repository in turn, and removed before the next (they share
#     /usr/bin/cellgarth2). The machine's own: its SDL pulled in, the
#     one-line report with no display, on a virtual X server the finished
#     picture and a close request's clean end, and its man page. Every
#     other one, beside the machine's own (dpkg --add-architecture), apt
#     installing that architecture's SDL: the one-line report and status 1,
#     and on a virtual X server its 640x480 window and a close request's
#     clean end, natively where the machine runs its programs (i386 on
#     x86-64), otherwise under qemu-user. Where this Debian release's
#     registry cannot serve an architecture's packages, that architecture
#     is skipped, naming it, the release and what apt said;
#   - the upgrade: with the release's version installed, the repository
#     becomes the next version's (CELLGARTH_NEXT_REPOSITORY, which
#     scripts/test-release makes in build/release-next/apt), and
#     apt-get upgrade installs it: the program runs, and its desktop entry
#     and man page are the new version's;
#   - apt refuses, with nothing installed or changed, a repository signed
#     by another key, one with no signatures, and a package changed after
#     signing.
set -u -o pipefail
here=$(cd "$(dirname "$0")" && pwd) || exit 1
# shellcheck source=../../harness/shell.sh
source "$here/../../harness/shell.sh"
begin_checks package-user
named=${1:-${CELLGARTH_PACKAGE:-}}
[ -n "$named" ] ||
    skip_for_want_of "package named to install (set CELLGARTH_PACKAGE=FILE.deb or a release's FOLDER; the check installs it on this machine)"
[ -e "$named" ] || die "no package $named to install"
[ -d "$named" ] && named=$(realpath "$named")
export DEBIAN_FRONTEND=noninteractive
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    needs sudo
    sudo=(sudo)
fi
needs apt-get dpkg dpkg-deb dpkg-query
machine=$(dpkg --print-architecture) || die "dpkg names no architecture for this machine"
release=$(. /etc/os-release && echo "${PRETTY_NAME:-this Debian release}")

# The packages to install, as "ARCH PATH" lines: the one named, or the
# release's, one for each architecture in the table.
if [ -d "$named" ]; then
    mapfile -t released < <(debian_architectures package!=none) && ((${#released[@]})) ||
        die "scripts/lib/debian-architectures names no architecture with a package"
    packages=()
    for arch in "${released[@]}"; do
        found=$(find "$named" -maxdepth 1 -name "cellgarth2_*_$arch.deb")
        [ -n "$found" ] && [ "$(wc -l <<<"$found")" -eq 1 ] ||
            die "$named holds no one package for $arch (cellgarth2_VERSION_$arch.deb): ${found:-none}"
        packages+=("$arch $found")
    done
    for file in apt/dists/stable/InRelease cellgarth2-archive-keyring.pgp cellgarth2.sources; do
        [ -e "$named/$file" ] || die "$named is no signed release: it has no $file (scripts/release --sign KEY makes it)"
    done
    version=${found##*/cellgarth2_}
    version=${version%%_*}
    next=${CELLGARTH_NEXT_REPOSITORY:-}
    [ -n "$next" ] && [ -e "$next/dists/stable/InRelease" ] ||
        die "no signed repository of a next version in CELLGARTH_NEXT_REPOSITORY (${next:-unset}; scripts/test-release makes build/release-next/apt)"
    next=$(realpath "$next")
else
    deb=$(realpath "$named") || die "cannot resolve $named"
    arch=$(dpkg-deb -f "$deb" Architecture) || die "$deb is no Debian package"
    packages=("$arch $deb")
fi

"${sudo[@]}" apt-get update -q >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; die "apt-get update failed"; }
# With a release, gnupg makes the key of a repository apt must refuse, and
# appstream reads the software centres' data.
tools=(xvfb python3 python3-xlib x11-utils man-db)
[ -d "$named" ] && tools+=(gnupg appstream)
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${tools[@]}" >>"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; die "could not install the tools of this check"; }
start_xvfb "$work/xvfb.log" || die "Xvfb did not start"
dumps=${CELLGARTH_DUMP_DIR:-$scratch_tmp}

# The machine's own package: installed, with SDL, and used on the display.
check_own() {
    local status=0 out plugins
    dpkg-query -W -f='${Status}' "libsdl2-2.0-0:$machine" | grep "ok installed" >/dev/null ||
        die "SDL's runtime was not pulled in"
    pass "apt installed cellgarth2 for $machine, with SDL's runtime"
    # With apt's defaults a libdecor plugin comes too, the package's
    # recommendation, which draws the title bar of a native Wayland window.
    plugins=$(dpkg-query -W -f='${Package} ${Status}\n' 'libdecor-0-plugin-1-*' 2>/dev/null | awk '$NF == "installed" { print $1 }')
    [ -n "$plugins" ] && pass "with a libdecor plugin, for a Wayland window's title bar: $plugins" ||
        fail "apt installed no libdecor plugin (libdecor-0-plugin-1-*), which the package recommends"

    # An unknown video driver: the one-line report and status 1.
    out=$(SDL_VIDEODRIVER=no-such-driver cellgarth2) || status=$?
    [ "$status" -eq 1 ] || die "cellgarth2 with an unknown driver ended with $status"
    [[ $out == "Error in CSDL::Init : "* && $(wc -l <<<"$out") -eq 1 ]] || die "unexpected report: $out"
    pass "the one-line report: $out"
    expect_no_display_report cellgarth2
    check_finished_picture
    check_man_page
}

# The installed program on the virtual X server until a close request, as
# a window manager sends it.
check_finished_picture() {
    local found libraries
    cellgarth2 >"$work/out" 2>"$work/err" &
    program=$!
    # The window shows the finished picture: every pixel a region's bright
    # colour or a seed's marker, none left of the background, and no change.
    # SDL may be SDL 2 itself or SDL 2's interface over SDL 3 (sdl2-compat),
    # as the release's apt installs it: the libraries the program has mapped
    # say which.
    found=$(python3 "$here/../support/finished_picture.py" "Cellgarth 2" --within 300 --save "$work/finished.ppm" 2>&1) ||
        { cat "$work/err"; mkdir -p "$dumps" && cp "$work/finished.ppm" "$dumps/package-user-finished.ppm" 2>/dev/null
          die "the window titled \"Cellgarth 2\" showed no finished picture: $found (the last picture read, if any: $dumps/package-user-finished.ppm)"; }
    pass "the window showed the finished picture: $found"
    libraries=$(grep -o 'libSDL[^/ ]*\.so[.0-9]*' "/proc/$program/maps" | LC_ALL=C sort -u | xargs)
    [ -n "$libraries" ] && pass "it draws through $libraries" || fail "it has no SDL library mapped"
    close_and_expect_clean_exit
}

# man cellgarth2 shows the page; $1, where given, is the version its footer
# must name.
check_man_page() {
    local page text
    page=$(man -w cellgarth2) || die "man cellgarth2 finds no page"
    # man justifies its lines, so runs of spaces are squeezed before matching.
    text=$(MANWIDTH=80 man -P cat cellgarth2 2>&1 | tr -s ' ') || die "man cellgarth2 failed: $text"
    grep -q "coloured regions grow from random seeds" <<<"$text" ||
        die "man cellgarth2 shows no such page: $(head -5 <<<"$text")"
    if [ -n "${1:-}" ]; then
        grep -qF "Cellgarth 2 $1" <<<"$text" || die "man cellgarth2 shows the page of another version: $(tail -n 1 <<<"$text")"
    fi
    pass "man cellgarth2 finds the page ($page${1:+, version $1})"
}

# The program takes one event a frame, and on a loaded machine (or under
# the emulator) its first frames are slow: the window's going shows that it
# took the request, after which it ends at once.
close_and_expect_clean_exit() {
    python3 "$here/../support/request_close.py" "Cellgarth 2" --until-closed 120 ||
        { cat "$work/err"; die "the window titled \"Cellgarth 2\" did not take a close request"; }
    local before=$failures
    expect_clean_exit
    ((failures == before)) || die "the installed cellgarth2 did not end cleanly after the close request"
}

# The size of the window titled "Cellgarth 2", as "WIDTHxHEIGHT" in $size,
# once it is shown; or $size empty once the program has ended.
window_or_end() {
    window_size || program_ended
}
window_size() {
    size=$(LC_ALL=C xwininfo -name "Cellgarth 2" 2>/dev/null |
        awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } /Map State: IsViewable/ { shown = 1 }
             END { if (shown && w != "") print w "x" h }')
    [ -n "$size" ]
}

# Another architecture's package, installed beside this machine's
# libraries, its program run natively or under qemu-user.
check_other() {
    local arch=$1 deb=$2 runner size
    runner=$(architecture_runner "$arch") || die "no runner for $arch's programs"
    local run=(${runner:+"$runner"} /usr/bin/cellgarth2)
    expect_no_display_report "${run[@]}"
    # SDL opens the window through the architecture's X11 libraries, which
    # SDL 3 loads at run time and so does not depend on, and asks for an
    # accelerated renderer, which it makes with the architecture's OpenGL:
    # both as a desktop of that architecture has them (here Xvfb brings the
    # machine's own alone).
    LC_ALL=C "${sudo[@]}" apt-get install -y -q --no-install-recommends "libgl1:$arch" "libglx-mesa0:$arch" "libgl1-mesa-dri:$arch" \
        "libx11-6:$arch" "libxext6:$arch" "libxcursor1:$arch" "libxi6:$arch" "libxrandr2:$arch" "libxfixes3:$arch" "libxss1:$arch" \
        >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; die "could not install X11 and OpenGL for $arch"; }
    "${run[@]}" >"$work/out" 2>"$work/err" &
    program=$!
    wait_until 120 window_or_end || die "$arch: no window titled \"Cellgarth 2\" was shown within 120 s"
    [ -n "$size" ] || die "$arch: the program ended before its window was shown, saying: $(cat "$work/out" "$work/err")"
    [ "$size" = 640x480 ] && pass "$arch: the window \"Cellgarth 2\" is shown, $size" ||
        fail "$arch: the window \"Cellgarth 2\" is $size, not 640x480"
    close_and_expect_clean_exit
}

# Installs architecture $1's package: the file $2, or from the repository
# where $2 is empty. Returns 1, saying so, where this release's registry
# cannot serve that architecture's packages.
install_package() {
    local arch=$1 deb=$2 missing what=$2
    [ -n "$what" ] || what=cellgarth2:$arch deb="cellgarth2:$arch from the repository"
    if [ "$arch" != "$machine" ] && ! dpkg --print-foreign-architectures | grep -qx -- "$arch"; then
        "${sudo[@]}" dpkg --add-architecture "$arch" || die "dpkg --add-architecture $arch failed"
        apt_update || die "apt-get update failed with $arch added"
    fi
    # No index of the architecture's packages: apt knows no C library for it.
    if [ -z "$(LC_ALL=C apt-cache policy "libc6:$arch" | sed -n 's/^ *Candidate: //p' | grep -v '(none)')" ]; then
        echo "skipped: $arch on $release: the registry serves no $arch packages (apt-cache policy libc6:$arch has no candidate)"
        return 1
    fi
    if ! LC_ALL=C "${sudo[@]}" apt-get install -y -q "$what" >"$work/apt.log" 2>&1; then
        missing=$(grep -m 1 '404 *Not Found' "$work/apt.log")
        if [ -n "$missing" ]; then
            echo "skipped: $arch on $release: the registry cannot serve what the package needs; apt said: $missing"
            return 1
        fi
        cat "$work/apt.log"
        die "apt-get install $deb failed"
    fi
    [ "$(dpkg-query -W -f='${Architecture} ${Status}' cellgarth2 2>/dev/null)" = "$arch install ok installed" ] ||
        die "apt-get install $deb did not install cellgarth2 for $arch"
    pass "apt-get install $deb ($arch, on $release)"
}

# apt-get update, its output in $work/apt.log.
apt_update() {
    LC_ALL=C "${sudo[@]}" apt-get update -q >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; return 1; }
}

# The repository served at ${url}apt/ is a copy of the folder $1 from now
# on, as a published release replaces the served folder with the new one.
# The copy's files are new, a second later than the last: the web server
# answers apt's If-Modified-Since by the second, and a file of the same
# second would be "not modified" to apt.
serve_repository() {
    sleep 1
    rm -rf "$work/served/apt" && cp -r "$1" "$work/served/apt" || die "cannot serve $1"
}

# The README's check of the downloads, with the verifier this Debian
# release's apt uses: sqv on Debian 13 and later, gpgv on Debian 12.
# SHA256SUMS.asc must be a good signature of SHA256SUMS by the release's
# keyring, and SHA256SUMS must match the release's packages.
check_download_signature() {
    local keyring="$named/cellgarth2-archive-keyring.pgp" verify answer
    if command -v sqv >/dev/null; then verify=(sqv --keyring "$keyring"); else verify=(gpgv --keyring "$keyring"); fi
    answer=$(cd "$named" && LC_ALL=C "${verify[@]}" SHA256SUMS.asc SHA256SUMS 2>&1) ||
        die "${verify[0]} finds no good signature of SHA256SUMS: $answer"
    pass "${verify[0]} checks SHA256SUMS.asc: $(tail -n 1 <<<"$answer")"
    (cd "$named" && LC_ALL=C sha256sum --quiet --ignore-missing -c SHA256SUMS) || fail "the release's files do not match SHA256SUMS"
}

# The release's repository, served on this machine and added as the README
# says: its keyring into /etc/apt/keyrings, its sources file, whose
# address alone is this server's, and apt-get update.
add_repository() {
    mkdir -p "$work/served" && serve_directory "$work/served" || die "the repository's web server did not start"
    serve_repository "$named/apt"
    "${sudo[@]}" install -D -m 644 "$named/cellgarth2-archive-keyring.pgp" /etc/apt/keyrings/cellgarth2.pgp &&
        sed "s|^URIs: .*|URIs: ${url}apt/|" "$named/cellgarth2.sources" >"$work/cellgarth2.sources" &&
        "${sudo[@]}" install -m 644 "$work/cellgarth2.sources" /etc/apt/sources.list.d/cellgarth2.sources ||
        die "cannot add the repository"
    apt_update || die "apt-get update failed with the release's repository"
    grep -i 'warning\|^W:' "$work/apt.log" && fail "apt-get update warned about the release's repository"
    local candidate
    candidate=$(LC_ALL=C apt-cache policy cellgarth2 | sed -n 's/^ *Candidate: //p')
    [ "$candidate" = "$version" ] || die "apt offers cellgarth2 $candidate from the repository, not $version"
    pass "the release's repository added as the README says: apt offers cellgarth2 $version"
}

# What a software centre shows: after apt-get update, before the program is
# installed, appstreamcli finds it with its name, summary, package and icon.
check_software_centre() {
    local shown field
    "${sudo[@]}" appstreamcli refresh-cache --force >/dev/null 2>&1
    shown=$(LC_ALL=C appstreamcli get org.cellgarth.Cellgarth2 2>&1) ||
        { echo "$shown"; fail "appstreamcli finds no org.cellgarth.Cellgarth2 after apt-get update"; return; }
    for field in "Name: Cellgarth 2" "Summary: Watch coloured regions grow" "Package: cellgarth2" "Icon: "; do
        grep -qF "$field" <<<"$shown" || fail "appstreamcli get org.cellgarth.Cellgarth2 does not give '$field': $shown"
    done
    pass "appstreamcli finds the program before it is installed: $(grep -E '^(Name|Package|Icon):' <<<"$shown" | paste -sd ' ')"
}

# The upgrade a user gets: the release's version installed from the
# repository, the repository replaced by the next version's, and
# apt-get upgrade installs that; the program runs, and its desktop entry and
# man page are the new version's.
check_upgrade() {
    local new entry
    new=$(sed -n 's/^Version: //p' "$next"/dists/stable/main/binary-"$machine"/Packages | head -n 1)
    [ -n "$new" ] && [ "$new" != "$version" ] || die "the next version's repository holds no other version of cellgarth2: ${new:-none}"
    install_package "$machine" "" || die "cannot install the release's version for the upgrade"
    serve_repository "$next"
    apt_update || die "apt-get update failed with the next version's repository"
    LC_ALL=C "${sudo[@]}" apt-get upgrade -y -q >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; die "apt-get upgrade failed"; }
    [ "$(dpkg-query -W -f='${Version}' cellgarth2)" = "$new" ] ||
        { cat "$work/apt.log"; die "apt-get upgrade left cellgarth2 $(dpkg-query -W -f='${Version}' cellgarth2), not $new"; }
    pass "apt-get upgrade brought cellgarth2 $version up to $new"
    mkdir -p "$work/next" && dpkg-deb -x "$next/pool/main/c/cellgarth2/cellgarth2_${new}_$machine.deb" "$work/next" ||
        die "cannot unpack the next version's package"
    entry=usr/share/applications/org.cellgarth.Cellgarth2.desktop
    cmp -s "/$entry" "$work/next/$entry" && grep -q "version $new" "/$entry" &&
        pass "the desktop entry is the new version's" || fail "/$entry is not the new version's: $(grep '^Comment=' "/$entry")"
    check_man_page "$new"
    check_finished_picture
    "${sudo[@]}" apt-get remove -y -q cellgarth2 >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; die "apt-get remove cellgarth2 failed"; }
}

# What apt must refuse, each with nothing installed or changed, as a user
# meets it who adds the repository anew: the release's repository signed by
# another key, with no signatures, and with the machine's package changed
# after signing. apt keeps the packages it downloaded, so its cache is
# emptied first, and its lists of the repository are removed.
check_refusals() {
    local variant dir before after answer deb="pool/main/c/cellgarth2/cellgarth2_${version}_$machine.deb" size
    for variant in "signed by another key" "with no signatures" "with a package changed after signing"; do
        dir="$work/refused/${variant// /-}"
        mkdir -p "$dir" && cp -a "$named/apt/." "$dir/" || die "cannot copy the repository"
        case $variant in
        *another*)
            GNUPGHOME="$work/other-key" bash -c '
                source "$1" && mkdir -m 700 "$GNUPGHOME" &&
                    gpg --batch --quiet --passphrase "" --quick-generate-key "Someone else <else@example.org>" ed25519 sign never 2>/dev/null &&
                    sign_apt_repository "$2" else@example.org' sign "$here/../../scripts/lib/apt-repository.sh" "$dir" ||
                die "cannot sign a repository with another key" ;;
        *no\ signatures*) rm "$dir/dists/stable/InRelease" "$dir/dists/stable/Release.gpg" ;;
        *changed*)
            size=$(stat -c %s "$dir/$deb") && printf 'x' | dd of="$dir/$deb" bs=1 seek=$((size / 2)) conv=notrunc status=none &&
                [ "$(stat -c %s "$dir/$deb")" = "$size" ] || die "cannot change a byte of the package" ;;
        esac
        serve_repository "$dir"
        "${sudo[@]}" apt-get clean && "${sudo[@]}" find /var/lib/apt/lists -name '127.0.0.1[:_]*' -delete ||
            die "cannot empty apt's cache and lists"
        before=$(dpkg-query -W -f='${Package}:${Architecture} ${Version} ${Status}\n' | LC_ALL=C sort)
        LC_ALL=C "${sudo[@]}" apt-get update -q >"$work/refusal.log" 2>&1
        LC_ALL=C "${sudo[@]}" apt-get install -y -q cellgarth2 >>"$work/refusal.log" 2>&1 &&
            { cat "$work/refusal.log"; fail "apt installed cellgarth2 from the repository $variant"
              "${sudo[@]}" apt-get remove -y -q cellgarth2 >/dev/null 2>&1; continue; }
        after=$(dpkg-query -W -f='${Package}:${Architecture} ${Version} ${Status}\n' | LC_ALL=C sort)
        [ "$before" = "$after" ] || fail "apt changed the installed packages while refusing the repository $variant:
$(diff <(echo "$before") <(echo "$after"))"
        answer=$(grep -m 1 -E 'NO_PUBKEY|not signed|Hash Sum mismatch|Unable to locate' "$work/refusal.log")
        case $variant in
        *changed*) [[ $answer == *"Hash Sum mismatch"* ]] ;;
        *) [[ $answer == *NO_PUBKEY* || $answer == *"not signed"* ]] ;;
        esac && pass "apt refused the repository $variant; it said: $answer" ||
            { cat "$work/refusal.log"; fail "apt refused the repository $variant, but not for its signature or checksum: ${answer:-no answer}"; }
    done
    serve_repository "$named/apt"
}

needs python3
if [ -d "$named" ]; then
    check_download_signature
    add_repository
    check_software_centre
fi
for entry in "${packages[@]}"; do
    arch=${entry%% *} deb=${entry#* }
    [ -d "$named" ] && deb=
    runner=$(architecture_runner "$arch") || die "no runner for $arch's programs"
    if [ -n "$runner" ] && ! command -v "$runner" >/dev/null; then
        "${sudo[@]}" apt-get install -y -q --no-install-recommends qemu-user >>"$work/apt.log" 2>&1 ||
            { cat "$work/apt.log"; die "could not install qemu-user to run $arch's program"; }
    fi
    install_package "$arch" "$deb" || continue
    if [ "$arch" = "$machine" ]; then check_own "$deb"; else check_other "$arch" "$deb"; fi
    "${sudo[@]}" apt-get remove -y -q "cellgarth2:$arch" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; die "apt-get remove cellgarth2 failed"; }
    [ ! -e /usr/bin/cellgarth2 ] || die "apt-get remove cellgarth2 left /usr/bin/cellgarth2"
    pass "apt-get remove cellgarth2 ($arch) removed it"
done
if [ -d "$named" ]; then
    check_upgrade
    check_refusals
fi
finish
