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

// Bounding interval hierarchies on two meshes of 16384 triangles, a soup of
// random triangles and a tessellated sphere: the build, and rays through the
// tree against the straightforward way without one. That reference holds
// the triangles' corners in tree space once and runs a single-precision
// Moller-Trumbore test over them in order:
//   occlusion rays (shadow mode) ask whether anything lies on the segment
//     from a point outside the mesh to one inside it; the reference stops
//     at its first hit;
//   distance rays ask how far the mesh is along an unbounded ray; the
//     reference keeps the nearest hit of all.
// Compare items_per_second of bih* with brute* of the same mesh.
#include "../tests/physics/bihmeshes.h"

namespace
{
    enum { soupmesh, spheremesh };

    const testmesh &benchmesh(int which)
    {
        static const testmesh soup = trianglesoup(bihmaxtris, 1000, 40, 61);
        static const testmesh sphere = tessellatedsphere(64, 128, 400);
        return which == soupmesh ? soup : sphere;
    }

    struct benchray
    {
        vec3f o, d;
        float len;  // to the segment's end
    };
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
                float len = o.dist(to);
                if(len > 1) rays.push_back({o, (to - o) / len, len});
            }
        }
        return rays;
    }

    struct flattri
    {
        vec3f a, e1, e2;
    };
    const std::vector<flattri> &flatmesh(int which)
    {
        static std::vector<flattri> tris[2];
        std::vector<flattri> &out = tris[which];
        if(out.empty())
        {
            const testmesh &m = benchmesh(which);
            for(int t = 0; t < m.numtris(); t++)
            {
                vec3f c[3];
                m.corners(t, c);
                out.push_back({c[0], c[1] - c[0], c[2] - c[0]});
            }
        }
        return out;
    }

    // Both sides count, as for shadow rays and two-sided meshes.
    inline bool rayhitstri(const flattri &t, const vec3f &o, const vec3f &d, float maxdist, float &dist)
    {
        vec3f p = d.cross(t.e2);
        float det = t.e1.dot(p);
        if(det == 0) return false;
        float inv = 1 / det;
        vec3f s = o - t.a;
        float u = s.dot(p) * inv;
        if(u < 0 || u > 1) return false;
        vec3f q = s.cross(t.e1);
        float v = d.dot(q) * inv;
        if(v < 0 || u + v > 1) return false;
        float k = t.e2.dot(q) * inv;
        if(k < 0 || k > maxdist) return false;
        dist = k;
        return true;
    }

    // Runs one ray per iteration; ray(r, dist) answers whether it hit. The
    // hit rate and mean hit distance are those of the whole ray set, taken
    // once before the timing, so that the tree and the reference can be
    // compared answer for answer.
    template<class F> void rayloop(benchmark::State &state, F ray)
    {
        const std::vector<benchray> &rays = benchrays();
        int hits = 0;
        double total = 0;
        for(const benchray &r : rays)
        {
            float dist = 0;
            if(ray(r, dist))
            {
                hits++;
                total += dist;
            }
        }
        state.counters["hitrate"] = double(hits) / double(rays.size());
        state.counters["meandist"] = hits ? total / hits : 0;
        size_t i = 0;
        for(auto _ : state)
        {
            float dist = 0;
            benchmark::DoNotOptimize(ray(rays[i++ % rays.size()], dist));
            benchmark::DoNotOptimize(dist);
        }
        state.SetItemsProcessed(state.iterations());
    }

    struct benchtree
    {
        bihtree *tree;
        explicit benchtree(int which)
        {
            growarray<bihmesh> list;
            list.add(benchmesh(which).record());
            tree = new bihtree(list);
        }
    };
    const bihtree &treeof(int which)
    {
        static benchtree trees[2] = {benchtree(soupmesh), benchtree(spheremesh)};
        return *trees[which].tree;
    }
}

static void bihbuild(benchmark::State &state)
{
    growarray<bihmesh> list;
    list.add(benchmesh(int(state.range(0))).record());
    for(auto _ : state)
    {
        bihtree tree(list);
        benchmark::DoNotOptimize(tree.nodes);
    }
    state.SetItemsProcessed(state.iterations() * bihmaxtris);
}
BENCHMARK(bihbuild)->Arg(soupmesh)->Arg(spheremesh)->Unit(benchmark::kMillisecond);

static void bihocclusion(benchmark::State &state)
{
    const bihtree &tree = treeof(int(state.range(0)));
    rayloop(state, [&](const benchray &r, float &dist) { return tree.traceray(r.o, r.d, r.len, dist, rayshadow); });
}
BENCHMARK(bihocclusion)->Arg(soupmesh)->Arg(spheremesh);

static void bruteocclusion(benchmark::State &state)
{
    const std::vector<flattri> &tris = flatmesh(int(state.range(0)));
    rayloop(state, [&](const benchray &r, float &dist) {
        for(const flattri &t : tris)
            if(rayhitstri(t, r.o, r.d, r.len, dist)) return true;
        return false;
    });
}
BENCHMARK(bruteocclusion)->Arg(soupmesh)->Arg(spheremesh);

static void bihdistance(benchmark::State &state)
{
    const bihtree &tree = treeof(int(state.range(0)));
    rayloop(state, [&](const benchray &r, float &dist) { return tree.traceray(r.o, r.d, 1e16f, dist, 0); });
}
BENCHMARK(bihdistance)->Arg(soupmesh)->Arg(spheremesh);

static void brutedistance(benchmark::State &state)
{
    const std::vector<flattri> &tris = flatmesh(int(state.range(0)));
    rayloop(state, [&](const benchray &r, float &dist) {
        float nearest = 1e16f, d;
        for(const flattri &t : tris)
            if(rayhitstri(t, r.o, r.d, nearest, d)) nearest = d;
        dist = nearest;
        return nearest < 1e16f;
    });
}
BENCHMARK(brutedistance)->Arg(soupmesh)->Arg(spheremesh);
