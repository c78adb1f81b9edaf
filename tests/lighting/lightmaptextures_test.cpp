// Lightmap textures without GL: how pages are batched into texture records,
// the unlit-texel search, the lit/unlit switch, the map's lightmap block and
// `dumplms` (checked with ImageMagick).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "edit/editmode.h"
#include "gl/gl.h"
#include "gl/texture.h"
#include "lighting/lightcolours.h"
#include "lighting/maplighting.h"
#include "shared/stream.h"
#include "testfiles.h"
#include "world/testworld.h"

namespace
{
    // Builds lightmap pages by hand, runs the upload, view, load, save and dump code on them and
    // compares the results with expected tables. Pages come from addpage as raw buffers or from
    // byte strings read by loadlightmaps. uploadlightmaps groups them into lightmaptextures
    // records and notes the record index and offset in each page, and the tests read both sides.
    // All of this lives in globals, so the lightmap_textures fixture clears pages and textures
    // around each test, while savedsettings copies four size and batching settings when built and
    // restores them when destroyed.
    struct savedsettings
    {
        int hw = hwtexsize, max = maxtexsize, batch = batchlightmaps, round = roundlightmaptex;
        ~savedsettings()
        {
            hwtexsize = hw;
            maxtexsize = max;
            batchlightmaps = batch;
            roundlightmaptex = round;
        }
    };

    // Appends a page with every byte set to fill, without the packer. Bit 0x10 means 4 bytes per
    // texel unless the low four bits are 2: type 0x11 takes 4, but its direction page 0x12 takes
    // 3.
    void addpage(int type, uchar fill = 0)
    {
        lightmap &lm = lightmaps.add();
        lm.type = type;
        lm.bpp = (type & 0x10) && (type & 0xf) != 2 ? 4 : 3;
        size_t bytes = size_t(lightmapsize) * lightmapsize * lm.bpp;
        lm.data = static_cast<uchar *>(malloc(bytes));
        memset(lm.data, fill, bytes);
    }

    struct texrecord
    {
        int width, height, type;
    };
    // Where a page ends up: the index of its texture record and its texel offset inside that
    // texture.
    struct slot
    {
        int tex, x, y;
    };
}

class lightmap_textures : public TestWorld
{
protected:
    // Built before SetUp changes the size limits and destroyed after TearDown, so the values from
    // before the test come back even when an assertion ends it early.
    savedsettings saved;
    void SetUp() override
    {
        TestWorld::SetUp();
        deletelightmaptextures();
        freelightmaps();
        // A fixed limit keeps the expected plans independent of the graphics hardware; cases that
        // need a smaller one set it themselves.
        hwtexsize = 4096;
        maxtexsize = 0;
    }
    void TearDown() override
    {
        deletelightmaptextures();
        freelightmaps();
        TestWorld::TearDown();
    }
};

TEST_F(lightmap_textures, batchingplan)
{
    struct
    {
        const char *name;
        std::vector<int> pages;   // page types
        // batch caps the pages per texture, and hw and max cap its sides, with a max of 0 setting
        // no limit. With round at 4, three pages share a 1024 by 1024 texture and leave one slot
        // empty; with 0 they split into a pair and a single page.
        int batch, round, hw, max;
        std::vector<texrecord> textures;   // after the six reserved ones
        // Slots fill row by row. In a 2048 by 1024 texture there are four to a row, so page 5
        // lands in column 1 of row 1, at (512, 512).
        std::vector<slot> slots;           // per page
    } cases[] = {
        {"batchlightmaps 0", {0, 0, 0}, 0, 4, 4096, 0,
         {{512, 512, 0}, {512, 512, 0}, {512, 512, 0}}, {{6, 0, 0}, {7, 0, 0}, {8, 0, 0}}},
        {"batchlightmaps 1", {0, 0}, 1, 4, 4096, 0, {{512, 512, 0}, {512, 512, 0}}, {{6, 0, 0}, {7, 0, 0}}},
        {"six pages, defaults", {0, 0, 0, 0, 0, 0}, 4, 4, 4096, 0, {{1024, 1024, 0}, {1024, 512, 0}},
         {{6, 0, 0}, {6, 512, 0}, {6, 0, 512}, {6, 512, 512}, {7, 0, 0}, {7, 512, 0}}},
        {"three pages round up", {0, 0, 0}, 4, 4, 4096, 0, {{1024, 1024, 0}}, {{6, 0, 0}, {6, 512, 0}, {6, 0, 512}}},
        {"five pages", {0, 0, 0, 0, 0}, 4, 4, 4096, 0, {{1024, 1024, 0}, {512, 512, 0}},
         {{6, 0, 0}, {6, 512, 0}, {6, 0, 512}, {6, 512, 512}, {7, 0, 0}}},
        {"three pages, no rounding", {0, 0, 0}, 4, 0, 4096, 0, {{1024, 512, 0}, {512, 512, 0}},
         {{6, 0, 0}, {6, 512, 0}, {7, 0, 0}}},
        {"eight pages of 8", {0, 0, 0, 0, 0, 0, 0, 0}, 8, 4, 4096, 0, {{2048, 1024, 0}},
         {{6, 0, 0}, {6, 512, 0}, {6, 1024, 0}, {6, 1536, 0}, {6, 0, 512}, {6, 512, 512}, {6, 1024, 512}, {6, 1536, 512}}},
        {"maxtexsize 512", {0, 0, 0}, 4, 4, 4096, 512, {{512, 512, 0}, {512, 512, 0}, {512, 512, 0}},
         {{6, 0, 0}, {7, 0, 0}, {8, 0, 0}}},
        {"hwtexsize 512", {0, 0}, 4, 4, 512, 0, {{512, 512, 0}, {512, 512, 0}}, {{6, 0, 0}, {7, 0, 0}}},
        {"hwtexsize 1024 caps at four", {0, 0, 0, 0, 0}, 8, 8, 1024, 0, {{1024, 1024, 0}, {512, 512, 0}},
         {{6, 0, 0}, {6, 512, 0}, {6, 0, 512}, {6, 512, 512}, {7, 0, 0}}},
        // types never share; the group 0 pages come first, then the alpha group
        {"mixed types", {0, 0x10, 1, 2, 0, 0x11, 0x12}, 4, 4, 4096, 0,
         {{1024, 512, 0}, {512, 512, 1}, {512, 512, 2}, {512, 512, 0x10}, {512, 512, 0x11}, {512, 512, 0x12}},
         {{6, 0, 0}, {9, 0, 0}, {7, 0, 0}, {8, 0, 0}, {6, 512, 0}, {10, 0, 0}, {11, 0, 0}}},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        deletelightmaptextures();
        freelightmaps();
        for(int type : c.pages) addpage(type, 40);
        batchlightmaps = c.batch;
        roundlightmaptex = c.round;
        hwtexsize = c.hw;
        maxtexsize = c.max;
        // In the mixed case this call gives types 0, 1 and 2 the records 6 to 8, and the next
        // gives 0x10, 0x11 and 0x12 the records 9 to 11. Pages 0 and 4 share record 6 although
        // other types lie between them.
        uploadlightmaps(0);
        uploadlightmaps(0x10);
        ASSERT_EQ(lightmaptextures.length, reservedlightmaps + int(c.textures.size()));
        // Reserved records come in pairs, an even index of type 0 followed by an odd one of type
        // 2.
        for(int i = 0; i < reservedlightmaps; i++) EXPECT_EQ(lightmaptextures[i].type, i & 1 ? 2 : 0);
        for(size_t i = 0; i < c.textures.size(); i++)
        {
            const lightmaptexture &t = lightmaptextures[reservedlightmaps + int(i)];
            EXPECT_EQ(t.width, c.textures[i].width) << "texture " << i;
            EXPECT_EQ(t.height, c.textures[i].height) << "texture " << i;
            EXPECT_EQ(t.type, c.textures[i].type) << "texture " << i;
        }
        for(size_t i = 0; i < c.slots.size(); i++)
        {
            EXPECT_EQ(lightmaps[int(i)].tex, c.slots[i].tex) << "page " << i;
            EXPECT_EQ(lightmaps[int(i)].offsetx, c.slots[i].x) << "page " << i;
            EXPECT_EQ(lightmaps[int(i)].offsety, c.slots[i].y) << "page " << i;
        }
        // A second upload finds nothing left to do.
        uploadlightmaps(0);
        uploadlightmaps(0x10);
        EXPECT_EQ(lightmaptextures.length, reservedlightmaps + int(c.textures.size()));
    }
}

// The unlit texel is searched in rows 0 and 1 only: the first black texel
// (turned ambient) or ambient texel wins; a bumped page also needs a flat
// direction there. The texture takes the first page's unlit position.
TEST_F(lightmap_textures, unlittexelsearch)
{
    const uchar savedambient[3] = {ambientcolor[0], ambientcolor[1], ambientcolor[2]};
    // None of the three bytes equals the page fills 5 and 7, so only the texel written by a case
    // can be taken for ambient.
    ambientcolor[0] = 30;
    ambientcolor[1] = 40;
    ambientcolor[2] = 50;
    struct
    {
        const char *name;
        int type;
        int x, y;        // the texel written (-1 none)
        uchar value[3];
        // Used only for type 1, where it decides whether the direction page gets a flat texel at
        // the same position.
        bool flatdir;
        int unlitx, unlity;
    } cases[] = {
        {"black in row 1", 0, 7, 1, {0, 0, 0}, true, 7, 1},
        {"ambient in row 0", 0, 300, 0, {30, 40, 50}, true, 300, 0},
        {"black only in row 2", 0, 3, 2, {0, 0, 0}, true, -1, -1},
        {"bumped with flat direction", 1, 9, 1, {30, 40, 50}, true, 9, 1},
        {"bumped, direction not flat", 1, 9, 1, {30, 40, 50}, false, -1, -1},
        {"bumped, black", 1, 11, 0, {0, 0, 0}, false, 11, 0},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        deletelightmaptextures();
        freelightmaps();
        addpage(c.type, 5);
        // The direction page must come right after its colour page, since the two are treated as a
        // pair.
        if(c.type == 1) addpage(2, 7);
        lightmap &lm = lightmaps[0];
        // Rows are stored one after another: (7, 1) in a page with 3 bytes per texel starts at
        // byte (512 + 7) * 3 = 1557.
        memcpy(lm.data + (size_t(c.y) * lightmapsize + c.x) * lm.bpp, c.value, 3);
        if(c.type == 1 && c.flatdir)
        {
            const uchar flat[3] = {128, 128, 255};
            memcpy(lightmaps[1].data + (size_t(c.y) * lightmapsize + c.x) * 3, flat, 3);
        }
        uploadlightmaps(0);
        EXPECT_EQ(lm.unlitx, c.unlitx);
        EXPECT_EQ(lm.unlity, c.unlity);
        const lightmaptexture &t = lightmaptextures[lm.tex];
        EXPECT_EQ(t.unlitx, c.unlitx);
        EXPECT_EQ(t.unlity, c.unlity);
        // A position of -1 means no texel was found, and it must not be used as an index below.
        if(c.unlitx < 0) continue;
        const uchar *texel = lm.data + (size_t(c.unlity) * lightmapsize + c.unlitx) * lm.bpp;
        EXPECT_EQ(texel[0], 30);
        EXPECT_EQ(texel[2], 50);
        if(c.type == 1)
        {
            // In the bumped black case the direction page held 7 here, so 255 shows that the
            // search writes a flat direction along with the ambient colour.
            EXPECT_EQ(lightmaps[1].data[(size_t(c.unlity) * lightmapsize + c.unlitx) * 3 + 2], 255);
        }
    }
    memcpy(ambientcolor, savedambient, 3);
}

TEST_F(lightmap_textures, litandunlitviews)
{
    bool savededit = editmode;
    int savedfull = fullbright;
    addent(entlight, vec3f(8, 8, 8), 64);
    addent(entmapmodel, vec3f(16, 16, 16));
    for(worldent *e : worldents)
    {
        // Neither value is the unlit default, so the white light from straight above in the case
        // without pages must come from applylightmaps.
        e->lightcolor = vec3f(0.2f, 0.3f, 0.4f);
        e->lightdir = vec3f(1, 0, 0);
    }
    struct
    {
        const char *name;
        bool pages, edit;
        int fullbright;
        // True without pages, or with fullbright on in edit mode; neither fullbright nor edit mode
        // is enough alone.
        bool unlit;
    } cases[] = {
        {"no pages", false, false, 0, true},
        {"pages", true, false, 0, false},
        {"fullbright outside edit mode", true, false, 1, false},
        {"fullbright in edit mode", true, true, 1, true},
        {"edit mode", true, true, 0, false},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        freelightmaps();
        if(c.pages) addpage(0, 60);
        editmode = c.edit;
        fullbright = c.fullbright;
        // Cleared so that the flag shows what this one call did. It is raised for lit views only,
        // since unlit ones write the entities' light directly.
        entlightingdirty = false;
        applylightmaps();
        EXPECT_EQ(nolightmaps, c.unlit);
        EXPECT_EQ(entlightingdirty, !c.unlit);
        if(c.unlit)
            for(const worldent *e : worldents)
            {
                EXPECT_EQ(e->lightcolor, vec3f(1, 1, 1));
                EXPECT_EQ(e->lightdir, vec3f(0, 0, 1));
            }
        if(c.pages)
        {
            // Holds for the fullbright case too: an unlit view still gets its pages uploaded.
            EXPECT_GE(lightmaps[0].tex, reservedlightmaps);
        }
    }
    editmode = savededit;
    fullbright = savedfull;
}

// The map's lightmap block: pages of the types the renderer knows load
// closed; anything else refuses the whole block.
TEST_F(lightmap_textures, lightmapblock)
{
    // A stream held in memory: write appends to data, and read continues from pos and returns a
    // short count at the end, which is how the loader meets a truncated block.
    struct bytes : stream
    {
        std::string data;
        size_t pos = 0;
        bool close() override { return true; }
        bool atend() override { return pos >= data.size(); }
        size_t read(void *out, size_t n) override
        {
            // pos never passes the size of data, so the subtraction cannot wrap around.
            n = std::min(n, data.size() - pos);
            memcpy(out, data.data() + pos, n);
            pos += n;
            return n;
        }
        size_t write(const void *buf, size_t n) override
        {
            data.append(static_cast<const char *>(buf), n);
            return n;
        }
    };
    // Builds a page as the map stores it: a type byte, with 0x80 added when an unlit position
    // follows, then x and y as two bytes each, low byte first, then the texels. Position (3, 4)
    // becomes bytes 3, 0, 4, 0. The texels all hold type + 1, so a loaded page can be matched to
    // its type.
    auto page = [](int type, int unlitx = -1, int unlity = -1) {
        std::string p(1, char(type | (unlitx >= 0 ? 0x80 : 0)));
        if(unlitx >= 0) p += std::string{char(unlitx & 0xff), char(unlitx >> 8), char(unlity & 0xff), char(unlity >> 8)};
        int bpp = (type & 0x10) && (type & 0xf) != 2 ? 4 : 3;
        p += std::string(size_t(lightmapsize) * lightmapsize * bpp, char(type + 1));
        return p;
    };
    struct
    {
        const char *name;
        std::string block;
        // The number of pages the loader is told to expect, which may be more than the block
        // holds.
        int count;
        bool ok;
    } cases[] = {
        {"plain and alpha", page(0, 3, 4) + page(0x10), 2, true},
        {"bumped pairs", page(1) + page(2) + page(0x11) + page(0x12), 4, true},
        {"type 3", page(0) + page(3), 2, false},
        {"type 0x20", page(0x20), 1, false},
        {"bumped without direction", page(1) + page(0), 2, false},
        {"bumped at the end", page(0) + page(1), 2, false},
        {"bumped with the other alpha's direction", page(0x11) + page(2), 2, false},
        {"short page", page(0).substr(0, 1000), 1, false},
        {"count beyond the block", page(0), 2, false},
        {"unlit position outside the page", page(0, 512, 0), 1, true},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        bytes in;
        in.data = c.block;
        EXPECT_EQ(loadlightmaps(&in, 33, c.count), c.ok);
        if(!c.ok)
        {
            // Pages read before the bad one must go as well: in the type 3 case the first page is
            // valid, yet none may remain.
            EXPECT_EQ(lightmaps.length, 0);
            continue;
        }
        ASSERT_EQ(lightmaps.length, c.count);
        for(const lightmap &lm : lightmaps)
        {
            // A root with nothing available turns later tiles away, so baking cannot write into a
            // loaded page.
            EXPECT_EQ(lm.packroot.avail, 0);
            EXPECT_EQ(lm.data[0], uchar(lm.type + 1));
            EXPECT_LT(lm.unlitx, lightmapsize);
        }
        bytes out;
        savelightmaps(&out);
        // A position dropped on loading is not written back. The stored (512, 0) lies one column
        // past the page and becomes -1, so the saved block is 4 bytes shorter; in the other cases
        // the lengths agree.
        EXPECT_EQ(out.data.size(), c.block.size() - (lightmaps[0].unlitx < 0 && c.block[0] & 0x80 ? 4 : 0));
    }
    bytes plain;
    plain.data = page(0, 3, 4);
    ASSERT_TRUE(loadlightmaps(&plain, 33, 1));
    EXPECT_EQ(lightmaps[0].unlitx, 3);
    EXPECT_EQ(lightmaps[0].unlity, 4);
    // Before version 20 no unlit position is stored; before 17 no type.
    bytes old;
    // A block of version 16 is nothing but texels, 512 * 512 * 3 = 786432 bytes, so the loader has
    // to supply type 0 itself.
    old.data = std::string(size_t(lightmapsize) * lightmapsize * 3, '\x09');
    ASSERT_TRUE(loadlightmaps(&old, 16, 1));
    EXPECT_EQ(lightmaps[0].type, 0);
    EXPECT_EQ(lightmaps[0].data[5], 9);
}

class lightmap_dump : public TestWorldHome
{
protected:
    void SetUp() override { makehome("lightmapdump_", "packages/base"); }
    void TearDown() override
    {
        freelightmaps();
        TestWorldHome::TearDown();
    }
};

TEST_F(lightmap_dump, pagesbecomepngsbottomup)
{
    // Only the last part of the map name goes into the file names, giving lightmap_dumped_0.png
    // for page 0.
    ASSERT_TRUE(createemptymap(10, true, "base/dumped", false));
    dumplms();
    // Without pages the dump writes no file, so the home directory still holds only the packages
    // folder.
    EXPECT_EQ(commandoutput("cd '" + home + "' && ls"), "packages\n");
    // Page 0: row r holds grey r; page 1 (alpha): one red row at the top.
    addpage(0);
    // The grey wraps after 255, so row 256 is 0 again and row 511 is 255.
    for(int y = 0; y < lightmapsize; y++) memset(lightmaps[0].data + size_t(y) * lightmapsize * 3, y & 0xff, lightmapsize * 3);
    addpage(0x10, 255);
    // Clears green and blue in row 0 of the page; red and alpha keep the fill of 255.
    for(int x = 0; x < lightmapsize; x++) lightmaps[1].data[size_t(x) * 4 + 1] = lightmaps[1].data[size_t(x) * 4 + 2] = 0;
    dumplms();
    std::string info = commandoutput("cd '" + home + "' && identify -format '%w %h %[channels]\\n' lightmap_dumped_0.png lightmap_dumped_1.png");
    EXPECT_EQ(info, "512 512 srgb\n512 512 srgba\n");
    // The PNG's first row is the page's last: grey (511 & 255) at the top.
    EXPECT_EQ(commandoutput("cd '" + home + "' && convert lightmap_dumped_0.png -crop 1x1+0+0 -depth 8 txt:- | grep -o '#[0-9A-F]\\{6,8\\}'"),
              "#FFFFFF\n");
    // PNG row 510 is page row 511 - 510 = 1, which holds grey 1.
    EXPECT_EQ(commandoutput("cd '" + home + "' && convert lightmap_dumped_0.png -crop 1x1+0+510 -depth 8 txt:- | grep -o '#[0-9A-F]\\{6,8\\}'"),
              "#010101\n");
    // Page row 0 comes out as the last PNG row, 511, with its alpha kept.
    EXPECT_EQ(commandoutput("cd '" + home + "' && convert lightmap_dumped_1.png -crop 1x1+0+511 -depth 8 txt:- | grep -o '#[0-9A-F]\\{6,8\\}'"),
              "#FF0000FF\n");
}
