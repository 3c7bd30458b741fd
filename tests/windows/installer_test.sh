#!/usr/bin/env bash
# The Windows installer under Wine, run silently as a packager or an
# administrator runs it: once into its default folder, once with /D= into a
# folder whose names have spaces. Each time it must install the program,
# SDL2.dll, the licences and the read-me, a Start-menu shortcut to the
# program and an entry in Apps & features (name, version, publisher, icon);
# the installed program must show the model's finished picture and close
# with status 0 (tests/windows/program_test.sh); and its uninstaller must
# leave no file, shortcut or registry entry behind. Wine runs with a home
# folder of its own, which must stay empty: nothing reaches the tester's home.
# Installed over an earlier install in another folder, it removes that one.
# Given the next version's installer, NEXT-SETUP.exe, it tests the upgrade
# instead: that installer, run over this one, must leave one program, of
# the next version, one Start-menu shortcut and one entry in Apps &
# features, naming the next version; the program works and uninstalls.
# Usage: installer_test.sh SETUP.exe MODEL.exe ICON.ico PREFIX [NEXT-SETUP.exe]
# PREFIX is the Wine prefix for this test alone, made afresh.
set -u -o pipefail
setup=$(realpath "$1")
model=$(realpath "$2")
icon=$(realpath "$3")
prefix=$(realpath -m "$4")
next_setup=${5:+$(realpath "$5")}
here=$(cd "$(dirname "$0")" && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# shellcheck source=../../harness/shell.sh
source "$here/../../harness/shell.sh"
needs_wine
# Wine's own programs (wineboot, reg) speak the locale's language; they run,
# like the tools that read their answers, in the harness's C locale.
begin_checks windows-installer
at_exit '"$wineserver" -k 2>/dev/null; "$wineserver" -w'

# The version an installer installs, from its name.
setup_version() {
    basename "$1" | sed -nE 's/^cellgarth2-(.+)-win64-setup\.exe$/\1/p' | grep . ||
        die "$1 is not named cellgarth2-VERSION-win64-setup.exe"
}
version=$(setup_version "$setup") || exit 1
if [ -e "$prefix" ]; then
    [ -e "$prefix/system.reg" ] || die "$prefix is there and is no Wine prefix"
    rm -rf "$prefix"
fi
mkdir -p "$(dirname "$prefix")" "$work/home" "$work/cache"
export WINEPREFIX=$prefix HOME="$work/home" WINEDEBUG=-all
# Caches (fontconfig's, where the system's is older than its fonts) have a
# folder of their own: they are no part of what an install leaves.
export XDG_CACHE_HOME="$work/cache"
unset XDG_DATA_HOME XDG_CONFIG_HOME WINEPATH
# Wine's menu builder would write a desktop entry and icons into the home
# folder for every shortcut; it is no part of Windows.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
"$wine" wineboot --init >"$work/wineboot.log" 2>&1 && "$wineserver" -w ||
    { cat "$work/wineboot.log" >&2; die "Wine could not make its prefix"; }

# A Windows path in the prefix as a path of this system.
unix_path() { local rest=${1#C:\\}; echo "$prefix/drive_c/${rest//\\//}"; }
# What the folder $1 holds, named on one line.
contents() { find "$1" -mindepth 1 -maxdepth 1 -printf '%P ' 2>&1; }
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Cellgarth 2"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Cellgarth 2'
settings_key='HKLM\Software\The Cellgarth 2 developers'
# A value of a registry key, as Wine's reg.exe reads it (with CR LF lines).
registry_value() { "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -nE "s/^ +$2 +REG_SZ +//p"; }
# Whether the registry key $1 is there. reg.exe ends with status 1 both for
# a key that is not there and when Wine itself cannot run it (a broken
# prefix, say), so "not there" is its own answer, a line in the C locale's
# words; any other answer ends the test. Wine may print a line of its own
# beside that one (seen once on a loaded machine, after the uninstaller:
# "wine client error:d0: "), which does not change reg's answer.
registry_key_exists() {
    local answer status=0
    answer=$("$wine" reg query "$1" 2>&1) || status=$?
    ((status == 0)) && return 0
    [ "$status" -eq 1 ] && tr -d '\r' <<<"$answer" | grep -qxF "reg: Unable to find the specified registry key" &&
        return 1
    die "Wine's reg could not read the registry (status $status): $answer"
}

# Installs silently, into the folder $1 (with /D= unless $1 is the default),
# and checks what the installer left.
install_into() {
    local folder=$1 directory before=$failures
    local arguments=(/S)
    # Wine quotes an argument that holds a space, and NSIS then ignores /D=,
    # which must be the last argument and unquoted: the folder goes as words.
    if [ "$folder" != 'C:\Program Files\Cellgarth 2' ]; then
        local words
        read -ra words <<<"/D=$folder"
        arguments+=("${words[@]}")
    fi
    echo "== setup.exe ${arguments[*]}"
    env -u DISPLAY "$wine" "$setup" "${arguments[@]}" >"$work/setup.log" 2>&1 ||
        fail "the installer ended with status $?: $(cat "$work/setup.log")"
    "$wineserver" -w
    directory=$(unix_path "$folder")
    for file in cellgarth2.exe SDL2.dll LICENSE.txt SDL2-LICENSE.txt README.txt Uninstall.exe; do
        [ -f "$directory/$file" ] || fail "$folder holds no $file"
    done
    [ -f "$menu/Cellgarth 2.lnk" ] || fail "no Start-menu shortcut \"Cellgarth 2\""
    # The shortcut names its target's path, in ANSI and in UTF-16.
    { strings -a "$menu/Cellgarth 2.lnk"; strings -a -el "$menu/Cellgarth 2.lnk"; } 2>/dev/null |
        grep -Fx "$folder\\cellgarth2.exe" >/dev/null || fail "the shortcut does not start $folder\\cellgarth2.exe"
    local name value stored
    while IFS='|' read -r name value; do
        stored=$(registry_value "$uninstall_key" "$name")
        [ "$stored" = "$value" ] || fail "the Apps & features entry's $name is \"$stored\", not \"$value\""
    done <<EOT
DisplayName|Cellgarth 2
DisplayVersion|$version
Publisher|The Cellgarth 2 developers
DisplayIcon|$folder\\cellgarth2.exe
UninstallString|"$folder\\Uninstall.exe"
EOT
    ((failures == before)) && pass "installed into $folder, with its shortcut and its Apps & features entry"
}

# Runs the uninstaller silently and checks that nothing is left.
uninstall_from() {
    local folder=$1 before=$failures
    echo "== Uninstall.exe /S"
    # The uninstaller copies itself elsewhere and returns while the copy
    # works on; the copy is done when Wine's session ends.
    env -u DISPLAY "$wine" "$folder\\Uninstall.exe" /S >"$work/uninstall.log" 2>&1 ||
        fail "the uninstaller ended with status $?: $(cat "$work/uninstall.log")"
    "$wineserver" -w
    [ ! -e "$(unix_path "$folder")" ] || fail "$folder is left: $(contents "$(unix_path "$folder")")"
    [ ! -e "$menu" ] || fail "the Start-menu folder is left: $(contents "$menu")"
    local key
    for key in "$uninstall_key" "$settings_key"; do
        registry_key_exists "$key" && fail "the registry key $key is left"
    done
    ((failures == before)) && pass "the uninstaller removed the files, the shortcut and the registry entries"
}

# The installed program, as a user starts it: SDL2.dll is the installed one.
run_installed() {
    "$here/program_test.sh" "$(unix_path "$1")/cellgarth2.exe" "$model" "$prefix" "$icon" ||
        fail "the installed program failed its test"
}

# After an upgrade: one program, of the version $1, one shortcut and one
# entry in Apps & features, for every account or the installing one's.
one_of_each() {
    local before=$failures programs shortcuts entries info
    programs=$(cd "$prefix/drive_c" && find . -iname cellgarth2.exe -printf '%P\n')
    [ "$(grep -c . <<<"$programs")" -eq 1 ] || fail "not one cellgarth2.exe on drive C: but: $(xargs <<<"$programs")"
    info=$(x86_64-w64-mingw32-windres -J coff -O rc -i "$prefix/drive_c/$(head -n 1 <<<"$programs")" 2>&1)
    grep -qF "VALUE \"ProductVersion\", \"$1\"" <<<"$info" ||
        fail "the installed program's version resource names $(sed -nE 's/.*VALUE "ProductVersion", "([^"]*)".*/\1/p' <<<"$info"), not $1"
    # The shortcuts that start the program (the uninstaller has one too).
    shortcuts=$(cd "$prefix/drive_c" && find . -path '*/Start Menu/*' -iname '*.lnk' -printf '%P\n' |
        while IFS= read -r shortcut; do
            { strings -a "$shortcut"; strings -a -el "$shortcut"; } 2>/dev/null |
                grep -i 'cellgarth2\.exe$' >/dev/null && echo "$shortcut"
        done)
    [ "$(grep -c . <<<"$shortcuts")" -eq 1 ] || fail "not one Start-menu shortcut to the program but: $shortcuts"
    # Apps & features lists the Uninstall keys of the machine, of its 32-bit
    # view and of the user.
    entries=$(for root in HKLM\\Software HKLM\\Software\\WOW6432Node HKCU\\Software; do
        "$wine" reg query "$root\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null
    done | tr -d '\r' | sed -nE 's/^ +DisplayName +REG_SZ +//p' | grep -i cellgarth)
    [ "$(grep -c . <<<"$entries")" -eq 1 ] || fail "not one entry in Apps & features but: $(paste -sd '|' <<<"$entries")"
    ((failures == before)) && pass "one program, one shortcut and one Apps & features entry, all of version $1"
}

default='C:\Program Files\Cellgarth 2'
elsewhere='C:\Games and toys\Cellgarth 2'
if [ -n "$next_setup" ]; then
    # The next version, installed over this one as its user runs it: over
    # this one in the default folder, and over this one installed elsewhere.
    this_setup=$setup this_version=$version
    next_version=$(setup_version "$next_setup") || exit 1
    for first in "$default" "$elsewhere"; do
        setup=$this_setup version=$this_version
        install_into "$first"
        setup=$next_setup version=$next_version
        install_into "$default"
        one_of_each "$version"
        [ "$first" = "$default" ] && run_installed "$default"
        uninstall_from "$default"
    done
    finish
fi
install_into "$default"
run_installed "$default"
uninstall_from "$default"
# Installed again over the one in the default folder, into another: the
# installer runs the old one's uninstaller first, and nothing of it stays.
install_into "$default"
install_into "$elsewhere"
[ ! -e "$(unix_path "$default")" ] && pass "the install before it, in $default, is gone" ||
    fail "the install before it left $default: $(contents "$(unix_path "$default")")"
run_installed "$elsewhere"
uninstall_from "$elsewhere"
left=$(cd "$HOME" && find . -mindepth 1) || die "cannot list the home folder $HOME"
left=$(head -n 20 <<<"$left" | xargs)
[ -z "$left" ] && pass "nothing was written into the home folder" || fail "Wine wrote into the home folder: $left"
finish
