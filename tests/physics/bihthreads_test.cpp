/*
 * Traces a fixed set of seeded rays through one const tree on a single thread, then again on eight
 * threads at once, and requires bit-for-bit equal distances.
 */
#include <gtest/gtest.h>

#include <thread>

#include "bihmeshes.h"

// Light workers cast shadow rays through finished trees at the same time:
// eight threads on one tree see exactly what one thread sees. Also built
// alone under the thread sanitizer (scripts/tsan-bih.sh).
TEST(BihTree, EightThreadsOnOneTree)
{
    testmesh soup = trianglesoup(8000, 200, 10, 41), sphere = tessellatedsphere(32, 64, 60);
    sphere.flags = bihmesh::noclip;
    growarray<bihmesh> list;
    list.add(soup.record());
    list.add(sphere.record());
    const bihtree tree(list);
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> pos(-150, 150);
    struct ray { vec3f o, d; };
    std::vector<ray> rays;
    while(rays.size() < 4000)
    {
        // Points closer than 1 are drawn again, so a near-zero vector is never normalized.
        vec3f o(pos(rng), pos(rng), pos(rng)), to(pos(rng), pos(rng), pos(rng));
        if(o.dist(to) > 1) rays.push_back({o, (to - o).normalized()});
    }
    const int modes[2] = {0, 0x80};
    std::vector<float> want(rays.size());
    // A miss is stored as -1, which keeps it apart from a hit at distance 0 and makes the results
    // comparable.
    for(size_t i = 0; i < rays.size(); i++)
        if(!tree.traceray(rays[i].o, rays[i].d, 1e16f, want[i], modes[i % 2])) want[i] = -1;
    // Sized before the threads start: each writes only its own row, so no lock is needed.
    std::vector<std::vector<float>> got(8, std::vector<float>(rays.size()));
    std::vector<std::thread> workers;
    for(int t = 0; t < 8; t++)
        workers.emplace_back([&, t] {
            for(size_t i = 0; i < rays.size(); i++)
            {
                // Staggered starts put the threads on different rays at once: thread 7 begins at
                // 3493 of 4000 and wraps, still covering each ray once.
                size_t k = (i + size_t(t) * 499) % rays.size();
                float &d = got[t][k];
                if(!tree.traceray(rays[k].o, rays[k].d, 1e16f, d, modes[k % 2])) d = -1;
            }
        });
    for(std::thread &w : workers) w.join();
    int hits = 0;
    for(float d : want) hits += d >= 0;
    EXPECT_GT(hits, 400);
    for(int t = 0; t < 8; t++) ASSERT_EQ(got[t], want) << "thread " << t;
}
