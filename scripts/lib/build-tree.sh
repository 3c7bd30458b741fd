# shellcheck shell=bash
# What a build tree says, read from what CMake and ctest write for other
# programs (JSON), not from what they print for people. Sourced by
# scripts/release and scripts/test-windows; needs python3, which both
# install.
#
#   cache_value TREE NAME   the value of the cache entry NAME of the build
#                       tree TREE, from CMake's file API: the cache-v2 reply
#                       that workflow in scripts/common.sh asks for at each
#                       configure. Status 1, printing nothing, where the
#                       tree has no reply or the cache no such entry
#   test_names TREE ARGUMENT...     the names of the tests that ctest's
#                       ARGUMENTs (-L, -R, -FA, ...) select in TREE, each
#                       on a line of its own, from ctest --show-only=json-v1

cache_value() {
    python3 - "$1" "$2" <<'EOF'
import glob, json, os, sys

tree, name = sys.argv[1:]
reply = os.path.join(tree, ".cmake", "api", "v1", "reply")
# The index whose name sorts last is the newest configure's.
indexes = sorted(glob.glob(os.path.join(glob.escape(reply), "index-*.json")))
if not indexes:
    sys.exit(1)
with open(indexes[-1], encoding="utf-8") as file:
    cache = json.load(file)["reply"].get("cache-v2")
if not cache:
    sys.exit(1)
with open(os.path.join(reply, cache["jsonFile"]), encoding="utf-8") as file:
    entries = json.load(file)["entries"]
for entry in entries:
    if entry["name"] == name:
        print(entry["value"])
        sys.exit(0)
sys.exit(1)
EOF
}

test_names() {
    local tree=$1
    shift
    LC_ALL=C ctest --test-dir "$tree" --show-only=json-v1 "$@" |
        python3 -c 'import json, sys
for test in json.load(sys.stdin)["tests"]:
    print(test["name"])'
}
