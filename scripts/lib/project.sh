# shellcheck shell=bash
# The project's own records, read alike by the scripts, the tests and the
# build: the changelog's latest date and the table of Debian architectures.
# Sourced by scripts/release, by scripts/lib/architectures.sh and by the
# test harness (harness/shell.sh).
#
#   changelog_date FILE the latest entry's date: "EPOCH YYYY-MM-DD"
#   debian_architectures [-f FIELD] [CONDITION...]  the architectures of the
#                       table scripts/lib/debian-architectures, each on a
#                       line of its own

# This file's folder, scripts/lib, as an absolute path: the script that
# sources it may move to another folder after.
project_lib=$(CDPATH='' cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) || exit 1

# The date of a Debian changelog's latest entry, "EPOCH YYYY-MM-DD": the
# build's own reader (cmake/changelog-date.sh, which says what it takes),
# so that the tests, the scripts and the build read it alike.
changelog_date() { bash "$project_lib/../../cmake/changelog-date.sh" "$@"; }

# The Debian architectures that the project builds for, read from its one
# table by scripts/lib/debian-architectures.sh, which says how to ask.
debian_architectures() { bash "$project_lib/debian-architectures.sh" "$@"; }
