# shellcheck shell=bash
# Other Debian architectures beside the machine's own, for the cross builds
# of scripts/test-arch and scripts/release: adding them to dpkg, whether the
# release and its registry have one, and whether their libraries can be
# installed beside the machine's. Sourced by scripts/test-arch and
# scripts/release; it reads the architectures' table through project.sh.

# shellcheck source=scripts/lib/project.sh
source "$(dirname "${BASH_SOURCE[0]}")/project.sh"
# scripts/common.sh last, as it moves to the checkout's root.
# shellcheck source=scripts/common.sh
declare -F ensure_packages >/dev/null || source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"

# Adds each architecture named to dpkg's architectures, where it is missing,
# so that SDL and GoogleTest for it can be installed through multiarch.
enable_architectures() {
    local arch added=0
    for arch in "$@"; do
        dpkg --print-foreign-architectures | grep -x "$arch" >/dev/null && continue
        echo "Adding $arch to dpkg's architectures"
        as_root dpkg --add-architecture "$arch" || exit 1
        added=1
    done
    ((added == 0)) || as_root apt-get update -q || exit 1
}

# Fails, saying so in one line for each, where a library that every
# architecture must have at one version (Multi-Arch: same: the C library and
# GCC's runtime) is installed here at a version that the registry has not
# yet built for one of the architectures named, and at no later one: apt
# could then install none of that architecture's libraries beside this
# machine's, and would say so in a hundred lines of "not installable". A
# security update reaches some architectures hours or days after others.
# Asked once the machine's own packages are installed, which may have
# updated its C library; docs/release.md ("When the architectures'
# versions disagree") says what to do.
multiarch_versions_agree() {
    local arch package native version newest status=0
    for package in libc6 libgcc-s1 libstdc++6; do
        native=$(dpkg-query -W -f='${Version}' "$package:$(dpkg --print-architecture)" 2>/dev/null) && [ -n "$native" ] ||
            continue
        for arch in "$@"; do
            newest=
            # Debian's versions hold no spaces.
            for version in $(LC_ALL=C apt-cache show "$package:$arch" 2>/dev/null | sed -n 's/^Version: //p'); do
                if [ -z "$newest" ] || dpkg --compare-versions "$version" gt "$newest"; then newest=$version; fi
            done
            [ -z "$newest" ] || dpkg --compare-versions "$newest" ge "$native" && continue
            echo "$package is $native here ($(dpkg --print-architecture)), but the registry has no $arch build of it yet" \
                "(at most $newest), so $arch's libraries cannot be installed beside this machine's: see docs/release.md" >&2
            status=1
        done
    done
    return "$status"
}

# Succeeds where this Debian release has architecture $1: apt knows its
# cross toolchain (crossbuild-essential-$1), and the package registry serves
# its packages (the Release file of apt's sources names it, so that SDL and
# GoogleTest for it can be installed). Says otherwise which it lacks, and
# which release first has it where this one is older. apt's lists are read
# first where there are none.
debian_has_architecture() {
    local release number since served
    release=$(. /etc/os-release && echo "${PRETTY_NAME:-this system}")
    apt-cache show "crossbuild-essential-$1" >/dev/null 2>&1 || as_root apt-get update -q >/dev/null || exit 1
    if ! apt-cache show "crossbuild-essential-$1" >/dev/null 2>&1; then
        number=$(. /etc/os-release && echo "${VERSION_ID:-}")
        since=$(debian_architectures -f since "name=$1")
        if [[ $number =~ ^[0-9]+$ && $since =~ ^[0-9]+$ ]] && ((number < since)); then
            echo "$release has no $1: Debian $since is the first release with it" >&2
        else
            echo "$release has no cross toolchain for $1 (crossbuild-essential-$1)" >&2
        fi
        return 1
    fi
    served=$(registry_architectures)
    grep -x -- "$1" <<<"$served" >/dev/null && return 0
    echo "$release has no $1: its package registry serves none (it serves ${served//$'\n'/ })" >&2
    return 1
}

# The architectures that the package registry serves, each on a line of its
# own: those that the Release files of apt's sources name.
registry_architectures() {
    local lists
    eval "$(apt-config shell lists Dir::State::Lists/d)"
    cat "${lists:-/var/lib/apt/lists}"/*Release 2>/dev/null | LC_ALL=C sed -n 's/^Architectures: *//p' | tr -s ' ' '\n' | LC_ALL=C sort -u
}
