// Smooth vertex normals: the groups' averaging rules, the octree walk that
// fills them, and the scanline interpolation across a face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "lighting/vertexnormals.h"
#include "script/script.h"
#include "world/faces.h"
#include "world/mapfile.h"
#include "world/octree.h"
#include "world/testworld.h"

namespace
{
    bool near(const vec3f &a, const vec3f &b, float eps = 1e-5f)
    {
        return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
    }

    struct lerpanglescope
    {
        int old = lerpangle;
        explicit lerpanglescope(int angle)
        {
            lerpangle = angle;
            updatelerpthreshold();
        }
        ~lerpanglescope()
        {
            lerpangle = old;
            updatelerpthreshold();
            freevertexnormals();
        }
    };

    void solidat(const ivec3 &o, int size) { solidfaces(lookupcube(o, size)); }
}

// The averaging rules on hand-made groups: which normals are within the
// angle, and when the sum is normalised.
TEST(vertexnormals, groupcases)
{
    const float s30 = 0.5f, c30 = std::sqrt(3.0f) / 2;
    struct
    {
        const char *name;
        int angle;
        int flat;                 // flat counts, 4 bits per orientation
        std::vector<vec3f> planes;
        vec3f surface, expect;
    } cases[] = {
        {"90 degrees apart stay apart at 44", 44, 0, {vec3f(0, 0, 1), vec3f(1, 0, 0)}, vec3f(0, 0, 1), vec3f(0, 0, 1)},
        {"30 degrees apart are smoothed", 44, 0, {vec3f(0, 0, 1), vec3f(s30, 0, c30)}, vec3f(0, 0, 1),
         (vec3f(0, 0, 1) + vec3f(s30, 0, c30)).normalized()},
        {"a wide angle takes 90 degrees too", 100, 0, {vec3f(0, 0, 1), vec3f(1, 0, 0)}, vec3f(0, 0, 1),
         vec3f(1, 0, 1).normalized()},
        {"three floor tiles", 44, 3 << 20, {}, vec3f(0, 0, 1), vec3f(0, 0, 1)},
        {"floor tiles beside a wall, asked from the wall", 44, (3 << 20) | (1 << 4), {}, vec3f(1, 0, 0), vec3f(1, 0, 0)},
        {"a ceiling does not count for a floor", 44, 2 << 16, {}, vec3f(0, 0, 1), vec3f(0, 0, 1)},
        {"flat counts on the low side subtract", 60, 2 << 0, {vec3f(-s30, 0, c30)}, vec3f(-1, 0, 1).normalized(),
         (vec3f(-2, 0, 0) + vec3f(-s30, 0, c30)).normalized()},
        // One qualifying normal is taken as stored, not renormalised.
        {"one plane is not renormalised", 44, 0, {vec3f(0, 0, 2), vec3f(0, 1, 0)}, vec3f(0, 0, 1), vec3f(0, 0, 2)},
        {"nothing within the angle keeps the surface", 44, 0, {vec3f(1, 0, 0)}, vec3f(0, 0, 1), vec3f(0, 0, 1)},
    };
    const vec3f p(100.5f, 20.25f, 7);
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        lerpanglescope scope(c.angle);
        normalgroupat(p).flat = c.flat;
        for(const vec3f &n : c.planes) addgroupnormal(p, n);
        vec3f out;
        smoothnormalat(p, c.surface, out);
        EXPECT_TRUE(near(out, c.expect)) << out.x << " " << out.y << " " << out.z;
        // Elsewhere there is no group: the surface normal.
        smoothnormalat(vec3f(1, 2, 3), c.surface, out);
        EXPECT_EQ(out, c.surface);
    }
}

TEST(vertexnormals, groupsarekeyedbyposition)
{
    lerpanglescope scope(44);
    EXPECT_EQ(findnormalgroup(vec3f(1, 2, 3)), nullptr);
    normalgroup &a = normalgroupat(vec3f(1, 2, 3));
    EXPECT_EQ(&normalgroupat(vec3f(1, 2, 3)), &a);
    EXPECT_EQ(findnormalgroup(vec3f(1, 2, 3)), &a);
    // Same bucket (x and y swapped give the same hash), different group.
    EXPECT_EQ(findnormalgroup(vec3f(2, 1, 3)), nullptr);
    EXPECT_NE(&normalgroupat(vec3f(2, 1, 3)), &a);
    // More than one chunk of nodes.
    for(int i = 0; i < 200; i++) normalgroupat(vec3f(float(i), 0.125f, 9));
    EXPECT_EQ(normalgroupcount(), 202);
    for(int i = 0; i < 200; i++) ASSERT_NE(findnormalgroup(vec3f(float(i), 0.125f, 9)), nullptr);
    freevertexnormals();
    EXPECT_EQ(normalgroupcount(), 0);
    EXPECT_EQ(findnormalgroup(vec3f(1, 2, 3)), nullptr);
    EXPECT_EQ(findnormalgroup(vec3f(5, 0.125f, 9)), nullptr);
}

class vertexnormals_world : public TestWorld
{
protected:
    void SetUp() override
    {
        TestWorld::SetUp();
        initargidents();
    }
};

// Three floor cubes in an L: the inner corner is shared by three floor faces
// and two walls.
TEST_F(vertexnormals_world, floortiles)
{
    solidat(ivec3(512, 512, 512), 16);
    solidat(ivec3(528, 512, 512), 16);
    solidat(ivec3(512, 528, 512), 16);
    const vec3f corner(528, 528, 528);
    struct
    {
        int angle;
        vec3f surface, expect;
    } cases[] = {
        {0, vec3f(0, 0, 1), vec3f(0, 0, 1)},
        {44, vec3f(0, 0, 1), vec3f(0, 0, 1)},
        {44, vec3f(1, 0, 0), vec3f(1, 0, 0)},
        {44, vec3f(0, 1, 0), vec3f(0, 1, 0)},
        // Every face counts: three floors and the two walls.
        {180, vec3f(0, 0, 1), vec3f(1, 1, 3).normalized()},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.angle);
        lerpanglescope scope(c.angle);
        computevertexnormals(false);
        if(!c.angle) EXPECT_EQ(normalgroupcount(), 0);
        else ASSERT_NE(findnormalgroup(corner), nullptr);
        vec3f out;
        smoothnormalat(corner, c.surface, out);
        EXPECT_TRUE(near(out, c.expect)) << out.x << " " << out.y << " " << out.z;
    }
}

// A cube with one top corner lowered: its top face bends along a diagonal.
// The two corners on the diagonal get the average of both triangle planes,
// the other two their own triangle's plane, whichever diagonal the face
// takes.
TEST_F(vertexnormals_world, bentquad)
{
    diza &c = lookupcube(ivec3(512, 512, 512), 16);
    solidfaces(c);
    setcubecorner(c, 7, ivec3(8, 8, 4));
    lerpanglescope scope(44);
    computevertexnormals(false);
    const vec3f q[4] = {vec3f(512, 512, 528), vec3f(528, 512, 528), vec3f(528, 528, 520), vec3f(512, 528, 528)};
    vec3f got[4];
    for(int k = 0; k < 4; k++)
    {
        ASSERT_NE(findnormalgroup(q[k]), nullptr) << k;
        smoothnormalat(q[k], vec3f(0, 0, 1), got[k]);
    }
    auto plane = [&](int a, int b, int d) { return (q[b] - q[a]).cross(q[d] - q[a]).normalized(); };
    int matched = 0;
    for(int diag = 0; diag < 2; diag++)
    {
        // Diagonal diag..diag+2; triangles (diag, diag+1, diag+2) and (diag, diag+2, diag+3).
        int a = diag, b = diag + 1, d = diag + 2, e = (diag + 3) & 3;
        vec3f p0 = plane(a, b, d), p1 = plane(a, d, e), m = (p0 + p1).normalized();
        if(near(got[a], m, 1e-4f) && near(got[d], m, 1e-4f) && near(got[b], p0, 1e-4f) && near(got[e], p1, 1e-4f))
            matched++;
    }
    EXPECT_EQ(matched, 1);
    // The two planes really differ, so the average is not one of them.
    EXPECT_GT(std::fabs(got[0].dot(got[1]) - 1), 1e-4f);
}

// A 16-unit cube beside a column of 8-unit cubes: the column's corner at
// (528, 520, 528) is a t-joint halfway along the big top face's edge, whose
// ends are a smooth vertex (a bent top face touches it) and a flat one.
TEST_F(vertexnormals_world, tjointhalfway)
{
    solidat(ivec3(512, 512, 512), 16);
    for(int y = 512; y < 528; y += 8)
        for(int z = 512; z < 528; z += 8) solidat(ivec3(528, y, z), 8);
    setcubecorner(lookupcube(ivec3(528, 512, 520), 8), 5, ivec3(8, 0, 4));
    const vec3f a(528, 512, 528), b(528, 528, 528), joint(528, 520, 528), up(0, 0, 1);
    lerpanglescope scope(44);
    computevertexnormals(true);
    ASSERT_TRUE(tnormalsenabled);
    vec3f na, nb, got;
    smoothnormalat(a, up, na);
    smoothnormalat(b, up, nb);
    smoothnormalat(joint, up, got);
    EXPECT_TRUE(near(nb, up));
    ASSERT_GT(1 - na.dot(nb), 1e-3f) << "the ends must differ";
    EXPECT_TRUE(near(got, (na + (nb - na) * 0.5f).normalized(), 1e-4f)) << got.x << " " << got.y << " " << got.z;
    // Without the t-joint search the corner keeps the column's own faces.
    freevertexnormals();
    computevertexnormals(false);
    smoothnormalat(joint, up, got);
    EXPECT_FALSE(near(got, (na + (nb - na) * 0.5f).normalized(), 1e-4f));
}

// On a shipped map the same corner reached from neighbouring cubes lands in
// one group: there are exactly as many groups as distinct vertex positions.
class vertexnormals_map : public TestWorldHome
{
protected:
    void SetUp() override { makehome("vertexnormals_", "packages/base"); }

    void collect(diza *octet, const ivec3 &o, int size, std::set<std::tuple<int, int, int>> &out, int &faces, int &merged)
    {
        for(int i = 0; i < 8; i++)
        {
            diza &c = octet[i];
            ivec3 co(o.x + (i & 1) * size, o.y + ((i >> 1) & 1) * size, o.z + ((i >> 2) & 1) * size);
            if(c.children)
            {
                collect(c.children, co, size / 2, out, faces, merged);
                continue;
            }
            if(isempty(c)) continue;
            for(int n = 0; n < 6; n++)
            {
                int vis = facevisibleparts(c, n, co, size);
                if(!vis || !c.texture[n]) continue;
                // Merged polygons keep their vertices, in eighths of their 4096-unit block.
                int stored = c.ext ? c.ext->surfaces[n].numverts & 0x0f : 0;
                if(stored)
                {
                    const facevert *fv = c.ext->verts() + c.ext->surfaces[n].verts;
                    for(int k = 0; k < stored; k++)
                        out.insert(std::make_tuple((co.x & ~4095) * 8 + fv[k].x, (co.y & ~4095) * 8 + fv[k].y, (co.z & ~4095) * 8 + fv[k].z));
                    merged++;
                    continue;
                }
                if(c.merged & (1 << n)) continue;
                ivec3 q[4];
                cubefacecorners(c, n, q);
                faces++;
                int order = (vis & 4) || (!flatface(c, n) && facebend(c, n) < 0) ? 1 : 0;
                for(int k = 0; k < 4; k++)
                {
                    // Corners of a hidden triangle are not the face's.
                    if((k == 1 && !(vis & 1)) || (k == 3 && !(vis & 2))) continue;
                    ivec3 p = co * 8 + q[(order + k) & 3] * size;
                    out.insert(std::make_tuple(p.x, p.y, p.z));
                }
            }
        }
    }
};

TEST_F(vertexnormals_map, litroomcornersshareonegroup)
{
    const std::string source = GLIMMERHAVN_SOURCE, data = source + "/tests/data/packages/base/";
    ASSERT_EQ(system(("mkdir -p '" + home + "data' && cp '" + source + "/data/default_map_settings.cfg' '" + home +
                      "data/' && cp '" + data + "lit_room.ogz' '" + data + "lit_room.cfg' '" + home + "packages/base/'").c_str()),
              0);
    ASSERT_TRUE(readmapfile("lit_room"));
    lerpanglescope scope(44);
    computevertexnormals(false);
    std::set<std::tuple<int, int, int>> corners;
    int faces = 0, merged = 0;
    collect(worldroot, ivec3(0, 0, 0), mapsize / 2, corners, faces, merged);
    ASSERT_GT(faces, 20);
    // The map carries merged polygons too.
    ASSERT_GT(merged, 0);
    // Every corner, which the walk reaches from up to eight cubes, is one group.
    EXPECT_EQ(normalgroupcount(), int(corners.size()));
    for(const auto &p : corners)
        EXPECT_NE(findnormalgroup(vec3f(std::get<0>(p), std::get<1>(p), std::get<2>(p)) / 8.0f), nullptr);
}

// The row-by-row walk over a convex polygon agrees with direct linear
// interpolation of a smooth normal field at every lumel inside it.
TEST(vertexnormals, scanlinematchesdirectinterpolation)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(0, 1);
    int checked = 0;
    for(int round = 0; round < 200; round++)
    {
        SCOPED_TRACE(round);
        // A convex polygon: points on an ellipse at sorted angles, either way round.
        int n = 3 + round % 6;
        float cu = 20 + unit(rng) * 20, cv = 20 + unit(rng) * 20, ru = 4 + unit(rng) * 16, rv = 4 + unit(rng) * 16;
        std::vector<float> angles;
        for(int k = 0; k < n; k++) angles.push_back(unit(rng) * 6.2831853f);
        std::sort(angles.begin(), angles.end());
        if(round & 1) std::reverse(angles.begin(), angles.end());
        // A gentle linear field of normals.
        vec3f gu(unit(rng) * 0.006f - 0.003f, unit(rng) * 0.006f - 0.003f, 0), gv(unit(rng) * 0.006f - 0.003f, unit(rng) * 0.006f - 0.003f, 0);
        vec3f base(unit(rng) * 0.4f - 0.2f, unit(rng) * 0.4f - 0.2f, 1);
        auto field = [&](float u, float v) { return base + gu * u + gv * v; };
        facelerpvertex verts[8];
        for(int k = 0; k < n; k++)
        {
            float u = cu + ru * std::cos(angles[k]), v = cv + rv * std::sin(angles[k]);
            verts[k] = {field(u, v), u, v};
        }
        int count = dedupelerpvertices(verts, n);
        ASSERT_EQ(count, n);
        float top = 1e9f, bottom = -1e9f;
        for(int k = 0; k < count; k++)
        {
            top = std::min(top, verts[k].v);
            bottom = std::max(bottom, verts[k].v);
        }
        lerpedge left, right;
        int firstrow = int(std::ceil(top));
        startlerpedges(float(firstrow), verts, count, left, right);
        for(int row = firstrow; row <= int(bottom); row++)
        {
            vec3f normal, step;
            lerpnormalat(0, float(row), verts, count, left, right, normal, step);
            // An edge shorter than one row is taken as a point, so rows
            // next to a vertex are only close, not exact.
            bool nearvertex = false;
            for(int k = 0; k < count; k++) nearvertex |= std::fabs(verts[k].v - row) < 1;
            if(nearvertex) continue;
            // Columns well inside the polygon on this row.
            float lo = 1e9f, hi = -1e9f;
            for(int k = 0; k < count; k++)
            {
                const facelerpvertex &a = verts[k], &b = verts[(k + 1) % count];
                if((a.v <= row && b.v >= row) || (b.v <= row && a.v >= row))
                {
                    float u = a.v == b.v ? a.u : a.u + (b.u - a.u) * (row - a.v) / (b.v - a.v);
                    lo = std::min(lo, u);
                    hi = std::max(hi, u);
                }
            }
            for(int col = int(std::ceil(lo + 1)); col <= int(hi - 1); col++)
            {
                vec3f got = (normal + step * float(col)).normalized(), want = field(float(col), float(row)).normalized();
                ASSERT_GT(got.dot(want), 0.99999f) << "row " << row << " col " << col;
                checked++;
            }
        }
    }
    EXPECT_GT(checked, 5000);
}

TEST(vertexnormals, dedupe)
{
    const vec3f up(0, 0, 1), side(1, 0, 0);
    facelerpvertex v[6] = {{up, 0, 0}, {up, 0, 0}, {up, 4, 0}, {side, 4, 0}, {up, 4, 4}, {up, 0, 0}};
    // The repeated first vertex and the closing copy go; a vertex with another
    // normal at the same place stays.
    ASSERT_EQ(dedupelerpvertices(v, 6), 4);
    EXPECT_EQ(v[1].u, 4);
    EXPECT_EQ(v[2].normal, side);
    EXPECT_EQ(v[3].v, 4);
}
