// PVS generation and its run-time query on a generated 512 world of rooms:
// `genpvs 32` on 1, 4 and 8 worker threads (wall time, unique cells, kB of
// data, the process's peak memory), and `pvsboxhidden` on random boxes from
// a cell behind walls (ns per query). No GL: one stand-in vertex array gives
// the geometry bounds.
//
// Measured on the shared build machine (15 cores, other builds running, so
// the thread figures understate the speed-up): 1 thread 9.5 s wall (5.6 s
// processor), 4 threads 5.0 s, 8 threads 3.5 s; 745 unique cells, 20.3 kB,
// peak 17 MB; `pvsboxhidden` 34 ns processor time per query (72 ns wall),
// 92% of the boxes hidden.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <random>
#include <vector>

#include "lighting/pvs.h"
#include "render/va.h"
#include "world/world.h"

namespace
{
    vertexarray bounds;

    // A grid of 64-unit rooms with walls 16 thick and a door in every
    // other wall, floors and ceilings solid.
    void buildworld()
    {
        static bool built = false;
        if(built) return;
        built = true;
        freecubeoctet(worldroot);
        mapscale = 9;
        mapsize = 1 << mapscale;
        worldroot = newcubeoctet(facesempty, matair);
        ivec3 o;
        int s;
        for(int x = 0; x < mapsize; x += 16)
            for(int y = 0; y < mapsize; y += 16)
                for(int z = 0; z < mapsize; z += 16)
                {
                    bool wallx = x % 80 == 0, wally = y % 80 == 0, floor = z < 64 || z >= 192;
                    bool door = (wallx && (y / 80) % 2 == 0 && y % 80 == 32 && z == 64) ||
                                (wally && (x / 80) % 2 == 1 && x % 80 == 32 && z == 64);
                    if((wallx || wally || floor) && !door) solidfaces(findcubeat(ivec3(x, y, z), 16, o, s));
                }
        resetcubeplanecache();
        bounds.vertexmin = ivec3(0, 0, 0);
        bounds.vertexmax = ivec3(mapsize, mapsize, mapsize);
        allvertexarrays.add(&bounds);
    }

    long peakkb()
    {
        rusage u;
        getrusage(RUSAGE_SELF, &u);
        return u.ru_maxrss;
    }
}

static void genpvsthreads(benchmark::State &state)
{
    buildworld();
    pvsthreads = int(state.range(0));
    for(auto _ : state) genpvs(32);
    state.counters["unique"] = viewcells.length;
    state.counters["kB"] = pvsbuffer.length / 1024.0;
    state.counters["peakMB"] = peakkb() / 1024.0;
}
BENCHMARK(genpvsthreads)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

static void boxhidden(benchmark::State &state)
{
    buildworld();
    if(viewcells.empty())
    {
        pvsthreads = 0;
        genpvs(32);
    }
    selectviewcell(vec3f(100, 100, 100));
    if(!viewcellpvs)
    {
        state.SkipWithError("no view cell");
        return;
    }
    std::mt19937 rng(5);
    std::vector<ivec3> boxes;
    for(int i = 0; i < 4096; i++)
    {
        ivec3 lo(int(rng() % 480), int(rng() % 480), int(rng() % 480));
        int size = 4 << (rng() % 4);
        boxes.push_back(lo);
        boxes.push_back(lo + ivec3(size, size, size));
    }
    size_t i = 0, hidden = 0;
    for(auto _ : state)
    {
        hidden += pvsboxhidden(boxes[i], boxes[i + 1]);
        i = (i + 2) & 8191;
    }
    benchmark::DoNotOptimize(hidden);
    state.counters["hiddenshare"] = benchmark::Counter(double(hidden), benchmark::Counter::kAvgIterations);
}
BENCHMARK(boxhidden);
