#!/bin/sh
# fuzz.sh NAME [SECONDS [libFuzzer options...]]: runs the harness
# tests/fuzz/fuzz_NAME.cpp of the fuzzing build (scripts/build.sh fuzz) for
# SECONDS (default 60) from its seeds in tests/fuzz/corpus/NAME. New inputs
# collect in build/fuzz/work/NAME/corpus, findings land in build/fuzz/work/NAME/
# (crash-*, leak-*, oom-*, timeout-*). tests/fuzz/NAME.options, when present,
# holds further options for that harness; options given here come last.
set -e
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: scripts/fuzz.sh NAME [SECONDS [libFuzzer options...]]" >&2; exit 2; }
name=$1
seconds=${2:-60}
shift
[ $# -gt 0 ] && shift
# Paths are absolute: a harness works in a temporary folder of its own.
top=$(pwd)
build=${FUZZBUILD:-$top/build/fuzz}
bin=$build/tests/fuzz/fuzz_$name
[ -x "$bin" ] || { echo "fuzz.sh: no harness $bin (scripts/build.sh fuzz builds them)" >&2; exit 2; }
work=$build/work/$name
mkdir -p "$work/corpus"
opts="-timeout=10 -rss_limit_mb=2048 -max_len=65536"
[ -f "tests/fuzz/$name.options" ] && opts="$opts $(cat "tests/fuzz/$name.options")"
[ -f "tests/fuzz/$name.dict" ] && opts="$opts -dict=$top/tests/fuzz/$name.dict"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Standard output is closed: the program's console lines would slow the run.
# shellcheck disable=SC2086
exec "$bin" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$work/" \
  $opts "$@" "$work/corpus" "$top/tests/fuzz/corpus/$name"
