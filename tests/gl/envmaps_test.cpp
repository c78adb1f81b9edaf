// Environment maps without GL: the entries made from a map's entities, the
// nearest-map choice, the lookup by index and the face sizes of rendered maps.
#include <gtest/gtest.h>

#include "gl/envmaps.h"
#include "gl/gl_local.h"
#include "gl/texture.h"
#include "shell/window.h"
#include "world/entities.h"

namespace
{
    // Replaces the entity list and the environment maps for one test; the
    // entries' textures are made up, so they are dropped by hand.
    class EnvMaps : public testing::Test
    {
    protected:
        growarray<worldent *> saved;
        int savedradius = envmapradius, savedbb = envmapbb;

        void SetUp() override
        {
            saved = worldents;
            worldents.shrink(0);
            envmaps.shrink(0);
        }

        void TearDown() override
        {
            for(worldent *e : worldents) delete e;
            worldents = saved;
            envmaps.shrink(0);
            skyenvmap = nullptr;
            envmapradius = savedradius;
            envmapbb = savedbb;
        }

        void addent(int type, const vec3f &o, int a1, int a2 = 0, int a3 = 0)
        {
            worldent *e = new worldent();
            e->type = uchar(type);
            e->o = o;
            e->attr1 = short(a1);
            e->attr2 = short(a2);
            e->attr3 = short(a3);
            worldents.add(e);
        }
    };
}

TEST_F(EnvMaps, entityattributesareclamped)
{
    envmapradius = 300;
    struct
    {
        int attr[3];
        int radius, size, blur;
    } cases[] = {
        {{0, 0, 0}, 300, 0, 0},        // nothing given: the setting's radius, the default size, no blur
        {{20000, 12, 5}, 10000, 9, 2},
        {{-5, 2, -3}, 0, 4, 1},
        {{64, 7, 1}, 64, 7, 1},
        {{10000, 9, 2}, 10000, 9, 2},
        {{1, 4, 0}, 1, 4, 0},
    };
    for(const auto &c : cases) addent(entenvmap, vec3f(1, 2, 3), c.attr[0], c.attr[1], c.attr[2]);
    addent(entlight, vec3f(0, 0, 0), 64);   // other entities give no maps
    collectenvmaps();
    ASSERT_EQ(envmaps.length, int(sizeof(cases) / sizeof(cases[0])));
    for(int i = 0; i < envmaps.length; i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(envmaps[i].radius, cases[i].radius);
        EXPECT_EQ(envmaps[i].size, cases[i].size);
        EXPECT_EQ(envmaps[i].blur, cases[i].blur);
        EXPECT_EQ(envmaps[i].origin.x, 1);
        EXPECT_EQ(envmaps[i].tex, 0u);
    }
}

TEST_F(EnvMaps, nearestmapbysphereorbox)
{
    EXPECT_EQ(closestenvmap(vec3f(5, 5, 5)), 2);   // no entities: the sky's
    addent(entenvmap, vec3f(0, 0, 0), 100);
    addent(entenvmap, vec3f(150, 0, 0), 100);
    addent(entenvmap, vec3f(0, 0, 0), 100);        // same place: the first stays
    collectenvmaps();
    struct
    {
        vec3f at;
        int sphere, box;
    } cases[] = {
        {vec3f(10, 0, 0), 3, 3},
        {vec3f(100, 0, 0), 4, 4},     // strictly closer to the second
        {vec3f(75, 0, 0), 3, 3},      // a tie keeps the earlier one
        {vec3f(0, 100, 0), 3, 3},     // on the sphere counts
        {vec3f(80, 80, 0), 2, 4},     // outside both spheres, inside both boxes: the nearer
        {vec3f(-80, 80, 0), 2, 3},    // inside the first box only
        {vec3f(0, 0, 101), 2, 2},
        {vec3f(-90, 90, 90), 2, 3},   // the box's corner region
        {vec3f(251, 0, 0), 2, 2},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.y << " " << c.at.z);
        envmapbb = 0;
        EXPECT_EQ(closestenvmap(c.at), c.sphere);
        envmapbb = 1;
        EXPECT_EQ(closestenvmap(c.at), c.box);
    }
}

TEST_F(EnvMaps, faceenvmapsamplestheface)
{
    // Maps of radius 1 are chosen only near their point, which shows the
    // point a face stands for.
    addent(entenvmap, vec3f(48, 40, 40), 1);   // centre of the +x face of the 16-cube at (32, 32, 32)
    addent(entenvmap, vec3f(40, 32, 40), 1);   // its -y face
    addent(entenvmap, vec3f(36, 36, 32), 1);   // the -z face of the 9-cube at (32, 32, 32)
    collectenvmaps();
    ivec3 o(32, 32, 32);
    EXPECT_EQ(closestfaceenvmap(1, o, 16), 3);
    EXPECT_EQ(closestfaceenvmap(2, o, 16), 4);
    EXPECT_EQ(closestfaceenvmap(4, o, 9), 5);   // 9 / 2 rounds down
    EXPECT_EQ(closestfaceenvmap(0, o, 16), 2);
    EXPECT_EQ(closestfaceenvmap(5, o, 16), 2);
}

TEST_F(EnvMaps, lookupbyindex)
{
    addent(entenvmap, vec3f(0, 0, 0), 10);
    addent(entenvmap, vec3f(50, 0, 0), 10);
    collectenvmaps();
    envmaps[0].tex = 77;
    for(ushort i : {0, 1, 2, 3, 4, 5, 65535}) EXPECT_EQ(lookupenvmap(i), i == 3 ? 77u : 0u) << i;
    static gltexture sky;
    sky.id = 9;
    skyenvmap = &sky;
    struct
    {
        ushort index;
        GLuint tex;
    } cases[] = {{0, 0}, {1, 9}, {2, 9}, {3, 77}, {4, 9}, {5, 0}, {65535, 0}};
    for(const auto &c : cases) EXPECT_EQ(lookupenvmap(c.index), c.tex) << c.index;
}

TEST_F(EnvMaps, renderandstoresizes)
{
    int sw = screenw, sh = screenh, aa = aaenvmap, mts = maxtexsize, hw = hwcubetexsize;
    struct
    {
        int w, h, size, aa, maxtex, render, store;
    } cases[] = {
        {640, 480, 9, 2, 0, 256, 256},
        {640, 480, 7, 2, 0, 256, 128},
        {640, 480, 7, 0, 0, 128, 128},
        {1920, 1080, 7, 2, 0, 512, 128},
        {1920, 1080, 10, 4, 0, 1024, 1024},
        {1920, 1080, 9, 1, 256, 256, 256},   // maxtexsize caps the drawing
        {100, 800, 6, 2, 0, 64, 64},         // a narrow window even the face itself
        {48, 48, 6, 2, 0, 32, 32},
    };
    hwcubetexsize = 16384;
    for(const auto &c : cases)
    {
        screenw = c.w;
        screenh = c.h;
        aaenvmap = c.aa;
        maxtexsize = c.maxtex;
        int render = 0, store = 0;
        envmaprendersize(c.size, render, store);
        EXPECT_EQ(render, c.render) << c.w << "x" << c.h << " size " << c.size;
        EXPECT_EQ(store, c.store) << c.w << "x" << c.h << " size " << c.size;
    }
    screenw = sw;
    screenh = sh;
    aaenvmap = aa;
    maxtexsize = mts;
    hwcubetexsize = hw;
}
