#!/usr/bin/env bash
# Builds the next version's zip and installer for Windows, signed, for the
# tests of an upgrade and of the signatures: a copy of the source made the
# next version by raise_version (harness/shell.sh), configured with the
# windows preset and a code-signing certificate given as a release gives
# one, then packed by CPack as the windows-package preset packs. The
# certificate is issued for this run by a throwaway certificate authority
# made with openssl. The private keys stay in this run's scratch folder,
# which is removed when it ends; OUT keeps the authority's certificate
# (ca.pem), the signer's (signer.pem), the packages and the build's log.
# Usage: next_version.sh SOURCE_DIR OUT
# SOURCE_DIR's build/sdl-windows, SDL built for Windows, is used as it is.
set -u -o pipefail
source_dir=$(realpath "$1")
out=$(realpath -m "$2")
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
needs openssl osslsigncode makensis
scratch next-version
rm -rf "$out" && mkdir -p "$out" || die "cannot make $out"

# The authority signs its own certificate; the signer's is for code signing.
keys="$work/keys"
mkdir -p "$keys" && chmod 700 "$keys" || die "cannot make $keys"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Cellgarth 2 test authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$keys/ca.key" -out "$out/ca.pem" >"$work/openssl.log" 2>&1 &&
    openssl req -new -newkey rsa:2048 -nodes -subj "/CN=Cellgarth 2 test signer/O=The Cellgarth 2 developers" \
        -keyout "$keys/signer.key" -out "$work/signer.csr" >>"$work/openssl.log" 2>&1 &&
    printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" "extendedKeyUsage=codeSigning" \
        >"$work/signer.ext" &&
    openssl x509 -req -days 1 -in "$work/signer.csr" -CA "$out/ca.pem" -CAkey "$keys/ca.key" -CAcreateserial \
        -CAserial "$work/ca.srl" -extfile "$work/signer.ext" -out "$out/signer.pem" >>"$work/openssl.log" 2>&1 ||
    { cat "$work/openssl.log" >&2; die "openssl could not make the test certificates"; }
rm -f "$keys/ca.key"

# The copy, without the checkout's builds and git, but with its SDL.
tree="$out/source"
mkdir -p "$tree/build" &&
    tar -C "$source_dir" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$tree" -xf - &&
    ln -s "$source_dir/build/sdl-windows" "$tree/build/sdl-windows" || die "cannot copy the source to $tree"
next=$(raise_version "$tree") || die "cannot make the next version of $tree"

log="$out/build.log"
(
    cd "$tree" &&
        export CELLGARTH_WINDOWS_CERTIFICATE="$out/signer.pem" CELLGARTH_WINDOWS_KEY="$keys/signer.key" &&
        cmake --preset windows &&
        cmake --build --preset windows --target cellgarth2 cellgarth2_installer_pictures &&
        cpack --preset windows-package
) >"$log" 2>&1 || { tail -n 30 "$log" >&2; die "the build of version $next failed ($log)"; }
rm -f "$keys/signer.key"
for file in "cellgarth2-$next-win64.zip" "cellgarth2-$next-win64-setup.exe"; do
    [ -f "$tree/build/windows/packages/$file" ] || die "the build of version $next made no $file"
    ln -sf "source/build/windows/packages/$file" "$out/$file"
done
echo "Version $next, signed by a test authority: $out/cellgarth2-$next-win64.zip and $out/cellgarth2-$next-win64-setup.exe"
