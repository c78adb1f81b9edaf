// The fireball's sphere mesh and its growth.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "effects/particles/fireball.h"

TEST(fireball, spheremesh)
{
    spherevertex verts[spherevertices];
    ushort indices[sphereindices];
    buildsphere(verts, indices);
    for(const spherevertex &v : verts)
        EXPECT_NEAR(std::sqrt(v.pos[0] * v.pos[0] + v.pos[1] * v.pos[1] + v.pos[2] * v.pos[2]), 1, 1e-5f);
    // Poles exact; each ring's last point is its first.
    EXPECT_EQ(verts[0].pos[2], 1);
    EXPECT_EQ(verts[90].pos[2], -1);
    for(int ring = 0; ring < 7; ring++)
        for(int k = 0; k < 3; k++) EXPECT_EQ(verts[13 * ring + 12].pos[k], verts[13 * ring].pos[k]) << ring;
    EXPECT_GE(verts[12].u, 65534) << "the seam point ends the texture row";
    EXPECT_EQ(verts[0].v, 65535);
    EXPECT_EQ(verts[90].v, 0);

    // Every index in range; the surface closed: each edge (by position,
    // so the seam's twin vertices count as one) is shared by exactly two
    // triangles, once in each direction.
    auto key = [&](int i) {
        const float *p = verts[i].pos;
        return std::make_pair(std::lround(p[0] * 1e4f) * 100000000L + std::lround(p[1] * 1e4f) * 10000L, std::lround(p[2] * 1e4f));
    };
    std::multiset<std::pair<std::pair<long, long>, std::pair<long, long>>> edges;
    for(int t = 0; t < sphereindices; t += 3)
        for(int e = 0; e < 3; e++)
        {
            int a = indices[t + e], b = indices[t + (e + 1) % 3];
            ASSERT_LT(a, spherevertices);
            ASSERT_LT(b, spherevertices);
            if(key(a) == key(b)) continue; // collapsed at a pole
            edges.insert({key(a), key(b)});
        }
    for(const auto &e : edges) EXPECT_EQ(edges.count({e.second, e.first}), 1u) << "an open or doubled edge";
}

TEST(fireball, growsoveritsfade)
{
    particle p{};
    p.size = 4;
    p.growth = 20;
    p.fade = 400;
    struct
    {
        int age;
        float drawn;
    } cases[] = {{0, 5}, {200, 17.5f}, {400, 30}, {900, 30}};
    for(const auto &c : cases) EXPECT_FLOAT_EQ(1.25f * fireballrenderer::radiusat(p, c.age), c.drawn) << c.age;
    p.fade = 0;
    EXPECT_FLOAT_EQ(fireballrenderer::radiusat(p, 0), 24) << "no fade: full size at once";
}
