#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "alloccount.h"
#include "bihmeshes.h"
#include "gl/texture.h"
#include "models/model.h"
#include "physics/physics.h"
#include "ui/console.h"
#include "world/entities.h"
#include "world/raycast.h"

namespace {

struct testray
{
    vec3f o, d;
    float maxdist;
};

// Rays from around and inside a cube of side `extent`: random directions,
// a quarter with one or two zero components, half of them cut short.
std::vector<testray> randomrays(int n, float extent, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-extent, extent), unit(-1, 1), range(0, extent);
    std::vector<testray> rays;
    while(int(rays.size()) < n)
    {
        vec3f d(unit(rng), unit(rng), unit(rng));
        if(rng() % 4 == 0) d[rng() % 3] = 0;
        if(rng() % 8 == 0) d[rng() % 3] = 0;
        if(d.magnitude() < 0.1f) continue;
        d.normalize();
        vec3f o(pos(rng), pos(rng), pos(rng));
        // Rays from far outside aim at the middle, so most meet the mesh.
        if(rng() % 2) d = (vec3f(pos(rng), pos(rng), pos(rng)) * 0.3f - o).normalized();
        rays.push_back({o, d, rng() % 2 ? 1e16f : range(rng)});
    }
    return rays;
}

// Every ray's hit or miss agrees with the reference, and a reported distance
// is one of the reference's hits (the first hit found need not be the nearest).
void checkagainstbruteforce(const std::vector<const testmesh *> &meshes, const std::vector<testray> &rays)
{
    growarray<bihmesh> list;
    for(const testmesh *m : meshes) list.add(m->record());
    bihtree tree(list);
    int hits = 0;
    for(const testray &r : rays)
    {
        std::vector<float> want = bruteforcehits(meshes, r.o, r.d, r.maxdist);
        float dist = -1;
        bool hit = tree.traceray(r.o, r.d, r.maxdist, dist, 0);
        std::ostringstream where;
        where << "ray " << r.o.x << " " << r.o.y << " " << r.o.z << " dir " << r.d.x << " " << r.d.y << " " << r.d.z << " max " << r.maxdist;
        ASSERT_EQ(hit, !want.empty()) << where.str();
        if(!hit)
        {
            EXPECT_EQ(dist, -1) << where.str();
            continue;
        }
        hits++;
        float closest = 1e30f;
        for(float w : want) if(std::fabs(w - dist) < std::fabs(closest - dist)) closest = w;
        ASSERT_NEAR(dist, closest, 1e-3f * (1 + closest)) << where.str();
    }
    // The rays must exercise hits as well as misses.
    EXPECT_GT(hits, int(rays.size()) / 10);
    EXPECT_LT(hits, int(rays.size()));
}

bihtree *buildtree(const std::vector<const testmesh *> &meshes)
{
    growarray<bihmesh> list;
    for(const testmesh *m : meshes) list.add(m->record());
    return new bihtree(list);
}

testmesh onetriangle(const vec3f &a, const vec3f &b, const vec3f &c)
{
    testmesh m;
    m.verts = {a, b, c};
    m.tris = {0, 1, 2};
    return m;
}

} // namespace

TEST(BihTree, RandomSoupsMatchBruteForce)
{
    struct soupcase { int tris; float extent, size; unsigned seed; };
    const soupcase cases[] = {
        {2, 4, 8, 1},
        {37, 50, 10, 2},
        {1000, 200, 8, 3},
        {16384, 1000, 40, 4},
        {16384, 60000, 2000, 5},  // near the 16-bit limit
        {5000, 20, 1, 6},         // many triangles per unit: shared integer boxes
    };
    for(const soupcase &c : cases)
    {
        SCOPED_TRACE(c.tris);
        testmesh soup = trianglesoup(c.tris, c.extent, c.size, c.seed);
        checkagainstbruteforce({&soup}, randomrays(c.tris > 5000 ? 300 : 1000, c.extent / 2, c.seed + 100));
    }
}

TEST(BihTree, SphereMatchesBruteForce)
{
    for(int rings : {4, 64})
    {
        testmesh sphere = tessellatedsphere(rings, rings * 2, 300);
        ASSERT_LE(sphere.numtris(), bihmaxtris);
        checkagainstbruteforce({&sphere}, randomrays(600, 400, 7 + rings));
    }
}

TEST(BihTree, TransformedMeshesMatchBruteForce)
{
    // Several meshes in one tree, one turned, scaled and moved into tree
    // space, one of a single triangle, one empty and one over the record
    // limit (cut into two records).
    testmesh turned = tessellatedsphere(16, 24, 20);
    turned.xform = mat3x4f(vec3f(0, 2, 0), vec3f(-2, 0, 0), vec3f(0, 0, 2), vec3f(30, -10, 5));
    testmesh single = onetriangle(vec3f(-60, -60, 0), vec3f(60, -60, 0), vec3f(0, 60, 40));
    testmesh empty;
    testmesh large = trianglesoup(bihmaxtris + 900, 150, 3, 11);
    std::vector<const testmesh *> meshes = {&turned, &single, &empty, &large};
    std::unique_ptr<bihtree> tree(buildtree(meshes));
    EXPECT_EQ(tree->nummeshes, 4);
    EXPECT_EQ(tree->numtris, turned.numtris() + 1 + large.numtris());
    EXPECT_EQ(tree->meshes[0].scale, 2);
    EXPECT_EQ(tree->meshes[1].numnodes, 0);
    EXPECT_EQ(tree->meshes[2].numtris + tree->meshes[3].numtris, large.numtris());
    EXPECT_LT(tree->numnodes, tree->numtris);
    checkagainstbruteforce(meshes, randomrays(400, 100, 12));
}

TEST(BihTree, BuildEdgeCases)
{
    // 64 copies of one triangle: every split leaves a side empty, so the
    // list is cut in the middle.
    testmesh copies;
    copies.verts = {vec3f(0, 0, 0), vec3f(10, 0, 0), vec3f(0, 10, 0)};
    for(int i = 0; i < 64; i++) copies.tris.insert(copies.tris.end(), {0, 1, 2});
    std::unique_ptr<bihtree> tree(buildtree({&copies}));
    EXPECT_EQ(tree->numnodes, 63);
    float dist = 0;
    EXPECT_TRUE(tree->traceray(vec3f(2, 2, 10), vec3f(0, 0, -1), 100, dist, 0));
    EXPECT_FLOAT_EQ(dist, 10);

    // A flat mesh gets a box 0.125 thick; a ray straight down (two zero
    // components, inverse 1e16 there) finds it, a ray beside it does not.
    const bihmesh &flat = tree->meshes[0];
    EXPECT_FLOAT_EQ(flat.bbmin.z, -0.0625f);
    EXPECT_FLOAT_EQ(flat.bbmax.z, 0.0625f);
    EXPECT_FALSE(tree->traceray(vec3f(8, 8, 10), vec3f(0, 0, -1), 100, dist, 0));
    EXPECT_FALSE(tree->traceray(vec3f(2, 2, 10), vec3f(0, 0, -1), 9.5f, dist, 0));

    // Empty: no meshes at all, or meshes without triangles.
    testmesh empty;
    for(const std::vector<const testmesh *> &list : {std::vector<const testmesh *>{}, std::vector<const testmesh *>{&empty, &empty}})
    {
        tree.reset(buildtree(list));
        EXPECT_EQ(tree->nummeshes, 0);
        EXPECT_EQ(tree->numtris, 0);
        EXPECT_EQ(tree->bbmin, vec3f(1e16f));
        dist = -1;
        EXPECT_FALSE(tree->traceray(vec3f(0, 0, 0), vec3f(1, 0, 0), 1e16f, dist, 0));
        EXPECT_EQ(dist, -1);
    }

    // A model beyond the 16-bit range gets no tree, with a warning.
    for(float reach : {32767.5f, -40000.0f, NAN})
    {
        testmesh far = trianglesoup(20, 100, 5, 9);
        far.verts.back() = vec3f(reach, 0, 0);
        int lines = conlines.count;
        tree.reset(buildtree({&far}));
        EXPECT_EQ(tree->nummeshes, 0) << reach;
        EXPECT_FALSE(tree->traceray(vec3f(-100, 0, 0), vec3f(1, 0, 0), 1e16f, dist, 0));
        ASSERT_GT(conlines.count, lines);
        EXPECT_EQ(conlines.line(0).type, conmsgwarning);
        EXPECT_TRUE(strstr(conlines.line(0).text, "rays pass through it")) << conlines.line(0).text;
    }
    // Two squares facing each other at x = 0 and x = 10, on the mesh box's
    // faces: rays entering or leaving the box on such a face still hit it.
    testmesh walls;
    walls.verts = {vec3f(0, 0, 0), vec3f(0, 8, 0), vec3f(0, 0, 8), vec3f(0, 8, 8),
                   vec3f(10, 0, 0), vec3f(10, 8, 0), vec3f(10, 0, 8), vec3f(10, 8, 8)};
    walls.tris = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    tree.reset(buildtree({&walls}));
    for(const vec3f &d : {vec3f(1, 0, 0), vec3f(-1, 0, 0)})
    {
        EXPECT_TRUE(tree->traceray(vec3f(5, 3, 3) - d * 100, d, 1e16f, dist, 0));
        EXPECT_FLOAT_EQ(dist, 95);
        EXPECT_TRUE(tree->traceray(vec3f(5, 3, 3), d, 1e16f, dist, 0));
        EXPECT_FLOAT_EQ(dist, 5);
    }

    // Right at the limit still builds.
    testmesh edge = trianglesoup(20, 100, 5, 9);
    edge.verts.back() = vec3f(32767, -32767, 0);
    tree.reset(buildtree({&edge}));
    EXPECT_EQ(tree->nummeshes, 1);
}

TEST(BihTree, RayModes)
{
    // One triangle in z = 0 facing +z (counter-clockwise seen from above).
    testmesh tri = onetriangle(vec3f(0, 0, 0), vec3f(10, 0, 0), vec3f(0, 10, 0));
    struct modecase
    {
        int flags;
        vec3f o, d;
        int mode;
        bool hit;
    };
    const vec3f above(2, 2, 5), below(2, 2, -5), down(0, 0, -1), up(0, 0, 1);
    const modecase cases[] = {
        {0, above, down, 0, true},
        {0, below, up, 0, true},
        // One-sided: only rays against the normal, except shadow rays.
        {bihmesh::cullface, above, down, 0, true},
        {bihmesh::cullface, below, up, 0, false},
        {bihmesh::cullface, below, up, rayshadow, true},
        // No-clip: seen by shadow rays alone.
        {bihmesh::noclip, above, down, 0, false},
        {bihmesh::noclip, above, down, rayents | raymodels, false},
        {bihmesh::noclip, above, down, rayshadow, true},
    };
    for(const modecase &c : cases)
    {
        tri.flags = c.flags;
        std::unique_ptr<bihtree> tree(buildtree({&tri}));
        float dist = -1;
        EXPECT_EQ(tree->traceray(c.o, c.d, 100, dist, c.mode), c.hit) << c.flags << " " << c.mode << " " << c.o.z;
        if(c.hit) { EXPECT_FLOAT_EQ(dist, 5); }
    }
}

TEST(BihTree, AlphaMask)
{
    // Two triangles making a 10 x 10 square with texture coordinates 0..1;
    // the mask is clear in the left half of the image.
    testmesh square;
    square.verts = {vec3f(0, 0, 0), vec3f(10, 0, 0), vec3f(0, 10, 0), vec3f(10, 10, 0)};
    square.tris = {0, 1, 2, 2, 1, 3};
    square.flags = bihmesh::alphatest;
    const float tcs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // 16 x 4 source image; the GL texture was reduced to 8 x 2.
    uchar mask[2 * 4] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
    gltexture tex;
    tex.type = texturealpha;
    tex.imagew = 16;
    tex.imageh = 4;
    tex.w = 8;
    tex.h = 2;
    tex.alphamask = mask;
    growarray<bihmesh> list;
    bihmesh &m = *list.add(square.record());
    m.tc = reinterpret_cast<const uchar *>(tcs);
    m.tcstride = sizeof(tcs[0]);
    m.tex = &tex;
    bihtree tree(list);
    const int alphamode = rayents | raymodels | rayalpha;
    float dist;
    struct alphacase { float x, y; int mode; bool hit; };
    const alphacase cases[] = {
        {2, 2, alphamode, false},   // clear pixel
        {1, 8, alphamode, false},   // clear in the image, set where the GL texture's size would pick
        {7, 8, alphamode, true},    // set pixel
        {2, 2, rayents | raymodels, true},  // the mode does not ask for alpha
        {9.99f, 9.99f, alphamode, true},    // last pixel, clamped
    };
    for(const alphacase &c : cases)
        EXPECT_EQ(tree.traceray(vec3f(c.x, c.y, 3), vec3f(0, 0, -1), 10, dist, c.mode), c.hit) << c.x << " " << c.y << " " << c.mode;
    tex.alphamask = nullptr;
}

TEST(BihTree, RaysAllocateNothing)
{
    testmesh soup = trianglesoup(4000, 100, 6, 21);
    std::unique_ptr<bihtree> tree(buildtree({&soup}));
    std::vector<testray> rays = randomrays(200, 50, 22);
    long before = heapallocations();
    int hits = 0;
    for(const testray &r : rays)
    {
        float dist;
        hits += tree->traceray(r.o, r.d, r.maxdist, dist, 0);
    }
    EXPECT_EQ(heapallocations(), before);
    EXPECT_GT(hits, 0);
}

namespace {

// A model that is nothing but its tree.
struct treemodel : model
{
    treemodel() : model("testshape") {}
    void calcbb(vec3f &c, vec3f &r) override { c = r = vec3f(0, 0, 0); }
    bool load() override { return true; }
    int type() const override { return modelobj; }
};

// A map-model entity whose model is a given tree, through the map-model table.
class MapModelRays : public testing::Test
{
protected:
    testmesh shape;
    bihtree *tree = nullptr;
    treemodel mdl;
    worldent ent;

    void SetUp() override
    {
        // An L of two boxes' worth of triangles, not symmetric under turns.
        shape = trianglesoup(300, 20, 3, 31);
        testmesh arm = trianglesoup(200, 10, 3, 32);
        for(vec3f &v : arm.verts) v += vec3f(20, 0, 0);
        for(ushort t : arm.tris) shape.tris.push_back(ushort(t + shape.verts.size()));
        shape.verts.insert(shape.verts.end(), arm.verts.begin(), arm.verts.end());
        // A wall across the x axis at the origin: rays along x always hit.
        for(const vec3f &v : {vec3f(0, -5, -5), vec3f(0, 5, -5), vec3f(0, 0, 5)})
        {
            shape.tris.push_back(ushort(shape.verts.size()));
            shape.verts.push_back(v);
        }
        tree = buildtree({&shape});
        mdl.bih = tree;   // the model owns it
        mapmodelentry &mme = mapmodels.add();
        copybounded(mme.name, "testshape");
        mme.m = &mdl;
        ent.type = entmapmodel;
        ent.o = vec3f(500, 400, 300);
        ent.attr2 = short(mapmodels.length - 1);
    }
    void TearDown() override { mapmodels.shrink(0); }
};

} // namespace

TEST_F(MapModelRays, YawTurnsTheRay)
{
    // With yaw 90, a ray along +x sees what the unturned model shows a ray
    // along -y whose offset from the entity is turned by -90 degrees.
    std::mt19937 rng(33);
    std::uniform_real_distribution<float> off(-30, 30);
    int hits = 0;
    for(int i = 0; i < 300; i++)
    {
        vec3f offset(-60, off(rng), off(rng)), turned(offset.y, -offset.x, offset.z);
        float got = -1, want = -1;
        ent.attr1 = 90;
        bool hit = raymapmodel(ent, ent.o + offset, vec3f(1, 0, 0), 0, got, 0);
        ent.attr1 = 0;
        ASSERT_EQ(hit, raymapmodel(ent, ent.o + turned, vec3f(0, -1, 0), 0, want, 0)) << i;
        if(hit) { EXPECT_NEAR(got, want, 1e-3f); }
        hits += hit;
    }
    EXPECT_GT(hits, 30);
}

TEST_F(MapModelRays, SettingsAndRange)
{
    const vec3f from = ent.o + vec3f(-5000, 0, 0), along(1, 0, 0);
    float dist = -1;
    // Maximum distance 0: unlimited; a short one stops before the model.
    EXPECT_TRUE(raymapmodel(ent, from, along, 0, dist, 0));
    EXPECT_GT(dist, 4900);
    EXPECT_FALSE(raymapmodel(ent, from, along, 4000, dist, 0));
    // A ray pointing away is refused by the sphere test.
    EXPECT_FALSE(raymapmodel(ent, from, -along, 0, dist, 0));

    struct settingcase { uchar collide, shadow; int flags, mode; bool hit; };
    const settingcase cases[] = {
        {0, 1, 0, 0, false},
        {0, 1, 0, rayents | rayentboxes, true},     // editor picks see every model
        {1, 1, entflagnocollide, 0, false},
        {1, 1, entflagnocollide, rayshadow, true},
        {1, 0, 0, rayshadow, false},
        {1, 1, entflagnoshadow, rayshadow, false},
        {1, 1, entflagnoshadow, 0, true},
    };
    for(const settingcase &c : cases)
    {
        mdl.collide = c.collide;
        mdl.shadow = c.shadow;
        ent.flags = c.flags;
        EXPECT_EQ(raymapmodel(ent, from, along, 0, dist, c.mode), c.hit) << int(c.collide) << int(c.shadow) << " " << c.flags << " " << c.mode;
    }
    // No tree and none buildable, or an index outside the table: no hit.
    mdl.collide = mdl.shadow = 1;
    ent.flags = 0;
    mdl.bih = nullptr;
    EXPECT_FALSE(raymapmodel(ent, from, along, 0, dist, 0));
    mdl.bih = tree;
    ent.attr2 = 99;
    EXPECT_FALSE(raymapmodel(ent, from, along, 0, dist, 0));
}
