#!/bin/sh
# Builds and runs every test: the release build, then the sanitizer build.
# Exits non-zero on the first failure. GL tests get a virtual display.
set -e
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
echo "== thread sanitizer: tree rays"
scripts/tsan-bih.sh >/dev/null
echo "== thread sanitizer: resolver threads"
scripts/tsan-resolver.sh >/dev/null
echo "== thread sanitizer: lightmap workers"
scripts/tsan-lighting.sh >/dev/null
for kind in release sanitize; do
  echo "== $kind build"
  scripts/build.sh "$kind"
  echo "== $kind tests"
  xvfb-run -a -s "-screen 0 1280x720x24" ctest --test-dir "build/$kind" --output-on-failure -j "$jobs" --timeout 600
done
# The sanitizer run ends with a short run of every fuzz harness (clang
# build), a few at a time.
echo "== fuzz build"
scripts/build.sh fuzz
echo "== fuzz runs"
fuzzjobs=$((jobs < 6 ? jobs : 6))
ctest --test-dir build/fuzz --output-on-failure -j "$fuzzjobs" --timeout 900
echo "all tests passed"
