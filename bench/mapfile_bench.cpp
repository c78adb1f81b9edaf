// Loading and saving generated maps of growing world size: a floor of
// deformed cubes with surfaces, written once and read back each iteration.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

#include "script/script.h"
#include "shared/files.h"
#include "world/world.h"

namespace
{
    void sethome()
    {
        static bool done = false;
        if(done) return;
        done = true;
        initargidents();
        std::string home = "/tmp/mapfile_bench_" + std::to_string(getpid());
        system(("mkdir -p " + home).c_str());
        assignhomefolder(home.c_str());
    }

    void buildworld(int scale)
    {
        clearmapstate();
        freecubeoctet(worldroot);
        mapscale = scale;
        mapsize = 1 << scale;
        worldroot = newcubeoctet(facesempty, matair);
        splitlargecubes(worldroot, mapsize / 2);
        std::mt19937 rng(42);
        int cell = maximum(16, mapsize / 128);
        ivec3 o;
        int s;
        for(int x = 0; x < mapsize; x += cell)
            for(int y = 0; y < mapsize; y += cell)
            {
                diza &c = findcubeat(ivec3(x, y, 0), cell, o, s);
                solidfaces(c);
                if(rng() % 3 == 0) c.edges[8 + rng() % 4] = 0x40;
                for(int n = 0; n < 6; n++) c.texture[n] = ushort(1 + rng() % 8);
                brightencube(c);
            }
    }
}

static void savemaps(benchmark::State &state)
{
    sethome();
    buildworld(int(state.range(0)));
    for(auto _ : state) benchmark::DoNotOptimize(writemapfile("benchmap"));
}
BENCHMARK(savemaps)->DenseRange(10, 16, 2)->Unit(benchmark::kMillisecond);

static void loadmaps(benchmark::State &state)
{
    sethome();
    buildworld(int(state.range(0)));
    writemapfile("benchmap");
    for(auto _ : state) benchmark::DoNotOptimize(readmapfile("benchmap"));
}
BENCHMARK(loadmaps)->DenseRange(10, 16, 2)->Unit(benchmark::kMillisecond);
