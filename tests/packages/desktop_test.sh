#!/usr/bin/env bash
# What a user installs and runs outside the build tree.
#   desktop_test.sh install BUILD_DIR        cmake --install honours --prefix and DESTDIR
#   desktop_test.sh metadata BUILD_DIR       the man page and the AppStream metadata are valid
#   desktop_test.sh make-package BUILD_DIR   cpack makes the Debian package in BUILD_DIR/packages
#   desktop_test.sh package-files BUILD_DIR  the package's files and dependencies
#   desktop_test.sh package-times BUILD_DIR  every time in the package is SOURCE_DATE_EPOCH or the changelog's
#   desktop_test.sh lintian BUILD_DIR        lintian finds no error and no warning in it
#   desktop_test.sh architecture BUILD_DIR   a cross build's package is for the target's architecture,
#                                            and so is every package it depends on; its
#                                            program's time_t is 64 bits
#   desktop_test.sh hardening BUILD_DIR      the built and the packaged program are hardened
#   desktop_test.sh headless PROGRAM         the run command's fallback where there is no display
set -u -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../harness/shell.sh
source "$here/../../harness/shell.sh"
# shellcheck source=../../harness/package-checks.sh
source "$here/../../harness/package-checks.sh"
case $1 in
install) needs desktop-file-validate ;;
metadata) needs man appstreamcli desktop-file-validate ;;
make-package) needs dpkg-deb dpkg-shlibdeps file ;;
package-files) needs dpkg-deb desktop-file-validate ;;
package-times) needs dpkg-deb dpkg-shlibdeps file ar ;;
lintian) needs lintian ;;
architecture) needs dpkg-deb dpkg-query readelf ;;
hardening) needs hardening-check dpkg-deb ;;
headless) needs Xvfb import identify convert ;;
esac
begin_checks "desktop-$1"

app_id=org.cellgarth.Cellgarth2

# The program, its man page, entry, metadata, icons, licence and changelog
# under a root; the entry must be valid and name the icon.
check_tree() {
    local share=$1/share bin=$1/bin
    [ -x "$bin/cellgarth2" ] || die "no executable $bin/cellgarth2"
    [ -f "$share/man/man6/cellgarth2.6.gz" ] || die "no man page $share/man/man6/cellgarth2.6.gz"
    [ -f "$share/metainfo/$app_id.metainfo.xml" ] || die "no AppStream metadata"
    [ -f "$share/doc/cellgarth2/copyright" ] || die "no copyright file"
    [ -f "$share/doc/cellgarth2/changelog.gz" ] || die "no changelog"
    local entry=$share/applications/$app_id.desktop
    [ -f "$entry" ] || die "no desktop entry $entry"
    desktop-file-validate "$entry" || die "desktop-file-validate rejects $entry"
    grep -qx 'Name=Cellgarth 2' "$entry" || die "the entry is not named \"Cellgarth 2\""
    grep -qx 'Exec=cellgarth2' "$entry" || die "the entry does not run cellgarth2"
    local icon
    icon=$(sed -n 's/^Icon=//p' "$entry")
    local found
    found=$(find "$share/icons/hicolor" -path "*/apps/$icon.png" | wc -l)
    [ "$found" -ge 1 ] || die "no icon $icon under $share/icons/hicolor"
    [ -f "$share/icons/hicolor/48x48/apps/$icon.png" ] || die "no 48x48 icon"
    [ "$icon" = "$app_id" ] || die "the icon is named $icon, not after the application's ID"
}

the_package() {
    local deb
    deb=$(find "$1/packages" -maxdepth 1 -name 'cellgarth2_*.deb' 2>/dev/null | head -n 1)
    [ -n "$deb" ] || die "no package in $1/packages (Desktop.Package makes it)"
    echo "$deb"
}

# hardening-check's verdicts on a binary, each of which must be "yes".
check_hardened() {
    local report feature
    report=$(hardening-check "$1" || true)
    echo "$report"
    for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
        "Read-only relocations" "Immediate binding"; do
        grep -q "^ $feature: yes" <<<"$report" || die "$1: $feature is not on"
    done
    # Not required: stack-clash protection reads "unknown" when no stack frame
    # is large enough to need a probe, and control-flow integrity stays "no"
    # because Debian 12's start files carry no CET marking.
}

# Every time a .deb stores, of its members and of the files in them, is $2
# (seconds since the epoch).
# Each listing must name something, so that a tool that lists nothing fails.
check_times() {
    local deb=$1 want listing part
    [ -f "$deb" ] || die "no package to check the times of: '$deb'"
    want=$(TZ=UTC date -d "@$2" '+%Y-%m-%d %H:%M:%S') || die "no date for '$2'"
    for part in --fsys-tarfile --ctrl-tarfile; do
        listing=$(dpkg-deb "$part" "$deb" | TZ=UTC tar -tv --full-time) || die "cannot list dpkg-deb $part $deb"
        [ -n "$listing" ] || die "dpkg-deb $part lists nothing in $deb"
        ! grep -v " $want " <<<"$listing" || die "files in $deb (dpkg-deb $part) are not dated $want"
    done
    want=$(TZ=UTC date -d "@$2" '+%b %e %H:%M %Y')
    listing=$(TZ=UTC ar tv "$deb") || die "ar cannot list the members of $deb"
    [ -n "$listing" ] || die "ar lists no member of $deb"
    ! grep -v " $want " <<<"$listing" || die "members of $deb are not dated $want"
}

# The installed program runs: an unknown video driver gets the one-line report.
check_runs() {
    local out status=0
    out=$(SDL_VIDEODRIVER=no-such-driver "$1" 2>/dev/null) || status=$?
    [ "$status" -eq 1 ] || die "the installed program ended with $status"
    [[ $out == "Error in CSDL::Init : "* ]] || die "unexpected report: $out"
}

case $1 in
install)
    prefix=/opt/cellgarth2-install-test-$$
    DESTDIR=$work/root cmake --install "$2" --prefix "$prefix" >/dev/null || die "cmake --install failed"
    [ ! -e "$prefix" ] || die "files were installed outside DESTDIR"
    check_tree "$work/root$prefix"
    check_runs "$work/root$prefix/bin/cellgarth2"
    ;;
metadata)
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$here/../../data/cellgarth2.6" 2>&1 >/dev/null)
    [ -z "$warnings" ] || die "man reports: $warnings"
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT "SEE ALSO"; do
        grep -qx "\.SH \"\?$section\"\?" "$here/../../data/cellgarth2.6" || die "the man page has no $section"
    done
    metainfo="$here/../../data/$app_id.metainfo.xml"
    appstreamcli validate --no-net "$metainfo" || die "appstreamcli rejects the metadata"
    # AppStream 1.0 (Debian 13) wants a homepage and a developer with an id;
    # 0.16 (Debian 12) does not look for them, so they are looked for here.
    grep -q '<url type="homepage">https://[^<]' "$metainfo" || die "the metadata names no homepage"
    grep -q '<developer id="[^"]' "$metainfo" || die "the metadata names no developer with an id"
    desktop-file-validate "$here/../../data/$app_id.desktop" || die "desktop-file-validate rejects the entry"
    ;;
make-package)
    rm -rf "$2/packages"
    cpack --config "$2/CPackConfig.cmake" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; die "cpack failed"; }
    deb=$(the_package "$2") || exit 1
    echo "made $deb"
    ;;
package-files)
    deb=$(the_package "$2") || exit 1
    [ "$(dpkg-deb -f "$deb" Package)" = cellgarth2 ] || die "wrong package name"
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ $depends == *libsdl2-2.0-0* ]] || die "no dependency on SDL's runtime library: $depends"
    # A plugin for libdecor, which draws a native Wayland window's title bar
    # where the desktop leaves it to the program (GNOME, on SDL 3).
    recommends=$(dpkg-deb -f "$deb" Recommends)
    [ "$recommends" = "libdecor-0-plugin-1-gtk | libdecor-0-plugin-1-cairo" ] ||
        die "the package does not recommend a libdecor plugin (GTK's, or cairo's): Recommends: $recommends"
    [[ $(dpkg-deb -f "$deb" Maintainer) == *"<"*@*.*">" ]] || die "no maintainer address"
    [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] || die "no extended description"
    dpkg-deb -x "$deb" "$work/root" || die "cannot unpack $deb"
    check_tree "$work/root/usr"
    check_runs "$work/root/usr/bin/cellgarth2"
    ;;
package-times)
    read -r changelog_epoch _ < <(changelog_date "$here/../../data/debian/changelog") || die "no changelog date"
    deb=$(the_package "$2") || exit 1
    check_times "$deb" "${SOURCE_DATE_EPOCH:-$changelog_epoch}"
    # A builder's own SOURCE_DATE_EPOCH wins.
    SOURCE_DATE_EPOCH=1000000000 cpack --config "$2/CPackConfig.cmake" -B "$work/own" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; die "cpack failed"; }
    check_times "$(find "$work/own" -maxdepth 1 -name 'cellgarth2_*.deb')" 1000000000
    ;;
lintian)
    deb=$(the_package "$2") || exit 1
    # One run: errors and warnings fail it (status 2; 1 is lintian's own
    # failure), info and pedantic tags are printed only.
    lintian --info --display-info --pedantic --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1
    status=$?
    cat "$work/lintian.log"
    ((status == 0)) || die "lintian fails the package (status $status)"
    ! grep -q '^[EW]: ' "$work/lintian.log" || die "lintian reports errors or warnings"
    ;;
architecture)
    deb=$(the_package "$2") || exit 1
    arch=$(dpkg-deb -f "$deb" Architecture)
    [ -n "$arch" ] && [ "$arch" != "$(dpkg --print-architecture)" ] ||
        die "the cross build's package is for '$arch', this machine's own architecture"
    # Each dependency ("name (>= version)", alternatives after "|") must be a
    # package installed here for that architecture: the libraries the
    # program was linked with came from there.
    depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//' | sed '/^$/d')
    [ -n "$depends" ] || die "the package depends on nothing"
    while IFS= read -r name; do
        dpkg-query -W -f='${Status}\n' "$name:$arch" 2>/dev/null | grep -qx 'install ok installed' ||
            fail "the package depends on $name, which is not installed here for $arch"
    done <<<"$depends"
    # A 32-bit target's too (i386, armhf, armel): the program seeds from the time.
    dpkg-deb -x "$deb" "$work/root" || die "cannot unpack $deb"
    expect_time64 "$work/root/usr/bin/cellgarth2" "the $arch package's program"
    ((failures == 0)) || exit 1
    echo "Architecture: $arch; depends on $(tr '\n' ' ' <<<"$depends"); calls time through a 64-bit time_t"
    ;;
hardening)
    check_hardened "$2/cellgarth2"
    deb=$(the_package "$2") || exit 1
    dpkg-deb -x "$deb" "$work/root" || die "cannot unpack $deb"
    check_hardened "$work/root/usr/bin/cellgarth2"
    ;;
headless)
    status=0
    # The environment is changed in a subshell, not by env(1), which would
    # take a command whose path holds = for one more variable.
    out=$(unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER && "$here/../../scripts/run-headless" "$2" 3 \
        "$work/capture.png") || status=$?
    echo "$out"
    [ "$status" -eq 0 ] || die "scripts/run-headless ended with status $status"
    grep -q "No display was found" <<<"$out" || die "it does not say that no display was found"
    grep -qF "Saved a capture of what it drew: $work/capture.png" <<<"$out" || die "no capture path printed"
    [ "$(identify -format '%wx%h' "$work/capture.png")" = 640x480 ] || die "the capture is not 640x480"
    # A few seconds in, seeds have grown coloured discs: far more than black and the marker colour.
    colours=$(convert "$work/capture.png" -format '%k' info:)
    [ "$colours" -ge 20 ] || die "the capture shows only $colours colours"
    ;;
*)
    die "unknown check $1"
    ;;
esac
echo "PASS: $1"
