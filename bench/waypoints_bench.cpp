// The waypoint graph: routes across 10,000 and 60,000 waypoints, against a
// textbook A* over the same graph with the standard library's priority
// queue (stale entries skipped when popped), and nearest-waypoint queries
// through the cache trees, against a scan of the whole list.
#include <benchmark/benchmark.h>

#include <cmath>
#include <queue>
#include <random>
#include <vector>

#include "game/waypoints.h"

using game::waypointlist;

namespace
{
    // A jittered grid 24 units apart, each waypoint linked both ways to its
    // four neighbours and one way to a diagonal.
    int side = 0;
    // Rounds count up to a full square: 10000 gives s = 100 and 10000 waypoints, while 60000 gives
    // s = 245 and 60025. The generator has a fixed seed, so a given side is built from the same
    // random sequence on each call.
    void buildgraph(int count)
    {
        int s = int(std::ceil(std::sqrt(double(count))));
        // Benchmarks of the same size share one graph. The length is checked as well as the side,
        // because the list is global and may have changed since; the extra one is the placeholder
        // at index 0.
        if(s == side && waypointlist.length == s * s + 1) return;
        side = s;
        game::resetwaypoints(false);
        // Index 0 is never a real waypoint, since a link of 0 ends a link list; the grid starts at
        // 1.
        waypointlist.add(waypoint(vec3f(0, 0, 0), 0));
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> jitter(-6, 6);
        for(int y = 0; y < s; y++)
            for(int x = 0; x < s; x++)
                waypointlist.add(waypoint(vec3f(24.0f * x + jitter(rng), 24.0f * y + jitter(rng), 64), 1 + int(rng() % 3)));
        // Row by row, after the placeholder: with s = 100, at(3, 2) is 1 + 200 + 3 = 204.
        auto at = [s](int x, int y) { return 1 + y * s + x; };
        for(int y = 0; y < s; y++)
            for(int x = 0; x < s; x++)
            {
                waypoint &w = waypointlist[at(x, y)];
                // The edge tests keep a row from wrapping: at(s, y) would be the first waypoint of
                // the next row.
                if(x + 1 < s) game::linkwaypoint(w, at(x + 1, y));
                if(x > 0) game::linkwaypoint(w, at(x - 1, y));
                if(y + 1 < s) game::linkwaypoint(w, at(x, y + 1));
                if(y > 0) game::linkwaypoint(w, at(x, y - 1));
                if(x + 1 < s && y + 1 < s && rng() % 2) game::linkwaypoint(w, at(x + 1, y + 1));
            }
        game::rebuildwpcache(true);
    }

    // Needs a graph of at least two waypoints, or no pair with different ends could be found. The
    // fixed seed gives both route benchmarks the same 64 pairs for the same graph.
    std::vector<std::pair<int, int>> routequeries()
    {
        std::mt19937 rng(9);
        std::vector<std::pair<int, int>> q;
        int n = waypointlist.length - 1;
        while(q.size() < 64)
        {
            int a = 1 + int(rng() % unsigned(n)), b = 1 + int(rng() % unsigned(n));
            if(a != b) q.push_back({a, b});
        }
        return q;
    }

    // The same search rules (weights, estimate, whole-number scores, stop at
    // the goal's discovery) with a priority queue of (score, waypoint).
    struct reference
    {
        std::vector<float> cost, est;
        std::vector<int> prev;
        std::vector<char> closed, seen;
        bool route(int start, int goal, std::vector<int> &out)
        {
            // Refilled for each route, so this work, proportional to the graph's size, is part of
            // the measured time.
            size_t n = size_t(waypointlist.length);
            cost.assign(n, 0);
            est.assign(n, 0);
            prev.assign(n, 0);
            closed.assign(n, 0);
            seen.assign(n, 0);
            typedef std::pair<double, int> item;
            // std::greater puts the lowest score on top; equal scores go to the lower waypoint
            // index.
            std::priority_queue<item, std::vector<item>, std::greater<item>> open;
            const vec3f g = waypointlist[goal].o;
            seen[size_t(start)] = 1;
            open.push({0, start});
            int best = -1;
            while(!open.empty())
            {
                item top = open.top();
                open.pop();
                int m = top.second;
                // A waypoint is pushed again whenever its cost drops, so only its first pop
                // counts.
                if(closed[size_t(m)]) continue;
                closed[size_t(m)] = 1;
                const waypoint &from = waypointlist[m];
                bool reached = false;
                for(int k = 0; k < maxwaypointlinks && from.links[k]; k++)
                {
                    int l = from.links[k];
                    const waypoint &w = waypointlist[l];
                    // A weight below 1 counts as 1. Entering a waypoint of weight 3 from 24 units
                    // away costs 72.
                    float weight = float(maximum(w.weight, 1));
                    float c = cost[size_t(m)] + from.o.dist(w.o) * weight;
                    if(closed[size_t(l)] || (seen[size_t(l)] && !(c < cost[size_t(l)]))) continue;
                    cost[size_t(l)] = c;
                    prev[size_t(l)] = m;
                    if(!seen[size_t(l)])
                    {
                        seen[size_t(l)] = 1;
                        est[size_t(l)] = w.o.dist(g) * weight;
                        // The fallback end of the route, for a goal that is not reached: the
                        // discovered waypoint with the lowest weighted estimate, up to 64. At
                        // weight 3, 20 units away qualifies (60) and 24 does not (72). The goal's
                        // own estimate is 0, so it always takes over once discovered.
                        if(est[size_t(l)] <= 64 && (best < 0 || est[size_t(l)] <= est[size_t(best)])) best = l;
                        if(l == goal)
                        {
                            reached = true;
                            break;
                        }
                    }
                    // Each part is truncated before adding: 10.7 and 5.6 score 15, not 16.
                    open.push({std::trunc(double(c)) + std::trunc(double(est[size_t(l)])), l});
                }
                if(reached) break;
            }
            out.clear();
            // Follows prev back from the end, so the route is listed goal first and start last.
            // With no best it stays empty and the result is false.
            for(int k = best; k >= 0 && k != start; k = prev[size_t(k)]) out.push_back(k);
            if(best >= 0) out.push_back(start);
            return !out.empty();
        }
    };
}

static void routewaypoints(benchmark::State &state)
{
    buildgraph(int(state.range(0)));
    std::vector<std::pair<int, int>> q = routequeries();
    growarray<int> route;
    size_t i = 0;
    for(auto _ : state)
    {
        const std::pair<int, int> &p = q[i++ % q.size()];
        benchmark::DoNotOptimize(game::routewaypoints(nullptr, p.first, p.second, route, 2));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(routewaypoints)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond);

static void routereference(benchmark::State &state)
{
    buildgraph(int(state.range(0)));
    std::vector<std::pair<int, int>> q = routequeries();
    reference ref;
    std::vector<int> route;
    size_t i = 0;
    for(auto _ : state)
    {
        const std::pair<int, int> &p = q[i++ % q.size()];
        benchmark::DoNotOptimize(ref.route(p.first, p.second, route));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(routereference)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond);

namespace
{
    // Reads side, so buildgraph must run first. Heights spread with the extent: from 64 up to 88
    // for side 100, and up to about 123 for side 245.
    std::vector<vec3f> points()
    {
        std::mt19937 rng(21);
        float extent = 24.0f * float(side);
        std::uniform_real_distribution<float> coord(0, extent);
        std::vector<vec3f> p;
        for(int i = 0; i < 4096; i++) p.push_back(vec3f(coord(rng), coord(rng), 64 + coord(rng) * 0.01f));
        return p;
    }
}

static void closestwaypoint(benchmark::State &state)
{
    buildgraph(int(state.range(0)));
    std::vector<vec3f> p = points();
    game::closestwaypoint(p[0], 64, false);  // builds the trees
    size_t i = 0;
    // The mask wraps the index over the 4096 points, which works because that is a power of two.
    for(auto _ : state) benchmark::DoNotOptimize(game::closestwaypoint(p[i++ & 4095], 64, false));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(closestwaypoint)->Arg(10000)->Arg(60000)->Unit(benchmark::kNanosecond);

static void closestscan(benchmark::State &state)
{
    buildgraph(int(state.range(0)));
    std::vector<vec3f> p = points();
    size_t i = 0;
    for(auto _ : state)
    {
        const vec3f &o = p[i++ & 4095];
        int best = -1;
        // Squared distances are compared, so the limit is 64 squared, the radius given to
        // closestwaypoint. A waypoint exactly 64 away is not taken, and best stays -1 when none is
        // nearer.
        float bestd = 64 * 64;
        for(int n = 1; n < waypointlist.length; n++)
        {
            float d = waypointlist[n].o.squareddist(o);
            if(d < bestd)
            {
                bestd = d;
                best = n;
            }
        }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(closestscan)->Arg(10000)->Arg(60000)->Unit(benchmark::kNanosecond);
