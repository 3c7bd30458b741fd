# shellcheck shell=bash
# What every script needs, and all that building and running the program
# needs: the check of the checkout's path, installing Debian's packages,
# and the builds of CMakePresets.json. Sourced, not run, by every script in
# scripts/, first, and by the files of scripts/lib/ that need it, last: it
# moves to the checkout's root, where the scripts build, so that a path
# relative to the folder a script started in no longer holds after it. Each
# script therefore sources by absolute paths, made from its own folder:
#   here=$(CDPATH='' cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd) || exit 1
#   source "$here/common.sh"
# What only some scripts need is in scripts/lib/, each file sourced by the
# scripts that use it, and sourcing what it needs itself:
#   packages.sh       what the tests, the web and Windows builds install,
#                     with the names that differ between Debian releases;
#   architectures.sh  other Debian architectures beside the machine's own;
#   platforms.sh      SDL and other libraries built from Debian's sources
#                     for Windows and the web, and their paths' limits;
#   bench.sh          the benchmark scripts' rounds and medians;
#   source.sh         the release's tarballs (CI sources it too);
#   scratch.sh        scratch folders, and the end of what a script started;
#   project.sh        the changelog's date and the architectures' table
#                     (debian-architectures, read by debian-architectures.sh);
#   build-tree.sh     what a build tree says, through ctest's and CMake's
#                     own machine-readable output.
# The test harness (the checks, the virtual display, the web server, ...) is
# harness/shell.sh, which the scripts that start a display source themselves.

cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

# The characters that CMakeLists.txt refuses in the checkout's path, said
# here first, before anything is installed. docs/machine.md says why each
# is refused.
refused=
for character in '"' ';' '\' '#' '<' '>' '[' ']' ':' '|' '?' ','; do
    [[ $PWD == *"$character"* ]] && refused+=" $character"
done
if [ -n "$refused" ]; then
    echo "The checkout's path holds${refused}, which CMake cannot build in: $PWD" >&2
    echo "Move the checkout, or rename the folder, to a path without any of: \" ; \\ # < > [ ] : | ? ," >&2
    exit 1
fi
unset character refused

# What building and running the program needs. Mesa's software OpenGL gives
# SDL an accelerated renderer on machines without a GPU.
# shellcheck disable=SC2034 # read by the scripts that source this file
RUN_PACKAGES=(cmake make g++ libsdl2-dev libgl1-mesa-dri)
# What the run command needs besides where there is no display.
# shellcheck disable=SC2034 # read by the scripts that source this file
HEADLESS_PACKAGES=(xvfb imagemagick)

# Installs whichever of the named Debian packages are missing.
ensure_packages() {
    local missing=() package wanted
    for package in "$@"; do
        # A name without an architecture is the machine's own, or one for
        # every architecture: arm64's SDL alone does not stand for it.
        wanted="($(dpkg --print-architecture)|all)"
        [[ $package == *:* ]] && wanted='[^ ]+'
        dpkg-query -W -f='${Status} ${Architecture}\n' "$package" 2>/dev/null |
            grep -E "ok installed $wanted\$" >/dev/null || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q || exit 1
    # Another apt at work (unattended upgrades, or a second install sharing
    # the package cache) holds its locks for a while: dpkg's lock is waited
    # for, the cache's is tried again. apt speaks the C locale here, so that
    # its message about the lock reads the same in any language.
    # Its output is shown as it comes and kept in a variable, not a file,
    # so that nothing is left behind when the install is interrupted; tee
    # appends, so that a log file that standard output goes to keeps what
    # came before.
    local attempt output screen
    exec {screen}>&1
    for attempt in $(seq 30); do
        output=$(DEBIAN_FRONTEND=noninteractive as_root env LC_ALL=C apt-get install -y -q --no-install-recommends \
            -o DPkg::Lock::Timeout=300 "${missing[@]}" 2>&1 | tee -a "/dev/fd/$screen"
            exit "${PIPESTATUS[0]}") && { exec {screen}>&-; return 0; }
        [[ $output == *"Could not get lock"* ]] || break
        echo "apt is busy elsewhere; trying again in 10 s (attempt $attempt of 30)"
        sleep 10
    done
    exec {screen}>&-
    exit 1
}

# Runs a command as root: directly when root already, through sudo
# otherwise, saying so first.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        command -v sudo >/dev/null || { echo "Not root, and no sudo to run: $*" >&2; exit 1; }
        echo "Running as root, through sudo: $*" >&2
        sudo DEBIAN_FRONTEND="${DEBIAN_FRONTEND:-}" "$@"
    fi
}

# Every script installs what its tests need before it runs them, so a test
# skipped here would be one that never ran, unseen: CELLGARTH_NO_SKIPS=1
# makes a missing tool fail its test, and workflow fails when ctest reports
# any test skipped.
export CELLGARTH_NO_SKIPS=1

# Configures, builds and (where the preset has tests) tests one build of
# CMakePresets.json, using every core; further arguments (--fresh) go to
# cmake --workflow. Its standard output, where ctest lists what it
# skipped, is kept in build/workflow-PRESET.log. Two scripts that build in
# one tree (scripts/run and scripts/release in build/run, scripts/test-web
# and scripts/run-web in build/web) would race there, so the workflow holds
# a lock on the tree's .workflow.lock, and one started meanwhile waits for
# it, saying so. The lock is this shell's alone: the commands it runs do not
# inherit it, so a server or wineserver they leave running cannot hold it.
workflow() {
    local log="build/workflow-$1.log" status tree lock
    mkdir -p build || return 1
    tree=$(cmake -DWORKFLOW="$1" -P cmake/workflow-binary-dir.cmake) && [ -n "$tree" ] && mkdir -p "$tree" ||
        { echo "No build tree for the workflow $1" >&2; return 1; }
    # CMake's file API then writes the cache's entries as JSON at each
    # configure, for cache_value in scripts/lib/build-tree.sh.
    mkdir -p "$tree/.cmake/api/v1/query" && : >"$tree/.cmake/api/v1/query/cache-v2" || return 1
    exec {lock}>>"$tree/.workflow.lock" || return 1
    if ! flock -n "$lock"; then
        echo "Waiting for the build that another script runs in $tree to end" >&2
        flock "$lock" || { exec {lock}>&-; return 1; }
    fi
    CMAKE_BUILD_PARALLEL_LEVEL=$(nproc) CTEST_PARALLEL_LEVEL=$(nproc) cmake --workflow --preset "$1" "${@:2}" {lock}>&- |
        tee "$log" {lock}>&-
    local statuses=("${PIPESTATUS[@]}")
    status=${statuses[0]}
    exec {lock}>&-
    # The skipped tests are read from the log: one that tee could not write
    # holds nothing to read, and fails the workflow rather than pass it.
    grep -q "^The following tests did not run:" "$log" 2>/dev/null
    case "${statuses[1]}:$?" in
    0:1) ;;
    0:0)
        echo "FAIL: $1: ctest skipped the tests listed above; every tool is installed here, so none may be skipped" >&2
        status=1
        ;;
    *)
        echo "FAIL: $1: its log $log could not be written or read, so its skipped tests cannot be listed" >&2
        status=1
        ;;
    esac
    return "$status"
}
