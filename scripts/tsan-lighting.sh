#!/bin/sh
# Under the thread sanitizer: builds the lightmap workers' ring and hand-over
# tests and the threaded PVS generation alone (their sources, the tests and a
# few stubs) and runs them; then builds the program itself into build/tsan and
# runs whole bakes on 8 worker threads (calclight, then patchlight in edit
# mode) on a test world and a shipped map under a virtual display. Any report
# fails.
set -e
cd "$(dirname "$0")/.."
out=build/tsan-lighting
mkdir -p "$out"
c++ -std=c++17 -O1 -g -fsanitize=thread -pthread -Isrc -Itests $(pkg-config --cflags sdl2) -DGLIMMERHAVN_SOURCE="\"$(pwd)\"" \
  src/lighting/lightworkers.cpp src/lighting/lightmaps.cpp tests/lighting/lightworkers_test.cpp \
  tests/lighting/tsan/lightstubs.cpp tests/testmain.cpp \
  $(pkg-config --libs sdl2) -lgtest -ldl -o "$out/lightworkers_test"
TSAN_OPTIONS="halt_on_error=1" "$out/lightworkers_test"
c++ -std=c++17 -O1 -g -fsanitize=thread -pthread -Isrc -Itests $(pkg-config --cflags sdl2) -DGLIMMERHAVN_SOURCE="\"$(pwd)\"" \
  src/lighting/pvs.cpp src/lighting/pvscell.cpp src/lighting/pvsbuild.cpp tests/lighting/tsan/pvsthreads.cpp \
  tests/lighting/tsan/pvsstubs.cpp tests/testmain.cpp \
  $(pkg-config --libs sdl2) -lgtest -ldl -o "$out/pvsthreads_test"
TSAN_OPTIONS="halt_on_error=1" "$out/pvsthreads_test"

flags="-fsanitize=thread"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMMERHAVN_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build build/tsan -j "${JOBS:-$(nproc)}" --target glimmerhavn
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
status=0
for map in "tests/data lit_room" ". havnhall"; do
  set -- $map
  rm -f "$home"/tsan.*
  SDL_AUDIODRIVER=dummy TSAN_OPTIONS="suppressions=$(pwd)/tests/lighting/tsan/program.supp log_path=$home/tsan" \
    timeout 900 xvfb-run -a -s "-screen 0 640x480x24" build/tsan/glimmerhavn -q"$home/" -k"$(pwd)/$1" -g"$home/$2.txt" \
    -t0 -w320 -h240 -l"$2" -x"lightthreads 8; calclight 1; edittoggle; patchlight; quit" >/dev/null 2>&1 || status=1
  if ! grep -q "^generated " "$home/$2.txt" || ! grep -q "^patched 0 " "$home/$2.txt"; then
    echo "tsan-lighting: $2 did not bake" >&2
    cat "$home/$2.txt" >&2
    status=1
  fi
  if ls "$home"/tsan.* >/dev/null 2>&1; then
    cat "$home"/tsan.* >&2
    status=1
  fi
done
[ $status = 0 ] && echo "tsan-lighting: no reports"
exit $status
