// The light at a point, the light cache, the sky rays, entity lighting and
// the bake's quality presets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "edit/editmode.h"
#include "lighting/light.h"
#include "lighting/lightbake.h"
#include "lighting/lightcolours.h"
#include "lighting/maplighting.h"
#include "script/script.h"
#include "ui/console.h"
#include "world/solidcube.h"
#include "world/testworld.h"

namespace
{
    int intvar(const char *name)
    {
        const ident *id = lookupident(name);
        return id && id->istorage ? *id->istorage : -1;
    }

    void mapvars(const char *text)
    {
        int old = identflags;
        identflags |= identoverridden;
        runscript(text);
        identflags = old;
    }

    bool near(const vec3f &a, const vec3f &b, float eps = 0.002f)
    {
        return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
    }
}

// A lit world: one blank page (so that the light is not the unlit white),
// no sun, the default colours unless a case sets them.
class light_at_point : public TestWorld
{
protected:
    void SetUp() override
    {
        TestWorld::SetUp();
        initargidents();
        freelightmaps();
        lightmap &lm = lightmaps.add();
        lm.data = static_cast<uchar *>(calloc(size_t(lightmapsize) * lightmapsize, 3));
        mapvars("ambient 0x191919; skylight 0; sunlight 0; sunlightscale 1; sunlightyaw 0; sunlightpitch 90");
        resetlightcache();
    }
    void TearDown() override
    {
        freelightmaps();
        resetlightcache();
        mapvars("ambient 0x191919; skylight 0; sunlight 0");
        TestWorld::TearDown();
    }

    int light(const vec3f &o, int radius, int r, int g, int b)
    {
        int i = addent(entlight, o, radius, r, g);
        worldents[i]->attr4 = short(b);
        resetlightcache();
        return i;
    }
    void spotlight(int lightindex, const vec3f &o, int angle)
    {
        int s = addent(entspotlight, o, angle);
        worldents[lightindex]->attached = worldents[s];
        worldents[s]->attached = worldents[lightindex];
    }
    vec3f colourat(const vec3f &p, vec3f *dir = nullptr, float minambient = 0, int target = -1)
    {
        vec3f c, d;
        computelightat(p, c, d, false, target, minambient);
        if(dir) *dir = d;
        return c;
    }
};

TEST_F(light_at_point, lightscases)
{
    const float amb = 0x19 / 255.0f;
    struct
    {
        const char *name;
        int radius, r, g, b;
        vec3f at;          // the light stands at (500, 500, 500)
        int cone;          // spotlight cone (-1 none), aimed along +x
        vec3f colour;
    } cases[] = {
        {"radius 0 lights at any distance", 0, 100, 50, 200, vec3f(500, 500, 20), -1, vec3f(100, 50, 200) / 255.0f},
        {"falloff", 100, 255, 255, 255, vec3f(550, 500, 500), -1, vec3f(0.5f, 0.5f, 0.5f)},
        {"outside the radius", 100, 255, 255, 255, vec3f(600, 500, 500), -1, vec3f(amb, amb, amb)},
        {"negative radius lights nothing", -10, 255, 255, 255, vec3f(501, 500, 500), -1, vec3f(amb, amb, amb)},
        {"capped at 1.5", 0, 255, 255, 255, vec3f(500, 500, 400), -1, vec3f(1.5f, 1.5f, 1.5f)},
        // cone 0 acts as 1 degree: a point 0.5 degrees off the axis is lit
        // by (cos 0.5 - cos 1) / (1 - cos 1), one 2 degrees off is not
        {"cone 0 inside", 0, 255, 255, 255, vec3f(500 + 100 * std::cos(0.5f * float(M_PI) / 180), 500 + 100 * std::sin(0.5f * float(M_PI) / 180), 500), 0,
         vec3f(0.7500f, 0.7500f, 0.7500f)},
        {"cone 0 outside", 0, 255, 255, 255, vec3f(500 + 100 * std::cos(2 * float(M_PI) / 180), 500 + 100 * std::sin(2 * float(M_PI) / 180), 500), 0,
         vec3f(amb, amb, amb)},
        // cone 100 acts as 89: a point 60 degrees off gets (0.5 - c) / (1 - c)
        {"cone 100", 0, 255, 255, 255, vec3f(550, 500 + 50 * std::sqrt(3.0f), 500), 100,
         vec3f(1, 1, 1) * ((0.5f - 0.0174524058f) / (1 - 0.0174524058f))},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        clearents();
        int l = light(vec3f(500, 500, 500), c.radius, c.r, c.g, c.b);
        if(!strcmp(c.name, "capped at 1.5")) light(vec3f(500, 500, 300), 0, 255, 255, 255);
        if(c.cone >= 0) spotlight(l, vec3f(600, 500, 500), c.cone);
        EXPECT_TRUE(near(colourat(c.at), c.colour, 0.003f)) << colourat(c.at).x << " " << colourat(c.at).y << " " << colourat(c.at).z;
    }
}

TEST_F(light_at_point, directionsandfloors)
{
    // Right at a radius-0 light: its full colour, no shadow ray, and the
    // direction straight up.
    light(vec3f(300, 300, 300), 0, 40, 80, 120);
    vec3f dir;
    vec3f c = colourat(vec3f(300, 300, 300.00005f), &dir);
    EXPECT_TRUE(near(c, vec3f(40, 80, 120) / 255.0f));
    EXPECT_TRUE(near(dir, vec3f(0, 0, 1)));
    // Beside a light the direction points at it.
    colourat(vec3f(300, 200, 300), &dir);
    EXPECT_TRUE(near(dir, vec3f(0, 1, 0)));
    // The minimum ambient is a floor per channel.
    EXPECT_TRUE(near(colourat(vec3f(300, 200, 300), nullptr, 0.4f), vec3f(0.4f, 0.4f, 120 / 255.0f)));
    // A wall between the light and the point casts a shadow.
    placesolidcube(ivec3(256, 128, 256), 64, 1);
    resetcubeplanecache();
    EXPECT_TRUE(near(colourat(vec3f(300, 100, 300)), vec3f(0x19, 0x19, 0x19) / 255.0f));
    // Without pages (or full-bright editing) every point is plain white.
    freelightmaps();
    EXPECT_TRUE(near(colourat(vec3f(300, 100, 300), &dir), vec3f(1, 1, 1)));
    EXPECT_TRUE(near(dir, vec3f(0, 0, 1)));
}

// The floor from the sky: five rays around the zenith without a target, all
// 17 sky rays with one; a wall facing +x sees 9 of the 17.
TEST_F(light_at_point, skyrays)
{
    mapvars("ambient 20; skylight 120");
    EXPECT_EQ(intvar("ambient"), 0x141414);
    vec3f p(512, 500, 100);
    EXPECT_TRUE(near(colourat(p), vec3f(120, 120, 120) / 255.0f));
    // Cubes over y >= 512 from z 192 block the two rays that lean to +y.
    for(int x : {448, 512}) placesolidcube(ivec3(x, 512, 192), 64, 1);
    resetcubeplanecache();
    EXPECT_TRUE(near(colourat(p), vec3f(80, 80, 80) / 255.0f));
    uchar out[3];
    castskyrays(nullptr, vec3f(100, 100, 600), vec3f(1, 0, 0), 0.5f, out);
    EXPECT_EQ(out[0], 20 + 100 * 9 / 17);
    castskyrays(nullptr, vec3f(100, 100, 600), vec3f(0, 0, 0), 0.5f, out);
    EXPECT_EQ(out[0], 120);
    // Sky below ambient: the floor is the ambient colour, no rays cast.
    mapvars("ambient 60; skylight 0x303030");
    EXPECT_TRUE(near(colourat(p), vec3f(60, 60, 60) / 255.0f));
    // The sun: `sunlightpitch 0; sunlightyaw 90` points along -x.
    mapvars("ambient 1; sunlight 0x808080; sunlightpitch 0; sunlightyaw 90");
    EXPECT_TRUE(near(sundirection, vec3f(-1, 0, 0)));
    vec3f dir;
    EXPECT_TRUE(near(colourat(vec3f(900, 100, 100), &dir), vec3f(128, 128, 128) / 255.0f));
    EXPECT_TRUE(near(dir, vec3f(-1, 0, 0)));
    const worldent *sun = brightestlightat(vec3f(900, 100, 100), vec3f(-1, 0, 0));
    EXPECT_EQ(sun, &sunlightent);
    EXPECT_EQ(brightestlightat(vec3f(900, 100, 100), vec3f(1, 0, 0)), nullptr);
}

TEST_F(light_at_point, cachecells)
{
    mapvars("lightcachesize 6");
    int near0 = light(vec3f(10, 10, 10), 20, 255, 0, 0);
    // (10, 10) and (10, 10) at any height share cell (0, 0); x + 64 is the
    // next cell, out of the light's reach.
    const growarray<int> &a = lightcachelookup(10, 10);
    ASSERT_EQ(a.length, 1);
    EXPECT_EQ(a[0], near0);
    EXPECT_EQ(&lightcachelookup(63, 0), &a);
    EXPECT_EQ(lightcachelookup(74, 10).length, 0);
    // Cells (1, 0) and (0, 1) share a slot and evict each other.
    int far = light(vec3f(10, 100, 10), 20, 0, 255, 0);
    EXPECT_EQ(lightcachelookup(64, 0).length, 0);
    const growarray<int> &b = lightcachelookup(0, 64);
    ASSERT_EQ(b.length, 1);
    EXPECT_EQ(b[0], far);
    EXPECT_EQ(lightcachelookup(64, 0).length, 0);
    // A light's own cells are emptied, the others keep what they listed: a
    // light added without telling the cache is not seen in cell (0, 1)
    // until the whole cache goes.
    EXPECT_EQ(lightcachelookup(0, 0).length, 1);
    light(vec3f(20, 110, 10), 10, 1, 1, 1);
    EXPECT_EQ(lightcachelookup(0, 64).length, 2);
    worldent *quiet = new worldent();
    quiet->type = entlight;
    quiet->o = vec3f(30, 90, 10);
    quiet->attr1 = 5;
    worldents.add(quiet);
    EXPECT_EQ(lightcachelookup(0, 64).length, 2);
    clearlightcache(near0);   // reaches cell (0, 0) only
    EXPECT_EQ(lightcachelookup(0, 64).length, 2);
    clearlightcache(-1);
    EXPECT_EQ(lightcachelookup(0, 64).length, 3);
    // Radius 0 and negative radii are listed everywhere.
    light(vec3f(900, 900, 900), 0, 1, 1, 1);
    EXPECT_EQ(lightcachelookup(1000, 20).length, 1);
    mapvars("lightcachesize 6");
}

// Entity lighting: lights are skipped, map models and engine entities take
// no minimum, the game's item entities at least 0.4 per channel.
TEST_F(light_at_point, entitylighting)
{
    mapvars("ambient 10");
    int l = light(vec3f(100, 100, 100), 0, 20, 20, 20);
    int item = addent(14, vec3f(400, 400, 0));
    int start = addent(entplayerstart, vec3f(400, 400, 0));
    worldents[l]->lightcolor = vec3f(7, 7, 7);
    entlightingdirty = true;
    updateentitylighting();
    EXPECT_FALSE(entlightingdirty);
    EXPECT_EQ(worldents[l]->lightcolor, vec3f(7, 7, 7));
    EXPECT_TRUE(near(worldents[item]->lightcolor, vec3f(0.4f, 0.4f, 0.4f)));
    EXPECT_TRUE(near(worldents[start]->lightcolor, vec3f(20, 20, 20) / 255.0f));
    // Not dirty: nothing is recomputed.
    worldents[start]->lightcolor = vec3f(3, 3, 3);
    updateentitylighting();
    EXPECT_EQ(worldents[start]->lightcolor, vec3f(3, 3, 3));
    lightoneentity(*worldents[start]);
    EXPECT_TRUE(near(worldents[start]->lightcolor, vec3f(20, 20, 20) / 255.0f));
}

// Before any bake a shipped test world has no pages: every entity is lit
// white from above.
class light_world : public TestWorldHome
{
protected:
    void SetUp() override { makehome("lightworld_", "packages/base"); }
};

TEST_F(light_world, litroomentitiesbeforeabake)
{
    const std::string source = GLIMMERHAVN_SOURCE, data = source + "/tests/data/packages/base/";
    ASSERT_EQ(system(("mkdir -p '" + home + "data' && cp '" + source + "/data/default_map_settings.cfg' '" + home +
                      "data/' && cp '" + data + "lit_room.ogz' '" + data + "lit_room.cfg' '" + home + "packages/base/'").c_str()),
              0);
    ASSERT_TRUE(readmapfile("lit_room"));
    ASSERT_GT(worldents.length, 0);
    EXPECT_EQ(lightmapcount(), 0);
    for(const worldent *e : worldents)
    {
        EXPECT_EQ(e->lightcolor, vec3f(1, 1, 1)) << int(e->type);
        EXPECT_EQ(e->lightdir, vec3f(0, 0, 1)) << int(e->type);
    }
    bool lights = false;
    for(const worldent *e : worldents) lights |= e->type == entlight;
    EXPECT_TRUE(lights);
}

TEST(light_quality, presetsandrefusals)
{
    initargidents();
    struct
    {
        int quality;
        const char *command;
        bool ok;
        int shadows, aa, tjoints;
        const char *message;
    } cases[] = {
        {1, "calclight", true, 2, 3, 1, nullptr},
        {-1, "calclight", true, 1, 0, 0, nullptr},
        {0, "patchlight", true, 1, 2, 0, nullptr},   // lmshadows 1, lmaa 2, lerptjoints 0
        {2, "calclight", false, 1, 2, 0, "valid range for calclight quality is -1..1"},
        {-2, "patchlight", false, 1, 2, 0, "valid range for patchlight quality is -1..1"},
    };
    runscript("lmshadows 1; lmaa 2; lerptjoints 0");
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.quality);
        clearconsole();
        EXPECT_EQ(setlightquality(c.quality, c.command), c.ok);
        EXPECT_EQ(bakeshadows, c.shadows);
        EXPECT_EQ(bakeaa, c.aa);
        EXPECT_EQ(baketjoints, c.tjoints);
        if(!c.message)
        {
            EXPECT_EQ(conlines.count, 0);
            continue;
        }
        ASSERT_GT(conlines.count, 0);
        EXPECT_STREQ(conlines.line(0).text, c.message);
        EXPECT_EQ(conlines.line(0).type, conmsgerror);
    }
    runscript("lmshadows 2; lmaa 3; lerptjoints 1");
    EXPECT_TRUE(setlightquality(1, "calclight"));
}

// The poll timer only raises its flag; the Escape check clears it unless
// the bake was stopped.
TEST(light_quality, pollflag)
{
    lightaborted = false;
    EXPECT_EQ(lightpolltimer(250, nullptr), 250u);
    EXPECT_TRUE(lightpollrequest);
    checklightabort();
    EXPECT_FALSE(lightpollrequest);
    lightaborted = true;
    lightpolltimer(250, nullptr);
    checklightabort();
    EXPECT_TRUE(lightpollrequest);
    lightaborted = false;
    lightpollrequest = false;
}
