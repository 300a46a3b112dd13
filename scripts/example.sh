#!/usr/bin/env bash
# Builds zam and runs it on the example node under examples/node. The node is
# copied to a temporary directory first, so the run's moves and logs leave
# the repository as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

scripts/deps.sh build
cmake -S . -B build -G Ninja >/dev/null
ninja -C build zam

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r examples/node "$work/node"
cd "$work/node"
set +e
"$repo/build/zam" -lzam.log "$@"
code=$?
set -e
echo
echo "zam ended with exit code $code"
echo "---- zam.log"
cat zam.log
