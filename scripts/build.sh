#!/bin/sh
# build.sh release|sanitize|fuzz: configures and builds one build type under
# build/. fuzz is the clang build of the libFuzzer harnesses (tests/fuzz/).
set -e
kind=${1:-release}
case "$kind" in
  release) flags="-DCMAKE_BUILD_TYPE=Release -DGLIMMERHAVN_SANITIZE=OFF" ;;
  sanitize) flags="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMMERHAVN_SANITIZE=ON -DGLIMMERHAVN_BENCH=OFF" ;;
  fuzz) flags="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DGLIMMERHAVN_FUZZ=ON -DGLIMMERHAVN_BENCH=OFF" ;;
  *) echo "build.sh: unknown build type $kind" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
gen=""
command -v ninja >/dev/null 2>&1 && gen="-G Ninja"
[ -f "build/$kind/CMakeCache.txt" ] && gen=""
cmake -S . -B "build/$kind" $gen $flags >/dev/null
cmake --build "build/$kind" -j "${JOBS:-$(nproc)}"
