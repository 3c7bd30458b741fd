#!/usr/bin/env bash
# The Debian packages as a user meets them, on a clean Debian machine where
# nothing of the project's is built or installed: apt installs each package
# with what it depends on, and the installed program is used as a person
# would use it. Run as root, or as a user with sudo. It installs packages
# onto the machine it runs on, so it runs only where packages are named: as
# its argument, or in CELLGARTH_PACKAGE (as ctest runs it); with neither it
# is skipped, saying so.
#   user_check.sh [PACKAGE.deb | FOLDER]
# A FOLDER holds a release's packages, one for each architecture that
# cmake/debian-architectures gives a package: each is installed with apt in
# turn, and removed with apt before the next (they share /usr/bin/cellgarth2).
#   - the machine's own architecture's: its SDL pulled in, the one-line
#     report with no display, on a virtual X server the finished picture and
#     a close request's clean end, and its man page;
#   - every other one, beside the machine's own (dpkg --add-architecture),
#     apt installing that architecture's SDL: the one-line report with
#     SDL's text and status 1, and on a virtual X server its window, 640x480,
#     and a close request's clean end; natively where the machine runs its
#     programs (i386 on x86-64), otherwise under qemu-user, called by name
#     (a root may have no binfmt handlers). Where this Debian release's
#     registry cannot serve the architecture's packages (no index for it, or
#     "404 Not Found" for what the package needs), that architecture is
#     skipped on this release, naming it, the release and what apt said.
set -u -o pipefail
here=$(cd "$(dirname "$0")" && pwd) || exit 1
# shellcheck source=../../harness/shell.sh
source "$here/../../harness/shell.sh"
begin_checks package-user
named=${1:-${CELLGARTH_PACKAGE:-}}
[ -n "$named" ] ||
    skip_for_want_of "package named to install (set CELLGARTH_PACKAGE=FILE.deb or a release's FOLDER; the check installs it on this machine)"
[ -e "$named" ] || die "no package $named to install"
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
        die "cmake/debian-architectures names no architecture with a package"
    packages=()
    for arch in "${released[@]}"; do
        found=$(find "$(realpath "$named")" -maxdepth 1 -name "cellgarth2_*_$arch.deb")
        [ -n "$found" ] && [ "$(wc -l <<<"$found")" -eq 1 ] ||
            die "$named holds no one package for $arch (cellgarth2_VERSION_$arch.deb): ${found:-none}"
        packages+=("$arch $found")
    done
else
    deb=$(realpath "$named") || die "cannot resolve $named"
    arch=$(dpkg-deb -f "$deb" Architecture) || die "$deb is no Debian package"
    packages=("$arch $deb")
fi

"${sudo[@]}" apt-get update -q >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; die "apt-get update failed"; }
"${sudo[@]}" apt-get install -y -q --no-install-recommends xvfb python3 python3-xlib x11-utils man-db >>"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; die "could not install the tools of this check"; }
start_xvfb "$work/xvfb.log" || die "Xvfb did not start"
dumps=${CELLGARTH_DUMP_DIR:-$harness_tmp}

# The machine's own package: installed, with SDL, and used on the display.
check_own() {
    local deb=$1 found libraries page text status=0 out plugins
    dpkg-query -W -f='${Status}' "libsdl2-2.0-0:$machine" | grep "ok installed" >/dev/null ||
        die "SDL's runtime was not pulled in"
    pass "apt-get install $deb, with SDL's runtime"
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

    # On the virtual X server until a close request, as a window manager
    # sends it.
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

    page=$(man -w cellgarth2) || die "man cellgarth2 finds no page"
    # man justifies its lines, so runs of spaces are squeezed before matching.
    text=$(MANWIDTH=80 man -P cat cellgarth2 2>&1 | tr -s ' ') || die "man cellgarth2 failed: $text"
    grep -q "coloured regions grow from random seeds" <<<"$text" ||
        die "man cellgarth2 shows no such page: $(head -5 <<<"$text")"
    pass "man cellgarth2 finds the page ($page)"
}

# The program takes one event a frame, and on a loaded machine (or under
# the emulator) its first frames are slow: the window's going shows that it
# took the request, after which it ends at once.
close_and_expect_clean_exit() {
    python3 "$here/../support/request_close.py" "Cellgarth 2" --until-closed 120 ||
        { cat "$work/err"; die "the window titled \"Cellgarth 2\" did not take a close request"; }
    expect_clean_exit
    ((failures == 0)) || die "the installed cellgarth2 did not end cleanly after the close request"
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

# Installs $2, architecture $1's package; returns 1, saying so, where this
# release's registry cannot serve that architecture's packages.
install_package() {
    local arch=$1 deb=$2 missing
    if [ "$arch" != "$machine" ] && ! dpkg --print-foreign-architectures | grep -qx -- "$arch"; then
        "${sudo[@]}" dpkg --add-architecture "$arch" || die "dpkg --add-architecture $arch failed"
        "${sudo[@]}" apt-get update -q >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; die "apt-get update failed with $arch added"; }
    fi
    # No index of the architecture's packages: apt knows no C library for it.
    if [ -z "$(LC_ALL=C apt-cache policy "libc6:$arch" | sed -n 's/^ *Candidate: //p' | grep -v '(none)')" ]; then
        echo "skipped: $arch on $release: the registry serves no $arch packages (apt-cache policy libc6:$arch has no candidate)"
        return 1
    fi
    if ! LC_ALL=C "${sudo[@]}" apt-get install -y -q "$deb" >"$work/apt.log" 2>&1; then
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

needs python3
for entry in "${packages[@]}"; do
    arch=${entry%% *} deb=${entry#* }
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
finish
