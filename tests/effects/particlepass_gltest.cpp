// The particle pass on a real GL, its buffers and draws recorded: the blend,
// fog colour, shader and depth writes each renderer is drawn with, what the
// pass leaves behind, the glare pass, passes that do not advance particles,
// the cap on quads per draw; and a meter's bar read back from the screen.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/particles/particles.h"
#include "gl/glcontext.h"
#include "testfiles.h"
#include "ui/hudcanvas.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "models/glrecorder.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "shared/runtime.h"
#include "gl/mapshaders.h"

namespace
{
    // The canvas with a camera at the origin looking along +y (right is -x,
    // up is +z), as calcviewmatrix builds it for yaw 0 and pitch 0.
    void lookahead()
    {
        hudcanvas::begin();
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_DEPTH_TEST);
        viewmatrix = mat4f(vec4f(-1, 0, 0, 0), vec4f(0, 0, -1, 0), vec4f(0, 1, 0, 0), vec4f(0, 0, 0, 1));
        viewdir = vec3f(0, 1, 0);
        viewright = vec3f(-1, 0, 0);
        viewup = vec3f(0, 0, 1);
        projmatrix.perspective(60, float(hudcanvas::width) / hudcanvas::height, 1, 1000);
        setcameramatrices(false, false);
        setfogparams(0, 1000000);
    }
}

namespace
{
    struct drawstate
    {
        GLint src, dst;
        GLboolean depthwrites, blending;
        vec3f fog;
        float colorscale;
        std::string shader;
        int quads;
    };

    vec3f globalvec(const char *name)
    {
        globalshaderparam *p = lookupglobalparam(name);
        return vec3f(p->fval[0], p->fval[1], p->fval[2]);
    }

    struct particlepass : testing::Test
    {
        physobj cam;
        physobj *oldcam = nullptr;
        int oldmax = 0;
        std::vector<drawstate> draws;

        void SetUp() override
        {
            // A context, the script engine and the default font.
            ASSERT_TRUE(hudcanvas::start()) << "no GL frame or font: " << SDL_GetError();
            if(!shadersloaded) loadshaders();
            readymapshaders();
            ASSERT_TRUE(shadersloaded);
            ASSERT_NE(lookupshader("particle"), nullptr);
            ASSERT_NE(lookupshader("particlenotexture"), nullptr);
            oldcam = curcamera;
            cam.pos = vec3f(0, 0, 0);
            curcamera = &cam;
            oldmax = maxparticles;
            gamemillis = 10000;
            initparticles();
            // Every pass is drawn with a camera in place, as in a frame.
            lookahead();
            curfogcolor = vec3f(0.5f, 0.25f, 0.125f);
            setfogcolor(curfogcolor);
        }
        void TearDown() override
        {
            clearparticles();
            maxparticles = oldmax;
            initparticles();
            inglarepass = false;
            curcamera = oldcam;
        }
        void record(glrecorder &gl)
        {
            gl.clear();
            draws.clear();
            glrecording::ondraw = [this](const glcall &c) {
                drawstate s;
                glGetIntegerv(GL_BLEND_SRC_RGB, &s.src);
                glGetIntegerv(GL_BLEND_DST_RGB, &s.dst);
                glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthwrites);
                s.blending = glIsEnabled(GL_BLEND);
                s.fog = globalvec("fogcolor");
                s.colorscale = lookupglobalparam("colorscale")->fval[0];
                s.shader = boundshader ? boundshader->name : "";
                s.quads = c.size / 6;
                draws.push_back(s);
            };
        }
        static void add(int type, int n, int fade = 1000)
        {
            for(int i = 0; i < n; i++)
                particlerenderers[type]->addparticle(vec3f(10, float(i), 0), vec3f(0, 0, 0), fade, 0x808080, 1, 0);
        }
    };
}

TEST_F(particlepass, eachrenderersstate)
{
    if(glversion < 300) GTEST_SKIP() << "quads are drawn without the recorded index path below GL 3";
    add(partblood, 3);
    add(partsmoke, 2);
    add(partsparks, 4);
    glrecorder gl(true);
    record(gl);
    renderparticles(true);
    // Table order: blood (modulated), smoke (alpha-blended), sparks (added).
    ASSERT_EQ(draws.size(), 3u);
    const vec3f black(0, 0, 0);
    struct expect
    {
        int quads;
        GLint src, dst;
        bool fogged;
    } rows[] = {
        {3, GL_ZERO, GL_ONE_MINUS_SRC_COLOR, false},
        {2, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true},
        {4, GL_SRC_ALPHA, GL_ONE, false},
    };
    for(size_t i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].quads, rows[i].quads);
        EXPECT_EQ(draws[i].src, rows[i].src);
        EXPECT_EQ(draws[i].dst, rows[i].dst);
        EXPECT_EQ(draws[i].fog.dist(rows[i].fogged ? curfogcolor : black), 0);
        EXPECT_FALSE(draws[i].depthwrites);
        EXPECT_TRUE(draws[i].blending);
        EXPECT_EQ(draws[i].shader, "particle");
        EXPECT_EQ(draws[i].colorscale, 1);
    }
    // Each renderer streams its quads: the buffer for its limit, then the
    // live particles' four vertices of 24 bytes each.
    std::vector<glcall> subs = gl.named("glBufferSubData");
    std::vector<size_t> sizes;
    for(const glcall &c : subs) sizes.push_back(c.data.size());
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), size_t(3 * 4 * 24)), sizes.end());
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), size_t(4 * 4 * 24)), sizes.end());
    int streamed = 0;
    for(const glcall &c : gl.uploads(GL_STREAM_DRAW)) streamed += c.data.size() == size_t(maxparticles) * 4 * 24;
    EXPECT_EQ(streamed, 3);
    // Afterwards: the frame's fog colour, blending off, depth writes on.
    EXPECT_EQ(globalvec("fogcolor").dist(curfogcolor), 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLboolean writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_TRUE(writes);
}

TEST_F(particlepass, glareandextrapasses)
{
    add(partsmoke, 2);
    add(partsparks, 4);
    add(partmeter, 1, 1);
    glrecorder gl(true);
    record(gl);
    // The glare pass with particleglare 0 touches nothing.
    inglarepass = true;
    int oldglare = particleglare;
    particleglare = 0;
    renderparticles(false);
    EXPECT_TRUE(gl.calls().empty());
    // Otherwise only the glaring renderers, brightened.
    particleglare = 3;
    renderparticles(false);
    particleglare = oldglare;
    inglarepass = false;
    if(glversion >= 300)
    {
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].quads, 4);
        EXPECT_EQ(draws[0].colorscale, 3);
    }
    // A one-frame meter outlives passes that do not advance particles and
    // goes with the main pass.
    EXPECT_EQ(particlerenderers[partmeter]->countparticles(), 1);
    renderparticles(false);
    EXPECT_EQ(particlerenderers[partmeter]->countparticles(), 1);
    renderparticles(true);
    EXPECT_EQ(particlerenderers[partmeter]->countparticles(), 0);
}

TEST_F(particlepass, atmostsixteenthousandquadsadraw)
{
    if(glversion < 300) GTEST_SKIP() << "quads are drawn without the recorded index path below GL 3";
    maxparticles = 20000;
    initparticles();
    add(partsparks, 20000);
    glrecorder gl(true);
    record(gl);
    renderparticles(true);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].quads, 16384);
}

// A meter seen straight on: the filled part in the particle's colour left
// of the progress point, the rest in the second colour ("metervs").
TEST_F(particlepass, meterbar)
{
    struct row
    {
        float progress;
        int reds, blues;  // a share of the bar's pixels in tenths, roughly
    } rows[] = {{0.5f, 5, 5}, {0.25f, 2, 8}, {1, 10, 0}};
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.progress);
        lookahead();
        particlemeter(vec3f(0, 40, 0), r.progress, partmetervs, 0xFF0000, 0x0000FF);
        renderparticles(true);
        std::vector<unsigned char> p = hudcanvas::pixels();
        int w = hudcanvas::width, h = hudcanvas::height;
        int red = hudcanvas::countcolour(p, 0, 0, w, h, 255, 0, 0, 8);
        int blue = hudcanvas::countcolour(p, 0, 0, w, h, 0, 0, 255, 8);
        int bar = red + blue;
        ASSERT_GT(bar, 500);
        EXPECT_NEAR(10.0 * red / bar, r.reds, 1.2) << red << " red, " << blue << " blue";
        // The bar hangs below the point, centred across the screen: the
        // filled part from its left end to the progress point.
        EXPECT_EQ(hudcanvas::countlit(p, 0, 0, w, h / 2 - 2), 0);
        double redx = 0;
        int minx = w, maxx = -1;
        for(int y = 0; y < h; y++)
            for(int x = 0; x < w; x++)
            {
                const unsigned char *q = &p[(size_t(y) * w + x) * 4];
                if(q[0] > 8 || q[1] > 8 || q[2] > 8)
                {
                    minx = std::min(minx, x);
                    maxx = std::max(maxx, x);
                }
                if(q[0] > 247 && q[1] < 8 && q[2] < 8) redx += x;
            }
        redx /= std::max(red, 1);
        double centre = (minx + maxx) / 2.0, half = (maxx - minx) / 2.0;
        EXPECT_NEAR(centre, w / 2.0, w / 50.0);
        EXPECT_NEAR(redx, centre - half + half * r.progress, half * 0.15);
    }
}

// A damage number as the game adds it, big enough to read: tesseract reads
// it back from the canvas.
TEST_F(particlepass, textreads)
{
    if(!hudcanvas::hastesseract()) SKIP_MISSING("tesseract is needed (scripts/setup.sh installs it)");
    lookahead();
    particletextcopy(vec3f(0, 40, 3), "4321", 2000, 0xFFFFFF, 8, 0);
    renderparticles(true);
    std::string text = hudcanvas::ocr("particletext");
    EXPECT_NE(text.find("4321"), std::string::npos) << text;
    // Texts face the camera: nothing is drawn mirrored or off to one side.
    std::vector<unsigned char> p = hudcanvas::pixels();
    int w = hudcanvas::width, h = hudcanvas::height;
    int left = hudcanvas::countlit(p, 0, 0, w / 2, h), right = hudcanvas::countlit(p, w / 2, 0, w, h);
    EXPECT_GT(left, 0);
    EXPECT_NEAR(double(left) / (left + right), 0.5, 0.15);
}
