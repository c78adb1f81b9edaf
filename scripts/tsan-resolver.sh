#!/bin/sh
# Builds the resolver threads' tests alone under the thread sanitizer (the
# resolver, the tests and two stubs) and runs them.
set -e
cd "$(dirname "$0")/.."
out=build/tsan-resolver
mkdir -p "$out"
c++ -std=c++17 -O1 -g -fsanitize=thread -pthread -Isrc -Itests $(pkg-config --cflags sdl2 libenet) -DGLIMMERHAVN_SOURCE="\"$(pwd)\"" \
  src/net/resolver.cpp src/shared/strings.cpp tests/net/resolver_test.cpp tests/net/tsan/resolverstubs.cpp \
  tests/testmain.cpp $(pkg-config --libs sdl2 libenet) -lgtest -ldl -o "$out/resolver_test"
TSAN_OPTIONS="halt_on_error=1" "$out/resolver_test"
