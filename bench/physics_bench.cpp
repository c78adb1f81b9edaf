// Collision pair tests: pairs per second for each kind of exact test and for
// the analytic upright tests, on random pairs near each other; and the
// movement step on a small course.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "../tests/physics/course.h"
#include "physics/shapes.h"

namespace
{
    struct pair
    {
        physobj a, b;
        ivec3 co;
        int size;
    };

    std::vector<pair> makepairs()
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> unit(0, 1);
        std::vector<pair> pairs(4096);
        for(pair &p : pairs)
        {
            p.size = 1 << (rng() % 6);
            p.co = ivec3(int(rng() % 64), int(rng() % 64), int(rng() % 64));
            for(physobj *o : {&p.a, &p.b})
            {
                o->xradius = 1 + 6 * unit(rng);
                o->yradius = 1 + 6 * unit(rng);
                o->yaw = 360 * unit(rng);
                o->pos = vec3f(p.co) + vec3f(p.size / 2.0f) + vec3f(20 * unit(rng) - 10, 20 * unit(rng) - 10, 30 * unit(rng) - 15);
            }
        }
        return pairs;
    }

    template<class F> void run(benchmark::State &state, F test)
    {
        std::vector<pair> pairs = makepairs();
        size_t i = 0;
        for(auto _ : state) benchmark::DoNotOptimize(test(pairs[i++ & 4095]));
        state.SetItemsProcessed(state.iterations());
    }
}

static void cubeagainstbox(benchmark::State &state)
{
    run(state, [](pair &p) { return mprcollide(cubeboxshape(p.co, p.size), objboxshape(p.a, 0)); });
}
BENCHMARK(cubeagainstbox);

static void cubeagainstcapsule(benchmark::State &state)
{
    run(state, [](pair &p) { return mprcollide(cubeboxshape(p.co, p.size), capsuleshape(p.a)); });
}
BENCHMARK(cubeagainstcapsule);

static void boxagainstboxcontact(benchmark::State &state)
{
    run(state, [](pair &p) { vec3f c; return mprcollide(objboxshape(p.a, 0), objboxshape(p.b, 0), c); });
}
BENCHMARK(boxagainstboxcontact);

static void boxagainstmodelellipse(benchmark::State &state)
{
    run(state, [](pair &p) { return modelellipsehit(p.a, vec3f(1, 0, 0), p.b.pos, vec3f(0, 0, 0), vec3f(5, 3, 8), int(p.b.yaw)); });
}
BENCHMARK(boxagainstmodelellipse);

static void ellipses(benchmark::State &state)
{
    run(state, [](pair &p) { return collideellipses(p.a, vec3f(1, 0, 0), p.b.pos, vec3f(0, 0, 0), p.b.yaw, 4, 4, 1, 14); });
}
BENCHMARK(ellipses);

// One movement step of the local player (10 sub-steps) on the course's floor,
// stairs and ramp. The walker is put back at its start every 40 steps so that
// it stays on its terrain.
namespace
{
    struct coursescene
    {
        coursescene()
        {
            mapscale = 8;
            mapsize = 1 << mapscale;
            worldroot = newcubeoctet(facesempty, matair);
            course::build();
        }
    };

    void walk(benchmark::State &state, float x, float y)
    {
        static coursescene scene;
        physobj start;
        start.pos = vec3f(x, y, course::standz);
        start.yaw = -90;
        for(int i = 0; i < 20; i++) movephysobj(start, 10);
        start.move = 1;
        physobj obj = start;
        int n = 0;
        for(auto _ : state)
        {
            movephysobj(obj, 10);
            if(++n == 40)
            {
                n = 0;
                obj = start;
            }
        }
        state.SetItemsProcessed(state.iterations());
    }
}

static void stepfloor(benchmark::State &state) { walk(state, 40, 40); }
BENCHMARK(stepfloor);

static void stepstairs(benchmark::State &state) { walk(state, 88, course::stairslane); }
BENCHMARK(stepstairs);

static void stepslope(benchmark::State &state) { walk(state, 88, course::slopelane); }
BENCHMARK(stepslope);

// Bounding interval hierarchies on a 16384-triangle soup: the build, rays
// through the tree, and the same rays against every triangle (the tests'
// reference) for comparison. Compare the two items_per_second figures.
#include "../tests/physics/bihmeshes.h"

namespace
{
    const testmesh &benchsoup()
    {
        static const testmesh soup = trianglesoup(bihmaxtris, 1000, 40, 61);
        return soup;
    }

    struct benchray { vec3f o, d; };
    const std::vector<benchray> &benchrays()
    {
        static std::vector<benchray> rays;
        if(rays.empty())
        {
            std::mt19937 rng(62);
            std::uniform_real_distribution<float> pos(-700, 700);
            while(rays.size() < 4096)
            {
                vec3f o(pos(rng), pos(rng), pos(rng)), to = vec3f(pos(rng), pos(rng), pos(rng)) * 0.3f;
                if(o.dist(to) > 1) rays.push_back({o, (to - o).normalized()});
            }
        }
        return rays;
    }
}

static void bihbuild(benchmark::State &state)
{
    growarray<bihmesh> list;
    list.add(benchsoup().record());
    for(auto _ : state)
    {
        bihtree tree(list);
        benchmark::DoNotOptimize(tree.nodes);
    }
    state.SetItemsProcessed(state.iterations() * bihmaxtris);
}
BENCHMARK(bihbuild)->Unit(benchmark::kMillisecond);

static void bihrays(benchmark::State &state)
{
    growarray<bihmesh> list;
    list.add(benchsoup().record());
    bihtree tree(list);
    const std::vector<benchray> &rays = benchrays();
    size_t i = 0;
    int hits = 0;
    for(auto _ : state)
    {
        const benchray &r = rays[i++ % rays.size()];
        float dist;
        hits += tree.traceray(r.o, r.d, 1e16f, dist, 0);
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
    state.counters["hitrate"] = double(hits) / double(state.iterations());
}
BENCHMARK(bihrays);

static void bruteforcerays(benchmark::State &state)
{
    const testmesh &soup = benchsoup();
    const std::vector<benchray> &rays = benchrays();
    size_t i = 0;
    int hits = 0;
    for(auto _ : state)
    {
        const benchray &r = rays[i++ % rays.size()];
        hits += !bruteforcehits({&soup}, r.o, r.d, 1e16f).empty();
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
    state.counters["hitrate"] = double(hits) / double(state.iterations());
}
BENCHMARK(bruteforcerays);
