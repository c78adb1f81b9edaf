// Ray casts through generated worlds: rays per second for the main-thread
// cast and the light workers' shadow rays with a private plane cache.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "world/world.h"

namespace
{
    struct ray
    {
        vec3f o, dir;
    };

    // A 1024 world: a floor of 16-unit cubes with dents and scattered
    // blocks, clip planes from a fresh visibility test.
    void buildworld(std::vector<ray> &rays)
    {
        // Google Benchmark may run a benchmark function several times, so the octree left by the
        // previous call is freed before a new root is made.
        freecubeoctet(worldroot);
        mapscale = 10;
        mapsize = 1 << mapscale;
        worldroot = newcubeoctet(facesempty, matair);
        // The fixed seed gives both benchmarks the same world and rays on every run.
        std::mt19937 rng(42);
        ivec3 o;
        int s;
        for(int x = 0; x < mapsize; x += 16)
            for(int y = 0; y < mapsize; y += 16)
            {
                diza &c = findcubeat(ivec3(x, y, 0), 16, o, s);
                solidfaces(c);
                // About one floor cube in four gets one changed entry, picked from 8 to 11.
                if(rng() % 4 == 0) c.edges[8 + rng() % 4] = 0x40;
                c.visible = 0x80;
                if(rng() % 16 == 0)
                {
                    // Blocks start at z 16 to 128, so they stand on or over the floor cube and
                    // never replace it.
                    diza &b = findcubeat(ivec3(x, y, 16 + 16 * int(rng() % 8)), 16, o, s);
                    solidfaces(b);
                }
            }
        resetcubeplanecache();
        std::uniform_real_distribution<float> coord(1, 1023), unit(-1, 1);
        while(rays.size() < 4096)
        {
            vec3f dir(unit(rng), unit(rng), unit(rng));
            // Very short vectors give no dependable direction; the loop draws again until there
            // are 4096 rays.
            if(dir.magnitude() < 0.2f) continue;
            // Origins have z from 200.5 to about 711, above the highest block top at 144, so no
            // ray starts inside a cube.
            rays.push_back({vec3f(coord(rng), coord(rng), 200 + coord(rng) * 0.5f), dir.normalized()});
        }
    }
}

static void castrays(benchmark::State &state)
{
    std::vector<ray> rays;
    buildworld(rays);
    size_t i = 0;
    for(auto _ : state)
    {
        // The mask wraps the index at 4096, the exact number of rays.
        const ray &r = rays[i++ & 4095];
        benchmark::DoNotOptimize(castray(r.o, r.dir, 0, rayglass));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(castrays);

static void shadowrays(benchmark::State &state)
{
    std::vector<ray> rays;
    buildworld(rays);
    cubeplanecache *cache = newcubeplanecache();
    resetprivatecubeplanecache(cache);
    size_t i = 0;
    for(auto _ : state)
    {
        const ray &r = rays[i++ & 4095];
        benchmark::DoNotOptimize(lightblockraycached(cache, r.o, r.dir, 1e16f, rayshadow | rayents | raymodels));
    }
    deletecubeplanecache(cache);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(shadowrays);
