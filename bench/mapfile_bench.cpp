// Loading and saving generated maps of growing world size: a floor of
// deformed cubes with surfaces, written once and read back each iteration.
// The large map case compares loading with zlib inflating the same file, in
// the same run, so the ratio does not depend on the machine.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

#include "script/script.h"
#include "shared/files.h"
#include "world/world.h"

#include "largemap.h"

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

    void resetworld(int scale)
    {
        clearmapstate();
        freecubeoctet(worldroot);
        mapscale = scale;
        mapsize = 1 << scale;
        worldroot = newcubeoctet(facesempty, matair);
    }

    void buildworld(int scale)
    {
        resetworld(scale);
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

    // About 1.5M cubes, written once per run as "largemap".
    int largemapcubes = 0;
    std::string largemapfile;
    void buildlargemap()
    {
        if(largemapcubes) return;
        sethome();
        largemapcubes = buildlargeworld();
        writemapfile("largemap");
        largemapfile = std::string(homefolder()) + "packages/base/largemap.ogz";
    }

    double seconds(std::chrono::steady_clock::time_point since)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }

    // zlib reading the whole file in 64 KiB pieces; the unpacked size.
    long long inflatefile(const std::string &file)
    {
        gzFile gz = gzopen(file.c_str(), "rb");
        if(!gz) abort();
        static char buf[65536];
        long long total = 0;
        for(int got; (got = gzread(gz, buf, sizeof(buf))) > 0;) total += got;
        gzclose(gz);
        return total;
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

// Goal: the ratio counter (load time over inflate time) at most 2.
static void loadlargemap(benchmark::State &state)
{
    buildlargemap();
    double load = 0, inflate = 0;
    long long unpacked = 0;
    for(auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        unpacked = inflatefile(largemapfile);
        inflate += seconds(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(readmapfile("largemap"));
        load += seconds(start);
    }
    state.counters["cubes"] = largemapcubes;
    state.counters["unpackedMB"] = double(unpacked) / (1 << 20);
    state.counters["inflate_ms"] = 1000 * inflate / double(state.iterations());
    state.counters["load_ms"] = 1000 * load / double(state.iterations());
    state.counters["ratio"] = load / inflate;
}
BENCHMARK(loadlargemap)->Unit(benchmark::kMillisecond)->Iterations(3);
