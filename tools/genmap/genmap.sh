#!/bin/sh
# Regenerates the shipped maps, packages/base/<name>.ogz and <name>.cfg, and
# their waypoint files <name>.wpt (walked on each saved map), with the map
# generator of the release build (built first when missing or old); the
# release build's program, started offscreen, bakes their visibility sets.
# Map names given as arguments limit it to those maps. The output is the same
# on every run, so an unchanged generator leaves the files as they are.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
scripts/build.sh release >/dev/null
exec build/release/genmap "$@"
