// Lightmap textures on a real GL: the sizes GL reports for batched pages,
// the texels of composed textures and of a single uploaded tile, and the
// reserved textures' colours.
#include "gl/glcontext.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gl/texture.h"
#include "lighting/lightcolours.h"
#include "lighting/maplighting.h"
#include "script/script.h"

namespace
{
    // Uploads lightmap pages to a live GL context and reads sizes and texels back, so the checks
    // see what GL holds and not just what the records claim. addpage appends filled pages straight
    // to the global list without the packer, uploadlightmaps turns them into lightmaptextures
    // entries, and query and texels inspect those by id. The fixture clears textures and pages
    // before and after each test and puts the three batching settings back.
    void addpage(int type, uchar fill)
    {
        lightmap &lm = lightmaps.add();
        lm.type = type;
        lm.bpp = (type & 0x10) && (type & 0xf) != 2 ? 4 : 3;
        size_t bytes = size_t(lightmapsize) * lightmapsize * lm.bpp;
        lm.data = static_cast<uchar *>(malloc(bytes));
        memset(lm.data, fill, bytes);
    }

    struct texinfo
    {
        int width, height, alpha;
    };
    texinfo query(uint id)
    {
        glBindTexture(GL_TEXTURE_2D, id);
        texinfo t;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &t.height);
        // This is a bit count that the driver may choose, so the test compares only whether it is
        // above 0.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &t.alpha);
        return t;
    }

    // The RGB texels of a texture's first level.
    std::vector<uchar> texels(uint id, int width, int height)
    {
        std::vector<uchar> out(size_t(width) * height * 3);
        glBindTexture(GL_TEXTURE_2D, id);
        // By default GL starts each row at a multiple of 4 bytes. Alignment 1 packs the rows
        // tight, as the size of the vector and the callers' index arithmetic assume for any width.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    class lightmap_gltextures : public testing::Test
    {
    protected:
        // These initialisers run when gtest builds the fixture, before SetUp and the test body, so
        // they hold the settings from before the test.
        int savedbatch = batchlightmaps, savedround = roundlightmaptex, savedmax = maxtexsize;
        void SetUp() override
        {
            REQUIRE_GL();
            initargidents();
            deletelightmaptextures();
            freelightmaps();
        }
        void TearDown() override
        {
            deletelightmaptextures();
            freelightmaps();
            batchlightmaps = savedbatch;
            roundlightmaptex = savedround;
            maxtexsize = savedmax;
        }
    };
}

TEST_F(lightmap_gltextures, batchedpagesasglseesthem)
{
    // The first case expects a texture of 1024 by 1024, which a smaller hardware limit would rule
    // out.
    ASSERT_GE(hwtexsize, 1024);
    struct
    {
        const char *name;
        std::vector<int> pages;
        int batch, max;
        std::vector<texinfo> textures;
    } cases[] = {
        {"six plain pages", {0, 0, 0, 0, 0, 0}, 4, 0, {{1024, 1024, 0}, {1024, 512, 0}}},
        {"batchlightmaps 1", {0, 0}, 1, 0, {{512, 512, 0}, {512, 512, 0}}},
        {"maxtexsize 512", {0, 0, 0}, 4, 512, {{512, 512, 0}, {512, 512, 0}, {512, 512, 0}}},
        // the bumped pair first (group 0), then the alpha pages
        {"alpha and bumped", {0x10, 0x10, 1, 2}, 4, 0, {{512, 512, 0}, {512, 512, 0}, {1024, 512, 8}}},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        deletelightmaptextures();
        freelightmaps();
        // Each page gets its own grey (10, 30, 50 and so on), so a page copied to the wrong slot
        // fails the texel check.
        for(size_t i = 0; i < c.pages.size(); i++) addpage(c.pages[i], uchar(10 + 20 * i));
        batchlightmaps = c.batch;
        roundlightmaptex = 4;
        maxtexsize = c.max;
        // The argument picks the group without or with bit 0x10. Group 0 goes first, so the bumped
        // pair takes records 6 and 7 and the alpha pages share record 8, although they come first
        // in the list.
        uploadlightmaps(0);
        uploadlightmaps(0x10);
        ASSERT_EQ(lightmaptextures.length, reservedlightmaps + int(c.textures.size()));
        for(size_t i = 0; i < c.textures.size(); i++)
        {
            const lightmaptexture &t = lightmaptextures[reservedlightmaps + int(i)];
            ASSERT_NE(t.id, 0u);
            texinfo got = query(t.id);
            EXPECT_EQ(got.width, c.textures[i].width) << i;
            EXPECT_EQ(got.height, c.textures[i].height) << i;
            EXPECT_EQ(got.alpha > 0, c.textures[i].alpha > 0) << i;
        }
        // Each page's texels sit at its slot of its texture.
        for(const lightmap &lm : lightmaps)
        {
            const lightmaptexture &t = lightmaptextures[lm.tex];
            std::vector<uchar> all = texels(t.id, t.width, t.height);
            // Samples texel (100, 100) of the page's slot. At offset (512, 0) in a texture 1024
            // wide that is texel (612, 100), byte (100 * 1024 + 612) * 3 = 309036.
            const uchar *at = &all[((size_t(lm.offsety) + 100) * t.width + lm.offsetx + 100) * 3];
            EXPECT_EQ(at[0], lm.data[0]) << "page of type " << lm.type;
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(lightmap_gltextures, reservedtexturesandsingletiles)
{
    runscript("fullbrightlevel 77");
    uploadlightmaps(0);
    std::vector<uchar> grey = texels(lightmaptextures[2].id, 1, 1);
    EXPECT_EQ(grey[0], 77);
    std::vector<uchar> flat = texels(lightmaptextures[3].id, 1, 1);
    EXPECT_EQ(flat[2], 255);
    std::vector<uchar> ambient = texels(lightmaptextures[0].id, 1, 1);
    EXPECT_EQ(ambient[0], ambientcolor[0]);
    runscript("fullbrightlevel 128");

    // A tile placed after the upload reaches its page's texture alone.
    addpage(0, 0);
    lightmaptile tile = {4, 2, 0, 3, nullptr, nullptr};
    std::vector<uchar> colour(4 * 2 * 3, 200);
    tile.colour = colour.data();
    lmplacement p;
    ASSERT_TRUE(packlightmap(tile, p));
    uploadlightmaptile(p, 4, 2);
    const lightmap &lm = lightmaps[p.lmid - reservedlightmaps];
    // The page was added after uploadlightmaps ran, so by now it must have been given a texture of
    // its own beyond the reserved ones.
    ASSERT_GE(lm.tex, reservedlightmaps);
    std::vector<uchar> all = texels(lightmaptextures[lm.tex].id, 512, 512);
    // Offset (3, 1) is the last texel of the 4 by 2 tile; offset (0, 2) is the first row below it
    // and keeps the page's fill of 0.
    EXPECT_EQ(all[((size_t(p.y) + 1) * 512 + p.x + 3) * 3], 200);
    EXPECT_EQ(all[((size_t(p.y) + 2) * 512 + p.x) * 3], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
