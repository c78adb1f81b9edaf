// The lumel grid over a face: its size from the precision settings, and the
// mapping between lumels and world positions on one or two planes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "lighting/lumelgrid.h"
#include "script/script.h"

namespace
{
    // Holds the two global precision settings for one scope. The destructor puts them back even
    // when a failing ASSERT returns from the test early, so a case can't leak its settings into
    // later tests.
    struct gridvars
    {
        // Member initialisers run before the constructor body, so these copies hold the old values
        // by the time the body overwrites the globals.
        int precision = lightprecision, lod = lightlod;
        gridvars(int p, int l)
        {
            lightprecision = p;
            lightlod = l;
        }
        ~gridvars()
        {
            lightprecision = precision;
            lightlod = lod;
        }
    };

    // Unit normal whose side follows the vertex order: counter-clockwise corners in the xy plane
    // give +z.
    vec3f facenormal(const vec3f &a, const vec3f &b, const vec3f &c) { return (b - a).cross(c - a).normalized(); }
}

TEST(lumelgrid, sizes)
{
    // The expected sizes fit a spacing of 2 units at precision 32, rounded to whole steps plus one
    // lumel: 32 / 2 + 1 = 17, and 19.5 / 2 rounds to 10, giving 11. Results stay within 2 to 128.
    // With lod 5 the spacing drops to 1 on both axes even though only the 19.5 side is below 32,
    // hence 21 x 41.
    struct
    {
        const char *name;
        int precision, lod;
        float w, h;
        int width, height;
    } cases[] = {
        {"32 x 32 at precision 32", 32, 0, 32, 32, 17, 17},
        {"long side clamped", 32, 0, 512, 8, 128, 5},
        {"tiny face", 32, 0, 0.5f, 0.25f, 2, 2},
        {"lod halves the precision below 32 units", 32, 5, 19.5f, 39.5f, 21, 41},
        {"lod leaves 40 units alone", 32, 5, 40.5f, 40.5f, 21, 21},
        {"lod off", 32, 0, 19.5f, 39.5f, 11, 21},
        {"precision 1 clamps both", 1, 0, 64, 64, 128, 128},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        gridvars vars(c.precision, c.lod);
        const vec3f q[4] = {vec3f(0, 0, 0), vec3f(c.w, 0, 0), vec3f(c.w, c.h, 0), vec3f(0, c.h, 0)};
        const vec3f n(0, 0, 1);
        lumelgrid g;
        ASSERT_TRUE(layoutlumelgrid(&n, 1, q, 4, g));
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        // The corners land on the grid's corner lumels.
        for(int k = 0; k < 4; k++)
        {
            // Distance to the nearer end of the axis, so either direction of the axis passes: with
            // width 17, both u = 0 and u = 16 give 0.
            EXPECT_NEAR(std::fmin(g.lumelu[k], std::fabs(g.lumelu[k] - (g.width - 1))), 0, 1e-3) << k;
            EXPECT_NEAR(std::fmin(g.lumelv[k], std::fabs(g.lumelv[k] - (g.height - 1))), 0, 1e-3) << k;
        }
    }
}

// Vertex lumel coordinates map back to the vertices, on one plane and on a
// quad bent along its diagonal, in any orientation.
TEST(lumelgrid, lumelsmapbacktovertices)
{
    struct
    {
        const char *name;
        std::vector<vec3f> q;
        // A bent shape folds along the diagonal from vertex 0 to vertex 2 and needs two normals.
        bool bent;
    } shapes[] = {
        {"square", {vec3f(0, 0, 0), vec3f(16, 0, 0), vec3f(16, 16, 0), vec3f(0, 16, 0)}, false},
        {"triangle", {vec3f(0, 0, 0), vec3f(24, 0, 0), vec3f(5, 13, 0)}, false},
        {"skewed quad", {vec3f(0, 0, 0), vec3f(30, 4, 0), vec3f(26, 20, 0), vec3f(-3, 11, 0)}, false},
        {"hexagon", {vec3f(0, 0, 0), vec3f(8, -4, 0), vec3f(16, 0, 0), vec3f(16, 8, 0), vec3f(8, 12, 0), vec3f(0, 8, 0)}, false},
        {"bent quad", {vec3f(0, 0, 0), vec3f(16, 0, 4), vec3f(16, 16, 0), vec3f(0, 16, 0)}, true},
        {"bent the other way", {vec3f(0, 0, 0), vec3f(16, 0, -6), vec3f(16, 16, 0), vec3f(0, 16, 3)}, true},
    };
    // The fixed seed repeats the same rotations on each run, so a failing turn can be reproduced.
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> r(-1, 1);
    for(const auto &s : shapes)
    {
        for(int turn = 0; turn < 20; turn++)
        {
            SCOPED_TRACE(std::string(s.name) + " turn " + std::to_string(turn));
            // A random rotation (orthonormal frame) and offset.
            vec3f a(r(rng), r(rng), r(rng)), b(r(rng), r(rng), r(rng));
            // Turn 0 keeps the axes unrotated, though the random offset still applies.
            if(turn == 0)
            {
                a = vec3f(1, 0, 0);
                b = vec3f(0, 1, 0);
            }
            a.normalize();
            vec3f c = a.cross(b).normalized();
            // Taking b again from c and a makes it perpendicular to both. It needs no normalising,
            // since c and a are already perpendicular unit vectors.
            b = c.cross(a);
            vec3f off(r(rng) * 1000, r(rng) * 1000, r(rng) * 1000);
            std::vector<vec3f> q;
            for(const vec3f &p : s.q) q.push_back(off + a * p.x + b * p.y + c * p.z);
            int count = int(q.size());
            // Normal 0 belongs to triangle 0, 1, 2 and normal 1 to triangle 0, 2, 3. For a flat
            // shape the second is a filler, as the call below passes a count of 1.
            vec3f n[2] = {facenormal(q[0], q[1], q[2]), s.bent ? facenormal(q[0], q[2], q[3]) : facenormal(q[0], q[1], q[2])};
            lumelgrid g;
            ASSERT_TRUE(layoutlumelgrid(n, s.bent ? 2 : 1, q.data(), count, g));
            for(int k = 0; k < count; k++)
            {
                // The limits come from the grid itself because this test runs with whatever
                // precision settings are current.
                EXPECT_GE(g.lumelu[k], -1e-3f);
                EXPECT_LE(g.lumelu[k], g.width - 1 + 1e-3f);
                EXPECT_GE(g.lumelv[k], -1e-3f);
                EXPECT_LE(g.lumelv[k], g.height - 1 + 1e-3f);
                vec3f back = lumelposition(g, g.lumelu[k], g.lumelv[k]);
                EXPECT_LT(back.dist(q[k]), 2e-3f) << "vertex " << k;
            }
            if(!s.bent) continue;
            // Every lumel lies on the plane its fold side names.
            for(int row = 0; row < g.height; row++)
                for(int col = 0; col < g.width; col++)
                {
                    // The fold column moves by foldstep per row: with fold 2 and foldstep 0.5, row
                    // 4 changes to plane 1 at column 4.
                    int plane = col >= g.fold + row * g.foldstep ? 1 : 0;
                    vec3f p = lumelposition(g, float(col), float(row));
                    // Vertex 0 lies on the fold, so it is a point of both planes and serves as the
                    // origin for either distance.
                    ASSERT_LT(std::fabs((p - q[0]).dot(n[plane])), 1e-3f) << col << " " << row;
                }
        }
    }
}

// Faces without area get spacing 0 and lumel coordinate 0 on the flat axis,
// never a division by zero.
TEST(lumelgrid, degeneratefaces)
{
    const vec3f zero(0, 0, 0), up(0, 0, 1);
    struct
    {
        const char *name;
        std::vector<vec3f> q;
        vec3f normal;
        // Whether the layout succeeds. Collinear vertices are accepted even with a zero normal,
        // but a face whose vertices 0 and 2 coincide is refused.
        bool ok;
    } cases[] = {
        {"collinear", {vec3f(0, 0, 0), vec3f(8, 0, 0), vec3f(16, 0, 0)}, zero, true},
        {"collinear with an up normal", {vec3f(0, 0, 0), vec3f(8, 0, 0), vec3f(16, 0, 0), vec3f(4, 0, 0)}, up, true},
        {"diagonal of length 0", {vec3f(1, 1, 1), vec3f(2, 1, 1), vec3f(1, 1, 1)}, up, false},
        {"every vertex the same", {vec3f(3, 3, 3), vec3f(3, 3, 3), vec3f(3, 3, 3)}, up, false},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        lumelgrid g;
        ASSERT_EQ(layoutlumelgrid(&c.normal, 1, c.q.data(), int(c.q.size()), g), c.ok);
        // A refused layout promises nothing about the grid, so its fields are not read.
        if(!c.ok) continue;
        // The flat axis still gets the minimum of two lumels.
        EXPECT_EQ(g.height, 2);
        for(int k = 0; k < int(c.q.size()); k++)
        {
            EXPECT_TRUE(std::isfinite(g.lumelu[k]));
            EXPECT_EQ(g.lumelv[k], 0);
        }
    }
}
