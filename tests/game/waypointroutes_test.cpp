// Route search against a reference Dijkstra on random graphs, the search
// stamp's wrap, the route cases and the obstacle sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <random>
#include <vector>

#include "game/bots.h"
#include "game/players.h"
#include "game/waypoints.h"
#include "world/testworld.h"

using game::waypointlist;

// The one mind these tests give a player, for its recent waypoints.
static botmind fakemind;
static int (&fakerecent)[botrecentcount] = fakemind.recentwaypoints;

namespace
{
    class Routes : public TestWorld
    {
    protected:
        void SetUp() override
        {
            TestWorld::SetUp();
            game::createlocalplayer();
            game::resetwaypoints(true);
            game::obstacleset.clear();
            for(int &r : fakerecent) r = -1;
        }
        void TearDown() override
        {
            game::resetwaypoints(true);
            game::obstacleset.clear();
            game::localgameplayer->botmindpointer = nullptr;
            TestWorld::TearDown();
        }

        static int add(float x, float y, float z, int weight = 1)
        {
            int n = game::addwaypoint(vec3f(x, y, z));
            waypointlist[n].weight = weight;
            return n;
        }
        static void link(int a, int b) { game::linkwaypoint(waypointlist[a], b); }
        static void twoway(int a, int b) { link(a, b); link(b, a); }
        static std::vector<int> route(int s, int g, const gameplayer *d = nullptr, int retries = 2)
        {
            growarray<int> r;
            bool ok = game::routewaypoints(d, s, g, r, retries);
            EXPECT_EQ(ok, !r.empty());
            return std::vector<int>(r.begin(), r.end());
        }
        static double edgecost(int from, int to)
        {
            return double(waypointlist[from].o.dist(waypointlist[to].o)) * maximum(waypointlist[to].weight, 1);
        }

        // Best costs from s over the links, with the search's rule that a
        // waypoint without links is passed only as start or goal.
        static std::vector<double> dijkstra(int s, int g)
        {
            std::vector<double> best(size_t(waypointlist.length), INFINITY);
            typedef std::pair<double, int> item;
            std::priority_queue<item, std::vector<item>, std::greater<item>> open;
            best[size_t(s)] = 0;
            open.push({0, s});
            while(!open.empty())
            {
                item top = open.top();
                open.pop();
                if(top.first > best[size_t(top.second)]) continue;
                const waypoint &w = waypointlist[top.second];
                for(int k = 0; k < maxwaypointlinks && w.links[k]; k++)
                {
                    int n = w.links[k];
                    if(n >= waypointlist.length || (n != s && n != g && !waypointlist[n].haslinks())) continue;
                    double c = top.first + edgecost(top.second, n);
                    if(c < best[size_t(n)])
                    {
                        best[size_t(n)] = c;
                        open.push({c, n});
                    }
                }
            }
            return best;
        }

        // A route runs goal to start over links; its cost.
        static double routecost(const std::vector<int> &r)
        {
            double c = 0;
            for(size_t i = 0; i + 1 < r.size(); i++)
            {
                bool linked = false;
                const waypoint &from = waypointlist[r[i + 1]];
                for(int k = 0; k < maxwaypointlinks; k++) linked |= from.links[k] == r[i];
                EXPECT_TRUE(linked) << r[i + 1] << " -> " << r[i];
                c += edgecost(r[i + 1], r[i]);
            }
            return c;
        }

        // n waypoints spread widely, each linked to some of its ten nearest.
        static void randomgraph(std::mt19937 &rng, int n, int maxweight)
        {
            game::resetwaypoints(false);
            add(0, 0, 0);
            std::uniform_real_distribution<float> coord(0, 20000);
            for(int i = 0; i < n; i++) add(coord(rng), coord(rng), coord(rng) * 0.1f, 1 + int(rng() % unsigned(maxweight)));
            for(int i = 1; i <= n; i++)
            {
                std::vector<std::pair<float, int>> near;
                for(int j = 1; j <= n; j++)
                    if(j != i) near.push_back({waypointlist[i].o.squareddist(waypointlist[j].o), j});
                std::partial_sort(near.begin(), near.begin() + 10, near.end());
                int links = rng() % 10 ? 2 + int(rng() % 3) : 0;  // some waypoints have none
                for(int k = 0; k < links; k++)
                {
                    int to = near[rng() % 10].second;
                    link(i, to);
                    if(rng() % 2) link(to, i);
                }
            }
        }
    };
}

TEST_F(Routes, CostsEqualAReferenceDijkstraOnRandomGraphs)
{
    std::mt19937 rng(11);
    for(int maxweight : {1, 10})
    {
        SCOPED_TRACE(maxweight);
        randomgraph(rng, 1500, maxweight);
        int reached = 0;
        for(int q = 0; q < 200; q++)
        {
            int s = 1 + int(rng() % 1500), g = 1 + int(rng() % 1500);
            if(s == g || !waypointlist[s].haslinks()) continue;
            std::vector<double> best = dijkstra(s, g);
            std::vector<int> r = route(s, g);
            if(std::isinf(best[size_t(g)]))
            {
                EXPECT_TRUE(r.empty() || r[0] != g);
                continue;
            }
            reached++;
            ASSERT_FALSE(r.empty());
            ASSERT_EQ(r[0], g);
            ASSERT_EQ(r.back(), s);
            double c = routecost(r);
            EXPECT_GE(c, best[size_t(g)] * (1 - 1e-6));
            // With one weight the estimate never overstates what is left, so
            // the route is the shortest but for the scores' whole-number cuts.
            if(maxweight == 1)
            {
                EXPECT_LE(c, best[size_t(g)] * (1 + 1e-4) + 4.0 * double(r.size())) << s << " " << g;
            }
        }
        EXPECT_GT(reached, 20);
    }
}

namespace
{
    // The search as plainly as it can be written: a heap array in which a
    // lowered entry is found by walking the array. Scratch data in vectors
    // of its own, fresh for each search.
    std::vector<int> plainroute(int start, int goal)
    {
        size_t n = size_t(waypointlist.length);
        std::vector<float> cur(n, 0), est(n, 0);
        std::vector<int> prev(n, 0), heap;
        std::vector<char> seen(n, 0);
        auto score = [&](int k) { return double(int(cur[size_t(k)])) + double(int(est[size_t(k)])); };
        auto rise = [&](size_t pos) {
            while(pos > 0 && score(heap[pos]) < score(heap[(pos - 1) / 2]))
            {
                std::swap(heap[pos], heap[(pos - 1) / 2]);
                pos = (pos - 1) / 2;
            }
        };
        seen[size_t(start)] = 1;
        heap.push_back(start);
        int best = -1;
        const vec3f g = waypointlist[goal].o;
        while(!heap.empty())
        {
            int m = heap[0];
            heap[0] = heap.back();
            heap.pop_back();
            for(size_t pos = 0;;)
            {
                size_t c = 2 * pos + 1;
                if(c >= heap.size()) break;
                if(c + 1 < heap.size() && score(heap[c + 1]) < score(heap[c])) c++;
                if(!(score(heap[c]) < score(heap[pos]))) break;
                std::swap(heap[c], heap[pos]);
                pos = c;
            }
            float base = cur[size_t(m)];
            cur[size_t(m)] = -1;
            const waypoint &from = waypointlist[m];
            bool done = false;
            for(int k = 0; k < maxwaypointlinks && from.links[k] && !done; k++)
            {
                int l = from.links[k];
                if(l >= waypointlist.length || (l != start && l != goal && !waypointlist[l].haslinks())) continue;
                float w = float(maximum(waypointlist[l].weight, 1));
                float c = base + from.o.dist(waypointlist[l].o) * w;
                if(seen[size_t(l)] && !(c < cur[size_t(l)])) continue;
                cur[size_t(l)] = c;
                prev[size_t(l)] = m;
                if(seen[size_t(l)])
                {
                    rise(size_t(std::find(heap.begin(), heap.end(), l) - heap.begin()));
                    continue;
                }
                est[size_t(l)] = waypointlist[l].o.dist(g) * w;
                if(est[size_t(l)] <= 64 && (best < 0 || est[size_t(l)] <= est[size_t(best)])) best = l;
                seen[size_t(l)] = 1;
                if(l == goal) done = true;
                else
                {
                    heap.push_back(l);
                    rise(heap.size() - 1);
                }
            }
            if(done) break;
        }
        std::vector<int> r;
        prev[size_t(start)] = 0;
        for(int k = best; k > 0; k = prev[size_t(k)]) r.push_back(k);
        return r;
    }
}

// The indexed heap finds each entry at once; the routes stay those of the
// plain search.
TEST_F(Routes, TheIndexedHeapGivesThePlainSearchsRoutes)
{
    std::mt19937 rng(17);
    for(int maxweight : {1, 4, 30})
    {
        randomgraph(rng, 1200, maxweight);
        int compared = 0;
        for(int q = 0; q < 150; q++)
        {
            int s = 1 + int(rng() % 1200), g = 1 + int(rng() % 1200);
            if(s == g || !waypointlist[s].haslinks()) continue;
            ASSERT_EQ(route(s, g), plainroute(s, g)) << maxweight << ": " << s << " -> " << g;
            compared++;
        }
        EXPECT_GT(compared, 100);
    }
}

TEST_F(Routes, TheStampWrapFindsTheSameRoutes)
{
    std::mt19937 rng(5);
    randomgraph(rng, 200, 3);
    std::vector<std::pair<int, int>> queries;
    std::vector<std::vector<int>> first;
    while(queries.size() < 40)
    {
        int s = 1 + int(rng() % 200), g = 1 + int(rng() % 200);
        if(s == g || !waypointlist[s].haslinks()) continue;
        queries.push_back({s, g});
        first.push_back(route(s, g));
    }
    // Past the wrap every waypoint still carries a stamp of an old search.
    for(int i = 0; i < 65535; i++) route(queries[size_t(i) % queries.size()].first, queries[size_t(i) % queries.size()].second);
    for(size_t i = 0; i < queries.size(); i++) EXPECT_EQ(route(queries[i].first, queries[i].second), first[i]) << i;
}

TEST_F(Routes, RouteCases)
{
    add(0, 0, 0);
    int s = add(100, 100, 70), g = add(200, 100, 70), lone = add(300, 300, 70);
    link(s, g);
    EXPECT_EQ(route(s, g), (std::vector<int>{g, s}));
    EXPECT_TRUE(route(lone, s).empty());
    EXPECT_TRUE(route(s, s).empty());
    EXPECT_TRUE(route(0, g).empty());
    EXPECT_TRUE(route(s, waypointlist.length).empty());

    // Two ways round; the shorter one passes a waypoint of weight 10.
    game::resetwaypoints(false);
    add(0, 0, 0);
    int a = add(0, 0, 70), b = add(500, 0, 70), up = add(250, 100, 70, 10), down = add(250, -150, 70);
    twoway(a, up);
    twoway(up, b);
    twoway(a, down);
    twoway(down, b);
    EXPECT_EQ(route(a, b), (std::vector<int>{b, down, a}));
    waypointlist[up].weight = 0;  // weights below 1 cost as 1
    EXPECT_EQ(route(a, b), (std::vector<int>{b, up, a}));

    // The goal out of reach: the route ends at the waypoint the search met
    // nearest the goal, within 64.
    game::resetwaypoints(false);
    add(0, 0, 0);
    int p = add(0, 0, 70), q = add(300, 0, 70), r = add(560, 0, 70), goal = add(600, 0, 70);
    twoway(p, q);
    twoway(q, r);
    link(goal, r);
    EXPECT_EQ(route(p, goal), (std::vector<int>{r, q, p}));
    waypointlist[goal].o.x = 700;  // nothing within 64 any more
    EXPECT_TRUE(route(p, goal).empty());
}

TEST_F(Routes, RetriesDecideWhatIsAvoided)
{
    gameplayer *bot = game::localgameplayer, other;
    bot->botmindpointer = &fakemind;
    add(0, 0, 0);
    //  s - p - x - q - g, and p - y - q the longer way round
    int s = add(0, 0, 70), p = add(100, 0, 70), x = add(200, 0, 70), q = add(300, 0, 70), g = add(400, 0, 70);
    int y = add(200, 150, 70), z = add(200, -300, 70);
    twoway(s, p);
    twoway(p, x);
    twoway(x, q);
    twoway(q, g);
    twoway(p, y);
    twoway(y, q);
    twoway(p, z);
    twoway(z, q);
    game::obstacleset.addobstacle(&other, 90, waypointlist[x].o, 10);
    fakerecent[0] = y;
    EXPECT_EQ(route(s, g, bot, 0), (std::vector<int>{g, q, z, p, s}));  // x covered, y recent
    EXPECT_EQ(route(s, g, bot, 1), (std::vector<int>{g, q, x, p, s}));  // the obstacle may be used
    fakerecent[0] = x;
    EXPECT_EQ(route(s, g, bot, 1), (std::vector<int>{g, q, y, p, s}));  // the recent one still not
    EXPECT_EQ(route(s, g, bot, 2), (std::vector<int>{g, q, x, p, s}));
    fakerecent[0] = -1;
    // The bot's own obstacle does not stand in its way, nor one that covers a
    // link of the start.
    game::obstacleset.clear();
    game::obstacleset.addobstacle(bot, 90, waypointlist[x].o, 10);
    EXPECT_EQ(route(s, g, bot, 0), (std::vector<int>{g, q, x, p, s}));
    game::obstacleset.clear();
    game::obstacleset.addobstacle(&other, 90, waypointlist[x].o, 10);
    EXPECT_EQ(route(p, g, bot, 0), (std::vector<int>{g, q, x, p}));
    // Without a player nothing is avoided.
    EXPECT_EQ(route(s, g, nullptr, 0), (std::vector<int>{g, q, x, p, s}));
}

TEST_F(Routes, ObstacleSetsGroupByOwner)
{
    gameplayer *me = game::localgameplayer, other;
    avoidset set;
    set.addobstacle(&other, 5, vec3f(0, 0, 0), 100);
    EXPECT_TRUE(set.obstacles.empty());  // no waypoints yet
    add(0, 0, 0);
    int a = add(100, 100, 70), b = add(130, 100, 70), c = add(400, 100, 70);
    set.addobstacle(&other, 5, vec3f(100, 100, 70), 31);
    set.addobstacle(&other, 6, vec3f(400, 100, 70), 1);
    ASSERT_EQ(set.obstacles.length, 1);  // one owner, one entry
    EXPECT_EQ(set.obstacles[0].count, 3);
    EXPECT_EQ(set.waypoints.length, 3);
    set.addobstacle(me, 7, vec3f(130, 100, 70), 30);  // strict: a lies exactly 30 away
    ASSERT_EQ(set.obstacles.length, 2);
    EXPECT_EQ(set.obstacles[1].count, 1);
    EXPECT_TRUE(set.covers(a, me));
    EXPECT_TRUE(set.covers(b, &other));  // listed by my entry
    EXPECT_TRUE(set.covers(b, me));      // and by the other's
    EXPECT_TRUE(set.covers(c, me));
    EXPECT_FALSE(set.covers(c, &other));
    avoidset merged;
    merged.addobstacle(me, 1, vec3f(400, 100, 70), 1);
    merged.merge(set);
    ASSERT_EQ(merged.obstacles.length, 3);
    EXPECT_EQ(merged.obstacles[0].count, 1);
    EXPECT_EQ(merged.waypoints.length, 5);
    avoidset mine;
    mine.addobstacle(&other, 1, vec3f(400, 100, 70), 1);
    mine.merge(set);  // the first entry continues the last one of the same owner
    EXPECT_EQ(mine.obstacles.length, 2);
    EXPECT_EQ(mine.obstacles[0].count, 4);

    // A detour past an obstacle without a height gives up.
    avoidset low;
    low.addobstacle(&other, -1, vec3f(100, 100, 70), 1);
    vec3f pos = waypointlist[a].o;
    EXPECT_EQ(low.detour(me, a, pos, false), -1);
    EXPECT_EQ(low.detour(me, a, pos, true), a);
    EXPECT_EQ(low.detour(me, b, pos, false), b);  // nothing covers b
    EXPECT_EQ(pos, waypointlist[a].o);
}
