// The map's particle emitters per frame: `updateparticles` with 200
// particle entities of mixed kinds in view (one frame of 17 ms each
// iteration), and the frame in which 100 emitters hidden for 2 s come into
// view at once and replay the time they missed. No GL: particles are only
// added, not drawn. bench/emitters_results.txt has the figures.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "effects/emitters.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/occlusion.h"
#include "shared/runtime.h"
#include "world/entities.h"
#include "world/world.h"

namespace
{
    physobj camera;

    // Kind and attributes 2..5 of the entities, repeated over the list: the
    // splashes, fountains, flames and smoke, shapes, beams, meters and a
    // fireball.
    const short kinds[][5] = {
        {0, 0, 0, 0, 0},         {1, 0, 0, 0, 0},      {2, 0, 0x48F, 0, 0},  {3, 10, 0xF80, 0, 0},
        {4, 256 + 21, 20, 0xFFF, 400}, {5, 50, 0xF00, 0x0F0, 0}, {7, 2, 49, 0xCCF, 0}, {9, 256 + 6, 10, 0xFFF, 300},
        {10, 0, 30, 0x888, 0},   {11, 150, 200, 0xF60, 0}, {12, 200, 300, 0x444, 0}, {13, 256 + 12, 40, 0xFFF, 1000},
    };
    // Only kinds whose particles outlive a step replay.
    const short replaying[][5] = {
        {0, 0, 0, 0, 0},     {1, 0, 0, 0, 0},          {2, 0, 0x48F, 0, 0},      {4, 256 + 21, 20, 0xFFF, 400},
        {9, 256 + 6, 10, 0xFFF, 300}, {11, 150, 200, 0xF60, 0}, {12, 200, 300, 0x444, 0}, {13, 256 + 12, 40, 0xFFF, 1000},
    };

    template<int N> void makeworld(int count, const short (&table)[N][5])
    {
        if(!worldroot)
        {
            mapscale = 11;
            mapsize = 1 << mapscale;
            worldroot = newcubeoctet(facesempty, matair);
        }
        for(worldent *e : worldents) delete e;
        worldents.shrink(0);
        for(int i = 0; i < count; i++)
        {
            const short *k = table[i % N];
            worldent *e = new worldent();
            e->type = entparticles;
            e->o = vec3f(float(824 + (i % 20) * 20), float(824 + (i / 20) * 20), 600);
            e->attr1 = k[0], e->attr2 = k[1], e->attr3 = k[2], e->attr4 = k[3], e->attr5 = k[4];
            worldents.add(e);
        }
        camera.pos = vec3f(1024, 700, 620);
        curcamera = &camera;
        maxparticles = 10000;
        fewparticles = 1000;
        initparticles();
        for(vec4f &p : frustumplanes) p = vec4f(0, 0, 0, 0);
        fogdistance = 1e6f;
        gamemillis = 100000;
        seedemitters();
    }

    void BM_updateparticles(benchmark::State &state)
    {
        int count = int(state.range(0));
        makeworld(count, kinds);
        // Past the first frame, which replays every emitter's seeded fade.
        updateparticles();
        for(auto _ : state)
        {
            gamemillis += 17;
            updateparticles();
            benchmark::DoNotOptimize(newparticlecount);
            // What the drawing pass would do: the one-frame particles go, so
            // the lists never fill up and reuse their oldest nodes.
            state.PauseTiming();
            clearparticles();
            state.ResumeTiming();
        }
        state.counters["particles_per_frame"] = newparticlecount;
        clearparticles();
    }

    // Each iteration: 2 s of frames with every emitter out of view (not
    // timed), then the one frame that brings them all back (timed).
    void BM_replayburst(benchmark::State &state)
    {
        int count = int(state.range(0));
        makeworld(count, replaying);
        updateparticles();
        long replayed = 0;
        int longest = 0;
        for(const particleemitter &em : emitters) longest = std::max(longest, em.maxfade);
        for(auto _ : state)
        {
            state.PauseTiming();
            clearparticles();
            frustumplanes[frustumleft] = vec4f(0, 0, 0, -1e7f);
            for(int t = 0; t < 2000; t += 17)
            {
                gamemillis += 17;
                updateparticles();
            }
            frustumplanes[frustumleft] = vec4f(0, 0, 0, 0);
            gamemillis += 17;
            state.ResumeTiming();
            updateparticles();
            replayed += newparticlecount;
        }
        state.counters["particles_per_burst"] = double(replayed) / double(state.iterations());
        state.counters["longest_fade_ms"] = longest;
        clearparticles();
    }
}

BENCHMARK(BM_updateparticles)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_replayburst)->Arg(100)->Unit(benchmark::kMicrosecond);
