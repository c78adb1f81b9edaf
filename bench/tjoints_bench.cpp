// T-joint fixing on generated terrain of growing width, where faces of three
// sizes meet. The cost per visible face should stay flat.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "render/tjoints.h"
#include "script/script.h"
#include "shared/files.h"
#include "world/mapfile.h"
#include "world/world.h"

#include "benchprogram.h"
#include "facecount.h"
#include "largemap.h"

namespace
{
    diza &solidat(const ivec3 &p, int size)
    {
        ivec3 o;
        int s;
        diza &c = findcubeat(p, size, o, s);
        if(c.children) dropchildren(c);
        solidfaces(c);
        return c;
    }

    // Tiles of 16 x 16 units at random heights (multiples of 16); the top
    // 16 units of each tile are one cube, eight 8-unit cubes or 64 4-unit
    // cubes, so neighbouring tops and sides meet with different sizes.
    void buildterrain(int width)
    {
        freecubeoctet(worldroot);
        mapscale = 12;
        mapsize = 1 << mapscale;
        worldroot = newcubeoctet(facesempty, matair);
        std::mt19937 rng(1234);
        const int base = 1024;
        for(int x = 0; x < width; x += 16)
            for(int y = 0; y < width; y += 16)
            {
                int h = 16 * int(1 + rng() % 4), cell = 16 >> (rng() % 3);
                for(int z = 0; z < h - 16; z += 16) solidat(ivec3(base + x, base + y, base + z), 16);
                for(int dx = 0; dx < 16; dx += cell)
                    for(int dy = 0; dy < 16; dy += cell)
                        for(int dz = 0; dz < 16; dz += cell) solidat(ivec3(base + x + dx, base + y + dy, base + h - 16 + dz), cell);
            }
    }
}

static void fixtjointsterrain(benchmark::State &state)
{
    buildterrain(int(state.range(0)));
    int faces = countfaces(worldroot, ivec3(0, 0, 0), mapsize / 2);
    for(auto _ : state) fixtjoints();
    state.counters["faces"] = faces;
    state.counters["points"] = tjointlist.length;
    state.counters["perface"] = benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(fixtjointsterrain)->Arg(384)->Arg(640)->Arg(896)->Arg(1280)->Arg(1664)->Unit(benchmark::kMillisecond);

// The same pass on the large generated map the map benchmarks load: its cost
// per face should be the terrain's.
static void fixtjointslargemap(benchmark::State &state)
{
    buildlargeworld();
    int faces = countfaces(worldroot, ivec3(0, 0, 0), mapsize / 2);
    for(auto _ : state) fixtjoints();
    state.counters["faces"] = faces;
    state.counters["points"] = tjointlist.length;
    state.counters["perface"] = benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(fixtjointslargemap)->Unit(benchmark::kMillisecond)->Iterations(3);

// The large map as the program has it once it has been saved and read back,
// which is how `map` finds it: a stored face lies in its cube's plane and a
// face stored without positions has its cube's corners, so lines are longer
// and points many more than in the map as built.
static void fixtjointssavedlargemap(benchmark::State &state)
{
    std::string home = "/tmp/tjoints_bench_" + std::to_string(getpid()) + "/";
    if(chdir(benchprogram::sourcetree().c_str()) || system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()))
    {
        state.SkipWithError("no home folder");
        return;
    }
    initargidents();
    assignhomefolder(home.c_str());
    buildlargeworld();
    bool read = writemapfile("largemap") && readmapfile("largemap");
    (void)system(("rm -rf '" + home + "'").c_str());
    if(!read)
    {
        state.SkipWithError("the map could not be saved and read");
        return;
    }
    int faces = countfaces(worldroot, ivec3(0, 0, 0), mapsize / 2);
    for(auto _ : state) fixtjoints();
    state.counters["faces"] = faces;
    state.counters["points"] = tjointlist.length;
    state.counters["perface"] = benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(fixtjointssavedlargemap)->Unit(benchmark::kMillisecond)->Iterations(3);
