// Lightmap pages: how the packing tree cuts, first fit over pages of one
// type, folding of repeated small tiles, finishing and the page limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "lighting/lightcolours.h"
#include "lighting/lightmaps.h"
#include "ui/console.h"

namespace
{
    // A tile of one colour (and, for bumped types, one direction).
    struct testtile
    {
        int width, height, type, bpp;
        std::vector<uchar> colour, direction;

        testtile(int w, int h, int t = 0, uchar fill = 200, uchar dirfill = 128)
            : width(w), height(h), type(t), bpp((t & 0x10) ? 4 : 3),
              colour(size_t(w) * h * bpp, fill), direction((t & 0xf) == 1 ? size_t(w) * h * 3 : 0, dirfill) {}

        lightmaptile view() const { return {width, height, type, bpp, colour.data(), direction.empty() ? nullptr : direction.data()}; }
    };

    class lightmap_pack : public testing::Test
    {
    protected:
        int savedcompress = 0;
        void SetUp() override
        {
            savedcompress = lightcompress;
            freelightmaps();
        }
        void TearDown() override
        {
            freelightmaps();
            lightcompress = savedcompress;
        }

        static lmplacement pack(const testtile &t)
        {
            lmplacement p = {-1, -1, -1};
            EXPECT_TRUE(packlightmap(t.view(), p));
            return p;
        }
        static lmplacement place(const testtile &t)
        {
            lmplacement p = {-1, -1, -1};
            EXPECT_TRUE(placelightmap(t.view(), p));
            return p;
        }
    };

    struct rect
    {
        int x, y, w, h;
    };
    void expectrect(const lmrectnode *n, const rect &r, const char *what)
    {
        ASSERT_NE(n, nullptr) << what;
        EXPECT_EQ(n->x, r.x) << what;
        EXPECT_EQ(n->y, r.y) << what;
        EXPECT_EQ(n->width, r.w) << what;
        EXPECT_EQ(n->height, r.h) << what;
    }
}

// A free leaf is cut across the side with the smaller leftover, ties
// across y; the tile always lands in the first (left) part.
TEST_F(lightmap_pack, cutsalongthesmallerleftover)
{
    struct
    {
        const char *name;
        int w, h;
        rect left, right, leftleft, leftright;
        bool leftsplit;
    } cases[] = {
        // leftover height 5 is not below leftover width 3: across y, then
        // the 8 x 3 strip across x
        {"5x3", 5, 3, {0, 0, 8, 3}, {0, 3, 8, 5}, {0, 0, 5, 3}, {5, 0, 3, 3}, true},
        // leftover height 3 below leftover width 5: across x, then the
        // 3 x 8 strip across y
        {"3x5", 3, 5, {0, 0, 3, 8}, {3, 0, 5, 8}, {0, 0, 3, 5}, {0, 5, 3, 3}, true},
        // equal leftovers: across y; the 8 x 4 strip then across x
        {"4x4", 4, 4, {0, 0, 8, 4}, {0, 4, 8, 4}, {0, 0, 4, 4}, {4, 0, 4, 4}, true},
        // full width: one cut across y leaves an exact fit
        {"8x2", 8, 2, {0, 0, 8, 2}, {0, 2, 8, 6}, {}, {}, false},
    };
    for(const auto &c : cases)
    {
        lmrectnode root(0, 0, 8, 8);
        int x = -1, y = -1;
        ASSERT_TRUE(root.insert(c.w, c.h, x, y)) << c.name;
        EXPECT_EQ(x, 0) << c.name;
        EXPECT_EQ(y, 0) << c.name;
        expectrect(root.left, c.left, c.name);
        expectrect(root.right, c.right, c.name);
        if(c.leftsplit)
        {
            expectrect(root.left->left, c.leftleft, c.name);
            expectrect(root.left->right, c.leftright, c.name);
            EXPECT_EQ(root.left->left->avail, 0) << c.name;
        }
        else EXPECT_EQ(root.left->avail, 0) << c.name;
        // The root offers the largest free smaller side below it.
        EXPECT_EQ(root.avail, std::max(root.left->avail, root.right->avail)) << c.name;
        root.destroy();
        EXPECT_EQ(root.left, nullptr);
    }
}

TEST_F(lightmap_pack, refusestilesthatdonotfit)
{
    lmrectnode root(0, 0, 8, 8);
    int x, y;
    EXPECT_FALSE(root.insert(9, 1, x, y));
    EXPECT_FALSE(root.insert(1, 9, x, y));
    ASSERT_TRUE(root.insert(8, 6, x, y));
    // 2 rows left: a 3-high tile does not fit, an 8 x 2 one fills the page.
    EXPECT_FALSE(root.insert(3, 3, x, y));
    ASSERT_TRUE(root.insert(8, 2, x, y));
    EXPECT_EQ(y, 6);
    EXPECT_EQ(root.avail, 0);
    EXPECT_EQ(root.left, nullptr);
    EXPECT_FALSE(root.insert(1, 1, x, y));
}

TEST_F(lightmap_pack, sixteenlargetilesfillapage)
{
    testtile t(128, 128);
    std::vector<std::pair<int, int>> corners;
    for(int i = 0; i < 16; i++)
    {
        lmplacement p = pack(t);
        EXPECT_EQ(p.lmid, reservedlightmaps);
        corners.push_back({p.x, p.y});
    }
    ASSERT_EQ(lightmaps.length, 1);
    EXPECT_EQ(lightmaps[0].packroot.avail, 0);
    EXPECT_EQ(lightmaps[0].packroot.left, nullptr);
    EXPECT_EQ(lightmaps[0].packroot.right, nullptr);
    EXPECT_EQ(lightmaps[0].tiles, 16);
    EXPECT_EQ(lightmaps[0].lumels, 512 * 512);
    std::sort(corners.begin(), corners.end());
    EXPECT_EQ(std::unique(corners.begin(), corners.end()), corners.end());
    lmplacement p = pack(t);
    EXPECT_EQ(p.lmid, reservedlightmaps + 1);
    EXPECT_EQ(lightmaps.length, 2);
    EXPECT_EQ(lightpreviewpage, 1);
}

// Tiles go only to pages of exactly their type; a bumped tile brings its
// direction page right after its colour page.
TEST_F(lightmap_pack, typesnevershareapage)
{
    struct
    {
        int type, page, pages;
    } steps[] = {
        {0x00, 0, 1}, {0x10, 1, 2}, {0x01, 2, 4}, {0x11, 4, 6}, {0x00, 0, 6}, {0x10, 1, 6}, {0x01, 2, 6}, {0x11, 4, 6},
    };
    for(const auto &s : steps)
    {
        testtile t(16, 16, s.type);
        lmplacement p = pack(t);
        EXPECT_EQ(p.lmid - reservedlightmaps, s.page) << "type " << s.type;
        EXPECT_EQ(lightmaps.length, s.pages) << "type " << s.type;
    }
    const int types[6] = {0x00, 0x10, 0x01, 0x02, 0x11, 0x12}, bpps[6] = {3, 4, 3, 3, 4, 3};
    for(int i = 0; i < 6; i++)
    {
        EXPECT_EQ(lightmaps[i].type, types[i]) << i;
        EXPECT_EQ(lightmaps[i].bpp, bpps[i]) << i;
    }
    // The direction pages got the direction texels and were counted.
    EXPECT_EQ(lightmaps[3].tiles, 2);
    EXPECT_EQ(lightmaps[3].data[0], 128);
    EXPECT_EQ(lightmaps[2].data[0], 200);
}

TEST_F(lightmap_pack, smallequaltilesfold)
{
    struct
    {
        const char *name;
        int compress, w, h, type;
        uchar colour2, dir2;
        bool shared;
    } cases[] = {
        {"2x2 with lightcompress 3", 3, 2, 2, 0, 200, 128, true},
        {"2x2 with lightcompress 1", 1, 2, 2, 0, 200, 128, false},
        {"3x4 is larger than 3", 3, 3, 4, 0, 200, 128, false},
        {"other colour", 3, 2, 2, 0, 201, 128, false},
        {"alpha tiles", 3, 2, 2, 0x10, 200, 128, true},
        {"bumped, both equal", 3, 2, 2, 1, 200, 128, true},
        {"bumped, direction differs", 3, 2, 2, 1, 200, 129, false},
        {"lightcompress 0", 0, 1, 1, 0, 200, 128, false},
    };
    for(const auto &c : cases)
    {
        freelightmaps();
        lightcompress = c.compress;
        testtile a(c.w, c.h, c.type), b(c.w, c.h, c.type, c.colour2, c.dir2);
        lmplacement pa = place(a), pb = place(b);
        bool same = pa.x == pb.x && pa.y == pb.y && pa.lmid == pb.lmid;
        EXPECT_EQ(same, c.shared) << c.name;
        EXPECT_EQ(lightmaps[0].tiles, c.shared ? 1 : 2) << c.name;
        EXPECT_EQ(lightmaps[0].lumels, (c.shared ? 1 : 2) * c.w * c.h) << c.name;
    }
}

// The most recently packed of equal tiles is the one found.
TEST_F(lightmap_pack, foldingfindsthenewestequaltile)
{
    lightcompress = 3;
    testtile t(2, 2);
    lmplacement first = pack(t);
    lmplacement second = place(t);   // not in the hash yet: packed anew
    EXPECT_FALSE(first.x == second.x && first.y == second.y);
    lmplacement third = place(t);
    EXPECT_EQ(third.x, second.x);
    EXPECT_EQ(third.y, second.y);
    cleartilehash();
    lmplacement fourth = place(t);
    EXPECT_FALSE(fourth.x == second.x && fourth.y == second.y);
}

TEST_F(lightmap_pack, finishingaddstheunlittile)
{
    const uchar saved[3] = {ambientcolor[0], ambientcolor[1], ambientcolor[2]};
    ambientcolor[0] = 10;
    ambientcolor[1] = 20;
    ambientcolor[2] = 30;
    // page 0 full, page 1 plain with room, pages 2/3 bumped, page 4 alpha
    for(int i = 0; i < 16; i++) pack(testtile(128, 128));
    pack(testtile(128, 128));
    pack(testtile(8, 8, 1));
    pack(testtile(8, 8, 0x10));
    ASSERT_EQ(lightmaps.length, 5);
    int before = 0;
    for(const lightmap &lm : lightmaps) before += lm.tiles;
    finishlightmaps();
    EXPECT_EQ(lightmaps[0].unlitx, -1);
    EXPECT_EQ(lightmaps[0].unlity, -1);
    EXPECT_EQ(lightmaps[3].unlitx, -1);
    for(int page : {1, 2, 4})
    {
        const lightmap &lm = lightmaps[page];
        ASSERT_GE(lm.unlitx, 0) << page;
        const uchar *texel = lm.data + (size_t(lm.unlity) * lightmapsize + lm.unlitx) * lm.bpp;
        EXPECT_EQ(texel[0], 10) << page;
        EXPECT_EQ(texel[1], 20) << page;
        EXPECT_EQ(texel[2], 30) << page;
        if(lm.bpp == 4)
        {
            EXPECT_EQ(texel[3], 255) << page;
        }
    }
    const uchar *dir = lightmaps[3].data + (size_t(lightmaps[2].unlity) * lightmapsize + lightmaps[2].unlitx) * 3;
    EXPECT_EQ(dir[0], 128);
    EXPECT_EQ(dir[1], 128);
    EXPECT_EQ(dir[2], 255);
    // Totals count the unlit tiles of colour pages and the direction page.
    int after = 0;
    for(const lightmap &lm : lightmaps) after += lm.tiles;
    EXPECT_EQ(after, before + 4);
    // Closed pages take nothing more: the next tile opens a page.
    closelightmaps();
    lmplacement p;
    ASSERT_TRUE(packlightmap(testtile(1, 1).view(), p));
    EXPECT_EQ(p.lmid, reservedlightmaps + 5);
    memcpy(ambientcolor, saved, 3);
}

// Random tile sizes up to the page limit: no two tiles of a page overlap and
// every tile lies inside its page; past the limit tiles are refused with a
// warning and the pages stay at 250.
TEST_F(lightmap_pack, randomtilesuptothepagelimit)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> side(1, 128);
    std::vector<std::vector<bool>> used;
    int refused = 0, placed = 0;
    clearconsole();
    while(refused < 3)
    {
        int w = side(rng), h = side(rng);
        testtile t(w, h);
        lmplacement p;
        if(!packlightmap(t.view(), p))
        {
            refused++;
            continue;
        }
        placed++;
        int page = p.lmid - reservedlightmaps;
        ASSERT_GE(page, 0);
        ASSERT_LT(page, maxlightmappages);
        ASSERT_GE(p.x, 0);
        ASSERT_GE(p.y, 0);
        ASSERT_LE(p.x + w, lightmapsize);
        ASSERT_LE(p.y + h, lightmapsize);
        if(page >= int(used.size())) used.resize(page + 1, std::vector<bool>(lightmapsize * lightmapsize));
        for(int y = p.y; y < p.y + h; y++)
            for(int x = p.x; x < p.x + w; x++)
            {
                ASSERT_FALSE(used[page][y * lightmapsize + x]) << "overlap in page " << page;
                used[page][y * lightmapsize + x] = true;
            }
    }
    EXPECT_EQ(lightmaps.length, maxlightmappages);
    EXPECT_EQ(lightmapsdropped, 3);
    EXPECT_GT(placed, 250 * 10);
    int warnings = 0;
    for(int i = 0; i < conlines.count; i++)
        if(!strcmp(conlines.line(i).text, "lightmap page limit reached")) warnings++;
    EXPECT_EQ(warnings, 1);
    // A bumped tile needs two pages: refused too, even with one id left.
    freelightmaps();
    for(int i = 0; i < (maxlightmappages - 1) * 16; i++) pack(testtile(128, 128));
    ASSERT_EQ(lightmaps.length, maxlightmappages - 1);
    lmplacement p;
    EXPECT_FALSE(packlightmap(testtile(4, 4, 1).view(), p));
    EXPECT_EQ(lightmaps.length, maxlightmappages - 1);
    EXPECT_TRUE(packlightmap(testtile(4, 4).view(), p));
    EXPECT_EQ(p.lmid, 255);
}
