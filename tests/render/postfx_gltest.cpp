// Post-effect chains: the inverting pass against ImageMagick's -negate, the
// command arguments and input texts, texture pooling across a chain and the
// pooled textures made again after a resize.
#include "ui/hudcanvas.h"
#include "gl/imagetools.h"

#include "gl/shader.h"
#include "render/postfx.h"
#include "shell/window.h"

namespace
{
    class PostFx : public testing::Test
    {
    protected:
        int oldw = 0, oldh = 0;

        void SetUp() override
        {
            REQUIRE_CANVAS();
            imagetest::home();
            if(!shadersloaded) loadshaders();
            ASSERT_TRUE(shadersloaded);
            oldw = screenw;
            oldh = screenh;
            screenw = hudcanvas::width;
            screenh = hudcanvas::height;
            runscript("clearpostfx");
        }

        void TearDown() override
        {
            runscript("clearpostfx");
            glBindFramebuffer(GL_FRAMEBUFFER, hudcanvas::fbo);
            screenw = oldw;
            screenh = oldh;
        }

        // A frame of 12 x 8 blocks whose colours run through the whole range
        // of each channel, black and white included.
        void drawpattern()
        {
            glBindFramebuffer(GL_FRAMEBUFFER, hudcanvas::fbo);
            glViewport(0, 0, screenw, screenh);
            glDisable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
            glClearColor(0.5f, 0.25f, 0.75f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_SCISSOR_TEST);
            int bw = screenw / 12, bh = screenh / 8;
            for(int y = 0; y < 8; y++)
                for(int x = 0; x < 12; x++)
                {
                    int i = y * 12 + x;
                    glScissor(x * bw, y * bh, bw, bh);
                    glClearColor(float(i * 37 % 256) / 255, float(i * 101 % 256) / 255, float(255 - i * 53 % 256) / 255, 1);
                    if(i == 0) glClearColor(0, 0, 0, 1);
                    if(i == 95) glClearColor(1, 1, 1, 1);
                    glClear(GL_COLOR_BUFFER_BIT);
                }
            glDisable(GL_SCISSOR_TEST);
        }

        // Pixels differing between the shot and the -negate of the plain one.
        std::string negatediff(const char *shot)
        {
            if(!imagetest::run("convert plain.png -negate negated.png")) return "convert failed";
            return imagetest::output(std::string("(compare -metric AE negated.png ") + shot + " null: 2>&1)");
        }

        GLint texsize(GLuint id, GLenum which)
        {
            GLint v = 0;
            glBindTexture(GL_TEXTURE_2D, id);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &v);
            return v;
        }
    };
}

TEST_F(PostFx, invertmatchesimagemagicknegate)
{
    if(!havetool("compare")) SKIP_MISSING("ImageMagick is needed");
    drawpattern();
    runscript("screenshot plain.png");
    runscript("setpostfx invert");
    ASSERT_EQ(postfxpasses.length, 1);
    renderpostfx();
    runscript("screenshot inverted.png");
    EXPECT_EQ(negatediff("inverted.png"), "0");
    // A single pass needs no framebuffer of its own.
    EXPECT_EQ(postfxfb, 0u);

    // An empty name only clears the chain: the frame stays as drawn.
    runscript("setpostfx \"\"");
    EXPECT_EQ(postfxpasses.length, 0);
    EXPECT_EQ(postfxtexs.length, 0);
    drawpattern();
    renderpostfx();
    runscript("screenshot unchanged.png");
    EXPECT_EQ(imagetest::output("(compare -metric AE plain.png unchanged.png null: 2>&1)"), "0");
}

TEST_F(PostFx, addpostfxargumentsandinputtexts)
{
    struct
    {
        const char *command;
        int bind, scale, inputs, freeinputs;
    } cases[] = {
        {"addpostfx invert 12 -2 \"0+1\"", 9, 0, 0x3, 0x1},
        {"addpostfx invert 3 2 \"+01-2\"", 3, 2, 0x7, 0x4},
        {"addpostfx invert 1 1 \"\"", 1, 1, 0x1, 0x1},
        {"addpostfx invert -4 0 \"x9+9a\"", 0, 0, 0x200, 0x200},
        {"addpostfx invert 5 0 \"+\"", 5, 0, 0, 0},
        // A shift past the word size would be undefined: the scale stops at 12.
        {"addpostfx invert 2 40 \"0\"", 2, 12, 0x1, 0x1},
    };
    for(const auto &c : cases)
    {
        runscript("clearpostfx");
        runscript(c.command);
        ASSERT_EQ(postfxpasses.length, 1) << c.command;
        const postfxpass &p = postfxpasses[0];
        EXPECT_EQ(p.shader, lookupshader("invert")) << c.command;
        EXPECT_EQ(p.outputbind, c.bind) << c.command;
        EXPECT_EQ(p.outputscale, c.scale) << c.command;
        EXPECT_EQ(p.inputs, c.inputs) << c.command;
        EXPECT_EQ(p.freeinputs, c.freeinputs) << c.command;
    }

    runscript("clearpostfx; setpostfx invert 1 2 3 4");
    ASSERT_EQ(postfxpasses.length, 1);
    const postfxpass &p = postfxpasses[0];
    EXPECT_EQ(p.params[0], 1);
    EXPECT_EQ(p.params[3], 4);
    EXPECT_EQ(p.inputs, 1);
    EXPECT_EQ(p.freeinputs, 1);
    EXPECT_EQ(p.outputbind, 0);

    // An unknown shader adds nothing and says so; the chain stays.
    runscript("addpostfx nosuchfx 1 0 \"0\"");
    EXPECT_EQ(imagetest::lastmessage(), "no such postfx shader: nosuchfx");
    EXPECT_EQ(postfxpasses.length, 1);
    runscript("addpostfx \"\" 1 0 \"0\"");
    EXPECT_EQ(postfxpasses.length, 1);
}

TEST_F(PostFx, chainpoolstexturesandremakesthemonresize)
{
    if(!havetool("compare")) SKIP_MISSING("ImageMagick is needed");
    // Three inversions through two intermediate binds: the screen inverted.
    drawpattern();
    runscript("screenshot plain.png");
    runscript("addpostfx invert 1 0 \"0\"; addpostfx invert 2 0 \"1\"; addpostfx invert 0 0 \"2\"");
    ASSERT_EQ(postfxpasses.length, 3);
    renderpostfx();
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), hudcanvas::fbo) << "the last pass draws where the frame was drawn";
    runscript("screenshot chain.png");
    EXPECT_EQ(negatediff("chain.png"), "0");
    EXPECT_NE(postfxfb, 0u);
    // The screen copy's texture is free again after the first pass, so the
    // second pass's output reuses it.
    ASSERT_EQ(postfxtexs.length, 2);
    for(int i = 0; i < postfxtexs.length; i++)
    {
        EXPECT_EQ(texsize(postfxtexs[i].id, GL_TEXTURE_WIDTH), hudcanvas::width);
        EXPECT_EQ(texsize(postfxtexs[i].id, GL_TEXTURE_HEIGHT), hudcanvas::height);
    }

    // A smaller screen between frames: every pooled texture is made again at
    // the new size, scaled outputs at least 1 x 1.
    runscript("clearpostfx; addpostfx invert 1 1 \"0\"; addpostfx invert 2 12 \"0+1\"; addpostfx invert 0 0 \"12\"");
    renderpostfx();
    screenw = 640;
    screenh = 360;
    renderpostfx();
    EXPECT_EQ(postfxw, 640);
    EXPECT_EQ(postfxh, 360);
    ASSERT_EQ(postfxtexs.length, 3);
    for(int i = 0; i < postfxtexs.length; i++)
    {
        int s = postfxtexs[i].scale;
        EXPECT_EQ(texsize(postfxtexs[i].id, GL_TEXTURE_WIDTH), maximum(640 >> s, 1)) << s;
        EXPECT_EQ(texsize(postfxtexs[i].id, GL_TEXTURE_HEIGHT), maximum(360 >> s, 1)) << s;
    }

    // The GL teardown drops the textures and the framebuffer, not the chain.
    cleanuppostfx(true);
    EXPECT_EQ(postfxtexs.length, 0);
    EXPECT_EQ(postfxfb, 0u);
    EXPECT_EQ(postfxw, 0);
    EXPECT_EQ(postfxpasses.length, 3);
}
