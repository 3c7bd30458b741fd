#!/usr/bin/env bash
# The page's weight as a visitor downloads it: the WebAssembly and the
# JavaScript of the site, each compressed with gzip -9, together at most
# LIMIT bytes, so that what was cut out of the page does not creep back.
# Usage: weight_test.sh SITE_DIR LIMIT
set -u -o pipefail
site=$1
limit=$2
source "$(dirname "$0")/../../harness/shell.sh"
begin_checks web-weight

total=0
files=0
for file in "$site"/*.wasm "$site"/*.js; do
    [ -e "$file" ] || continue
    size=$(gzip -9c "$file" | wc -c)
    echo "$(basename "$file"): $(stat -c %s "$file") bytes, $size gzipped"
    total=$((total + size))
    files=$((files + 1))
done
[ "$files" -ge 2 ] && pass "the site has its WebAssembly and JavaScript ($files files)" ||
    fail "the site $site has $files .wasm and .js files, not the module and its loader"
((total <= limit)) && pass "together $total bytes gzipped, within the limit of $limit" ||
    fail "together $total bytes gzipped, more than the limit of $limit: what made the page heavier?"
finish
