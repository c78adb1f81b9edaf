// Normal codes, per-corner face normals and direction reduction.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "render/normals.h"
#include "world/testworld.h"

namespace
{
    const double degrees = 180 / M_PI;

    // The angle between two unit vectors in degrees, from the cross and dot
    // products (exact for small angles, where the arc cosine is not).
    double anglebetween(const vec3f &a, const vec3f &b)
    {
        double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
        double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
        return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), ax * bx + ay * by + az * bz) * degrees;
    }

    void expectnear(const vec3f &a, const vec3f &b)
    {
        EXPECT_NEAR(a.x, b.x, 1e-5f);
        EXPECT_NEAR(a.y, b.y, 1e-5f);
        EXPECT_NEAR(a.z, b.z, 1e-5f);
    }
}

TEST(normalcodes, knowndirectionsgivetheircodes)
{
    // Whole-degree directions land one degree low: up is pitch 179, down 1,
    // and yaw 180 (-y) becomes 181.
    const struct { vec3f n; int code; } cases[] = {
        {vec3f(0, 0, 1), 1 + 360 * 179},
        {vec3f(0, 0, -1), 1 + 360},
        {vec3f(0, 1, 0), 1 + 360 * 90},
        {vec3f(1, 0, 0), 1 + 271 + 360 * 90},
        {vec3f(-1, 0, 0), 1 + 89 + 360 * 90},
        {vec3f(0, -1, 0), 1 + 181 + 360 * 90},
        {vec3f(0, 0, 0), 0},
    };
    for(const auto &c : cases)
    {
        EXPECT_EQ(encodenormal(c.n), c.code) << c.n.x << " " << c.n.y << " " << c.n.z;
    }
    EXPECT_EQ(encodenormal(vec3f(0, 0, 1)), 64441);
    EXPECT_EQ(encodenormal(vec3f(0, 0, -1)), 361);
    EXPECT_EQ(encodenormal(vec3f(0, 1, 0)), 32401);
}

TEST(normalcodes, decodingreturnswithinonedegree)
{
    // Whole degrees of yaw and pitch, each cut down by less than one: the
    // decoded direction is off by less than the diagonal of a one-degree
    // cell at the equator, sqrt(2) degrees, and the worst case comes near it.
    std::mt19937 rng(7);
    std::normal_distribution<float> gauss;
    double worst = 0;
    for(int i = 0; i < 100000; i++)
    {
        vec3f n(gauss(rng), gauss(rng), gauss(rng));
        if(n.squaredlen() < 1e-6f) continue;
        n.normalize();
        ushort code = encodenormal(n);
        ASSERT_GE(code, 1);
        ASSERT_LE(code, 1 + 359 + 360 * 180);
        vec3f d = unpacknormalindex(code);
        ASSERT_NEAR(d.magnitude(), 1, 1e-5f);
        double angle = anglebetween(d, n);
        ASSERT_LE(angle, std::sqrt(2.0) + 1e-3) << code << " " << n.x << " " << n.y << " " << n.z;
        worst = std::fmax(worst, angle);
    }
    EXPECT_GT(worst, 1.2);
}

TEST(normalcodes, decodesthetableangles)
{
    expectnear(unpacknormalindex(0), vec3f(0, 0, 1));
    // Yaw 0 along +y, yaw 90 towards -x; pitch 0 down, 180 up.
    expectnear(unpacknormalindex(1 + 0 + 360 * 90), vec3f(0, 1, 0));
    expectnear(unpacknormalindex(1 + 90 + 360 * 90), vec3f(-1, 0, 0));
    expectnear(unpacknormalindex(1 + 0 + 360 * 0), vec3f(0, 0, -1));
    expectnear(unpacknormalindex(1 + 0 + 360 * 180), vec3f(0, 0, 1));
    // Codes past the last pitch occur only in damaged data; they stay on the
    // table's last row.
    for(int code : {65161, 65535})
    {
        vec3f d = unpacknormalindex(ushort(code));
        EXPECT_NEAR(d.z, 1, 1e-6f) << code;
    }
}

TEST(facenormals, trianglesandflatandbentquads)
{
    vec3f out[4];
    const vec3f tri[3] = {vec3f(0, 0, 0), vec3f(2, 0, 0), vec3f(0, 2, 0)};
    calcfacenormals(tri, 3, out);
    for(int k = 0; k < 3; k++) expectnear(out[k], vec3f(0, 0, 1));

    const vec3f flat[4] = {vec3f(0, 0, 5), vec3f(0, 3, 5), vec3f(3, 3, 5), vec3f(3, 0, 5)};
    calcfacenormals(flat, 4, out);
    for(int k = 0; k < 4; k++) expectnear(out[k], vec3f(0, 0, -1));

    // Bent along p0-p2: each triangle's own normal at its outer corner, their
    // average on the diagonal.
    const vec3f bent[4] = {vec3f(0, 0, 0), vec3f(1, 0, 0), vec3f(1, 1, 0), vec3f(0, 1, 1)};
    calcfacenormals(bent, 4, out);
    vec3f a(0, 0, 1), b = vec3f(1, -1, 1).normalized();
    expectnear(out[1], a);
    expectnear(out[3], b);
    expectnear(out[0], (a + b).normalized());
    expectnear(out[2], (a + b).normalized());

    // One triangle collapsed: the other's normal everywhere.
    const vec3f halfline[4] = {vec3f(0, 0, 0), vec3f(1, 0, 0), vec3f(2, 0, 0), vec3f(0, 1, 0)};
    calcfacenormals(halfline, 4, out);
    for(int k = 0; k < 4; k++) expectnear(out[k], vec3f(0, 0, 1));
    const vec3f otherhalf[4] = {vec3f(0, 0, 0), vec3f(1, 0, 0), vec3f(1, 1, 0), vec3f(2, 2, 0)};
    calcfacenormals(otherhalf, 4, out);
    for(int k = 0; k < 4; k++) expectnear(out[k], vec3f(0, 0, 1));

    // Collinear corners have no normal, and code as "none".
    const vec3f line[3] = {vec3f(0, 0, 0), vec3f(1, 1, 1), vec3f(2, 2, 2)};
    calcfacenormals(line, 3, out);
    for(int k = 0; k < 3; k++)
    {
        EXPECT_TRUE(out[k].iszero());
        EXPECT_EQ(encodenormal(out[k]), 0);
    }
}

TEST(reduceslope, reducestothetableresults)
{
    const struct { ivec3 in, out; } cases[] = {
        {ivec3(4, 8, 0), ivec3(1, 2, 0)},
        {ivec3(6, 4, 0), ivec3(3, 2, 0)},
        {ivec3(6, 9, 0), ivec3(6, 9, 0)},
        {ivec3(0, 0, -8), ivec3(0, 0, -1)},
        {ivec3(-6, 0, 3), ivec3(-2, 0, 1)},
        {ivec3(12, 8, 4), ivec3(3, 2, 1)},
        {ivec3(0, -16, 24), ivec3(0, -2, 3)},
        {ivec3(7, 0, 0), ivec3(1, 0, 0)},
        {ivec3(0, 0, 0), ivec3(0, 0, 0)},
    };
    for(const auto &c : cases)
    {
        ivec3 v = c.in;
        reduceslope(v);
        EXPECT_EQ(v, c.out) << c.in.x << " " << c.in.y << " " << c.in.z << " gave " << v.x << " " << v.y << " " << v.z;
    }
}

namespace
{
    class NormalMaps : public TestWorldHome
    {
    protected:
        void SetUp() override { makehome("normalmaps_", ""); }
    };
}

TEST_F(NormalMaps, storednormalcodesreadbackunchanged)
{
    // The top face of a cube carries four vertices whose normals were coded
    // from unit vectors; saved and read back, every corner keeps its code.
    const ivec3 o(512, 512, 512);
    ivec3 co;
    int size;
    diza &c = findcubeat(o, 16, co, size);
    solidfaces(c);
    growcubeextra(c, 4);
    for(facesurf &s : c.ext->surfaces) s = defaultfacesurf;
    c.ext->surfaces[5] = {{2, 0}, 0, 4 | 0x20};
    const vec3f normals[4] = {vec3f(0, 0, 1), vec3f(0.6f, 0, 0.8f), vec3f(-0.48f, 0.6f, 0.64f), vec3f(0, -0.6f, 0.8f)};
    ushort codes[4];
    ivec3 corners[4];
    cubefacecorners(c, 5, corners);
    for(int k = 0; k < 4; k++)
    {
        ivec3 p = ivec3(o.x & 4095, o.y & 4095, o.z & 4095) * 8 + corners[k] * size;
        codes[k] = encodenormal(normals[k]);
        c.ext->verts()[k] = facevert{ushort(p.x), ushort(p.y), ushort(p.z), 0, 0, codes[k]};
    }
    ASSERT_TRUE(writemapfile("normals"));
    ASSERT_TRUE(readmapfile("normals"));
    const diza &r = findcubeat(o, -16, co, size);
    ASSERT_EQ(co, o);
    ASSERT_NE(r.ext, nullptr);
    ASSERT_EQ(r.ext->surfaces[5].numverts & 15, 4);
    const facevert *v = r.ext->verts() + r.ext->surfaces[5].verts;
    for(int k = 0; k < 4; k++)
    {
        // The reader may start the polygon at another corner.
        bool found = false;
        for(int i = 0; i < 4; i++)
        {
            ivec3 p = ivec3(o.x & 4095, o.y & 4095, o.z & 4095) * 8 + corners[i] * size;
            if(v[k].x != p.x || v[k].y != p.y || v[k].z != p.z) continue;
            EXPECT_EQ(v[k].norm, codes[i]) << "corner " << i;
            found = true;
        }
        EXPECT_TRUE(found) << "vertex " << k;
    }
}
