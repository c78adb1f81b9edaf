// The screen quad and the HUD quad drawn: which texels land where, and that
// the attribute arrays are left as the immediate-mode layer expects.
#include "gl/glcontext.h"

#include <unistd.h>

#include "render/hud.h"
#include "script/script.h"
#include "gl/mapshaders.h"

namespace
{
    // A 2x2 texture: red, green in the bottom row (t = 0), blue, white above.
    GLuint quadrants()
    {
        static const unsigned char texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        GLuint id;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return id;
    }

    // The colour at a window pixel (origin bottom left) as a letter: r, g, b,
    // w (white), k (black), ? (anything else).
    char colourat(int x, int y)
    {
        unsigned char p[4];
        gltest::readpixel(x, y, p);
        int r = p[0] > 200, g = p[1] > 200, b = p[2] > 200, dark = p[0] < 50 && p[1] < 50 && p[2] < 50;
        if(r && g && b) return 'w';
        if(r && !g && !b && p[1] < 50 && p[2] < 50) return 'r';
        if(g && !r && !b && p[0] < 50 && p[2] < 50) return 'g';
        if(b && !r && !g && p[0] < 50 && p[1] < 50) return 'b';
        return dark ? 'k' : '?';
    }

    // Bottom left, bottom right, top left, top right of the window.
    std::string corners()
    {
        const int w = gltest::width, h = gltest::height;
        return {colourat(w / 4, h / 4), colourat(3 * w / 4, h / 4), colourat(w / 4, 3 * h / 4), colourat(3 * w / 4, 3 * h / 4)};
    }

    struct hudquads : testing::Test
    {
        GLuint tex = 0;
        void SetUp() override
        {
            REQUIRE_GL();
            ASSERT_EQ(chdir(GLIMMERHAVN_SOURCE), 0);
            initargidents();
            if(!shadersloaded) loadshaders();
            readymapshaders();
            ASSERT_TRUE(shadersloaded);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, gltest::width, gltest::height);
            glDisable(GL_BLEND);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            tex = quadrants();
        }
        void TearDown() override
        {
            if(tex) glDeleteTextures(1, &tex);
        }
    };
}

TEST_F(hudquads, screenquadmapsthetexturesupright)
{
    shaderprogram *s = lookupvalidshader("screenrect");
    ASSERT_NE(s, nullptr);
    bindshader(s);
    glVertexAttrib4f(attribcolor, 1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, tex);
    screenquad(1, 1);
    EXPECT_EQ(corners(), "rgbw");
    EXPECT_EQ(enabledattribs, 0);

    glClear(GL_COLOR_BUFFER_BIT);
    screenquadflipped(1, 1);
    EXPECT_EQ(corners(), "bwrg");

    // Half the texture: the scale maps the whole screen onto its left column.
    glClear(GL_COLOR_BUFFER_BIT);
    screenquad(0.5f, 1);
    EXPECT_EQ(corners(), "rrbb");

    // A GL reset drops the buffer; the next draw makes it again.
    cleanupscreenquad();
    glClear(GL_COLOR_BUFFER_BIT);
    screenquad(1, 1);
    EXPECT_EQ(corners(), "rgbw");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(hudquads, hudquadfillsitsrectangleinhudspace)
{
    const float w = gltest::width, h = gltest::height;
    hudmatrix.ortho(0, w, h, 0, -1, 1);
    resethudmatrix();
    bindshader(hudshader);
    glVertexAttrib4f(attribcolor, 1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, tex);
    // HUD y runs down, texture t = 0 is at the rectangle's top.
    hudquad(0, 0, w, h);
    EXPECT_EQ(corners(), "bwrg");

    glClear(GL_COLOR_BUFFER_BIT);
    hudquad(0, 0, w, h, 1, -1);
    EXPECT_EQ(corners(), "rgbw");

    // Only the top right quarter of the screen.
    glClear(GL_COLOR_BUFFER_BIT);
    hudquad(w / 2, 0, w / 2, h / 2);
    int iw = gltest::width, ih = gltest::height;
    EXPECT_EQ(std::string({colourat(iw / 4, ih / 4), colourat(3 * iw / 4, ih / 4), colourat(iw / 4, 3 * ih / 4)}), "kkk");
    EXPECT_EQ(std::string({colourat(5 * iw / 8, 7 * ih / 8), colourat(7 * iw / 8, 7 * ih / 8), colourat(5 * iw / 8, 5 * ih / 8)}), "rgb");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A pushed scale moves the quad; the pop brings the full screen back.
    glClear(GL_COLOR_BUFFER_BIT);
    pushhudmatrix();
    hudmatrix.a *= 0.5f;
    hudmatrix.b *= 0.5f;
    flushhudmatrix();
    hudquad(0, 0, w, h);
    pophudmatrix();
    EXPECT_EQ(colourat(iw / 8, 7 * ih / 8), 'r');
    EXPECT_EQ(colourat(3 * iw / 8, 5 * ih / 8), 'w');
    EXPECT_EQ(std::string({colourat(iw / 4, ih / 4), colourat(3 * iw / 4, ih / 4), colourat(3 * iw / 4, 3 * ih / 4)}), "kkk");
    hudquad(0, 0, w, h);
    EXPECT_EQ(corners(), "bwrg");
}
