#!/usr/bin/env bash
# The Authenticode signatures of a signed build's three Windows programs, as
# a user receives them: cellgarth2.exe in the zip, the installer, and what
# the installer installs silently under Wine, the program and its
# uninstaller.
# osslsigncode must accept each against the certificate authority that
# issued the signer's certificate, naming the signer; it must refuse each
# once one byte of the signed content changes (the digest no longer
# matches), and refuse each against another authority.
# Usage: signatures_test.sh CA.pem SIGNER.pem ZIP SETUP.exe PREFIX
# PREFIX is the Wine prefix for this test alone, made afresh.
set -u -o pipefail
ca=$(realpath "$1")
signer=$(realpath "$2")
zip=$(realpath "$3")
setup=$(realpath "$4")
prefix=$(realpath -m "$5")
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
needs osslsigncode openssl unzip
needs_wine
begin_checks windows-signatures
at_exit '"$wineserver" -k 2>/dev/null; "$wineserver" -w'

# The three programs, copied out of the zip and out of the installed folder.
mkdir -p "$work/zip" "$work/files" "$work/home" &&
    unzip -q "$zip" -d "$work/zip" || die "cannot unpack $zip"
program=$(find "$work/zip" -name cellgarth2.exe -print -quit)
[ -n "$program" ] || die "$zip holds no cellgarth2.exe"
cp "$program" "$work/files/zip-cellgarth2.exe" && cp "$setup" "$work/files/setup.exe" || die "cannot copy the programs"
if [ -e "$prefix" ]; then
    [ -e "$prefix/system.reg" ] || die "$prefix is there and is no Wine prefix"
    rm -rf "$prefix"
fi
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix HOME="$work/home" WINEDEBUG=-all XDG_CACHE_HOME="$work/cache"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
"$wine" wineboot --init >"$work/wine.log" 2>&1 && "$wineserver" -w &&
    env -u DISPLAY "$wine" "$setup" /S '/D=C:\Signed' >>"$work/wine.log" 2>&1 && "$wineserver" -w ||
    { cat "$work/wine.log" >&2; die "the installer did not install under Wine"; }
for name in cellgarth2.exe Uninstall.exe; do
    cp "$prefix/drive_c/Signed/$name" "$work/files/installed-$name" || die "the installer wrote no $name"
done

# Another authority, which issued nothing here.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Another authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    -keyout "$work/other.key" -out "$work/other.pem" >"$work/openssl.log" 2>&1 ||
    { cat "$work/openssl.log" >&2; die "openssl could not make another authority"; }
rm -f "$work/other.key"
# The signer's subject as osslsigncode prints it: /CN=.../O=...
subject=$(openssl x509 -noout -subject -nameopt compat -in "$signer" | sed 's/^subject=//')

# osslsigncode's verdict on $1 against the authority $2, its report in $work/report.
verify() { osslsigncode verify -CAfile "$2" -in "$1" >"$work/report" 2>&1; }

for name in zip-cellgarth2.exe setup.exe installed-cellgarth2.exe installed-Uninstall.exe; do
    file="$work/files/$name"
    before=$failures
    if ! verify "$file" "$ca"; then
        fail "osslsigncode refuses $name: $(grep -E 'Failed|failed|MISMATCH|No signature' "$work/report" | head -n 3 | xargs)"
        continue
    fi
    grep -qxF "Signature verification: ok" "$work/report" ||
        fail "osslsigncode accepts $name without saying its signature is verified"
    grep -E '^\s+Subject: ' "$work/report" | grep -F "Subject: $subject" >/dev/null ||
        fail "$name is not signed by $subject"
    verify "$file" "$work/other.pem" && fail "osslsigncode accepts $name against another authority"
    # One byte halfway through the file, in what the signature covers (it
    # ends with the signature, a few kilobytes).
    changed="$work/changed-$name"
    cp "$file" "$changed"
    offset=$(($(stat -c %s "$file") / 2))
    byte=$(od -An -tu1 -j "$offset" -N 1 "$file" | tr -d ' ')
    printf "\\$(printf '%03o' $((byte ^ 0xff)))" | dd of="$changed" bs=1 seek="$offset" conv=notrunc status=none
    cmp -s "$file" "$changed" && die "could not change a byte of $name"
    if verify "$changed" "$ca"; then
        fail "osslsigncode accepts $name with its byte at $offset changed"
    else
        grep -Eq "message digest.*MISMATCH" "$work/report" ||
            fail "osslsigncode refuses $name with a changed byte, but not for its digest: $(tail -n 3 "$work/report" | xargs)"
    fi
    ((failures == before)) &&
        pass "$name is signed by $subject; a changed byte or another authority is refused"
done
finish
