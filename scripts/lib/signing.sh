# shellcheck shell=bash
# The release's OpenPGP signatures, made with a key from the user's own
# GnuPG keyring (GNUPGHOME, as gpg finds it); no key is ever written
# anywhere else. Sourced by scripts/release; it sources apt-repository.sh,
# whose repository it signs. docs/release.md says how users check them.

# shellcheck source=scripts/lib/apt-repository.sh
source "$(dirname "${BASH_SOURCE[0]}")/apt-repository.sh"

# Prints the fingerprint of the one key that $1 names, whose secret part
# is in the keyring and which can sign; fails, saying why, otherwise.
signing_key() {
    local keys count
    keys=$(LC_ALL=C gpg --batch --with-colons --list-secret-keys -- "$1" 2>/dev/null |
        awk -F: '$1 == "sec" { key = 1; usable = ($12 ~ /[sS]/); next }
                 $1 == "fpr" && key { if (usable) print $10; key = 0 }')
    count=$(grep -c . <<<"$keys")
    if ((count != 1)); then
        echo "The key $1 must name one key that can sign and whose secret part is in the GnuPG keyring ($(gpgconf --list-dirs homedir 2>/dev/null)); it names $count" >&2
        echo "List them with: gpg --list-secret-keys" >&2
        return 1
    fi
    echo "$keys"
}

# Signs the release in the folder $1 with the key $2: SHA256SUMS.asc, the
# detached signature of SHA256SUMS; cellgarth2-archive-keyring.pgp, the
# public key as a binary keyring, which apt and gpgv or sqv read; and the
# apt repository's InRelease and Release.gpg.
sign_release() {
    local release=$1 key
    key=$(signing_key "$2") || return 1
    gpg --batch --yes --quiet --local-user "$key" --digest-algo SHA512 --armor --detach-sign \
        --output "$release/SHA256SUMS.asc" "$release/SHA256SUMS" &&
        gpg --batch --yes --quiet --export --export-options export-clean,export-minimal \
            --output "$release/cellgarth2-archive-keyring.pgp" "$key" &&
        [ -s "$release/cellgarth2-archive-keyring.pgp" ] &&
        sign_apt_repository "$release/apt" "$key"
}
