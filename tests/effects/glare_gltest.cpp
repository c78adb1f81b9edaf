// The glare target on a real GL: nothing is made while glare is off, the
// target's side follows `glaresize` within the card's texture limit, and a
// change of size releases it.
#include <gtest/gtest.h>

#include "effects/glare.h"
#include "gl/gl.h"
#include "render/scenecanvas.h"
#include "script/script.h"
#include "ui/hudcanvas.h"

namespace
{
    // The next names GL hands out: a texture and a framebuffer made and
    // deleted at once.
    void nextnames(GLuint &tex, GLuint &fb)
    {
        glGenTextures(1, &tex);
        glGenFramebuffers(1, &fb);
        glDeleteTextures(1, &tex);
        glDeleteFramebuffers(1, &fb);
    }

    GLint texturewidth(GLuint tex)
    {
        GLint w = 0;
        glBindTexture(GL_TEXTURE_2D, tex);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        return w;
    }

    struct glaretarget_ : testing::Test
    {
        scenecanvas scene;
        int savedglare = 0, savedsize = 0, savedhw = 0;
        // The glare pass and its blur switch these on as a frame has them;
        // the tests after these expect the canvas's own state.
        const GLenum caps[4] = {GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_SCISSOR_TEST};
        bool savedcaps[4] = {};
        float savedclear[4] = {};
        GLint saveddepthfunc = GL_LESS;

        void SetUp() override
        {
            ASSERT_TRUE(hudcanvas::start()) << SDL_GetError();
            ASSERT_TRUE(scene.begin());
            scene.cam.pos = vec3f(0, 0, 0);
            savedglare = glare;
            savedsize = glaresize;
            savedhw = hwtexsize;
            for(int i = 0; i < 4; i++) savedcaps[i] = glIsEnabled(caps[i]);
            glGetFloatv(GL_COLOR_CLEAR_VALUE, savedclear);
            glGetIntegerv(GL_DEPTH_FUNC, &saveddepthfunc);
            cleanupglare();
        }
        void TearDown() override
        {
            cleanupglare();
            glare = savedglare;
            setvar("glaresize", savedsize);
            hwtexsize = savedhw;
            for(int i = 0; i < 4; i++)
            {
                if(savedcaps[i]) glEnable(caps[i]);
                else glDisable(caps[i]);
            }
            glClearColor(savedclear[0], savedclear[1], savedclear[2], savedclear[3]);
            glDepthFunc(GLenum(saveddepthfunc));
            scene.end();
        }
    };
}

TEST_F(glaretarget_, offmakesnoglobjects)
{
    glare = 0;
    GLuint tex0 = 0, fb0 = 0, tex1 = 0, fb1 = 0;
    nextnames(tex0, fb0);
    drawglaretex();
    addglare();
    viewglaretex();
    nextnames(tex1, fb1);
    // Names are handed out in turn (a freed one may come back): nothing
    // was made in between when the second is at most one on.
    EXPECT_LE(tex1, tex0 + 1) << "a texture was made";
    EXPECT_LE(fb1, fb0 + 1) << "a framebuffer was made";
    EXPECT_EQ(glaretarget.rendertex, 0u);
    EXPECT_EQ(glaretarget.renderfb, 0u);
    EXPECT_EQ(glaretarget.blurtex, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(glaretarget_, sidefollowsthesizewithinthelimit)
{
    glare = 1;
    struct testcase
    {
        int set, limit, side;
    } cases[] = {
        {8, 4096, 256},
        {6, 4096, 64},
        {10, 4096, 1024},
        {10, 512, 512},   // the card's limit, not the screen's
        {11, 4096, 1024}, // the setting stops at 10
        {3, 4096, 64},    // and at 6
    };
    for(const testcase &c : cases)
    {
        SCOPED_TRACE(c.set);
        hwtexsize = c.limit;
        setvar("glaresize", c.set);
        drawglaretex();
        ASSERT_NE(glaretarget.rendertex, 0u);
        EXPECT_EQ(glaretarget.texw, c.side);
        EXPECT_EQ(glaretarget.texh, c.side);
        EXPECT_EQ(texturewidth(glaretarget.rendertex), c.side);
        EXPECT_NE(glaretarget.blurtex, 0u) << "blurglare 4 blurs";
    }
    // A change of size releases the target at once.
    setvar("glaresize", 7);
    EXPECT_EQ(glaretarget.rendertex, 0u);
    EXPECT_EQ(glaretarget.renderfb, 0u);
    EXPECT_EQ(glaretarget.texw, 0);
    drawglaretex();
    EXPECT_EQ(glaretarget.texw, 128);
    // Unblurred: no blur texture.
    cleanupglare();
    setvar("blurglare", 0);
    drawglaretex();
    EXPECT_NE(glaretarget.rendertex, 0u);
    EXPECT_EQ(glaretarget.blurtex, 0u);
    setvar("blurglare", 4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
