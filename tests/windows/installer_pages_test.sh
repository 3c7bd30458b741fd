#!/usr/bin/env bash
# The installer's pages as a person sees them: run under Wine without /S on
# a private Xvfb, its welcome page must show the program's own picture.
# The pictures it unpacks for its pages (NSIS's modern-wizard.bmp and
# modern-header.bmp, in its plug-ins folder under the user's temporary
# folder) must be the ones the build made, byte for byte; and the picture
# on the welcome page, read back from a capture of its window, must be the
# welcome picture as drawn there. Wine sizes the page's picture from the
# dialog's font, so it may be stretched: the capture's picture is scaled
# back to 164 x 314 and must lie within a tenth (root mean square) of the
# one made; NSIS's stock picture, blue and white, lies far from it. The
# capture is kept as $CELLGARTH_DUMP_DIR/installer-welcome.png.
# Usage: installer_pages_test.sh SETUP.exe WELCOME.bmp HEADER.bmp PREFIX
# PREFIX is the Wine prefix for this test alone, made afresh.
set -u -o pipefail
setup=$(realpath "$1")
welcome=$(realpath "$2")
header=$(realpath "$3")
prefix=$(realpath -m "$4")
here=$(cd "$(dirname "$0")" && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# shellcheck source=../../harness/shell.sh # the harness, beside the tests
source "$here/../../harness/shell.sh"
needs_wine
needs Xvfb xwininfo import convert compare
begin_checks windows-installer-pages
at_exit '"$wineserver" -k 2>/dev/null; "$wineserver" -w'

if [ -e "$prefix" ]; then
    [ -e "$prefix/system.reg" ] || die "$prefix is there and is no Wine prefix"
    rm -rf "$prefix"
fi
mkdir -p "$(dirname "$prefix")" "$work/home" "$work/cache"
export WINEPREFIX=$prefix HOME="$work/home" WINEDEBUG=-all XDG_CACHE_HOME="$work/cache"
unset XDG_DATA_HOME XDG_CONFIG_HOME WINEPATH
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
start_xvfb "$work/xvfb.log" || die "Xvfb did not start"
# The prefix is made in the display's session, whose desktop then has it.
"$wine" wineboot --init >"$work/wineboot.log" 2>&1 && "$wineserver" -w ||
    { cat "$work/wineboot.log" >&2; die "Wine could not make its prefix"; }

"$wine" "$setup" >"$work/setup.log" 2>&1 &
program=$!
window=
setup_window() {
    window=$(xwininfo -name "Cellgarth 2 Setup" 2>/dev/null | awk '/Window id:/ { print $4 }')
    [ -n "$window" ] || ! kill -0 "$program" 2>/dev/null
}
# The window appears once Wine has started the installer, however long that takes under load.
wait_until 120 setup_window
[ -n "$window" ] || die "no window titled \"Cellgarth 2 Setup\" appeared: $(cat "$work/setup.log")"
pass "the installer's window \"Cellgarth 2 Setup\" appeared"

# The pictures it unpacked for its pages, before it showed the first.
for picture in modern-wizard.bmp:"$welcome" modern-header.bmp:"$header"; do
    name=${picture%%:*}
    made=${picture#*:}
    unpacked=$(find "$prefix/drive_c/users" -name "$name" -path '*/ns*.tmp/*') || die "cannot search $prefix for $name"
    if [ -z "$unpacked" ]; then
        fail "the installer unpacked no $name"
    elif cmp -s "$(head -n 1 <<<"$unpacked")" "$made"; then
        pass "its $name is the one made, $(basename "$made")"
    else
        fail "its $name is not the one made, $(basename "$made")"
    fi
done

# The welcome page's picture fills the page's left from its top-left
# corner: as wide as the first white pixel of the top row (the page's text
# side is white, the picture has no white), and as high as the first pixel
# of the left column in the colour of the buttons' panel below it.
# Wine draws the page after it maps the window, so the capture is retried
# until the picture is there.
picture_size() {
    import -window "$window" "$work/capture.png" 2>/dev/null || return 1
    local height width line panel
    height=$(convert "$work/capture.png" -format %h info:) || return 1
    panel=$(convert "$work/capture.png" -format "%[hex:p{0,$((height - 1))}]" info:) || return 1
    # txt: writes a line of its own, then a line for each pixel, as "X,Y: (...) #RRGGBB ...".
    width=$(convert "$work/capture.png" -crop "x1+0+0" txt:- | awk -F'[,:]' '/#FFFFFF/ { print $1; exit }')
    line=$(convert "$work/capture.png" -crop "1x+0+0" txt:- | grep -n -F -m 1 "#$panel" | cut -d: -f1)
    [ -n "$width" ] && [ -n "$line" ] && ((width > 100 && line > 200)) || return 1
    size="${width}x$((line - 2))"
}
size=
wait_until 60 picture_size
dump=${CELLGARTH_DUMP_DIR:-$scratch_tmp}/installer-welcome.png
mkdir -p "$(dirname "$dump")" && cp "$work/capture.png" "$dump" 2>/dev/null
if [ -z "$size" ]; then
    fail "the welcome page shows no picture at its left; see $dump"
else
    difference=$(convert "$work/capture.png" -crop "$size+0+0" +repage -resize '164x314!' "$work/shown.png" &&
        compare -metric RMSE "$work/shown.png" "$welcome" null: 2>&1 | sed -E 's/.*\((.*)\).*/\1/')
    if awk -v d="$difference" 'BEGIN { exit !(d ~ /^[0-9.e-]+$/ && d < 0.1) }'; then
        pass "the welcome page shows the program's picture ($size, difference $difference from the one made)"
    else
        fail "the welcome page's $size picture is not the program's (difference $difference); see $dump"
    fi
fi
finish
