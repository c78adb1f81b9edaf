// The blend map (its tree, its map-file block and the commands that edit
// it), blend brushes and painting with their repeat, on a scratch world of
// 1024 units (512 x 512 blend texels).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/blendbrush.h"
#include "edit/blendmap.h"
#include "edit/editmode.h"
#include "edit/selection.h"
#include "gl/glfuncs.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "lighting/blendrelight.h"
#include "lighting/lightbake.h"
#include "lighting/lightmaps.h"
#include "render/camera.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/runtime.h"
#include "shared/stream.h"
#include "ui/console.h"
#include "ui/menus.h"
#include "world/mapfile.h"
#include "world/testworld.h"
#include "memorystreams.h"

namespace
{
    std::string blockbytes()
    {
        memorysink out;
        saveblendmap(&out);
        return out.bytes;
    }

    bool fakeremote() { return true; }

    int countlines(const char *text)
    {
        int n = 0;
        for(int i = 0; i < conlines.count; i++)
            if(!strcmp(conlines.line(i).text, text)) n++;
        return n;
    }

    bool sawline(const char *text) { return countlines(text) > 0; }

    class BlendMap : public TestWorldHome
    {
    protected:
        void SetUp() override
        {
            makehome("blendmap_", "packages/base");
            editmode = true;
            editinview = 0;
            resetblendmap();
            clearblendbrushes();
            setvar("blendpaintmode", 0);
            clearconsole();
        }
        void TearDown() override
        {
            paintblendmap(false);
            setvar("blendpaintmode", 0);
            clearblendbrushes();
            resetblendmap();
            setremotegamehook(nullptr);
            nompedit = 1;
            editmode = false;
            editinview = 1;
            TestWorldHome::TearDown();
        }

        // The unpacked map file as the writer leaves it.
        std::string savedmap(const char *name)
        {
            EXPECT_TRUE(writemapfile(name));
            stream *f = opengzstream((std::string("packages/base/") + name + ".ogz").c_str(), "rb");
            EXPECT_TRUE(f);
            std::string bytes;
            char buf[4096];
            for(size_t n; f && (n = f->read(buf, sizeof(buf))) > 0;) bytes.append(buf, n);
            delete f;
            return bytes;
        }
        // The header's blend-map flag.
        static int blendflag(const std::string &map)
        {
            int v = 0;
            if(map.size() >= 32) memcpy(&v, map.data() + 28, 4);
            return v;
        }

        // A brush of w x h from the bytes, added as name.
        static void addbrush(const char *name, int w, int h, const std::vector<uchar> &bytes)
        {
            SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
            ASSERT_TRUE(s);
            for(int y = 0; y < h; y++)
                for(int x = 0; x < w; x++)
                {
                    uchar *p = static_cast<uchar *>(s->pixels) + y * s->pitch + x * 3;
                    p[0] = bytes[y * w + x];
                    p[1] = p[2] = 7;
                }
            EXPECT_TRUE(addblendbrushsurface(name, s, name));
            SDL_FreeSurface(s);
        }

        static std::vector<int> window(int x0, int y0, int w, int h)
        {
            std::vector<int> v;
            for(int y = y0; y < y0 + h; y++)
                for(int x = x0; x < x0 + w; x++) v.push_back(blendmapvalue(x, y));
            return v;
        }
    };
}

// What the map file holds: no block on a new map, the two bytes of a solid
// 0 root after an inversion, nothing again after clearing; inverting twice
// gives back the new map's file byte for byte.
TEST_F(BlendMap, theblockfollowsthemap)
{
    const std::string fresh = savedmap("fresh");
    EXPECT_EQ(blendflag(fresh), 0);
    struct
    {
        const char *script;
        int flag;
        std::string tail;
    } cases[] = {
        {"invertblendmap", 1, std::string("\x01\x00", 2)},
        {"invertblendmap; clearblendmap", 0, ""},
        {"invertblendmap; invertblendmap", 0, ""},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.script);
        resetblendmap();
        runscript(c.script);
        std::string map = savedmap("case");
        EXPECT_EQ(blendflag(map), c.flag);
        if(c.flag)
        {
            ASSERT_EQ(map.size(), fresh.size() + c.tail.size());
            EXPECT_EQ(map.substr(map.size() - c.tail.size()), c.tail);
        }
        else EXPECT_TRUE(map == fresh) << "the file differs from the new map's";
    }
    // A painted map reads back from the file as it was saved.
    resetblendmap();
    fillblendmap(100, 30, 70, 9, 17);
    invertblendrect(0, 0, 160, 160);
    std::string painted = blockbytes();
    savedmap("painted");
    resetblendmap();
    ASSERT_TRUE(readmapfile("painted"));
    EXPECT_TRUE(blendmappresent());
    EXPECT_TRUE(blockbytes() == painted);
    EXPECT_EQ(blendmapvalue(100, 30), 238);
    EXPECT_EQ(blendmapvalue(170, 30), 255);
    EXPECT_EQ(blendmapvalue(159, 159), 0);
}

// Rectangles clip to the map, read back exactly, survive the block and fold
// back to solids when optimised.
TEST_F(BlendMap, setreadandoptimize)
{
    struct
    {
        int x, y, w, h, value;
        int insidex, insidey, outsidex, outsidey;
    } cases[] = {
        {10, 10, 5, 5, 0, 14, 14, 15, 14},
        // Across the four tiles that meet at (64, 64).
        {60, 60, 8, 8, 90, 67, 67, 68, 60},
        // Hanging off the map's low and high edges.
        {-5, -5, 8, 8, 40, 0, 2, 3, 0},
        {508, 508, 100, 100, 41, 511, 511, 507, 511},
        // A whole half of the map: no tiles needed.
        {0, 256, 512, 256, 3, 0, 300, 0, 255},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.x);
        resetblendmap();
        fillblendmap(c.x, c.y, c.w, c.h, c.value);
        EXPECT_EQ(blendmapvalue(c.insidex, c.insidey), c.value);
        EXPECT_EQ(blendmapvalue(c.outsidex, c.outsidey), 255);
        std::string bytes = blockbytes();
        resetblendmap();
        memorysource in(bytes);
        ASSERT_TRUE(loadblendmap(&in));
        EXPECT_TRUE(blockbytes() == bytes);
        EXPECT_EQ(blendmapvalue(c.insidex, c.insidey), c.value);
        // Filling the rest with the same value leaves uniform tiles and
        // equal branches: one solid node.
        fillblendmap(c.x, c.y, c.w, c.h, 255);
        optimizeblendmap();
        EXPECT_EQ(blockbytes(), std::string("\x01\xff", 2));
        EXPECT_FALSE(blendmappresent());
    }
    // Nothing outside the map is touched.
    resetblendmap();
    fillblendmap(512, 0, 10, 10, 0);
    fillblendmap(-20, 0, 20, 10, 0);
    EXPECT_FALSE(blendmappresent());
}

// Hostile blocks: what cannot come from our writer is refused and leaves
// the map clear; a tile cut short keeps what was read and warns.
TEST_F(BlendMap, hostileandshortblocks)
{
    const std::string branch(1, '\0'), solid255("\x01\xff", 2);
    // Three branches reach a tile-sized square at texel (0, 0).
    const std::string down = branch + branch + branch;
    const std::string rest = solid255 + solid255 + solid255;
    struct
    {
        const char *what;
        std::string block;
        bool accepted, warned;
        int x, y, value;   // texel (x, y) after reading
    } cases[] = {
        {"a root tile wider than 64 texels", "\x02" + std::string(4096, '\x10'), false, false, 0, 0, 255},
        {"a branch splitting a tile's square", down + branch + std::string(8, '\x01'), false, false, 0, 0, 255},
        {"an unknown node type", down + "\x05", false, false, 0, 0, 255},
        // 100 bytes: the tile's first row and 36 of its second.
        {"a tile cut short", down + "\x02" + std::string(100, '\x40'), true, true, 35, 1, 0x40},
        {"the texel after the cut", down + "\x02" + std::string(100, '\x40'), true, true, 36, 1, 255},
        // The end of the data where a node should be: refused, but what was
        // read stays.
        {"a block ending after a branch", branch + "\x01\x20", false, false, 0, 0, 0x20},
        {"a block ending before a value", branch + "\x01", false, false, 0, 0, 255},
        {"a whole tree", down + "\x02" + std::string(4096, '\x41') + rest + rest + rest, true, false, 63, 63, 0x41},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        fillblendmap(0, 0, 512, 512, 9);
        clearconsole();
        memorysource in(c.block);
        EXPECT_EQ(loadblendmap(&in), c.accepted);
        EXPECT_EQ(sawline("blend map cut short: its unread part is cleared"), c.warned);
        EXPECT_EQ(blendmapvalue(c.x, c.y), c.value);
        // Everything not read is clear.
        EXPECT_EQ(blendmapvalue(511, 511), 255);
    }
}

// The commands' checks and the move.
TEST_F(BlendMap, commandsrefuseandmove)
{
    fillblendmap(0, 0, 4, 4, 10);
    runscript("moveblendmap 64 0");
    EXPECT_TRUE(sawline("blendmap movement must be in multiples of 128"));
    EXPECT_EQ(blendmapvalue(0, 0), 10);
    runscript("moveblendmap 128 -128");
    // 64 texels over; what went below 0 is gone.
    EXPECT_EQ(blendmapvalue(64, 0), 255);
    resetblendmap();
    fillblendmap(0, 100, 4, 4, 10);
    runscript("moveblendmap 128 128");
    EXPECT_EQ(blendmapvalue(64, 164), 10);
    EXPECT_EQ(blendmapvalue(0, 100), 255);
    runscript("moveblendmap 1024 0");
    EXPECT_FALSE(blendmappresent());

    fillblendmap(0, 0, 4, 4, 10);
    editmode = false;
    clearconsole();
    for(const char *script : {"clearblendmap", "invertblendmap", "invertblendmapsel", "clearblendmapsel", "moveblendmap 128 0"})
    {
        runscript(script);
        EXPECT_TRUE(sawline("operation only allowed in edit mode")) << script;
        clearconsole();
    }
    editmode = true;
    setremotegamehook(fakeremote);
    runscript("clearblendmap");
    EXPECT_TRUE(sawline("operation not available in multiplayer"));
    EXPECT_EQ(blendmapvalue(0, 0), 10);
    nompedit = 0;
    runscript("clearblendmap");
    EXPECT_EQ(blendmapvalue(0, 0), 255);

    // The selection's rectangle: cubes 8..24 along x and 0..8 along y.
    setremotegamehook(nullptr);
    cursel = editsel();
    cursel.origin = ivec3(8, 0, 0);
    cursel.size = ivec3(2, 1, 1);
    cursel.grid = 8;
    runscript("invertblendmapsel");
    EXPECT_EQ(window(3, 0, 10, 1), std::vector<int>({255, 0, 0, 0, 0, 0, 0, 0, 0, 255}));
    EXPECT_EQ(blendmapvalue(4, 3), 0);
    EXPECT_EQ(blendmapvalue(4, 4), 255);
    runscript("clearblendmapsel");
    EXPECT_EQ(blendmapvalue(4, 0), 255);
}

// Painting changes exactly the brush's footprint, by the mode's rule, across
// tile borders and clipped at the map's edge.
TEST_F(BlendMap, paintingchangesexactlythefootprint)
{
    const std::vector<uchar> brush = {0, 50, 100, 200, 255, 128};   // 3 x 2
    struct
    {
        int mode;
        int want[6];
    } cases[] = {
        {1, {0, 50, 100, 200, 255, 128}},
        {2, {0, 50, 100, 128, 128, 128}},
        {3, {128, 128, 128, 200, 255, 128}},
        {4, {128, 128, 128, 55, 0, 127}},
        {5, {255, 205, 155, 128, 128, 128}},
    };
    for(const auto &c : cases)
    {
        for(int corner : {0, 63, 510, -1})
        {
            SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(corner));
            resetblendmap();
            fillblendmap(0, 0, 512, 512, 128);
            paintblendrect(brush.data(), corner, corner, 3, 2, c.mode);
            for(int y = corner - 2; y < corner + 4; y++)
                for(int x = corner - 2; x < corner + 5; x++)
                {
                    if(x < 0 || y < 0 || x >= 512 || y >= 512) continue;
                    bool in = x >= corner && x < corner + 3 && y >= corner && y < corner + 2;
                    int want = in ? c.want[(y - corner) * 3 + (x - corner)] : 128;
                    EXPECT_EQ(blendmapvalue(x, y), want) << x << "," << y;
                }
        }
    }
    // A zero brush: min darkens the footprint to 0, min with the inverse
    // changes nothing.
    const std::vector<uchar> zeros(16, 0);
    resetblendmap();
    paintblendrect(zeros.data(), 20, 20, 4, 4, 2);
    EXPECT_EQ(window(19, 20, 6, 1), std::vector<int>({255, 0, 0, 0, 0, 255}));
    resetblendmap();
    paintblendrect(zeros.data(), 20, 20, 4, 4, 4);
    EXPECT_EQ(blendmapvalue(20, 20), 255);
    EXPECT_EQ(blendmapvalue(23, 23), 255);

    // Through the paint key: the brush is centred on the aimed point.
    addbrush("b", 3, 2, brush);
    setvar("blendpaintmode", 1);
    aimpos = vec3f(101, 61, 0);
    resetblendmap();
    paintblendmap(true);
    paintblendmap(false);
    // x = floor(50.5 - 1.5) = 49, y = floor(30.5 - 1) = 29.
    EXPECT_EQ(window(48, 29, 5, 1), std::vector<int>({255, 0, 50, 100, 255}));
    EXPECT_EQ(window(48, 30, 5, 1), std::vector<int>({255, 200, 255, 128, 255}));
}

// Holding the key paints at once, after the delay, then on the interval's
// phase; the multiplayer refusal is said once per press.
TEST_F(BlendMap, thepaintrepeatfollowstheclock)
{
    addbrush("dot", 1, 1, {0});
    setvar("blendpaintmode", 1);
    aimpos = vec3f(11, 11, 0);   // texel (5, 5)
    int saved = totalmillis, savedmenu = mainmenu;
    mainmenu = 0;
    auto painted = [&]() {
        bool p = blendmapvalue(5, 5) == 0;
        resetblendmap();
        return p;
    };
    struct
    {
        int at;
        bool paints;
        int last;
    } frames[] = {
        {1100, false, 0}, {1499, false, 0}, {1500, true, 1500}, {1529, false, 1500},
        {1530, true, 1530}, {1605, true, 1590}, {1610, false, 1590}, {1620, true, 1620},
    };
    totalmillis = 1000;
    paintblendmap(true);
    EXPECT_TRUE(painted());
    // Pressing again while held does nothing.
    paintblendmap(true);
    EXPECT_FALSE(painted());
    for(const auto &f : frames)
    {
        SCOPED_TRACE(f.at);
        totalmillis = f.at;
        updateblendpaint();
        EXPECT_EQ(painted(), f.paints);
        EXPECT_EQ(blendpaintlast, f.last);
    }
    paintblendmap(false);
    totalmillis = 3000;
    updateblendpaint();
    EXPECT_FALSE(painted());
    EXPECT_EQ(blendpaintstart, 0);

    setremotegamehook(fakeremote);
    for(int press = 1; press <= 2; press++)
    {
        totalmillis = 4000 * press;
        paintblendmap(true);
        for(int t = 0; t < 20; t++)
        {
            totalmillis += 100;
            updateblendpaint();
        }
        paintblendmap(false);
        EXPECT_FALSE(painted());
        EXPECT_EQ(countlines("operation not available in multiplayer"), press);
    }
    totalmillis = saved;
    mainmenu = savedmenu;
}

// Brush management and rotation.
TEST_F(BlendMap, brushesaremanagedandturn)
{
    EXPECT_EQ(runscript("curblendbrush"), -1);
    std::vector<uchar> b(15);
    for(int i = 0; i < 15; i++) b[i] = uchar(i);
    addbrush("a", 3, 5, b);
    addbrush("b", 1, 1, {1});
    addbrush("c", 1, 1, {2});
    EXPECT_EQ(runscript("curblendbrush"), 0);
    struct
    {
        const char *script;
        int want;
    } steps[] = {
        {"nextblendbrush 0", 1}, {"nextblendbrush 1", 2}, {"nextblendbrush 5", 0}, {"nextblendbrush -1", 2},
        {"setblendbrush a", 0}, {"setblendbrush none", 0}, {"setblendbrush c", 2}, {"delblendbrush c", 1},
    };
    for(const auto &s : steps)
    {
        runscript(s.script);
        EXPECT_EQ(runscript("curblendbrush"), s.want) << s.script;
    }
    char *name = runscriptstr("getblendbrushname 1");
    EXPECT_STREQ(name, "b");
    delete[] name;
    name = runscriptstr("getblendbrushname 7");
    EXPECT_STREQ(name, "");
    delete[] name;

    runscript("setblendbrush a");
    runscript("rotateblendbrush 1");
    EXPECT_TRUE(sawline("operation only allowed in blend paint mode"));
    setvar("blendpaintmode", 3);
    auto brushbytes = [&]() { return std::vector<uchar>(blendbrushes[0]->data, blendbrushes[0]->data + 15); };
    runscript("rotateblendbrush 1");
    const blendbrush &a = *blendbrushes[0];
    ASSERT_EQ(a.w, 5);
    ASSERT_EQ(a.h, 3);
    // A quarter turn: old (x, y) lands at (4 - y, x).
    for(int y = 0; y < 5; y++)
        for(int x = 0; x < 3; x++) EXPECT_EQ(a.data[x * 5 + (4 - y)], b[y * 3 + x]) << x << "," << y;
    std::vector<uchar> quarter = brushbytes();
    runscript("rotateblendbrush -1");
    EXPECT_EQ(brushbytes(), b);
    runscript("rotateblendbrush 0");
    EXPECT_EQ(brushbytes(), quarter);
    runscript("rotateblendbrush 3");
    EXPECT_EQ(brushbytes(), b);
    runscript("rotateblendbrush 2");
    EXPECT_EQ(a.w, 3);
    for(int i = 0; i < 15; i++) EXPECT_EQ(a.data[i], b[14 - i]);
    runscript("rotateblendbrush 2");
    EXPECT_EQ(brushbytes(), b);

    runscript("clearblendbrushes");
    EXPECT_EQ(runscript("curblendbrush"), -1);
    clearconsole();
    runscript("rotateblendbrush 1");
    EXPECT_TRUE(sawline("no blend brush selected"));
}

// Brush images: the first channel, up to 4096 on a side.
TEST_F(BlendMap, brushimagesloadwithinthesizelimit)
{
    struct
    {
        int w, h;
        bool loads;
    } cases[] = {{4096, 1, true}, {4097, 1, false}, {2, 3, true}};
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.w);
        clearblendbrushes();
        clearconsole();
        SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 24, SDL_PIXELFORMAT_RGB24);
        ASSERT_TRUE(s);
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 33, 99, 99));
        std::string file = home + "/brush.bmp";
        ASSERT_EQ(SDL_SaveBMP(s, file.c_str()), 0);
        SDL_FreeSurface(s);
        runscript("addblendbrush wide brush.bmp");
        ASSERT_EQ(blendbrushes.length, c.loads ? 1 : 0);
        if(c.loads)
        {
            EXPECT_EQ(blendbrushes[0]->w, c.w);
            EXPECT_EQ(blendbrushes[0]->data[c.w * c.h - 1], 33);
        }
        else EXPECT_TRUE(sawline("blend brush image size exceeded 4096x4096 pixels: brush.bmp"));
    }
    clearconsole();
    runscript("addblendbrush gone nothere.png");
    EXPECT_TRUE(sawline("could not load blend brush image nothere.png"));
}

namespace
{
    // Two slots, the first drawing the second as its bottom layer, on dizas
    // of 16 units whose top faces the blend map's relight redoes.
    class BlendRelight : public TestWorld
    {
    protected:
        shaderprogram plain;
        texslot top{1}, bottom{2};
        vslot topvs, bottomvs;
        int savedslots = 0, savedvslots = 0;

        void SetUp() override
        {
            TestWorld::SetUp();
            int old = identflags;
            identflags |= identoverridden;
            runscript("lightprecision 32; lightlod 0; blurlms 0; fullbrightlevel 128");
            identflags = old;
            plain.type = 0;
            savedslots = slots.length;
            savedvslots = vslots.length;
            while(slots.length < 3) slots.add(&top);
            while(vslots.length < 3) vslots.add(&topvs);
            slots[1] = &top;
            slots[2] = &bottom;
            vslots[1] = &topvs;
            vslots[2] = &bottomvs;
            top.loaded = bottom.loaded = true;
            top.shader = bottom.shader = &plain;
            topvs.slot = &top;
            bottomvs.slot = &bottom;
            top.variants = &topvs;
            bottom.variants = &bottomvs;
            topvs.layer = 2;
            freelightmaps();
            resetblendmap();
        }
        void TearDown() override
        {
            resetblendmap();
            freelightmaps();
            freelightworkers();
            top.variants = bottom.variants = nullptr;
            slots.shrink(savedslots);
            vslots.shrink(savedvslots);
            TestWorld::TearDown();
        }

        // A solid diza at (x, 512, 512) whose faces show the layered slot.
        static diza &layered(int x)
        {
            diza &c = lookupcube(ivec3(x, 512, 512), 16);
            solidfaces(c);
            for(int f = 0; f < 6; f++) c.texture[f] = 1;
            return c;
        }
        static const facesurf &topface(const diza &c) { return c.ext->surfaces[5]; }
        static bool relight() { return relightblendregion(ivec3(0, 0, 0), ivec3(mapsize, mapsize, mapsize)); }
    };
}

// Which layers a relit face shows: all top where the map holds no blending
// or an opaque stroke, all bottom under a transparent one, a grey tile with
// alpha for both where it is mixed; small equal tiles are stored once.
TEST_F(BlendRelight, paintedfacesshowtheirlayers)
{
    struct
    {
        const char *what;
        int fillvalue, fillsize;   // a square of the map at texel 240 (-1 none)
        int innervalue;            // then texels 250..269 (-1 none)
        int flags, lmid0, lmid1;   // the top face's layer bits and ids (-1: a page)
    } cases[] = {
        {"no blending at all", -1, 0, -1, 0x20, 2, 0},
        {"an opaque stroke over a transparent one", 0, 40, 255, 0x20, 2, 0},
        {"a transparent stroke", 0, 40, -1, 0x40, 0, 2},
        {"a stroke ending on the face", 0, 20, -1, 0x60, -1, -1},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        resetblendmap();
        diza &d = layered(512);
        // A face that showed its bottom layer before.
        brightencube(d);
        d.ext->surfaces[5].numverts = 0x40;
        if(c.fillvalue >= 0) fillblendmap(240, 240, c.fillsize, c.fillsize, c.fillvalue);
        if(c.innervalue >= 0) fillblendmap(250, 250, 20, 20, c.innervalue);
        EXPECT_TRUE(relight());
        ASSERT_TRUE(d.ext);
        const facesurf &s = topface(d);
        EXPECT_EQ(s.numverts & 0x60, c.flags);
        if(c.lmid0 >= 0)
        {
            EXPECT_EQ(s.lmid[0], c.lmid0);
            EXPECT_EQ(s.lmid[1], c.lmid1);
        }
        else
        {
            EXPECT_GE(s.lmid[0], reservedlightmaps);
            EXPECT_EQ(s.lmid[1], s.lmid[0]);
            EXPECT_EQ(s.numverts & 0x0f, 4);
            // Grey of the full-bright level with the blend's alpha in the
            // page: some texels show the bottom, some the top.
            const lightmap &lm = lightmaps[s.lmid[0] - reservedlightmaps];
            EXPECT_EQ(lm.type & 0x10, 0x10);
            const facevert *v = d.ext->verts() + s.verts;
            int alpha = lm.data[(size_t(v[0].v / 128) * lightmapsize + v[0].u / 128) * 4 + 3];
            EXPECT_EQ(lm.data[(size_t(v[0].v / 128) * lightmapsize + v[0].u / 128) * 4], 128);
            EXPECT_LT(alpha, 255);
        }
    }
}

TEST_F(BlendRelight, equalsmalltilesareshared)
{
    diza &a = layered(512), &b = layered(544);
    fillblendmap(200, 200, 100, 100, 128);
    EXPECT_TRUE(relight());
    const facesurf &sa = topface(a), &sb = topface(b);
    ASSERT_EQ(sa.numverts & 0x60, 0x60);
    ASSERT_EQ(sb.numverts & 0x60, 0x60);
    EXPECT_EQ(sa.lmid[0], sb.lmid[0]);
    EXPECT_EQ(a.ext->verts()[sa.verts].u, b.ext->verts()[sb.verts].u);
    EXPECT_EQ(a.ext->verts()[sa.verts].v, b.ext->verts()[sb.verts].v);
    EXPECT_EQ(lightmaps[0].tiles, 1);
    // Relighting again finds nothing new to store.
    EXPECT_TRUE(relight());
    EXPECT_EQ(lightmaps.length, 1);
    EXPECT_EQ(lightmaps[0].tiles, 1);
}
