// Lighting one diza: which faces get tiles, the vertices a face keeps and
// the extension its new surfaces go into.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "lighting/light.h"
#include "lighting/lightbake.h"
#include "gl/glfuncs.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "lighting/lightcolours.h"
#include "lighting/lumelsample.h"
#include "script/script.h"
#include "world/entities.h"
#include "world/faces.h"
#include "world/raycast.h"
#include "world/testworld.h"

namespace
{
    void mapvars(const char *text)
    {
        int old = identflags;
        identflags |= identoverridden;
        runscript(text);
        identflags = old;
    }

    class lightcubes : public TestWorld
    {
    protected:
        lightworker w;

        void SetUp() override
        {
            TestWorld::SetUp();
            mapvars("ambient 0x191919; skylight 0; sunlight 0; lightprecision 32; lightlod 0; blurlms 0");
            setlightquality(-1, "calclight");
        }
        void TearDown() override
        {
            w.head = w.tail = w.current = nullptr;
            w.ringstart = w.ringused = 0;
            TestWorld::TearDown();
        }

        // A 16-unit solid diza at (512, 512, 512) whose task lights only
        // the faces in mask (orientation f in bit f) with visible-part bits.
        lighttask task(int facemask, int parts = 3)
        {
            diza &c = lookupcube(ivec3(512, 512, 512), 16);
            solidfaces(c);
            for(int f = 0; f < 6; f++) c.texture[f] = 1;
            int use = 0;
            for(int f = 0; f < 6; f++)
                if(facemask & (1 << f)) use |= parts << (4 * f);
            return {ivec3(512, 512, 512), 16, use, 0, &c, nullptr, nullptr, nullptr};
        }

        void addlight(const vec3f &pos, int radius)
        {
            int id = addent(entlight, pos, radius, 200, 200);
            worldents[id]->attr4 = 200;
        }

        int resultcount(lightmapresult *first, int &orients)
        {
            int n = 0;
            orients = 0;
            if(first == lightnoresults) return 0;
            for(lightmapresult *r = first; r; r = r->next)
                if(r->orient >= 0)
                {
                    n++;
                    orients |= 1 << r->orient;
                }
            return n;
        }
    };
}

// Which faces of one diza get a tile from one light: a face lit only by the
// ambient colour takes no ring space, a light of radius 0 reaches every face
// in front of it however far, a light out of its radius none.
TEST_F(lightcubes, lightsreachingfaces)
{
    struct
    {
        const char *name;
        bool light;
        vec3f pos;
        int radius;
        int results, orients;
    } cases[] = {
        {"ambient only", false, vec3f(0, 0, 0), 0, 0, 0},
        {"radius 0 from far above: the top only", true, vec3f(520, 520, 1000), 0, 1, 1 << 5},
        {"radius 0 from far off +x and above", true, vec3f(1000, 520, 1000), 0, 2, (1 << 1) | (1 << 5)},
        {"out of reach", true, vec3f(520, 520, 1000), 100, 0, 0},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        clearents();
        if(c.light) addlight(c.pos, c.radius);
        resetlightcache();
        lighttask t = task(0x3f);
        lightmapresult *first = lightcube(w, t);
        int orients;
        EXPECT_EQ(resultcount(first, orients), c.results);
        EXPECT_EQ(orients, c.orients);
        if(!c.results)
        {
            EXPECT_EQ(first, lightnoresults);
            EXPECT_EQ(w.ringused, 0);
        }
        // Lit faces keep their four corners for the tile's coordinates;
        // the rest show the ambient texture without vertices.
        ASSERT_EQ(t.newext != nullptr, c.results > 0);
        for(int f = 0; t.newext && f < 6; f++)
        {
            int want = c.orients & (1 << f) ? 0x20 | 4 : 0x20;
            EXPECT_EQ(t.newext->surfaces[f].numverts, want) << f;
        }
        if(t.newext && t.newext != t.cube->ext) free(t.newext);
        w.head = w.tail = w.current = nullptr;
        w.ringstart = w.ringused = 0;
    }
}

// A lit face stores the vertices its visible parts use: both triangles give
// the quad, one triangle three corners, and the other diagonal starts at
// the face's second corner.
TEST_F(lightcubes, triangleanddiagonalrules)
{
    addlight(vec3f(520, 520, 600), 0);
    struct
    {
        const char *name;
        int parts, count, startcorner;
    } cases[] = {
        {"both triangles", 3, 4, 0},
        {"first triangle", 1, 3, 0},
        {"second triangle", 2, 3, 0},
        {"other diagonal", 7, 4, 1},
        {"other diagonal, one triangle", 5, 3, 1},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        lighttask t = task(1 << 5, c.parts);
        lightcube(w, t);
        ASSERT_NE(t.newext, nullptr);
        const facesurf &s = t.newext->surfaces[5];
        EXPECT_EQ(s.numverts & 0x0f, c.count);
        EXPECT_EQ(s.numverts & 0x20, 0x20);
        ivec3 q[4];
        cubefacecorners(*t.cube, 5, q);
        const facevert &v = t.newext->verts()[s.verts];
        ivec3 want = q[c.startcorner] * 16 + ivec3(512, 512, 512) * 8;
        EXPECT_EQ(ivec3(v.x, v.y, v.z), want);
        if(t.newext && t.newext != t.cube->ext) free(t.newext);
        w.head = w.tail = w.current = nullptr;
        w.ringstart = w.ringused = 0;
    }
}

// The new surfaces go into the diza's own extension when it has room and
// into a new one keeping the old one's links when it has not.
TEST_F(lightcubes, extensionreusedorgrown)
{
    addlight(vec3f(520, 520, 600), 0);
    for(int room : {64, 0})
    {
        SCOPED_TRACE(room);
        lighttask t = task(1 << 5);
        diza &c = *t.cube;
        setcubeextra(c, newcubeextra(nullptr, room));
        for(facesurf &s : c.ext->surfaces) s = {{0, 0}, 0, 0x20};
        // Links only copied, never followed.
        c.ext->va = reinterpret_cast<vertexarray *>(uintptr_t(0x1000));
        c.ext->ents = reinterpret_cast<cubeentlinks *>(uintptr_t(0x2000));
        c.ext->tjoints = 7;
        lightcube(w, t);
        ASSERT_NE(t.newext, nullptr);
        if(room) EXPECT_EQ(t.newext, c.ext);
        else
        {
            EXPECT_NE(t.newext, c.ext);
            EXPECT_GE(t.newext->maxverts, 4);
        }
        EXPECT_EQ(t.newext->va, reinterpret_cast<vertexarray *>(uintptr_t(0x1000)));
        EXPECT_EQ(t.newext->ents, reinterpret_cast<cubeentlinks *>(uintptr_t(0x2000)));
        EXPECT_EQ(t.newext->tjoints, 7);
        EXPECT_EQ(t.newext->surfaces[5].numverts & 0x0f, 4);
        if(t.newext != c.ext) free(t.newext);
        c.ext->va = nullptr;
        c.ext->ents = nullptr;
        freecubeextra(c);
        w.head = w.tail = w.current = nullptr;
        w.ringstart = w.ringused = 0;
    }
}

namespace
{
    // The blend map the test plugs in: a fixed alpha, or 0 west of x = 520
    // and 255 east of it; every box may blend.
    int blendalpha = 255;
    int testblend(lightworker &, const vec3f &p) { return blendalpha >= 0 ? blendalpha : (p.x < 520 ? 0 : 255); }
    bool blendeverywhere(const ivec3 &, int) { return true; }

    // Two slots, the first drawing the second as its bottom layer; each
    // slot's shader is bumped or plain as asked.
    class lightcubes_layers : public lightcubes
    {
    protected:
        shaderprogram plain, bumped;
        texslot top{1}, bottom{2};
        vslot topvs, bottomvs;
        int savedslots = 0, savedvslots = 0;

        void SetUp() override
        {
            lightcubes::SetUp();
            plain.type = 0;
            bumped.type = 1;
            savedslots = slots.length;
            savedvslots = vslots.length;
            while(slots.length < 3) slots.add(slots.length == 1 ? &top : &bottom);
            while(vslots.length < 3) vslots.add(vslots.length == 1 ? &topvs : &bottomvs);
            slots[1] = &top;
            slots[2] = &bottom;
            vslots[1] = &topvs;
            vslots[2] = &bottomvs;
            top.loaded = bottom.loaded = true;
            topvs.slot = &top;
            bottomvs.slot = &bottom;
            top.variants = &topvs;
            bottom.variants = &bottomvs;
            topvs.layer = 2;
            lumelblendmap = testblend;
            lightblendregion = blendeverywhere;
        }
        void TearDown() override
        {
            lumelblendmap = nullptr;
            lightblendregion = nullptr;
            top.variants = bottom.variants = nullptr;
            slots.shrink(savedslots);
            vslots.shrink(savedvslots);
            lightcubes::TearDown();
        }
    };
}

// The blend alpha's result code decides which layers a two-layer face's tile
// serves; a bottom layer shaded otherwise (bumped under plain) gets a tile of
// its own over a second copy of the vertices.
TEST_F(lightcubes_layers, blendcodestosurfaceflags)
{
    struct
    {
        const char *name;
        int alpha;   // -1: half and half
        bool lit, bumpedbottom;
        int flags;                 // the surface's layer bits
        int tiles, tileflags[2];   // the kept tiles and their flags
        int bpp;                   // of the first tile
    } cases[] = {
        {"clear and dark: the bottom layer, unlit", 0, false, false, 0x40, 0, {0, 0}, 0},
        {"opaque and dark: the top layer, unlit", 255, false, false, 0x20, 0, {0, 0}, 0},
        {"clear and lit: the tile is the bottom's", 0, true, false, 0x40, 1, {0x40, 0}, 3},
        {"opaque and lit: the tile is the top's", 255, true, false, 0x20, 1, {0x20, 0}, 3},
        {"mixed: one tile for both", -1, true, false, 0x60, 1, {0x60, 0}, 4},
        {"mixed over a bumped bottom: two tiles", -1, true, true, 0x60 | 0x80, 2, {0xa0, 0xc0}, 4},
        {"clear over a bumped bottom: relit", 0, true, true, 0x40 | 0x80, 1, {0xc0, 0}, 3},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        clearents();
        if(c.lit) addlight(vec3f(520, 520, 560), 200);
        resetlightcache();
        top.shader = &plain;
        bottom.shader = c.bumpedbottom ? &bumped : &plain;
        blendalpha = c.alpha;
        lighttask t = task(1 << 5);
        lightmapresult *first = lightcube(w, t);
        // A diza whose faces all show the plain top layer keeps its surfaces.
        int flags = t.newext ? t.newext->surfaces[5].numverts & 0xf0 : 0x20;
        EXPECT_EQ(flags, c.flags);
        int n = 0;
        for(lightmapresult *r = first == lightnoresults ? nullptr : first; r; r = r->next)
        {
            if(r->orient < 0) continue;
            if(n < 2)
            {
                EXPECT_EQ(r->flags, c.tileflags[n]) << n;
            }
            if(n == 0)
            {
                EXPECT_EQ(r->bpp, c.bpp);
            }
            n++;
        }
        EXPECT_EQ(n, c.tiles);
        if(t.newext && t.newext != t.cube->ext) free(t.newext);
        w.head = w.tail = w.current = nullptr;
        w.ringstart = w.ringused = 0;
    }
}
