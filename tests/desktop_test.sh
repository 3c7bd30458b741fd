#!/usr/bin/env bash
# What a user installs and runs outside the build tree.
#   desktop_test.sh install BUILD_DIR    cmake --install honours --prefix and DESTDIR
#   desktop_test.sh package BUILD_DIR    the Debian package: its files and dependencies
#   desktop_test.sh headless PROGRAM     the run command's fallback where there is no display
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The program, entry and icon under a root; the entry must be valid and name the icon.
check_tree() {
    local share=$1/share bin=$1/bin
    [ -x "$bin/cellgarth2" ] || fail "no executable $bin/cellgarth2"
    local entry=$share/applications/cellgarth2.desktop
    [ -f "$entry" ] || fail "no desktop entry $entry"
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
    grep -qx 'Name=Cellgarth 2' "$entry" || fail "the entry is not named \"Cellgarth 2\""
    grep -qx 'Exec=cellgarth2' "$entry" || fail "the entry does not run cellgarth2"
    local icon
    icon=$(sed -n 's/^Icon=//p' "$entry")
    local found
    found=$(find "$share/icons/hicolor" -path "*/apps/$icon.png" | wc -l)
    [ "$found" -ge 1 ] || fail "no icon $icon under $share/icons/hicolor"
    [ -f "$share/icons/hicolor/48x48/apps/$icon.png" ] || fail "no 48x48 icon"
}

# The installed program runs: an unknown video driver gets the one-line report.
check_runs() {
    local out status=0
    out=$(SDL_VIDEODRIVER=no-such-driver "$1" 2>/dev/null) || status=$?
    [ "$status" -eq 1 ] || fail "the installed program ended with $status"
    [[ $out == "Error in CSDL::Init : "* ]] || fail "unexpected report: $out"
}

case $1 in
install)
    prefix=/opt/cellgarth2-install-test-$$
    DESTDIR=$scratch/root cmake --install "$2" --prefix "$prefix" >/dev/null
    [ ! -e "$prefix" ] || fail "files were installed outside DESTDIR"
    check_tree "$scratch/root$prefix"
    check_runs "$scratch/root$prefix/bin/cellgarth2"
    ;;
package)
    (cd "$scratch" && cpack --config "$2/CPackConfig.cmake" -B "$scratch/out" >/dev/null)
    deb=$(find "$scratch/out" -maxdepth 1 -name 'cellgarth2_*.deb')
    [ -n "$deb" ] || fail "cpack made no package"
    [ "$(dpkg-deb -f "$deb" Package)" = cellgarth2 ] || fail "wrong package name"
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ $depends == *libsdl2-2.0-0* ]] || fail "no dependency on SDL's runtime library: $depends"
    dpkg-deb -x "$deb" "$scratch/root"
    check_tree "$scratch/root/usr"
    check_runs "$scratch/root/usr/bin/cellgarth2"
    ;;
headless)
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$here/../scripts/run-headless" "$2" 3 \
        "$scratch/capture.png")
    echo "$out"
    grep -q "No display was found" <<<"$out" || fail "it does not say that no display was found"
    grep -qF "Saved a capture of what it drew: $scratch/capture.png" <<<"$out" || fail "no capture path printed"
    [ "$(identify -format '%wx%h' "$scratch/capture.png")" = 640x480 ] || fail "the capture is not 640x480"
    # A few seconds in, seeds have grown coloured discs: far more than black and the marker colour.
    colours=$(convert "$scratch/capture.png" -format '%k' info:)
    [ "$colours" -ge 20 ] || fail "the capture shows only $colours colours"
    ;;
*)
    fail "unknown check $1"
    ;;
esac
echo "PASS: $1"
