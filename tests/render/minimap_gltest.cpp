// The minimap: made only in the radar modes, its size limited by the screen,
// its box, centre and scale from the world, and the texture's pixels showing
// the world from above.
#include "ui/hudcanvas.h"

#include "game/tables.h"
#include "gl/shader.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/minimap.h"
#include "render/scenecanvas.h"
#include "render/va.h"
#include "shell/window.h"
#include "world/testworld.h"
#include "world/worldops.h"

namespace
{
    int firstmodewith(int flag)
    {
        for(int m = firstgamemode; m <= lastgamemode; m++)
            if(modeflags(m) & flag) return m;
        return 0;
    }

    class Minimap : public TestWorldHome
    {
    protected:
        scenecanvas scene;
        physobj &cam = scene.cam;
        int oldmode = 0;

        void SetUp() override
        {
            REQUIRE_CANVAS();
            makehome("minimap_", "media/map");
            ASSERT_TRUE(scene.begin());
            oldmode = game::activemode;
            // A screen of its own size: the minimap's texture follows it.
            screenw = 800;
            screenh = 600;
        }

        void TearDown() override
        {
            cleanupminimap();
            runscript("minimapsize 8; minimapcolour 0");
            game::activemode = oldmode;
            scene.end();
            TestWorldHome::TearDown();
        }

        GLint texlevel(GLenum which)
        {
            GLint v = 0;
            glBindTexture(GL_TEXTURE_2D, minimaptex);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &v);
            glBindTexture(GL_TEXTURE_2D, 0);
            return v;
        }
    };
}

TEST_F(Minimap, radarmodesgetatextureothersnone)
{
    ASSERT_TRUE(createemptymap(10, true, nullptr, true));
    ASSERT_GT(vertexarraycount, 0);
    runscript("minimapsize 10");
    struct { const char *what; int flag; } radar[] = {
        {"capture", modeflagcapture}, {"ctf", modeflagctf}, {"collect", modeflagcollect},
    };
    for(const auto &r : radar)
    {
        cleanupminimap();
        game::activemode = firstmodewith(r.flag);
        ASSERT_NE(game::activemode, 0) << r.what;
        drawminimap();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << r.what;
        ASSERT_NE(minimaptex, 0u) << r.what;
        // 1024 is halved while larger than the 600-pixel screen height.
        EXPECT_EQ(texlevel(GL_TEXTURE_WIDTH), 512) << r.what;
        EXPECT_EQ(texlevel(GL_TEXTURE_HEIGHT), 512) << r.what;
        EXPECT_EQ(texlevel(GL_TEXTURE_INTERNAL_FORMAT), GL_RGB5) << r.what;
    }
    // A smaller size regenerates the existing texture.
    runscript("minimapsize 7");
    EXPECT_EQ(texlevel(GL_TEXTURE_WIDTH), 128);

    // Free for all: the texture goes and binding it binds nothing.
    game::activemode = 0;
    ASSERT_EQ(modeflags(0) & (modeflagcapture | modeflagctf | modeflagcollect), 0);
    drawminimap();
    EXPECT_EQ(minimaptex, 0u);
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    bindminimap();
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    glDeleteTextures(1, &other);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Minimap, boxcentreandscaleofanewmap)
{
    // A new map's floor covers the whole map at half its height.
    ASSERT_TRUE(createemptymap(10, true, nullptr, true));
    game::activemode = firstmodewith(modeflagctf);
    runscript("minimapsize 8; minimapcolour 0xFF0000");
    drawminimap();
    ASSERT_NE(minimaptex, 0u);
    EXPECT_NEAR(minimapcenter.x, 512, 0.01);
    EXPECT_NEAR(minimapcenter.y, 512, 0.01);
    EXPECT_NEAR(minimapcenter.z, 512, 0.01);
    EXPECT_NEAR(minimapradius.x, 512, 0.01);
    EXPECT_NEAR(minimapradius.y, 512, 0.01);
    EXPECT_NEAR(minimapradius.z, 0, 0.01);
    EXPECT_FLOAT_EQ(minimapscale.x, (0.5f - 1.0f / 256) / 512);
    EXPECT_FLOAT_EQ(minimapscale.y, (0.5f - 1.0f / 256) / 512);
    EXPECT_FLOAT_EQ(minimapscale.z, 1);
    // The map's corners land one texel inside the texture.
    float u = (0 - minimapcenter.x) * minimapscale.x + 0.5f;
    EXPECT_NEAR(u * 256, 1, 0.01);

    // Seen from above the texture is the lit floor, not the red background.
    std::vector<unsigned char> px(256 * 256 * 4);
    glBindTexture(GL_TEXTURE_2D, minimaptex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    int red = 0, lit = 0;
    for(size_t i = 0; i < px.size(); i += 4)
    {
        if(px[i] > 240 && px[i + 1] < 16 && px[i + 2] < 16) red++;
        else if(px[i] + px[i + 1] + px[i + 2] > 150) lit++;
    }
    EXPECT_GT(lit, 256 * 256 * 9 / 10) << red;
}
