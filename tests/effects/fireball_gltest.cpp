// The fireball renderer on a real GL, its buffers and draws recorded: one
// static sphere for every fireball, one draw from outside, two from inside
// (the second where walls hide it), the glare pass's shader; and a
// lightning bolt read back from the screen; the soft form fading a
// fireball where the depth-effects target holds world geometry at its depth.
#include <string>
#include <vector>

#include "effects/depthfx.h"
#include "effects/particles/fireball.h"
#include "effects/particles/lightning.h"
#include "gl/glcontext.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "models/glrecorder.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "shared/runtime.h"
#include "testfiles.h"
#include "ui/hudcanvas.h"
#include "gl/mapshaders.h"

namespace
{
    struct drawn
    {
        int count;
        GLint depthfunc;
        std::string shader;
    };

    struct fireballpass : testing::Test
    {
        physobj cam;
        physobj *oldcam = nullptr;
        std::vector<drawn> draws;

        void SetUp() override
        {
            ASSERT_TRUE(hudcanvas::start()) << "no GL frame or font: " << SDL_GetError();
            if(!shadersloaded) loadshaders();
            readymapshaders();
            ASSERT_TRUE(shadersloaded);
            ASSERT_NE(lookupshader("explosion"), nullptr);
            ASSERT_NE(lookupshader("explosionglare"), nullptr);
            oldcam = curcamera;
            cam.pos = vec3f(0, 0, 0);
            curcamera = &cam;
            gamemillis = 10000;
            initparticles();
            // The camera at the origin looking along +y.
            hudcanvas::begin();
            viewmatrix = mat4f(vec4f(-1, 0, 0, 0), vec4f(0, 0, -1, 0), vec4f(0, 1, 0, 0), vec4f(0, 0, 0, 1));
            viewdir = vec3f(0, 1, 0);
            viewright = vec3f(-1, 0, 0);
            viewup = vec3f(0, 0, 1);
            projmatrix.perspective(60, float(hudcanvas::width) / hudcanvas::height, 1, 1000);
            setcameramatrices(false, false);
            setfogparams(0, 1000000);
        }
        void TearDown() override
        {
            clearparticles();
            initparticles();
            inglarepass = false;
            curcamera = oldcam;
        }
        void record(glrecorder &gl)
        {
            gl.clear();
            draws.clear();
            glrecording::ondraw = [this](const glcall &c) {
                drawn d;
                d.count = c.size;
                glGetIntegerv(GL_DEPTH_FUNC, &d.depthfunc);
                d.shader = boundshader ? boundshader->name : "";
                draws.push_back(d);
            };
        }
        static void fireball(const vec3f &at)
        {
            particle *p = particlerenderers[partexplosion]->addparticle(at, vec3f(0, 0, 1), 400, 0xFF8080, 4, 0);
            ASSERT_NE(p, nullptr);
            p->growth = 20;
        }
    };
}

TEST_F(fireballpass, onestaticsphere)
{
    fireball(vec3f(0, 100, 0));
    fireball(vec3f(30, 100, 0));
    glrecorder gl(true);
    record(gl);
    renderparticles(true);
    ASSERT_EQ(draws.size(), 2u) << "one draw for each fireball seen from outside";
    for(const drawn &d : draws)
    {
        EXPECT_EQ(d.count, sphereindices);
        EXPECT_EQ(d.shader, "explosion");
    }
    std::vector<glcall> statics = gl.uploads(GL_STATIC_DRAW);
    ASSERT_EQ(statics.size(), 2u) << "the sphere's vertex and index buffers, made once";
    EXPECT_EQ(statics[0].data.size(), size_t(spherevertices * 16));
    EXPECT_EQ(statics[1].data.size(), size_t(sphereindices * 2));
    EXPECT_EQ(gl.enabledattribs(), 0) << "the pass leaves no attribute array on";

    record(gl);
    renderparticles(true);
    EXPECT_EQ(draws.size(), 2u);
    EXPECT_TRUE(gl.uploads(GL_STATIC_DRAW).empty()) << "the sphere is not built again";
}

TEST_F(fireballpass, frominsideandintheglare)
{
    fireball(vec3f(0, 2, 0));
    glrecorder gl(true);
    record(gl);
    renderparticles(true);
    ASSERT_EQ(draws.size(), 2u) << "from inside the inner surface is drawn twice";
    EXPECT_EQ(draws[0].depthfunc, GL_LESS);
    EXPECT_EQ(draws[1].depthfunc, GL_GEQUAL) << "the part behind walls";
    GLint after = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &after);
    EXPECT_EQ(after, GL_LESS);

    clearparticles();
    fireball(vec3f(0, 100, 0));
    inglarepass = true;
    record(gl);
    renderparticles(false);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].shader, "explosionglare");
}

// A bolt across the view is drawn whichever way its band faces, within a
// narrow strip about its line, and face culling is back on afterwards.
TEST_F(fireballpass, lightningboltacrosstheview)
{
    int w = hudcanvas::width, h = hudcanvas::height;
    for(float dir : {1.0f, -1.0f})
    {
        clearparticles();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        particle *p = particlerenderers[partlightning]->addparticle(vec3f(-30 * dir, 100, 0), vec3f(30 * dir, 100, 0), 1000,
                                                                      0xFFFFFF, 2, 0);
        ASSERT_NE(p, nullptr);
        p->owner = nullptr;
        glEnable(GL_CULL_FACE);
        renderparticles(true);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        std::vector<unsigned char> px = hudcanvas::pixels();
        EXPECT_GT(hudcanvas::countlit(px, w / 4, h / 3, w / 2, 2 * h / 3), 0) << dir;
        EXPECT_GT(hudcanvas::countlit(px, w / 2, h / 3, 3 * w / 4, 2 * h / 3), 0) << dir;
        EXPECT_EQ(hudcanvas::countlit(px, 0, 0, w, h / 4), 0) << "the bolt keeps near its line";
        EXPECT_EQ(hudcanvas::countlit(px, 0, 3 * h / 4, w, h), 0);
    }
}

// The depth-effects target stood in by a one-pixel texture: world geometry
// at the fireball's own near depth (0) hides the soft fireball wholly, far
// world geometry (1) leaves it as bright as the hard one; with depthfx 0
// the hard shader draws it whatever the target holds.
TEST_F(fireballpass, softagainstthedepthtarget)
{
    int saveddepthfx = depthfx, savedblur = blurdepthfx;
    blurdepthfx = 1; // a plain 8-bit target with one range per channel
    GLuint tex = 0;
    glGenTextures(1, &tex);
    auto lit = [&](int value, int on) {
        clearparticles();
        particle *p = particlerenderers[partexplosion]->addparticle(vec3f(0, 100, 0), vec3f(0, 0, 1), 400, 0xFFFFFF, 4, 0);
        p->growth = 20;
        unsigned char texel[4] = {uchar(value), uchar(value), uchar(value), uchar(value)};
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        depthfxtarget.rendertex = tex;
        depthfxtarget.colorfmt = GL_RGBA8;
        depthfxtarget.numranges = 1;
        depthfxtarget.ranges[0] = 95; // the sphere's near side
        depthfxtarget.owners[0] = p;
        depthfx = on;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draws.clear();
        renderparticles(true);
        return hudcanvas::countlit(hudcanvas::pixels());
    };
    glrecorder gl(true);
    record(gl);
    int hard = lit(0, 0);
    std::string hardshader = draws.empty() ? "" : draws[0].shader;
    int hidden = lit(0, 1);
    std::string softshader = draws.empty() ? "" : draws[0].shader;
    int open = lit(255, 1);
    depthfxtarget.rendertex = 0;
    depthfxtarget.colorfmt = 0;
    depthfxtarget.numranges = 0;
    depthfx = saveddepthfx;
    blurdepthfx = savedblur;
    glDeleteTextures(1, &tex);
    EXPECT_EQ(hardshader, "explosion");
    EXPECT_EQ(softshader, "explosionsoft8");
    EXPECT_GT(hard, 1000);
    EXPECT_LT(hidden, hard / 20) << "the fireball does not fade into geometry at its depth";
    EXPECT_GT(open, hard * 8 / 10) << "far geometry should leave the fireball whole";
}

// Soft particles on a float target stood in by a one-pixel texture: world
// geometry right at the camera hides them, far geometry leaves them whole.
TEST_F(fireballpass, softparticlesagainstthedepthtarget)
{
    int saveddepthfx = depthfx;
    partrenderer *smoke = particlerenderers[partsmoke];
    int savedtype = smoke->type;
    smoke->type |= partsoft;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    auto lit = [&](int value) {
        clearparticles();
        for(int i = 0; i < 20; i++)
            smoke->addparticle(vec3f(float(i - 10), 60, float(i % 5 - 2)), vec3f(0, 0, 0), 1000, 0xFFFFFF, 4, 0);
        unsigned char texel[4] = {uchar(value), uchar(value), uchar(value), uchar(value)};
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        depthfxtarget.rendertex = tex;
        depthfxtarget.colorfmt = GL_RGB16F; // read as a whole depth
        depthfxtarget.numranges = 1;
        depthfx = 1;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draws.clear();
        renderparticles(true);
        return hudcanvas::countlit(hudcanvas::pixels());
    };
    glrecorder gl(true);
    record(gl);
    int hidden = lit(0);
    std::string shader = draws.empty() ? "" : draws[0].shader;
    int open = lit(255);
    depthfxtarget.rendertex = 0;
    depthfxtarget.colorfmt = 0;
    depthfxtarget.numranges = 0;
    depthfx = saveddepthfx;
    smoke->type = savedtype;
    glDeleteTextures(1, &tex);
    EXPECT_EQ(shader, "particlesoft");
    EXPECT_GT(open, 1000);
    EXPECT_LT(hidden, open / 20) << "soft particles do not fade into geometry in front of them";
}
