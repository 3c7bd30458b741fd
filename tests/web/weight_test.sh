#!/usr/bin/env bash
# The page's weight as a visitor downloads it: the site's WebAssembly and
# JavaScript, each compressed with gzip -9, together at most LIMIT bytes, so
# that what was cut out of the page does not creep back. The files named
# after LIMIT (the module, its loader, the service worker) must be there:
# a site without one of them fails, rather than weighing less. Any other
# .wasm or .js file in the site is counted too.
# Usage: weight_test.sh SITE_DIR LIMIT FILE...
set -u -o pipefail
site=$1
limit=$2
shift 2
required=("$@")
# shellcheck source=../../harness/shell.sh
source "$(dirname "$0")/../../harness/shell.sh"
begin_checks web-weight

((${#required[@]})) || die "no file named that the site must have"
missing=()
for name in "${required[@]}"; do
    [ -f "$site/$name" ] || missing+=("$name")
done
((${#missing[@]} == 0)) && pass "the site has ${required[*]}" ||
    fail "the site $site lacks ${missing[*]}"

total=0
for file in "$site"/*.wasm "$site"/*.js; do
    [ -e "$file" ] || continue
    size=$(gzip -9c "$file" | wc -c) && ((size > 0)) || { fail "cannot compress $file"; continue; }
    echo "$(basename "$file"): $(stat -c %s "$file") bytes, $size gzipped"
    total=$((total + size))
done
((total <= limit)) && pass "together $total bytes gzipped, within the limit of $limit" ||
    fail "together $total bytes gzipped, more than the limit of $limit: what made the page heavier?"
finish
