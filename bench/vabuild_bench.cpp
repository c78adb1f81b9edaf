// The full geometry rebuild (t-joints, partition, vertex arrays, upload) on
// generated terrain in worlds of 1024 and 4096, the terrain covering half the
// world's width, and on the large map the map benchmarks share. The cost per
// visible face ("perface") should stay flat between them. Needs a display
// (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <random>

#include "gl/gl.h"
#include "render/va.h"
#include "world/world.h"

#include "benchgl.h"
#include "facecount.h"
#include "largemap.h"
#include "../tests/world/solidcube.h"

namespace
{
    bool startgl()
    {
        static int state = 0;
        if(state) return state > 0;
        state = -1;
        if(!openbenchwindow("geometry bench", 320, 240)) return false;
        state = 1;
        return true;
    }

    diza &solidat(const ivec3 &p, int size, int tex) { return placesolidcube(p, size, tex); }

    // Tiles of 16 x 16 units at random heights over half the world's width;
    // each tile's top 16 units are one cube, eight or 64, so sizes meet.
    void buildterrain(int scale)
    {
        if(worldroot) freecubeoctet(worldroot);
        mapscale = scale;
        mapsize = 1 << mapscale;
        worldroot = newcubeoctet(facesempty, matair);
        std::mt19937 rng(1234);
        const int base = mapsize / 4, width = mapsize / 2;
        for(int x = 0; x < width; x += 16)
            for(int y = 0; y < width; y += 16)
            {
                int h = 16 * int(1 + rng() % 4), cell = 16 >> (rng() % 3), tex = 1 + int(rng() % 4);
                for(int z = 0; z < h - 16; z += 16) solidat(ivec3(base + x, base + y, base + z), 16, tex);
                for(int dx = 0; dx < 16; dx += cell)
                    for(int dy = 0; dy < 16; dy += cell)
                        for(int dz = 0; dz < 16; dz += cell)
                            solidat(ivec3(base + x + dx, base + y + dy, base + h - 16 + dz), cell, tex);
            }
        resetcubeplanecache();
    }

    void rebuild(benchmark::State &state, bool large)
    {
        if(!startgl())
        {
            state.SkipWithError("no GL context");
            return;
        }
        if(large)
        {
            buildlargeworld();
            resetcubeplanecache();
        }
        else buildterrain(int(state.range(0)));
        int faces = countfaces(worldroot, ivec3(0, 0, 0), mapsize / 2);
        for(auto _ : state) rebuildgeometry(false);
        state.counters["faces"] = faces;
        state.counters["arrays"] = vertexarraycount;
        state.counters["tris"] = worldtricount;
        state.counters["facespersec"] = benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate);
        state.counters["perface"] = benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        clearvas(worldroot);
    }
}

static void rebuildterrain(benchmark::State &state) { rebuild(state, false); }
BENCHMARK(rebuildterrain)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond);

static void rebuildlargemap(benchmark::State &state) { rebuild(state, true); }
BENCHMARK(rebuildlargemap)->Iterations(2)->Unit(benchmark::kMillisecond);
