#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "testworld.h"
#include "world/world.h"

namespace {

// An empty 1024 world (the shared scratch world); `place` makes a leaf of the given size at a position.
class FaceWorld : public TestWorld
{
protected:

    diza &place(const ivec3 &p, int size, uint face = facessolid, int material = matair)
    {
        ivec3 o;
        int s;
        diza &c = findcubeat(p, size, o, s);
        EXPECT_EQ(o, p);
        EXPECT_EQ(s, size);
        if(c.children) dropchildren(c);
        setfaces(c, face);
        c.material = ushort(material);
        return c;
    }
};

} // namespace

TEST_F(FaceWorld, SolidAndEmptyNeighbours)
{
    diza &c = place(ivec3(64, 64, 64), 64);
    EXPECT_EQ(facevisibleparts(c, 1, ivec3(64, 64, 64), 64), 3);
    place(ivec3(128, 64, 64), 64);
    EXPECT_EQ(facevisibleparts(c, 1, ivec3(64, 64, 64), 64), 0);
    // The world border hides.
    diza &b = place(ivec3(0, 64, 64), 64);
    EXPECT_EQ(facevisibleparts(b, 0, ivec3(0, 64, 64), 64), 0);
    EXPECT_EQ(facevismat(b, 0, ivec3(0, 64, 64), 64), 0);
    EXPECT_EQ(facealphavis(b, 0, ivec3(0, 64, 64), 64), 0);
}

TEST_F(FaceWorld, LargerNeighbours)
{
    // A small diza beside a big solid leaf is hidden.
    diza &big = place(ivec3(512, 0, 0), 512);
    diza &c = place(ivec3(504, 8, 8), 8);
    EXPECT_EQ(facevisibleparts(c, 1, ivec3(504, 8, 8), 8), 0);
    // A big leaf whose -x side has no corner on the shared plane: visible.
    big.faces[0] = 0x81818181;
    EXPECT_EQ(facevisibleparts(c, 1, ivec3(504, 8, 8), 8), 3);
    // A big leaf whose -x face covers only part of the plane: the small face
    // lying in the covered part is hidden, one outside it is not.
    solidfaces(big);
    big.edges[4] = big.edges[5] = 0x40;   // y edges at x = 0 run 0..4 only
    EXPECT_EQ(facevisibleparts(c, 1, ivec3(504, 8, 8), 8), 0);
    diza &far = place(ivec3(504, 400, 8), 8);
    EXPECT_NE(facevisibleparts(far, 1, ivec3(504, 400, 8), 8), 0);
}

TEST_F(FaceWorld, SubdividedNeighbours)
{
    diza &c = place(ivec3(64, 64, 64), 64);
    diza &n = place(ivec3(128, 64, 64), 64);
    ASSERT_TRUE(splitcube(n));   // eight solid children
    EXPECT_EQ(facevisibleparts(c, 1, ivec3(64, 64, 64), 64), 0);
    EXPECT_EQ(facevismat(c, 1, ivec3(64, 64, 64), 64), 0);
    // One of the four touching children (x bit 0) empty: visible.
    emptyfaces(n.children[2]);
    EXPECT_NE(facevisibleparts(c, 1, ivec3(64, 64, 64), 64), 0);
    EXPECT_EQ(facevismat(c, 1, ivec3(64, 64, 64), 64), 1);
    // A child on the far side does not matter.
    solidfaces(n.children[2]);
    emptyfaces(n.children[3]);
    EXPECT_EQ(facevisibleparts(c, 1, ivec3(64, 64, 64), 64), 0);
}

TEST_F(FaceWorld, SlopedFacesNeedNoNeighbour)
{
    // The +z face of a ramp: two corners on the top plane, two below it.
    diza &c = place(ivec3(64, 64, 64), 64);
    c.edges[8] = c.edges[10] = 0x40;   // z ends at 4 on x = 0
    place(ivec3(64, 64, 128), 64);   // a solid neighbour above changes nothing
    int vis = facevisibleparts(c, 5, ivec3(64, 64, 64), 64);
    EXPECT_EQ(vis, 3);
    // With one corner lowered (a concave bend) the triangle whose corners all
    // lie on the plane is hidden by the solid neighbour; the other shows.
    diza &d = place(ivec3(256, 64, 64), 64);
    d.edges[8] = 0x40;
    place(ivec3(256, 64, 128), 64);
    EXPECT_LT(facebend(d, 5), 0);
    EXPECT_EQ(facevisibleparts(d, 5, ivec3(256, 64, 64), 64), 2);
    // With an empty neighbour both show.
    place(ivec3(256, 64, 128), 64, facesempty);
    EXPECT_EQ(facevisibleparts(d, 5, ivec3(256, 64, 64), 64), 3);
}

TEST_F(FaceWorld, MaterialsSeeThrough)
{
    diza &c = place(ivec3(64, 64, 64), 64);
    diza &n = place(ivec3(128, 64, 64), 64, facessolid, matalpha);
    EXPECT_EQ(facevisibleparts(c, 1, ivec3(64, 64, 64), 64), 0);
    EXPECT_EQ(facevisibleparts(c, 1, ivec3(64, 64, 64), 64, matalpha, matalpha), 3);
    // Not when the diza is alpha itself.
    c.material = matalpha;
    EXPECT_EQ(facevisibleparts(c, 1, ivec3(64, 64, 64), 64, matalpha, matalpha), 0);
    EXPECT_EQ(facealphavis(c, 1, ivec3(64, 64, 64), 64), 0);
    c.material = matair;
    EXPECT_EQ(facealphavis(c, 1, ivec3(64, 64, 64), 64), 1);
    n.material = matnoclip;
    EXPECT_EQ(facealphavis(c, 1, ivec3(64, 64, 64), 64), 2);

    // Material surfaces: glass in front of water hides the water surface; an
    // empty neighbour shows it; the diza's own full face covers it.
    diza &w = place(ivec3(256, 64, 64), 64, facesempty, matwater);
    place(ivec3(256, 64, 128), 64, facesempty, matglass);
    EXPECT_EQ(facevismat(w, 5, ivec3(256, 64, 64), 64, matwater, 0, matvolume), 0);
    place(ivec3(256, 64, 128), 64, facesempty, matair);
    EXPECT_EQ(facevismat(w, 5, ivec3(256, 64, 64), 64, matwater, 0, matvolume), 1);
    place(ivec3(256, 64, 128), 64, facesempty, matwater);
    EXPECT_EQ(facevismat(w, 5, ivec3(256, 64, 64), 64, matwater, 0, matvolume), 0);
    solidfaces(w);
    place(ivec3(256, 64, 128), 64, facesempty, matair);
    EXPECT_EQ(facevismat(w, 5, ivec3(256, 64, 64), 64, matwater, 0, matvolume), 0);
}

TEST_F(FaceWorld, OutlinesAndClipping)
{
    diza c;
    memset(&c, 0, sizeof(c));
    solidfaces(c);
    facepoint out[4];
    // +x face of a 16 diza at (8, 16, 32): u along z, v along y.
    ASSERT_EQ(faceoutline(c, 1, ivec3(8, 16, 32), 16, false, out), 4);
    for(const facepoint &p : out)
    {
        EXPECT_TRUE(p.u == 256 || p.u == 384) << p.u;
        EXPECT_TRUE(p.v == 128 || p.v == 256) << p.v;
    }
    // A face with only three corners on the plane has three points.
    c.edges[1] = 0x70;   // the x edge at (y 1, z 0) ends at 7
    EXPECT_EQ(faceoutline(c, 1, ivec3(0, 0, 0), 16, false, out), 3);
    EXPECT_EQ(faceoutline(c, 1, ivec3(0, 0, 0), 16, true, out), 4);

    // Outlines wind so that inside lies on the non-positive side of each
    // edge, as faceoutline builds them.
    facepoint solidface[4];
    ASSERT_EQ(faceoutline(c, 4, ivec3(0, 0, 0), 100, true, solidface), 4);
    facepoint probe = {400, 400};
    EXPECT_TRUE(outlineinside(&probe, 1, solidface, 4));
    // Clipping a square to a square inside it gives that square's corners.
    const facepoint big[4] = {{0, 0}, {0, 800}, {800, 800}, {800, 0}};
    facepoint clipped[maxclippoints];
    int n = clipoutline(big, 4, 10, 10, 8, clipped);
    EXPECT_EQ(n, 4);
    for(int k = 0; k < n; k++) EXPECT_TRUE(outlineinside(&clipped[k], 1, big, 4));
    // A square outside clips to nothing.
    EXPECT_LT(clipoutline(big, 4, 200, 200, 8, clipped), 3);
    // A triangle halfway across the square.
    const facepoint tri[3] = {{0, 0}, {0, 160}, {160, 0}};
    n = clipoutline(tri, 3, 0, 0, 16, clipped);
    EXPECT_GE(n, 3);
    for(int k = 0; k < n; k++) EXPECT_LE(clipped[k].u + clipped[k].v, 160);
    EXPECT_FALSE(outlineinside(big, 4, tri, 3));
    EXPECT_FALSE(outlineinside(tri, 3, tri, 2));
}

TEST_F(FaceWorld, FaceShapes)
{
    diza c;
    memset(&c, 0, sizeof(c));
    solidfaces(c);
    EXPECT_FALSE(degenerateface(c, 0));
    EXPECT_FALSE(faceoffboundary(c, 1));
    c.faces[0] = 0x70707070;
    EXPECT_TRUE(faceoffboundary(c, 1));
    EXPECT_FALSE(faceoffboundary(c, 0));
    c.faces[0] = 0x71717171;
    EXPECT_TRUE(faceoffboundary(c, 0));
    // Collapsing the y edges of the -x face leaves its corners on a line.
    solidfaces(c);
    c.edges[4] = c.edges[5] = 0;
    EXPECT_TRUE(degenerateface(c, 0));

    int kind = 0;
    const ivec3 coplanar[4] = {ivec3(0, 0, 0), ivec3(8, 0, 0), ivec3(8, 8, 0), ivec3(4, 4, 0)};
    EXPECT_EQ(quadflatness(coplanar, kind), 0);
    EXPECT_EQ(kind, 1);
    kind = 0;
    const ivec3 line3[4] = {ivec3(0, 0, 0), ivec3(4, 0, 0), ivec3(8, 0, 0), ivec3(0, 8, 0)};
    EXPECT_EQ(quadflatness(line3, kind), 0);
    EXPECT_EQ(kind, 2);
    kind = 7;
    const ivec3 bent[4] = {ivec3(0, 0, 0), ivec3(8, 0, 0), ivec3(8, 8, 4), ivec3(0, 8, 0)};
    EXPECT_NE(quadflatness(bent, kind), 0);
    EXPECT_EQ(kind, 7);
}

TEST_F(FaceWorld, ClipPlanesHoldTheCorners)
{
    diza &solid = place(ivec3(64, 64, 64), 64);
    solid.visible = 0x3f;
    cubeplanes p;
    buildclipplanes(solid, ivec3(64, 64, 64), 64, p, true);
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(p.flatmask, 0x3f);
    EXPECT_EQ(p.centre, vec3f(96, 96, 96));
    EXPECT_EQ(p.halfsize, vec3f(32, 32, 32));

    // Any single deformed face keeps the diza convex (the diagonal follows
    // the bend): every corner lies on or behind every plane.
    std::mt19937 rng(5);
    int withplanes = 0;
    for(int iter = 0; iter < 400; iter++)
    {
        diza &c = place(ivec3(512, 512, 512), 64);
        int n = rng() % 6, d = n / 2, side = n % 2;
        for(int k = 0; k < 4; k++)
        {
            int h = 1 + rng() % 8;   // 1..8 eighths deep
            edgeset(c.edges[4 * d + k], side, side ? h : 8 - h);
        }
        if(!validcubeshape(c)) continue;
        c.visible = 0x3f;
        buildclipplanes(c, ivec3(512, 512, 512), 64, p, true);
        if(p.count) withplanes++;
        for(int j = 0; j < p.count; j++)
        {
            EXPECT_NEAR(p.planes[j].xyz().magnitude(), 1, 1e-5f);
            for(int k = 0; k < 8; k++) EXPECT_LE(p.planes[j].dist(p.corners[k]), 1e-3f) << iter << " plane " << j << " corner " << k;
        }
        EXPECT_TRUE(cubeconvex(c));
    }
    EXPECT_GT(withplanes, 200);
}

TEST_F(FaceWorld, OldCubesFromPlanes)
{
    // Solid and empty cubes stay; a planar slope comes back as it was.
    diza c;
    memset(&c, 0, sizeof(c));
    solidfaces(c);
    cornersfromplanes(c);
    EXPECT_TRUE(isentirelysolid(c));
    solidfaces(c);
    c.faces[2] = 0x40404040;   // half height
    diza before = c;
    cornersfromplanes(c);
    for(int d = 0; d < 3; d++) EXPECT_EQ(c.faces[d], before.faces[d]) << d;
}
