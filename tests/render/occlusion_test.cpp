// Frustum classification, the front-to-back visible list, the reflected list
// and box occlusion against the octree.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "physics/physics.h"
#include "render/camera.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "world/octree.h"

namespace
{
    // Saves and restores the globals the tests change.
    struct Visibility : testing::Test
    {
        physobj eye;
        physobj *savedcamera = nullptr;
        mat4f savedcamproj;
        int savedfog = 0, savedmapsize = 0, savedmapscale = 0;
        float savedreflect = 0;
        diza *savedroot = nullptr;
        std::vector<vertexarray *> made;

        void SetUp() override
        {
            savedcamera = curcamera;
            savedcamproj = camprojmatrix;
            savedfog = fog;
            savedmapsize = mapsize;
            savedmapscale = mapscale;
            savedreflect = reflectheight;
            savedroot = worldroot;
            curcamera = &eye;
            mapsize = 1024;
            mapscale = 10;
        }

        void TearDown() override
        {
            for(vertexarray *va : made) delete va;
            visiblevas = reflectedvas = nullptr;
            curcamera = savedcamera;
            camprojmatrix = savedcamproj;
            fog = savedfog;
            mapsize = savedmapsize;
            mapscale = savedmapscale;
            reflectheight = savedreflect;
            worldroot = savedroot;
        }

        // An array of a diza whose bounds are the diza itself.
        vertexarray *array(const ivec3 &o, int size, int opaqueranges = 1)
        {
            vertexarray *va = new vertexarray;
            made.push_back(va);
            va->origin = o;
            va->size = size;
            va->boundsmin = o;
            va->boundsmax = o + ivec3(size, size, size);
            va->opaqueranges = opaqueranges;
            return va;
        }

        // Culling that sees everything: all planes zero.
        void seeeverything()
        {
            camprojmatrix = mat4f(vec4f(0, 0, 0, 0), vec4f(0, 0, 0, 0), vec4f(0, 0, 0, 0), vec4f(0, 0, 0, 0));
            fog = 1000000;
        }
    };

    std::vector<vertexarray *> visiblelist()
    {
        std::vector<vertexarray *> out;
        for(vertexarray *va = visiblevas; va; va = va->next) out.push_back(va);
        return out;
    }

    std::vector<vertexarray *> reflectedlist()
    {
        std::vector<vertexarray *> out;
        for(vertexarray *va = reflectedvas; va; va = va->reflectnext) out.push_back(va);
        return out;
    }
}

// Random cameras and dizas: the extents test of `classifybox` agrees with the
// diza's eight corners against the planes and the fog distance, except that
// it may call crossing what the corners find inside. The planes themselves
// agree with the clip-space test of points.
TEST_F(Visibility, classifyboxagreeswithcorners)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(0, 1);
    int counts[4] = {0, 0, 0, 0}, loosened = 0;
    for(int pose = 0; pose < 10000; pose++)
    {
        vec3f pos(unit(rng) * 1024, unit(rng) * 1024, unit(rng) * 1024);
        mat4f view(vec4f(-1, 0, 0, 0), vec4f(0, 0, -1, 0), vec4f(0, 1, 0, 0), vec4f(0, 0, 0, 1));
        matrixrotatey(view, (unit(rng) * 60 - 30) * float(M_PI / 180));
        matrixrotatex(view, -(unit(rng) * 180 - 90) * float(M_PI / 180));
        matrixrotatez(view, -(unit(rng) * 360) * float(M_PI / 180));
        matrixtranslate(view, -pos);
        mat4f proj;
        proj.perspective(40 + unit(rng) * 80, 0.5f + unit(rng) * 1.5f, 2, 4096);
        camprojmatrix.muld(proj, view);
        fog = 100 + int(unit(rng) * 2000);
        calcfrustumplanes();
        ASSERT_EQ(fogdistance, float(fog));

        int size = 1 << int(unit(rng) * 9);
        ivec3 o(int(unit(rng) * 1024) & ~(size - 1), int(unit(rng) * 1024) & ~(size - 1), int(unit(rng) * 1024) & ~(size - 1));
        bool out = false, allin = true;
        for(int p = 0; p < frustumplanecount && !out; p++)
        {
            int below = 0;
            for(int c = 0; c < 8; c++)
            {
                vec3f corner = vec3f(o + ivec3(c & 1, (c >> 1) & 1, (c >> 2) & 1) * size);
                if(frustumplanes[p].dot3(corner) + frustumplanes[p].w < 0) below++;
            }
            if(below == 8) out = true;
            if(below) allin = false;
        }
        int expect = frustuminside;
        if(out) expect = frustumoutside;
        else
        {
            int beyond = 0;
            for(int c = 0; c < 8; c++)
            {
                vec3f corner = vec3f(o + ivec3(c & 1, (c >> 1) & 1, (c >> 2) & 1) * size);
                if(frustumplanes[frustumnear].dot3(corner) + frustumplanes[frustumnear].w > fogdistance) beyond++;
            }
            expect = beyond == 8 ? frustumfogged : beyond || !allin ? frustumcrossing : frustuminside;
        }
        int got = classifybox(o, size);
        if(got != expect)
        {
            ASSERT_TRUE(got == frustumcrossing && expect == frustuminside) << "pose " << pose << " got " << got << " expected " << expect;
            loosened++;
        }
        counts[expect]++;
        EXPECT_EQ(isboxculled(o, size), expect == frustumoutside);
        EXPECT_EQ(isboxfogged(o, size), expect == frustumoutside || expect == frustumfogged);

        // A point is inside all five planes exactly when its clip coordinates
        // are inside the side planes and in front of the near plane.
        vec3f pt(unit(rng) * 1024, unit(rng) * 1024, unit(rng) * 1024);
        vec4f clip = camprojmatrix.transform(pt);
        bool clipin = clip.x >= -clip.w && clip.x <= clip.w && clip.y >= -clip.w && clip.y <= clip.w && clip.z >= -clip.w;
        bool planein = true;
        bool nearedge = false;
        for(const vec4f &p : frustumplanes)
        {
            float d = p.dot3(pt) + p.w;
            if(d < 0) planein = false;
            if(std::fabs(d) < 0.01f) nearedge = true;
        }
        if(!nearedge)
        {
            EXPECT_EQ(planein, clipin) << "pose " << pose;
        }
    }
    // Every class turned up, so the comparison covered them all.
    for(int c : counts) EXPECT_GT(c, 20);
    EXPECT_EQ(loosened, 0);
}

// Spheres: outside, fogged, crossing and inside against a camera at the
// origin looking along +y with a 90-degree square frustum.
TEST_F(Visibility, spheresagainsttheplanes)
{
    eye.pos = vec3f(0, 0, 0);
    mat4f view(vec4f(-1, 0, 0, 0), vec4f(0, 0, -1, 0), vec4f(0, 1, 0, 0), vec4f(0, 0, 0, 1));
    mat4f proj;
    proj.perspective(90, 1, 1, 4096);
    camprojmatrix.muld(proj, view);
    fog = 500;
    calcfrustumplanes();
    struct { vec3f centre; float radius; int visible; bool fogged; } cases[] = {
        {vec3f(0, 100, 0), 10, frustuminside, false},
        {vec3f(0, -100, 0), 10, frustumoutside, true},
        {vec3f(100, 100, 0), 10, frustumcrossing, false},
        {vec3f(0, 600, 0), 50, frustumfogged, true},
        {vec3f(0, 520, 0), 50, frustumcrossing, false},
        {vec3f(300, 100, 0), 10, frustumoutside, true},
    };
    for(const auto &c : cases)
    {
        EXPECT_EQ(isvisiblesphere(c.radius, c.centre), c.visible) << c.centre.x << " " << c.centre.y;
        EXPECT_EQ(isfoggedsphere(c.radius, c.centre), c.fogged) << c.centre.x << " " << c.centre.y;
    }
    // Saving, changing and restoring the planes brings back the extents too.
    savefrustumplanes();
    float far0 = frustumfarextent[0];
    camprojmatrix = mat4f();
    calcfrustumplanes();
    restorefrustumplanes();
    EXPECT_EQ(frustumfarextent[0], far0);
    EXPECT_EQ(isvisiblesphere(10, vec3f(0, 100, 0)), frustuminside);
}

// The visible list runs in ascending distance through the 64 buckets; equal
// distances keep the order they were classified in; distance mapsize lands
// in the last bucket; children follow their parents' classification and
// newly visible arrays get their occlusion state reset.
TEST_F(Visibility, visiblelistfronttoback)
{
    seeeverything();
    eye.pos = vec3f(0, 0, 0);
    growarray<vertexarray *> roots;
    vertexarray *far = array(ivec3(1024, 0, 0), 16);     // distance exactly mapsize
    vertexarray *mid1 = array(ivec3(300, 0, 0), 16);
    vertexarray *near = array(ivec3(5, 0, 0), 16);
    vertexarray *mid2 = array(ivec3(300, 0, 0), 32);     // same distance as mid1, later
    vertexarray *empty = array(ivec3(0, 0, 0), 8, 0);    // camera inside: distance 0
    vertexarray *child = array(ivec3(310, 0, 0), 8);
    mid2->children.add(child);
    child->parent = mid2;
    for(vertexarray *va : {far, mid1, near, mid2, empty}) roots.add(va);
    for(vertexarray *va : made)
    {
        va->occlusionstate = 2;
        va->query = reinterpret_cast<occlusionquery *>(va);
    }
    clearvisiblebuckets();
    calcfrustumplanes();
    classifyvertexarrays(roots, false);
    sortvisiblearrays();
    std::vector<vertexarray *> expect = {empty, near, mid1, mid2, child, far};
    EXPECT_EQ(visiblelist(), expect);
    EXPECT_EQ(far->viewdistance, 1024);
    EXPECT_EQ(mid2->viewdistance, 300);
    for(vertexarray *va : made)
    {
        EXPECT_EQ(va->frustumclass, frustuminside);
        EXPECT_EQ(va->occlusionstate, va == empty ? 1 : 0);
        EXPECT_EQ(va->query, nullptr);
    }
    // Arrays still in view keep their occlusion state the next frame.
    mid1->occlusionstate = 2;
    clearvisiblebuckets();
    classifyvertexarrays(roots, false);
    sortvisiblearrays();
    EXPECT_EQ(visiblelist(), expect);
    EXPECT_EQ(mid1->occlusionstate, 2);
    // The far array alone in the last bucket, after a near one in bucket 0.
    growarray<vertexarray *> two;
    two.add(far);
    two.add(near);
    clearvisiblebuckets();
    classifyvertexarrays(two, true);
    sortvisiblearrays();
    EXPECT_EQ(visiblelist(), (std::vector<vertexarray *>{near, far}));

    // Without culling every array is in view, the list in reverse creation
    // order of the list of all arrays.
    growarray<vertexarray *> saved;
    for(vertexarray *va : allvertexarrays) saved.add(va);
    allvertexarrays.shrink(0);
    allvertexarrays.add(near);
    allvertexarrays.add(far);
    findvisiblearrays(false);
    EXPECT_EQ(visiblelist(), (std::vector<vertexarray *>{far, near}));
    EXPECT_EQ(far->viewdistance, 0);
    EXPECT_EQ(isvisiblesphere(1, vec3f(5000, 5000, 5000)), frustumcrossing);
    allvertexarrays.shrink(0);
    for(vertexarray *va : saved) allvertexarrays.add(va);
}

// Which arrays a reflection adds, by class and occlusion state, and its order
// (equal distances: the later one first).
TEST_F(Visibility, reflectedlistbyclass)
{
    seeeverything();
    calcfrustumplanes();
    reflectheight = 10;
    eye.pos = vec3f(0, 0, 50);
    struct { int cls, state; bool added; } cases[] = {
        {0, 0, true}, {0, 1, false}, {0, 2, false}, {1, 0, true}, {2, 0, false},
        {3, 0, true}, {4, 0, false}, {5, 0, true}, {6, 0, false},
    };
    growarray<vertexarray *> list;
    for(const auto &c : cases)
    {
        vertexarray *va = array(ivec3(64, 0, 0), 16);
        va->frustumclass = uchar(c.cls);
        va->occlusionstate = uchar(c.state);
        va->viewdistance = 7;   // recomputed only for classes 3, 5 and up
        list.add(va);
    }
    vertexarray *below = array(ivec3(200, 0, 0), 8);   // wholly under the water plane
    below->frustumclass = 0;
    list.add(below);
    reflectedvas = nullptr;
    findreflectedarrays(list, 1);
    // Distance 7 first, the later of equals first; then the recomputed ones.
    EXPECT_EQ(reflectedlist(), (std::vector<vertexarray *>{list[3], list[0], list[7], list[5]}));
    for(size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        if(!cases[i].added) continue;
        EXPECT_EQ(list[i]->viewdistance, cases[i].cls >= 3 ? 72 : 7) << i;   // |(64, 0, -34)|
    }
    // An inherited class of 3 or more overrides the children's own.
    vertexarray *parent = array(ivec3(0, 0, 0), 64);
    vertexarray *kid = array(ivec3(0, 0, 32), 32);
    parent->frustumclass = 3;
    kid->frustumclass = 0;
    kid->occlusionstate = 2;
    parent->children.add(kid);
    growarray<vertexarray *> one;
    one.add(parent);
    reflectedvas = nullptr;
    findreflectedarrays(one, 1);
    EXPECT_EQ(reflectedlist(), (std::vector<vertexarray *>{kid, parent}));   // both at distance 0
    EXPECT_EQ(kid->frustumclass, 3);
}

TEST(Octants, masktable)
{
    struct { ivec3 lo, hi; int mask; } cases[] = {
        {ivec3(0, 0, 0), ivec3(10, 10, 10), 0x01},
        {ivec3(600, 600, 600), ivec3(700, 700, 700), 0x80},
        {ivec3(500, 0, 0), ivec3(600, 10, 10), 0x03},
        {ivec3(0, 0, 500), ivec3(10, 10, 600), 0x11},
        {ivec3(500, 500, 500), ivec3(600, 600, 600), 0xFF},
        {ivec3(0, 0, 0), ivec3(512, 512, 512), 0x01},   // touching the middle is not crossing it
    };
    for(const auto &c : cases) EXPECT_EQ(octantmask(ivec3(0, 0, 0), 512, c.lo, c.hi), c.mask) << c.lo.x << " " << c.hi.x;
}

// Box occlusion: a box inside an array hidden by its query; outside its
// bounds; across the world's two halves through both root children; boxes
// beyond the world.
TEST_F(Visibility, boxesinhiddenarrays)
{
    diza root[8] = {};
    diza kids[8] = {};
    worldroot = root;
    root[0].children = kids;
    vertexarray *hidden = array(ivec3(0, 0, 0), 256);
    hidden->frustumclass = frustuminside;
    hidden->occlusionstate = 2;
    hidden->boundsmin = ivec3(10, 10, 10);
    hidden->boundsmax = ivec3(200, 200, 200);
    vertexarray *fogged = array(ivec3(512, 0, 0), 512);
    fogged->frustumclass = frustumfogged;
    fogged->occlusionstate = 0;
    vertexarray *right = array(ivec3(0, 0, 0), 512);
    right->frustumclass = frustuminside;
    right->occlusionstate = 0;
    root[1].ext = newcubeextra(nullptr, 0);
    root[1].ext->va = fogged;
    kids[0].ext = newcubeextra(nullptr, 0);
    kids[0].ext->va = hidden;

    struct { ivec3 lo, hi; bool occluded; } cases[] = {
        {ivec3(20, 20, 20), ivec3(40, 40, 40), true},       // inside the hidden array's bounds
        {ivec3(5, 20, 20), ivec3(40, 40, 40), false},       // pokes out of its bounds
        {ivec3(600, 20, 20), ivec3(700, 40, 40), true},     // in the fogged root child
        {ivec3(300, 20, 20), ivec3(400, 40, 40), false},    // root child 0 outside the hidden kid
        {ivec3(-10, 20, 20), ivec3(-5, 40, 40), false},     // outside the world
        {ivec3(2000, 20, 20), ivec3(2010, 40, 40), false},
    };
    for(const auto &c : cases) EXPECT_EQ(isbboccluded(c.lo, c.hi), c.occluded) << c.lo.x << " " << c.hi.x;

    // Across x = 512: root children 0 and 1 must both be hidden around it.
    ivec3 lo(100, 20, 20), hi(600, 40, 40);
    EXPECT_FALSE(isbboccluded(lo, hi));
    root[0].ext = newcubeextra(nullptr, 0);
    root[0].ext->va = right;
    right->frustumclass = frustumoutside;
    EXPECT_TRUE(isbboccluded(lo, hi));
    fogged->frustumclass = frustuminside;
    EXPECT_FALSE(isbboccluded(lo, hi));
    // A box across the halves of root child 0: tested through its children.
    right->frustumclass = frustuminside;
    ivec3 lo2(20, 20, 20), hi2(300, 40, 40);
    EXPECT_FALSE(isbboccluded(lo2, hi2));
    vertexarray *kid1 = array(ivec3(256, 0, 0), 256);
    kid1->frustumclass = frustumfogged;
    kids[1].ext = newcubeextra(nullptr, 0);
    kids[1].ext->va = kid1;
    hidden->boundsmin = ivec3(0, 0, 0);
    hidden->boundsmax = ivec3(300, 300, 300);
    EXPECT_TRUE(isbboccluded(lo2, hi2));

    for(diza *c : {&root[0], &root[1], &kids[0], &kids[1]}) freecubeextra(*c);
}
