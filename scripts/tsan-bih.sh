#!/bin/sh
# Builds the bounding-interval-hierarchy thread test alone under the thread
# sanitizer (the tree's source, the test and a few stubs: seconds, not the
# whole program) and runs it.
set -e
cd "$(dirname "$0")/.."
out=build/tsan-bih
mkdir -p "$out"
c++ -std=c++17 -O1 -g -fsanitize=thread -pthread -Isrc -Itests $(pkg-config --cflags sdl2) -DGLIMMERHAVN_SOURCE="\"$(pwd)\"" \
  src/physics/bih.cpp tests/physics/bihthreads_test.cpp tests/physics/tsan/bihstubs.cpp tests/testmain.cpp \
  -lgtest -ldl -o "$out/bihthreads_test"
TSAN_OPTIONS="halt_on_error=1" "$out/bihthreads_test"
