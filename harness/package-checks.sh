# shellcheck shell=bash
# The harness's checks of what the builds make: the modes a package stores,
# the time_t a Linux program reads the time through, and the link time a
# Windows program carries. Sourced, by path from the sourcing file's own
# folder, by the tests of the packages, of the release and of the Windows
# build; it sources harness/shell.sh, whose pass and fail it reports with.
#
#   check_package_modes PACKAGE     a .deb's or a zip's folders are 0755, its
#                       files 0644 and the program alone 0755
#   expect_time64 PROGRAM NAME      a Linux program reads the time through a
#                       64-bit time_t (a 32-bit one calls __time64, not time)
#   pe_time_stamp FILE  the time stamp in a Windows program's COFF header
#   expect_no_link_time FILE NAME EPOCH   that stamp is 0 or EPOCH

# shellcheck source=harness/shell.sh
source "$(dirname "${BASH_SOURCE[0]}")/shell.sh"

# The modes a package stores, whatever its builder's umask: folders 0755,
# files 0644, and 0755 for the program (cellgarth2, or cellgarth2.exe) alone;
# in a .deb its members (control, data) 0644 as well. Each part is listed on
# its own, and a listing that fails, or lists nothing, fails the check,
# naming the part.
check_package_modes() {
    local package=$1 listing part entries mode name wrong=()
    case $package in
    *.deb)
        listing=$(set -o pipefail; ar tv "$package" | awk '{ print "-" $1, $NF }') && [ -n "$listing" ] ||
            { fail "$package: ar cannot list its members"; return; }
        for part in ctrl:control fsys:data; do
            entries=$(set -o pipefail; dpkg-deb "--${part%:*}-tarfile" "$package" | tar -tv | awk '{ print $1, $6 }') &&
                [ -n "$entries" ] || { fail "$package: cannot list its ${part#*:} archive"; return; }
            listing+=$'\n'$entries
        done ;;
    *.zip)
        listing=$(set -o pipefail; zipinfo "$package" | awk 'NF >= 9 && $2 ~ /^[0-9]+\.[0-9]+$/ { print $1, $NF }') &&
            [ -n "$listing" ] || { fail "$package: zipinfo cannot list its files"; return; } ;;
    *) fail "$package: no listing of modes for this kind of package"; return ;;
    esac
    while read -r mode name; do
        case $mode:$name in
        d*) [ "$mode" = drwxr-xr-x ] ;;
        *:*/cellgarth2 | *:*/cellgarth2.exe) [ "$mode" = -rwxr-xr-x ] ;;
        *) [ "$mode" = -rw-r--r-- ] ;;
        esac || wrong+=("$mode $name")
    done <<<"$listing"
    if ((${#wrong[@]})); then
        fail "$(basename "$package") stores other modes than 0755 for folders and the program, 0644 for files: ${wrong[*]}"
    else
        pass "$(basename "$package"): folders 0755, the program 0755, every other file 0644 ($(wc -l <<<"$listing") entries)"
    fi
}

# Fails, naming the program $1 as $2, where it reads the time through a
# 32-bit time_t, whose glibc time() fails from 2038-01-19 on: a 32-bit
# program (ELF32) must call glibc's __time64 and not time, a 64-bit one time,
# whose time_t is 64 bits there. One of the two it must call.
expect_time64() {
    local class symbols want=time unwanted=__time64
    class=$(LC_ALL=C readelf -h "$1" | sed -n 's/^ *Class: *//p')
    # The undefined symbols, named after "UND": ppc64el's lines hold a
    # column more ("[<localentry>: 8]") before it.
    symbols=$(LC_ALL=C readelf --dyn-syms -W "$1" |
        awk '{ for (i = 1; i < NF; i++) if ($i == "UND") { name = $(i + 1); sub(/@.*/, "", name); print name } }') ||
        { fail "readelf cannot read the dynamic symbols of $2"; return; }
    case $class in
    ELF32) want=__time64 unwanted=time ;;
    ELF64) ;;
    *) fail "readelf cannot tell whether $2 is a 32-bit or a 64-bit program (class '$class')"; return ;;
    esac
    grep -qxF "$want" <<<"$symbols" || fail "$2, a ${class#ELF}-bit program, does not call $want"
    if grep -qxF "$unwanted" <<<"$symbols"; then
        fail "$2 calls $unwanted: its time_t is $([ "$class" = ELF32 ] && echo 32 || echo 64) bits"
    fi
}

# The TimeDateStamp of a Windows program or DLL, as the number it is: the
# COFF header follows the "PE\0\0" signature at the offset held at 0x3c, and
# its time stamp is 4 bytes into it; both numbers are little-endian, read so
# whatever this machine's byte order.
pe_time_stamp() {
    local offset signature stamp
    offset=$(od -An -t u4 --endian=little -j 60 -N 4 "$1") && [ -n "$offset" ] || return 1
    signature=$(od -An -t x1 -j $((offset)) -N 4 "$1" | tr -d ' \n')
    [ "$signature" = 50450000 ] || return 1
    stamp=$(od -An -t u4 --endian=little -j $((offset + 8)) -N 4 "$1") && [ -n "$stamp" ] || return 1
    echo $((stamp))
}

# Checks that a Windows program or DLL carries no link time: the builds
# link it with none (0), and where SOURCE_DATE_EPOCH is set, as
# scripts/release sets it to the changelog's date (EPOCH), the strip that
# packaging runs writes that instead. Any other stamp fails, naming FILE as
# $2 says.
expect_no_link_time() {
    local stamp
    stamp=$(pe_time_stamp "$1") || { fail "cannot read the COFF header of $2"; return; }
    if [ "$stamp" -eq 0 ] || [ "$stamp" -eq "$3" ]; then
        pass "$2 carries no link time (its time stamp is $stamp)"
    else
        fail "$2 is stamped with its link time ($stamp, neither 0 nor the changelog's $3)"
    fi
}
