// The game HUD and the radar drawn for real: the item icons where the HUD
// places them, compared pixel for pixel with the atlas as ImageMagick reads
// it; the minimap disc turned with the camera; teammates' blips on the radar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/hud.h"
#include "game/session.h"
#include "game/spectating.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "render/camera.h"
#include "render/minimap.h"
#include "shell/startup.h"
#include "ui/hudcanvas.h"

namespace
{
    using hudcanvas::height;
    using hudcanvas::width;

    // Fixture for tests that draw on a real canvas. It puts a fresh local player and a camera of
    // its own into the game's globals, and TearDown puts the old pointers back because localplayer
    // and curcamera outlive each test.
    struct hudgl : testing::Test
    {
        dynent *savedlocal = nullptr;
        physobj *savedcamera = nullptr;
        // The camera lives inside the fixture while curcamera points at it, so TearDown must
        // restore curcamera before the fixture is destroyed, or the global would dangle. Tests
        // turn the view by writing camera.yaw.
        physobj camera;
        gameplayer *me = nullptr;

        void SetUp() override
        {
            REQUIRE_CANVAS();
            game::createlocalplayer();
            me = game::localgameplayer;
            savedlocal = localplayer;
            localplayer = me;
            savedcamera = curcamera;
            curcamera = &camera;
            camera.yaw = 0;
            me->reset();
            me->state = statealive;
            me->clientnum = 0;
            game::activemode = 0;
            // The optional HUD parts are switched off so that the frame holds just the status
            // block; the icon test expects no lit pixel above the bottom strip.
            runscript("ammohud 0; ammobar 0; gameclock 0; hudscore 0");
        }
        void TearDown() override
        {
            // Drops the clients that the blip test made with clientslot and empties playersbynum
            // too, so that the next test starts without teammates or foes on the radar.
            game::clearclients(false);
            game::playersbynum.shrink(0);
            me->reset();
            me->clientnum = -1;
            copybounded(me->team, "");
            game::activemode = 0;
            localplayer = savedlocal;
            curcamera = savedcamera;
            runscript("ammohud 1");
        }
    };

    // The atlas's RGBA pixels as ImageMagick decodes them.
    std::string atlaspixels()
    {
        // The output is raw bytes without a header, four per pixel and row by row, so it carries
        // no size. The caller has to check the length, 512 * 512 * 4 = 1048576 bytes, before
        // indexing into it.
        return commandoutput("convert '" GLIMMERHAVN_SOURCE "/packages/hud/items.png' -depth 8 rgba:-");
    }

    // Texels inside an atlas cell whose surroundings (radius r) are one
    // opaque colour: where a minified copy must show that colour too.
    struct flatspot
    {
        // Counted from the cell's own top left corner, not the atlas's, so that the numbers can be
        // scaled straight into the icon on the screen.
        int u, v;
        unsigned char rgb[3];
    };
    // Cells are numbered row by row, four to a row: cell 7 starts at x 3 * 128 = 384, y 1 * 128 =
    // 128. Every fourth texel is tried, and the loops stay r texels clear of the cell's border so
    // that a neighbouring cell is never read.
    std::vector<flatspot> flatspots(const std::string &atlas, int cell, int r)
    {
        std::vector<flatspot> out;
        const int size = 512, cellsize = 128, cx = (cell % 4) * cellsize, cy = (cell / 4) * cellsize;
        auto at = [&](int x, int y) { return reinterpret_cast<const unsigned char *>(&atlas[(size_t(y) * size + x) * 4]); };
        for(int v = r; v < cellsize - r; v += 4)
            for(int u = r; u < cellsize - r; u += 4)
            {
                const unsigned char *c = at(cx + u, cy + v);
                // A translucent texel would blend with the background and could not be compared.
                // The memcmp below covers alpha too, so a flat centre has opaque neighbours as
                // well; the first mismatch ends both loops.
                bool flat = c[3] == 255;
                for(int dy = -r; flat && dy <= r; dy++)
                    for(int dx = -r; flat && dx <= r; dx++)
                        flat = !memcmp(at(cx + u + dx, cy + v + dy), c, 4);
                if(flat) out.push_back({u, v, {c[0], c[1], c[2]}});
            }
        return out;
    }

    // A 2 x 1 texture: red for texture x below 0.5, green above.
    GLuint halvestexture()
    {
        const unsigned char texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        // Nearest filtering and clamping keep the two colours unmixed at the middle and the edges.
        // The minifying filter has to be set in any case: GL's default needs mipmaps, and only
        // level 0 is uploaded.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        return t;
    }

    // The centre of the lit pixels of a frame; false when none is lit.
    bool litcentre(const std::vector<unsigned char> &p, float &x, float &y)
    {
        // Lit pixels all weigh the same, whatever their brightness, so two separate blips would
        // yield a point between them and miss the wanted place.
        double sx = 0, sy = 0;
        int n = 0;
        for(int j = 0; j < height; j++)
            for(int i = 0; i < width; i++)
            {
                const unsigned char *q = &p[(size_t(j) * width + i) * 4];
                if(q[0] > 8 || q[1] > 8 || q[2] > 8) sx += i, sy += j, n++;
            }
        if(!n) return false;
        x = float(sx / n);
        y = float(sy / n);
        return true;
    }
}

TEST_F(hudgl, itemiconsstandwherethehudplacesthem)
{
    if(!havetool("convert")) SKIP_MISSING("ImageMagick's convert is not installed");
    std::string atlas = atlaspixels();
    ASSERT_EQ(atlas.size(), size_t(512) * 512 * 4);
    me->armour = 100;
    me->armourtype = armourgreen;
    me->quadmillis = 5000;
    me->gunselect = gunrocket;
    me->ammo[gunrocket] = 5;
    hudcanvas::begin();
    game::drawgamehud(width, height);
    std::vector<unsigned char> frame = hudcanvas::pixels();
    // HUD units are 1800 to the frame's height: 120-unit icons at y 1650.
    const float unit = float(height) / 1800;
    const struct
    {
        int cell;
        float x;
    } icons[] = {{3, 20}, {armourgreen, 510}, {gunrocket + 4, 1000}, {11, 1490}};
    for(const auto &ic : icons)
    {
        std::vector<flatspot> spots = flatspots(atlas, ic.cell, 8);
        // Without this bound, a cell with no flat areas would leave the loop below empty and pass
        // without comparing a pixel.
        ASSERT_GE(spots.size(), 3u) << "cell " << ic.cell;
        int matched = 0;
        for(const flatspot &s : spots)
        {
            // The half addresses the texel's centre, and 120 / 128 turns texels into HUD units.
            // Texel u 60 of the armour icon lies at 510 + 60.5 * 120 / 128, about 566.7 units,
            // which unit then scales to frame pixels.
            int px = int((ic.x + (s.u + 0.5f) * 120 / 128) * unit), py = int((1650 + (s.v + 0.5f) * 120 / 128) * unit);
            const unsigned char *q = &frame[(size_t(py) * width + px) * 4];
            bool same = abs(q[0] - s.rgb[0]) <= 24 && abs(q[1] - s.rgb[1]) <= 24 && abs(q[2] - s.rgb[2]) <= 24;
            matched += same;
            EXPECT_TRUE(same) << "cell " << ic.cell << " texel " << s.u << "," << s.v << " drawn as " << int(q[0]) << ","
                              << int(q[1]) << "," << int(q[2]);
        }
        EXPECT_EQ(matched, int(spots.size()));
    }
    // Nothing is drawn above the bottom strip.
    EXPECT_EQ(hudcanvas::countlit(frame, 0, 0, width, int(1600 * unit)), 0);
}

TEST_F(hudgl, minimapdiscturnswiththecamera)
{
    GLuint t = halvestexture();
    minimapcenter = vec3f(0, 0, 0);
    minimapradius = vec3f(1000, 1000, 0);
    // With the centre at 0, this scale spreads world -1000 to 1000 over one texture width, so x 0
    // falls on the border between red and green.
    minimapscale = vec3f(0.5f / 1000, 0.5f / 1000, 1);
    me->pos = vec3f(0, 0, 0);
    const float x = 440, y = 160, size = 400;
    // Facing along +y the world's +x lies to the left; facing along -x
    // (yaw 90) +y lies to the left and -x ahead.
    const struct
    {
        float yaw;
    } cases[] = {{0}, {90}};
    for(const auto &c : cases)
    {
        camera.yaw = c.yaw;
        hudcanvas::begin();
        bindshader(hudshader);
        glBindTexture(GL_TEXTURE_2D, t);
        glVertexAttrib4f(attribcolor, 1, 1, 1, 1);
        game::drawminimap(me, x, y, size);
        std::vector<unsigned char> p = hudcanvas::pixels();
        auto colour = [&](float px, float py) { return &p[(size_t(py) * width + size_t(px)) * 4]; };
        // The samples sit 40 pixels inside the middle of each side: left (480, 360), right (800,
        // 360), top (640, 200) and bottom (640, 520). In each pixel byte 0 is red and byte 1 is
        // green.
        const unsigned char *left = colour(x + 40, y + size / 2), *right = colour(x + size - 40, y + size / 2);
        const unsigned char *top = colour(x + size / 2, y + 40), *bottom = colour(x + size / 2, y + size - 40);
        if(c.yaw == 0)
        {
            EXPECT_GT(left[1], 200) << "yaw 0: +x (green) on the left";
            EXPECT_GT(right[0], 200);
        }
        else
        {
            EXPECT_GT(top[0], 200) << "yaw 90: -x (red) ahead";
            EXPECT_GT(bottom[1], 200);
        }
        // A disc: the square's corners stay dark.
        EXPECT_EQ(hudcanvas::countlit(p, int(x), int(y), int(x + 30), int(y + 30)), 0);
        // The 30-pixel square stops 170 pixels short of the centre on both axes, about 240 away,
        // and so lies outside a disc of radius 200.
        EXPECT_EQ(hudcanvas::countlit(p, int(x + size - 30), int(y + size - 30), int(x + size), int(y + size)), 0);
    }
    glDeleteTextures(1, &t);
}

TEST_F(hudgl, teammateblipsstandonthedisc)
{
    minimapradius = vec3f(1200, 1200, 0);  // radar scale 400
    game::activemode = 2;
    copybounded(me->team, "good");
    me->pos = vec3f(500, 500, 0);
    gameplayer *mate = game::clientslot(1);
    copybounded(mate->name, "mate");
    copybounded(mate->team, "good");
    mate->state = statealive;
    gameplayer *foe = game::clientslot(2);
    copybounded(foe->name, "foe");
    copybounded(foe->team, "evil");
    foe->state = statealive;
    // The foe stands at the radar's centre. If it got a blip, the mean position would be pulled
    // away from the mate's in every case with an offset.
    foe->pos = me->pos;
    const float x = 440, y = 160, size = 400, half = size / 2;
    const struct
    {
        const char *what;
        vec3f offset;
        // Wanted places are in pixels. An offset of 200 is half the scale of 400, so the blip
        // stands half the radius, 100 pixels, above the centre at y 260. Offsets of 9000 are held
        // at 0.9 of the radius, 180 pixels out.
        float yaw, wantx, wanty;
    } cases[] = {
        {"same place", vec3f(0, 0, 0), 0, x + half, y + half},
        {"half range ahead", vec3f(0, 200, 0), 0, x + half, y + half - 0.5f * half},
        {"far ahead", vec3f(0, 9000, 0), 0, x + half, y + half - 0.9f * half},
        {"far to the left", vec3f(9000, 0, 0), 0, x + half - 0.9f * half, y + half},
        {"ahead, facing -x", vec3f(0, 9000, 0), 90, x + half - 0.9f * half, y + half},
    };
    for(const auto &c : cases)
    {
        camera.yaw = c.yaw;
        mate->pos = me->pos + c.offset;
        hudcanvas::begin();
        bindshader(hudshader);
        glVertexAttrib4f(attribcolor, 1, 1, 1, 1);
        game::drawradarblips(me, x, y, size);
        std::vector<unsigned char> p = hudcanvas::pixels();
        float cx = 0, cy = 0;
        ASSERT_TRUE(litcentre(p, cx, cy)) << c.what;
        EXPECT_NEAR(cx, c.wantx, 3) << c.what;
        EXPECT_NEAR(cy, c.wanty, 3) << c.what;
        // One blip of 0.06 of the radar, the foe and the player without one.
        EXPECT_LT(hudcanvas::countlit(p), int(0.06f * size * 0.06f * size)) << c.what;
    }
    // Dead teammates get the dim blip; no blips at all when switched off or
    // outside team modes.
    mate->state = statedead;
    // The mate still stands 9000 units away and the camera still has yaw 90, both left from the
    // last case above.
    hudcanvas::begin();
    bindshader(hudshader);
    game::drawradarblips(me, x, y, size);
    EXPECT_GT(hudcanvas::countlit(hudcanvas::pixels()), 0);
    const char *off[] = {"radarteammates 0", "radarteammates 1"};
    for(const char *setting : off)
    {
        runscript(setting);
        game::activemode = setting[14] == '0' ? 2 : 0;
        hudcanvas::begin();
        bindshader(hudshader);
        game::drawradarblips(me, x, y, size);
        EXPECT_EQ(hudcanvas::countlit(hudcanvas::pixels()), 0) << setting;
    }
}
