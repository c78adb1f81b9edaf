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

    // A leaf as a lit map has it: solid or deformed, with a merged face
    // stored as a rectangle, a face lit on two layers and a face with one
    // normal, or empty.
    void litleaf(diza &c, std::mt19937 &rng)
    {
        for(int n = 0; n < 6; n++) c.texture[n] = ushort(1 + rng() % 40);
        if(rng() % 10 < 3) return;
        if(rng() % 2) solidfaces(c);
        else
            do
                for(uchar &e : c.edges) e = uchar(rng() % 4 | (5 + rng() % 4) << 4);
            while(!validcubeshape(c));
        c.merged = 1;
        growcubeextra(c, 15);
        memset(c.ext->surfaces, 0, sizeof(c.ext->surfaces));
        facevert *v = c.ext->verts();
        memset(v, 0, 15 * sizeof(facevert));
        c.ext->surfaces[0] = {{3, 0}, 0, 4 | 0x20};
        int c0 = int(rng() % 100), r0 = int(rng() % 100);
        const int rect[4][2] = {{c0, r0}, {c0, r0 + 16}, {c0 + 8, r0 + 16}, {c0 + 8, r0}};
        for(int j = 0; j < 4; j++)
        {
            v[j].z = ushort(rect[j][0]);
            v[j].y = ushort(rect[j][1]);
            v[j].u = ushort(rng() % 1000);
            v[j].v = ushort(rng() % 1000);
        }
        c.ext->surfaces[3] = {{4, 7}, 4, 4 | 0x80 | 0x60};
        for(int j = 4; j < 12; j++)
        {
            v[j].u = ushort(1 + rng() % 500);
            v[j].v = ushort(1 + rng() % 500);
        }
        c.ext->surfaces[5] = {{9, 0}, 12, 3 | 0x20};
        for(int j = 12; j < 15; j++) v[j].norm = 77;
    }

    int randomsplit(diza *octet, int size, std::mt19937 &rng)
    {
        int leaves = 0;
        for(int i = 0; i < 8; i++)
        {
            diza &c = octet[i];
            if(size > 8 && rng() % 100 < 71)
            {
                c.children = newcubeoctet(facesempty, matair);
                leaves += randomsplit(c.children, size / 2, rng);
            }
            else
            {
                litleaf(c, rng);
                leaves++;
            }
        }
        return leaves;
    }

    // About 1.5M cubes, written once per run as "largemap".
    int largemapcubes = 0;
    std::string largemapfile;
    void buildlargemap()
    {
        if(largemapcubes) return;
        sethome();
        resetworld(11);
        std::mt19937 rng(7);
        largemapcubes = randomsplit(worldroot, mapsize / 2, rng);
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
