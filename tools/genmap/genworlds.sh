#!/bin/sh
# Regenerates the test worlds under tests/data/packages/base/ (maps, their
# configuration files, entity lists and the maze's sight list) with the map
# generator of the release build. World names given as arguments limit it to
# those worlds. The output is the same on every run.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
scripts/build.sh release >/dev/null
mkdir -p tests/data
if [ $# -eq 0 ]; then set -- -t; fi
exec build/release/genmap -q"$root/tests/data" -k"$root/" "$@"
