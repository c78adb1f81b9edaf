// Remip and face merging on generated worlds: a floor of 8-unit cubes with
// two textures and scattered slabs and blocks, of growing width.
#include <benchmark/benchmark.h>

#include <random>

#include "world/world.h"

namespace
{
    // A world of 2^scale whose floor covers `width` x `width` units.
    void buildworld(int scale, int width)
    {
        freecubeoctet(worldroot);
        mapscale = scale;
        mapsize = 1 << scale;
        worldroot = newcubeoctet(facesempty, matair);
        std::mt19937 rng(42);
        ivec3 o;
        int s;
        for(int x = 0; x < width; x += 8)
            for(int y = 0; y < width; y += 8)
            {
                diza &c = findcubeat(ivec3(x, y, 0), 8, o, s);
                solidfaces(c);
                for(int n = 0; n < 6; n++) c.texture[n] = ushort(1 + rng() % 2);
                if(rng() % 5 == 0) c.faces[2] = 0x40404040;
            }
        for(int k = 0; k < width / 8; k++)
        {
            int size = 16 << (rng() % 3);
            diza &c = findcubeat(ivec3(int(rng() % (width / size)) * size, int(rng() % (width / size)) * size, size), size, o, s);
            if(c.children) dropchildren(c);
            solidfaces(c);
        }
    }
}

static void remipworld(benchmark::State &state)
{
    int width = int(state.range(0));
    for(auto _ : state)
    {
        state.PauseTiming();
        buildworld(12, width);
        state.ResumeTiming();
        remipall(true);
    }
    state.counters["octets"] = cubeoctetcount;
}
BENCHMARK(remipworld)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

static void mergefaces(benchmark::State &state)
{
    buildworld(12, int(state.range(0)));
    remipall(true);
    for(auto _ : state) mergeworldfaces();
    state.counters["octets"] = cubeoctetcount;
}
BENCHMARK(mergefaces)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
