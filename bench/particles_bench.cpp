// Stepping particles and building their quads, per frame of a vertex-array
// renderer full of live particles (no GL: the upload is not measured).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "effects/particles/particles.h"
#include "shared/random.h"
#include "shared/runtime.h"

// Heap allocations of this program, to show that a frame after warm-up
// makes none.
static long allocations = 0;
void *operator new(size_t n)
{
    allocations++;
    if(void *p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }

namespace
{
    // A renderer filled with `count` particles of mixed ages that live for
    // the whole run; each iteration is one frame one millisecond later.
    void fill(int type, int count)
    {
        maxparticles = count;
        fewparticles = count;
        initparticles();
        gamemillis = 100000;
        for(int i = 0; i < count; i++)
        {
            vec3f o(float(randombelow(1000)), float(randombelow(1000)), float(randombelow(200)));
            vec3f d(float(randombelow(200) - 100), float(randombelow(200) - 100), float(randombelow(200)));
            particle *p = particlerenderers[type]->addparticle(o, d, 1000000000, 0x808080, 1.5f, type == partsmoke ? 20 : 0);
            p->millis = gamemillis - randombelow(1000);
        }
    }

    void BM_particleframe(benchmark::State &state, int type)
    {
        int count = int(state.range(0));
        fill(type, count);
        partrenderer *r = particlerenderers[type];
        r->update();
        long before = allocations;
        for(auto _ : state)
        {
            gamemillis++;
            r->update();
            benchmark::DoNotOptimize(r->countparticles());
        }
        state.counters["allocs_per_frame"] = double(allocations - before) / double(state.iterations());
        state.SetItemsProcessed(state.iterations() * count);
        state.counters["ns_per_particle"] =
            benchmark::Counter(double(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        clearparticles();
    }
}

// Smoke: rotated, falling quads; sparks: rotated quads; streaks: bands.
BENCHMARK_CAPTURE(BM_particleframe, smoke, int(partsmoke))->Arg(4000)->Arg(40000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_particleframe, sparks, int(partsparks))->Arg(4000)->Arg(40000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_particleframe, streaks, int(partstreak))->Arg(4000)->Arg(40000)->Unit(benchmark::kMicrosecond);

// One frame of one-frame labels (the modes' texts over bases and players):
// each is added and then removed by the list renderer's pass through its
// pooled nodes.
void BM_labelframe(benchmark::State &state)
{
    int count = int(state.range(0));
    maxparticles = 40000;
    initparticles();
    gamemillis = 100000;
    particlestep = true;
    static const char label[] = "base";
    partrenderer *r = particlerenderers[parttext];
    auto frame = [&] {
        for(int i = 0; i < count; i++) r->addparticle(vec3f(float(i), 0, 0), vec3f(0, 0, 1), 1, 0xFFFFFF, 2, 0)->text = label;
        r->draw();
    };
    frame();
    long before = allocations;
    for(auto _ : state)
    {
        gamemillis++;
        frame();
    }
    state.counters["allocs_per_frame"] = double(allocations - before) / double(state.iterations());
    state.counters["ns_per_particle"] =
        benchmark::Counter(double(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    clearparticles();
}
BENCHMARK(BM_labelframe)->Arg(100)->Arg(4000)->Unit(benchmark::kMicrosecond);
