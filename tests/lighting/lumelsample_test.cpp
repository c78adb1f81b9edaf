// Sampling a surface's lumels: how many shadow rays each setting casts, and
// a floor under one light against the analytic falloff with a pillar's
// shadow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gl/image.h"
#include "gl/slots.h"
#include "lighting/lightbake.h"
#include "lighting/lightcolours.h"
#include "lighting/lightmaps.h"
#include "lighting/lumelfinish.h"
#include "lighting/lumelgrid.h"
#include "lighting/lumelsample.h"
#include "lighting/vertexnormals.h"
#include "script/script.h"
#include "world/entities.h"
#include "world/raycast.h"
#include "world/testworld.h"

namespace
{
    int sunrays = 0, lightrays = 0;
    bool blockall = false;

    float countingray(cubeplanecache *, const vec3f &, const vec3f &, float radius, int)
    {
        if(radius > 1e15f) sunrays++;
        else lightrays++;
        return blockall ? 0 : 1e16f;
    }

    void mapvars(const char *text)
    {
        int old = identflags;
        identflags |= identoverridden;
        runscript(text);
        identflags = old;
    }

    class lumelsample : public TestWorld
    {
    protected:
        lightworker w;
        std::vector<uchar> colour, direction;
        worldent light;
        lumelgrid g;
        facelerpvertex verts[4];
        int saved[4] = {bakeaa, bakeshadows, adaptivesample, blurlms};

        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            mapvars("ambient 0x191919; skylight 0; sunlight 0; sunlightscale 1; sunlightyaw 0; sunlightpitch 90; lightprecision 32; lightlod 0");
            colour.assign(lightworker::maxlumels * lightworker::maxlumels * 4, 0);
            direction.assign(lightworker::maxlumels * lightworker::maxlumels * 3, 0);
            w.colour = colour.data();
            w.direction = direction.data();
            blurlms = 0;
            sunrays = lightrays = 0;
            blockall = false;
        }
        void TearDown() override
        {
            bakeaa = saved[0];
            bakeshadows = saved[1];
            adaptivesample = saved[2];
            blurlms = saved[3];
            lumelshadowray = defaultray;
            w.colour = w.direction = nullptr;
            mapvars("sunlight 0");
            TestWorld::TearDown();
        }
        lumelraycaster defaultray = lumelshadowray;

        // A floor face of side s at height z, corner (x, y), one light.
        void floor(float x, float y, float z, float s, const vec3f &lightpos, int radius)
        {
            const vec3f q[4] = {vec3f(x, y, z), vec3f(x + s, y, z), vec3f(x + s, y + s, z), vec3f(x, y + s, z)};
            const vec3f up(0, 0, 1);
            ASSERT_TRUE(layoutlumelgrid(&up, 1, q, 4, g));
            for(int k = 0; k < 4; k++) verts[k] = {up, g.lumelu[k], g.lumelv[k]};
            w.width = g.width + 2 * blurlms;
            w.height = g.height + 2 * blurlms;
            w.bpp = 3;
            w.type = 0;
            light.type = entlight;
            light.o = lightpos;
            light.attr1 = short(radius);
            light.attr2 = 200;
            light.attr3 = 100;
            light.attr4 = 50;
            w.lights.shrink(0);
            w.lights.add(&light);
        }
    };
}

TEST_F(lumelsample, rayaccounting)
{
    lumelshadowray = countingray;
    bakeshadows = 1;
    struct
    {
        const char *name;
        int aa, adaptive;
        const char *sun;
        bool block;
        int sun_rays, light_rays;   // -1: more than the lumel count
    } cases[] = {
        // 9 x 9 lumels, all in reach of the light.
        {"no sun casts no sun rays", 0, 0, "sunlight 0; sunlightscale 16", false, 0, 81},
        {"the sun casts one ray per sample", 0, 0, "sunlight 0x808080", false, 81, 81},
        {"supersampling casts more", 1, 0, "sunlight 0", false, 0, -1},
        // A light blocked at every centre lights nothing: with adaptive 2 its
        // supersamples cast no rays.
        {"a light that lit nothing is skipped", 2, 2, "sunlight 0", true, 0, 81},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        bakeaa = c.aa;
        adaptivesample = c.adaptive;
        blockall = c.block;
        mapvars(c.sun);
        floor(500, 500, 512, 16, vec3f(508, 508, 520), 200);
        ASSERT_EQ(g.width, 9);
        sunrays = lightrays = 0;
        samplesurfacelumels(w, g, verts, 4);
        EXPECT_EQ(sunrays, c.sun_rays);
        if(c.light_rays >= 0) EXPECT_EQ(lightrays, c.light_rays);
        else EXPECT_GT(lightrays, 81 * 2);
    }
}

// With adaptive sampling 1 a dark surface supersamples only its outer ring of
// lumels (and the filter's extra row and column), whatever the inside says.
TEST_F(lumelsample, edgesalwayssupersampled)
{
    lumelshadowray = countingray;
    bakeshadows = 1;
    bakeaa = 1;
    adaptivesample = 1;
    blockall = true;
    floor(500, 500, 512, 16, vec3f(508, 508, 520), 200);
    samplesurfacelumels(w, g, verts, 4);
    int n = g.width, ring = 4 * n - 4, extra = n + (n + 1);
    // Centres, one slot per ring lumel, slot 1 of the extra cells.
    EXPECT_EQ(lightrays, n * n + ring + extra);
}

// A floor under one light follows ambient or colour x (1 - d / r) x cos,
// whichever is brighter, within lighterror; a pillar between the light and
// the floor leaves its shadow at ambient.
TEST_F(lumelsample, floorunderonelight)
{
    bakeshadows = 1;
    bakeaa = 0;
    adaptivesample = 0;
    // Pillar: the 8-unit cube [512, 520]^3 standing on the floor z = 512.
    solidfaces(lookupcube(ivec3(512, 512, 512), 8));
    const vec3f lp(540, 540, 530);
    const int radius = 80;
    floor(480, 480, 512, 64, lp, radius);
    samplesurfacelumels(w, g, verts, 4);
    ASSERT_EQ(finishsurfacelightmap(w), lumeltileopaque);
    ASSERT_EQ(w.width, g.width);
    // Whether the segment from the light to p passes the box grown by m.
    auto throughbox = [&](const vec3f &p, float m) {
        float t0 = 0, t1 = 1;
        for(int a = 0; a < 3; a++)
        {
            float lo = 512 - m, hi = 520 + m, o = lp[a], d = p[a] - lp[a];
            if(std::fabs(d) < 1e-6f)
            {
                if(o < lo || o > hi) return false;
                continue;
            }
            float ta = (lo - o) / d, tb = (hi - o) / d;
            if(ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
        }
        return t0 <= t1 && t1 > 0.02f && t0 < 0.98f;
    };
    int shadowed = 0, lit = 0;
    for(int y = 0; y < g.height; y++)
        for(int x = 0; x < g.width; x++)
        {
            vec3f p = lumelposition(g, float(x), float(y));
            // Lumels at the pillar's foot or the shadow's edge are left out.
            bool inner = throughbox(p, -1), outer = throughbox(p, 1);
            if(inner != outer || (p.x > 511 && p.x < 521 && p.y > 511 && p.y < 521)) continue;
            vec3f d = p - lp;
            float dist = d.magnitude(), cosine = -d.normalized().z, fall = std::max(0.0f, 1 - dist / radius);
            const uchar *t = &colour[(y * g.width + x) * 3];
            const float base[3] = {200, 100, 50};
            for(int c = 0; c < 3; c++)
            {
                float expect = inner ? 25 : std::min(255.0f, std::max(25.0f, base[c] * fall * cosine));
                EXPECT_NEAR(t[c], expect, lighterror) << x << " " << y << " channel " << c << (inner ? " shadowed" : "");
            }
            if(inner) shadowed++;
            else if(fall > 0) lit++;
        }
    EXPECT_GT(shadowed, 5);
    EXPECT_GT(lit, 100);
}

// One face to a finished tile in the worker's ring, and the vertices'
// lightmap coordinates.
TEST_F(lumelsample, fitsurface)
{
    bakeaa = 0;
    bakeshadows = 0;
    adaptivesample = 2;
    const vec3f up(0, 0, 1);
    const vec3f q[4] = {vec3f(480, 480, 512), vec3f(512, 480, 512), vec3f(512, 512, 512), vec3f(480, 512, 512)};
    const vec3f normals[4] = {up, up, up, up};
    struct
    {
        const char *name;
        int blur;
        const char *vars;
        bool lit;
        int code, size, corner;   // corner: the largest vertex coordinate
    } cases[] = {
        {"a light's falloff keeps the tile", 0, "sunlight 0", true, lumeltileopaque, 17, 16 * 128},
        {"blurred tiles lose their border", 2, "sunlight 0", true, lumeltileopaque, 17, 16 * 128},
        {"even sunlight folds to one texel", 0, "sunlight 0x606060", false, lumeltileopaque, 1, 0},
        {"darkness needs no tile", 0, "sunlight 0", false, lumeltileambient, 0, 0},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        blurlms = c.blur;
        mapvars(c.vars);
        floor(480, 480, 512, 32, vec3f(496, 496, 530), 60);
        if(!c.lit) w.lights.shrink(0);
        w.type = 0;
        w.bpp = 3;
        facevert fv[4] = {};
        for(facevert &v : fv) v.u = v.v = 12345;
        int code = fitsurfacelightmap(w, &up, 1, q, normals, 4, fv);
        EXPECT_EQ(code, c.code);
        ASSERT_NE(w.tail, nullptr);
        if(code <= lumeltileambient)
        {
            EXPECT_EQ(fv[0].u, 12345);
            continue;
        }
        EXPECT_EQ(w.tail->width, c.size);
        EXPECT_EQ(w.tail->height, c.size);
        EXPECT_EQ(w.width, c.size);
        int most = 0;
        for(const facevert &v : fv)
        {
            EXPECT_TRUE(v.u == 0 || v.u == c.corner) << v.u;
            EXPECT_TRUE(v.v == 0 || v.v == c.corner) << v.v;
            most = std::max({most, int(v.u), int(v.v)});
        }
        EXPECT_EQ(most, c.corner);
        if(c.size > 1)
        {
            // Brightest under the light, in the tile's middle.
            const uchar *t = w.tail->colour;
            EXPECT_GT(t[(8 * 17 + 8) * 3], t[0]);
        }
        w.tail->done = 1;
        w.releasedone();
    }
}

// A bumped floor's direction texels point towards the light in the texture's
// own axes, which the variant's rotation turns as the renderer lays the
// texture (rotation 1 swaps s and t and flips t, rotation 2 flips both).
TEST_F(lumelsample, bumpeddirections)
{
    bakeshadows = 0;
    bakeaa = 0;
    adaptivesample = 0;
    struct
    {
        const char *name;
        int rotation;
        float dx, dy;
        int sx, sy;   // expected sign of the direction texel's x and y (byte - 128)
    } cases[] = {
        {"light along +x, unrotated", 0, 20, 0, 1, 0},
        {"light along +y, unrotated", 0, 0, 20, 0, 1},
        {"light along -x, unrotated", 0, -20, 0, -1, 0},
        {"both flipped", 2, 20, 0, -1, 0},
        {"swapped: x turns into -t", 1, 20, 0, 0, -1},
        {"swapped: y turns into s", 1, 0, 20, 1, 0},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        floor(500, 500, 512, 16, vec3f(508 + c.dx, 508 + c.dy, 516), 200);
        w.type = 1;
        w.orient = 5;
        w.rotation = c.rotation;
        samplesurfacelumels(w, g, verts, 4);
        ASSERT_EQ(finishsurfacelightmap(w), lumeltileopaque);
        ASSERT_EQ(w.width, 9);
        // The middle lumel lies at (508, 508).
        const uchar *t = &direction[(4 * 9 + 4) * 3];
        int d[2] = {t[0] - 128, t[1] - 128}, want[2] = {c.sx, c.sy};
        for(int k = 0; k < 2; k++)
        {
            if(want[k] > 0) EXPECT_GT(d[k], 40) << k;
            else if(want[k] < 0) EXPECT_LT(d[k], -40) << k;
            else EXPECT_NEAR(d[k], 0, 2) << k;
        }
        EXPECT_GT(t[2], 128);
    }
}

namespace
{
    // The blend map the tests plug in: a fixed alpha, or 0 west of x = 508
    // and 255 east of it.
    int blendvalue = 255;
    int testblendmap(lightworker &, const vec3f &p)
    {
        if(blendvalue >= 0) return blendvalue;
        return p.x < 508 ? 0 : 255;
    }
}

// The blend alpha of a two-layer surface decides its result code, sampled
// and lit or filled blend-only; without a blend map every point is the top
// layer.
TEST_F(lumelsample, blendcodes)
{
    bakeshadows = 0;
    bakeaa = 0;
    adaptivesample = 0;
    struct
    {
        const char *name;
        bool hook, lit, blendonly;
        int blend;   // -1: split halfway
        int code, size;
    } cases[] = {
        {"no blend map: opaque", false, true, false, 0, lumeltileopaque, 9},
        {"no blend map, unlit: ambient", false, false, false, 0, lumeltileambient, 9},
        {"clear and dark: nothing kept", true, false, false, 0, lumeltileambientclear, 9},
        {"opaque and dark: nothing kept", true, false, false, 255, lumeltileambient, 9},
        {"clear and lit: the bottom layer's", true, true, false, 0, lumeltileclear, 9},
        {"opaque and lit", true, true, false, 255, lumeltileopaque, 9},
        {"half and half", true, true, false, -1, lumeltilemixed, 9},
        {"blend-only, no blend map", false, false, true, 0, lumeltileambient, 9},
        {"blend-only, opaque", true, false, true, 255, lumeltileambient, 9},
        {"blend-only, clear", true, false, true, 0, lumeltileambientclear, 9},
        {"blend-only, uniform folds", true, false, true, 100, lumeltilemixed, 1},
        {"blend-only, half and half", true, false, true, -1, lumeltilemixed, 9},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        lumelblendmap = c.hook ? testblendmap : nullptr;
        blendvalue = c.blend;
        floor(500, 500, 512, 16, vec3f(508, 508, 530), 200);
        if(!c.lit) w.lights.shrink(0);
        w.type = 0x10;
        w.bpp = 4;
        int code;
        if(c.blendonly) code = fillblendlightmap(w, g);
        else
        {
            samplesurfacelumels(w, g, verts, 4);
            code = finishsurfacelightmap(w);
        }
        EXPECT_EQ(code, c.code);
        if(code <= lumeltileambient) continue;
        EXPECT_EQ(w.width, c.size);
        EXPECT_EQ(w.height, c.size);
        if(c.blendonly)
        {
            EXPECT_EQ(colour[0], fullbrightlevel);
        }
        int first = colour[3], last = colour[(w.width * w.height - 1) * 4 + 3];
        if(c.blend >= 0) EXPECT_EQ(first, c.hook ? c.blend : 255);
        else
        {
            EXPECT_EQ(first, 0);
            EXPECT_EQ(last, 255);
        }
    }
    lumelblendmap = nullptr;
}

// A slot's layer mask: its texels' last byte, wrapped around the mask, laid
// out as the texture is (scale, rotation), combined with the blend map's
// alpha by the slot's mode.
TEST_F(lumelsample, layermask)
{
    uchar texels[2 * 2] = {7, 0, 9, 200};   // 2 x 1 texels of 2 bytes
    imagebuffer mask;
    mask.w = 2;
    mask.h = 1;
    mask.bpp = 2;
    mask.pitch = 4;
    mask.levels = 1;
    mask.data = texels;
    texslot s;
    s.layermask = &mask;
    s.layermaskscale = 8;
    vslot vs;
    w.sl = &s;
    w.vs = &vs;
    w.orient = 5;
    lumelblendmap = testblendmap;
    blendvalue = 128;
    struct
    {
        const char *name;
        int mode, rotation;
        float x;
        int alpha;
    } cases[] = {
        // Scale 1 and mask scale 8: one mask texel per unit along x.
        {"mask only, first texel", 0, 0, 0.5f, 0},
        {"mask only, second texel", 0, 0, 1.5f, 200},
        {"wrapped around", 0, 0, 2.5f, 0},
        {"negative positions wrap", 0, 0, -0.5f, 200},
        {"flipped", 0, 2, 0.5f, 200},
        {"min", 2, 0, 1.5f, 128},
        {"min, mask lower", 2, 0, 0.5f, 0},
        {"max", 3, 0, 1.5f, 200},
        {"min of the inverse", 4, 0, 1.5f, 55},
        {"max of the inverse", 5, 0, 0.5f, 255},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        s.layermaskmode = c.mode;
        vs.rotation = c.rotation;
        EXPECT_EQ(lumelalpha(w, vec3f(c.x, 0.25f, 3)), c.alpha);
    }
    // Without a mask the blend map alone counts.
    s.layermask = nullptr;
    EXPECT_EQ(lumelalpha(w, vec3f(1.5f, 0, 0)), 128);
    w.sl = nullptr;
    w.vs = nullptr;
    mask.data = nullptr;
    lumelblendmap = nullptr;
}
