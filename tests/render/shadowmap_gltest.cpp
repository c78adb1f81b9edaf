// The shadow map drawn in a whole game frame of a new map, with a model as
// the caster: the shadow on the floor, the debug
// view, texels fixed in the world, scissoring and tiles (the calls read back
// from an apitrace trace of this program; frames without a caster leave the
// map alone), the format fall-back on a card
// without float textures; render targets' formats, scissor box and tiles.
#include "ui/hudcanvas.h"

#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <set>

#include "game/players.h"
#include "gl/shader.h"
#include "models/rendermodel.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/geometry.h"
#include "render/rendertarget.h"
#include "render/scenecanvas.h"
#include "render/shadowmap.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "ui/menus.h"
#include "world/testworld.h"
#include "world/worldops.h"

using namespace hudcanvas;

extern "C"
{
    // The game's scene pass, with the crate added while the map is drawn.
    void __real__ZN4game15rendergamesceneEb(bool mainpass);
    void __wrap__ZN4game15rendergamesceneEb(bool mainpass);
}

namespace
{
    // A generated crate (4 units on a side) floating above the floor, drawn
    // by the model renderer as the game's scene pass draws a shadowed model:
    // only into the shadow map, so that the lit frame shows the floor alone.
    struct
    {
        bool on = false;
        vec3f centre = vec3f(512, 544, 532);
        float half = 2;
    } boxcaster;

}

void __wrap__ZN4game15rendergamesceneEb(bool mainpass)
{
    if(boxcaster.on && inshadowmap)
        rendermodel(nullptr, "props/crate", 0, boxcaster.centre - vec3f(0, 0, boxcaster.half), 0, 0,
                    modelcullvfc | modeldynshadow, nullptr, nullptr, 0, 0, 1);
    __real__ZN4game15rendergamesceneEb(mainpass);
}

namespace
{
    // A test program run again under apitrace (or with other GL settings)
    // for one of the scenes below: the scene's name, the trace's dump.
    const char *childscene() { return getenv("GLIMMERHAVN_SHADOWSCENE"); }

    class ShadowMap : public TestWorldHome
    {
    protected:
        scenecanvas scene;
        physobj &cam = scene.cam;
        // As the GL start-up left it.
        int startshadowmap = -1;

        void SetUp() override
        {
            REQUIRE_CANVAS();
            startshadowmap = shadowmap;
            makehome("shadow_", "media/map");
            ASSERT_TRUE(scene.begin());
            boxcaster.on = true;
            ASSERT_TRUE(createemptymap(10, true, nullptr, true));
            // A local player made by earlier tests stands at the new map's
            // centre, under the box: far out of the map it casts nothing.
            if(gameplayer *p = game::localgameplayer) p->pos = vec3f(-4096, -4096, -4096);
            // A floor at 512 under a box floating from 528 to 536, the
            // camera behind and above it looking down at the floor.
            runscript("hidehud 1; shadowmap 1; shadowmapangle 90; shadowmapambient 0x101010; debugsm 0");
            cam.pos = vec3f(512, 500, 560);
            cam.yaw = 0;
            cam.pitch = -45;
            cam.roll = 0;
            curfov = 90;
        }

        void TearDown() override
        {
            runscript("hidehud 0; shadowmap 0; shadowmapangle 0; shadowmapambient 0; debugsm 0; rtscissor 1; blurtile 1; "
                      "fpshadowmap 0");
            boxcaster.on = false;
            cleanshadowmap();
            scene.end();
            TestWorldHome::TearDown();
            clearmodels();
        }

        std::vector<unsigned char> frame()
        {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glViewport(0, 0, width, height);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            drawframe();
            return pixels();
        }

        // The pixel (top-down rows) where a world point lands in the frame.
        static void onscreen(const vec3f &p, int &x, int &y)
        {
            vec4f c = camprojmatrix.transform(p);
            x = int((c.x / c.w + 1) / 2 * width);
            y = int((1 - c.y / c.w) / 2 * height);
        }

        static int brightness(const std::vector<unsigned char> &p, int x, int y)
        {
            const unsigned char *q = &p[(size_t(y) * width + x) * 4];
            return q[0] + q[1] + q[2];
        }

        // Runs this program again for one scene, under apitrace, and returns
        // the dump of the trace. A run that fails, skips its scene or leaves
        // a trace without drawing fails the test (and gives an empty dump).
        std::string tracedscene(const char *scene, const std::string &env = "")
        {
            std::string trace = home + scene + ".trace", output = home + scene + ".out";
            std::string cmd = env + " GLIMMERHAVN_SHADOWSCENE=" + scene +
                              " SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 "
                              "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 apitrace trace -o '" +
                              trace + "' /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter=ShadowMap.scene --gtest_brief=1 >'" + output + "' 2>&1";
            int status = system(cmd.c_str());
            std::string said = readfile(output);
            if(status || said.find("[  PASSED  ] 1 test.") == std::string::npos)
            {
                ADD_FAILURE() << "the traced run of " << scene << " failed (status " << status << "):\n" << said;
                return "";
            }
            std::string dump = commandoutput("apitrace dump --color=never '" + trace + "' 2>/dev/null");
            if(dump.find("glDraw") == std::string::npos)
            {
                ADD_FAILURE() << "the trace of " << scene << " holds no drawing";
                return "";
            }
            return dump;
        }

        // Sets one scene up and draws a frame of it.
        void drawscene(const std::string &s)
        {
            if(s == "nocaster" || s == "nocasters") boxcaster.on = false;
            if(s == "noscissor") runscript("rtscissor 0");
            if(s == "notiles") runscript("blurtile 0");
            if(s == "float") runscript("fpshadowmap 1");
            if(s == "fallback")
            {
                // Without float textures the map starts off.
                EXPECT_EQ(startshadowmap, 0);
                EXPECT_FALSE(hastexturefloat);
                runscript("shadowmap 1; fpshadowmap 1");
            }
            if(s == "casterthennone")
            {
                frame();
                boxcaster.on = false;
                frame();
            }
            // Frames that draw nothing into the map after one that did.
            if(s == "nocasters" || s == "casterthennone") frame();
            frame();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << s;
        }
    };

    // The calls made while the 512 x 512 shadow map is bound for drawing:
    // from its viewport to the next viewport of another size.
    struct targetcalls
    {
        int draws = 0, blurs = 0, scissors = 0, clears = 0;
        std::vector<std::string> scissorboxes, drawlines, teximages;
    };

    targetcalls parsetarget(const std::string &dump)
    {
        targetcalls t;
        bool inside = false;
        size_t at = 0;
        while(at < dump.size())
        {
            size_t end = dump.find('\n', at);
            if(end == std::string::npos) end = dump.size();
            std::string line = dump.substr(at, end - at);
            at = end + 1;
            // The map's own textures are defined without pixels.
            if(line.find("glTexImage2D(") != std::string::npos && line.find("width = 512, height = 512") != std::string::npos &&
               line.find("pixels = NULL") != std::string::npos)
            {
                size_t f = line.find("internalformat = ");
                if(f != std::string::npos) t.teximages.push_back(line.substr(f + 17, line.find(',', f) - f - 17));
            }
            if(line.find("glViewport(") != std::string::npos)
            {
                inside = line.find("width = 512, height = 512") != std::string::npos;
                continue;
            }
            if(!inside) continue;
            if(line.find("glClear(") != std::string::npos) t.clears++;
            if(line.find("glDraw") != std::string::npos)
            {
                t.draws++;
                t.drawlines.push_back(line.substr(line.find("glDraw")));
            }
            if(line.find("glScissor(") != std::string::npos)
            {
                t.scissors++;
                t.scissorboxes.push_back(line.substr(line.find("glScissor(")));
            }
            // The blur passes upload their eight weights.
            if(line.find("glUniform1fv(") != std::string::npos && line.find("count = 8") != std::string::npos) t.blurs++;
        }
        return t;
    }
}

// The box's shadow falls on the floor along the light: with the light at
// 90 degrees (from -x, sloping 45 degrees), a point h above the floor shades
// the floor h further along +x. The same point on the other side of the
// box's foot stays lit, and without the shadow map both are lit.
TEST_F(ShadowMap, casterdarkensthefloorawayfromthelight)
{
    const vec3f &c = boxcaster.centre;
    float lift = c.z - 512;
    vec3f shaded(c.x + lift * 0.7071068f, c.y, 512), lit(c.x - lift * 0.7071068f, c.y, 512);
    std::vector<unsigned char> with = frame();
    EXPECT_EQ(shadowmapcasters, 1);
    int sx, sy, lx, ly;
    onscreen(shaded, sx, sy);
    onscreen(lit, lx, ly);
    ASSERT_TRUE(sx > 0 && sx < width && sy > 0 && sy < height && lx > 0 && lx < width && ly > 0 && ly < height)
        << sx << "," << sy << " " << lx << "," << ly;
    runscript("shadowmap 0");
    std::vector<unsigned char> without = frame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // In shadow the floor takes the ambient colour of the shadow.
    EXPECT_LT(brightness(with, sx, sy), brightness(without, sx, sy) / 3) << sx << "," << sy;
    EXPECT_NEAR(brightness(with, lx, ly), brightness(without, lx, ly), 6) << lx << "," << ly;
    EXPECT_GT(brightness(without, sx, sy), 150);
    // Away from the shadow nothing changed.
    int fx, fy;
    onscreen(vec3f(c.x - 40, c.y + 30, 512), fx, fy);
    EXPECT_EQ(brightness(with, fx, fy), brightness(without, fx, fy));
}

// With `debugsm` the map shows in the HUD's top-left corner: the caster's
// area in it differs from the cleared rest.
TEST_F(ShadowMap, debugviewshowsthemap)
{
    runscript("debugsm 1");
    std::vector<unsigned char> p = frame();
    int w = minimum(width, height) / 2, h = w * height / width;
    std::set<std::vector<int>> colours;
    for(int y = 0; y < h; y += 2)
        for(int x = 0; x < w; x += 2)
        {
            const unsigned char *q = &p[(size_t(y) * width + x) * 4];
            colours.insert({q[0], q[1], q[2]});
        }
    EXPECT_GT(colours.size(), 4u);
    // Without a caster the view is the cleared map: one colour.
    boxcaster.on = false;
    p = frame();
    colours.clear();
    for(int y = 0; y < h; y += 2)
        for(int x = 0; x < w; x += 2)
        {
            const unsigned char *q = &p[(size_t(y) * width + x) * 4];
            colours.insert({q[0], q[1], q[2]});
        }
    EXPECT_EQ(colours.size(), 1u);
}

// The map's texels stay fixed in the world: a sideways step of the camera
// smaller than a texel that crosses no texel edge leaves the map's texture
// as it was (ImageMagick's count of differing pixels is 0); a step of two
// texels moves it.
TEST_F(ShadowMap, texelsstayfixedintheworld)
{
    ASSERT_TRUE(havetool("compare")) << "ImageMagick is needed (scripts/setup.sh installs it)";
    // With yaw 0 the map's x follows the world's x plus the light's slope
    // times the height; start just past a texel edge.
    float texel = 2.0f * shadowmapradius / (1 << shadowmapsize);
    float k = cam.pos.x + 0.7071068f * cam.pos.z;
    cam.pos.x += texel - std::fmod(k, texel) + texel * 0.1f;
    auto mapshot = [&](const char *name) {
        frame();
        const rendertarget &t = shadowmaptarget();
        EXPECT_NE(t.rendertex, 0u);
        std::vector<unsigned char> p(size_t(t.texw) * t.texh * 4);
        glBindTexture(GL_TEXTURE_2D, t.rendertex);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        // Alpha marks the shadow; the picture compared is the colour.
        for(size_t i = 3; i < p.size(); i += 4) p[i] = 255;
        std::string path = home + name;
        SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(p.data(), t.texw, t.texh, 32, t.texw * 4, SDL_PIXELFORMAT_ABGR8888);
        EXPECT_NE(s, nullptr);
        if(s)
        {
            EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0);
            SDL_FreeSurface(s);
        }
        return path;
    };
    auto differing = [&](const std::string &a, const std::string &b) {
        return atoi(commandoutput("compare -metric AE '" + a + "' '" + b + "' null: 2>&1").c_str());
    };
    std::string before = mapshot("before.png");
    cam.pos.x += texel * 0.7f;
    std::string after = mapshot("after.png");
    EXPECT_EQ(differing(before, after), 0);
    cam.pos.x += texel * 2;
    std::string moved = mapshot("moved.png");
    EXPECT_GT(differing(before, moved), 100);
}

// Scenes drawn by this program when it runs again under apitrace: the one
// asked for. In a normal run each scene this context can draw, one after
// another from the fixture's settings: the caster counted or not, the
// map's format, no GL error.
TEST_F(ShadowMap, scene)
{
    if(const char *scene = childscene())
    {
        drawscene(scene);
        return;
    }
    for(const char *s : {"caster", "nocaster", "noscissor", "notiles", "float", "nocasters", "casterthennone"})
    {
        runscript("rtscissor 1; blurtile 1; fpshadowmap 0");
        boxcaster.on = true;
        cleanshadowmap();
        drawscene(s);
        bool none = !strcmp(s, "nocaster") || !strcmp(s, "nocasters") || !strcmp(s, "casterthennone");
        EXPECT_EQ(shadowmapcasters, none ? 0 : 1) << s;
        const rendertarget &t = shadowmaptarget();
        EXPECT_EQ(t.texw, 512) << s;
        if(!strcmp(s, "float") && hastexturefloat)
        {
            EXPECT_EQ(t.colorfmt, GLenum(GL_RGBA16F));
        }
        if(!strcmp(s, "caster"))
        {
            EXPECT_NE(t.colorfmt, GLenum(GL_RGBA16F));
        }
    }
}

// Without a caster nothing is drawn into the map and it is not blurred; with
// one the drawing is scissored inside the map's border and the blur to the
// caster's box; without scissoring neither is, and the picture is the same;
// without tiles the blur is one full quad a pass.
TEST_F(ShadowMap, tracedcallsinthetarget)
{
    if(!havetool("apitrace")) SKIP_MISSING("apitrace is not installed");
    targetcalls none = parsetarget(tracedscene("nocaster"));
    targetcalls cast = parsetarget(tracedscene("caster"));
    targetcalls noscissor = parsetarget(tracedscene("noscissor"));
    targetcalls notiles = parsetarget(tracedscene("notiles"));
    ASSERT_FALSE(cast.teximages.empty()) << "no trace";

    EXPECT_EQ(none.draws, 0);
    EXPECT_EQ(none.blurs, 0);
    // Frames that draw nothing leave the map alone, once it is clear: the
    // new map's first clear, then no switch to it at all; after a frame with
    // a caster, one frame clears it again.
    EXPECT_EQ(none.clears, 1);
    targetcalls nones = parsetarget(tracedscene("nocasters"));
    EXPECT_EQ(nones.clears, 1);
    EXPECT_EQ(nones.draws, 0);
    targetcalls castnone = parsetarget(tracedscene("casterthennone"));
    EXPECT_EQ(castnone.clears, cast.clears + 1);
    EXPECT_EQ(castnone.draws, cast.draws);

    // The caster, the receivers' peel, two blur passes.
    EXPECT_GE(cast.draws, 4);
    EXPECT_EQ(cast.blurs, 4);   // weights and offsets, two passes
    ASSERT_GE(cast.scissors, 2);
    EXPECT_EQ(cast.scissorboxes[0], "glScissor(x = 2, y = 2, width = 508, height = 508)");
    // The blur's box is the caster's, much smaller than the map.
    int bx, by, bw, bh;
    ASSERT_EQ(sscanf(cast.scissorboxes.back().c_str(), "glScissor(x = %d, y = %d, width = %d, height = %d)", &bx, &by, &bw, &bh), 4);
    EXPECT_GT(bw, 0);
    EXPECT_LT(bw * bh, 508 * 508 / 16);

    EXPECT_EQ(noscissor.scissors, 0);
    EXPECT_EQ(noscissor.blurs, 4);

    // Tiles: the blur passes draw quads over the set tiles only; without
    // them each pass is the one full-screen strip.
    int strips = 0;
    for(const std::string &l : notiles.drawlines)
        if(l.find("GL_TRIANGLE_STRIP") != std::string::npos && l.find("count = 4") != std::string::npos) strips++;
    EXPECT_EQ(strips, 2);
    for(const std::string &l : cast.drawlines) EXPECT_EQ(l.find("GL_TRIANGLE_STRIP"), std::string::npos) << l;
}

// Scissoring changes what is drawn, not the picture.
TEST_F(ShadowMap, scissoringkeepsthepicture)
{
    std::vector<unsigned char> scissored = frame();
    runscript("rtscissor 0");
    cleanshadowmap();
    std::vector<unsigned char> whole = frame();
    EXPECT_TRUE(scissored == whole);
}

// The map's format: a float format when asked for and float textures exist;
// in a GL 2.1 context without float textures the map starts off and, turned
// on, falls back to plain RGBA (read from the trace of that context).
TEST_F(ShadowMap, formatfallsbackwithoutfloattextures)
{
    if(!havetool("apitrace")) SKIP_MISSING("apitrace is not installed");
    targetcalls floats = parsetarget(tracedscene("float"));
    ASSERT_FALSE(floats.teximages.empty()) << "no trace";
    EXPECT_EQ(floats.teximages[0], "GL_RGBA16F");
    targetcalls fallback = parsetarget(tracedscene("fallback", "MESA_GL_VERSION_OVERRIDE=2.1 MESA_GLSL_VERSION_OVERRIDE=120 "
                                                               "MESA_EXTENSION_OVERRIDE='-GL_ARB_texture_float -GL_ATI_texture_float'"));
    ASSERT_FALSE(fallback.teximages.empty()) << "no trace of the 2.1 context";
    EXPECT_EQ(fallback.teximages[0], "GL_RGBA");
}

namespace
{
    // A target whose one format is plain RGBA.
    struct plaintarget : rendertarget
    {
        const GLenum *colorformats() const override
        {
            static const GLenum formats[] = {GL_RGBA8, 0};
            return formats;
        }
        int drawn = 0;
        bool dorender() override
        {
            drawn++;
            return true;
        }
    };
}

// A remembered format that no longer completes the framebuffer (here one
// that never can: a depth format as colour) is forgotten at the next
// resize, and the list is tried again.
TEST_F(ShadowMap, failingrememberedformatisforgotten)
{
    plaintarget t;
    t.render(64, 64);
    EXPECT_EQ(t.colorfmt, GLenum(GL_RGBA8));
    t.colorfmt = GL_DEPTH_COMPONENT24;
    t.render(128, 128);
    EXPECT_EQ(t.colorfmt, GLenum(GL_RGBA8));
    EXPECT_EQ(t.texw, 128);
    glBindFramebuffer(GL_FRAMEBUFFER, t.renderfb);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // The size above the card's limit is the limit.
    t.render(hwtexsize * 2, 16);
    EXPECT_EQ(t.vieww, hwtexsize);
    EXPECT_EQ(t.drawn, 3);
    t.cleanup(true);
    EXPECT_EQ(t.rendertex, 0u);
    EXPECT_EQ(t.colorfmt, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A target that swaps its textures for the blur has a blur framebuffer of
// its own only while framebuffers are not shared; changing that makes the
// target anew at its next drawing, and a target that is not filtered is
// never blurred.
TEST_F(ShadowMap, swappingtargetfollowsframebuffersharing)
{
    struct swapping : plaintarget
    {
        bool swaptexs() const override { return true; }
    } t;
    int oldshare = rtsharefb;
    rtsharefb = 1;
    t.render(64, 64, 1, 1);
    EXPECT_NE(t.blurtex, 0u);
    EXPECT_EQ(t.blurfb, 0u);
    EXPECT_EQ(t.blursize, 1);
    rtsharefb = 0;
    t.render(64, 64, 1, 1);
    EXPECT_NE(t.blurfb, 0u);
    EXPECT_NE(t.blurdb, 0u);
    glBindFramebuffer(GL_FRAMEBUFFER, t.blurfb);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    rtsharefb = oldshare;
    t.cleanup(true);

    struct unfiltered : plaintarget
    {
        bool filter() const override { return false; }
    } u;
    u.render(64, 64, 2, 1);
    EXPECT_EQ(u.blurtex, 0u);
    EXPECT_EQ(u.blursize, 0);
    u.cleanup(true);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The scissor box and tiles: boxes wholly off the screen are refused; a box
// sets the tiles it covers, grown by its margin.
TEST(RenderTarget, scissorboxandtiles)
{
    struct boxcase
    {
        float x1, y1, x2, y2;
        int margin;
        bool taken;
        int col1, col2, row1, row2;
    } cases[] = {
        {1, -0.5f, 1.5f, 0.5f, 0, false, 0, 0, 0, 0},       // touches the right edge only
        {-2, -2, -1, -1, 0, false, 0, 0, 0, 0},
        {-1, -1, -0.9f, -0.9f, 0, true, 0, 1, 0, 1},
        {0, 0, 0.125f, 0.125f, 0, true, 16, 18, 16, 18},
        {0, 0, 0.125f, 0.125f, 8, true, 15, 19, 15, 19},    // 16 pixels of 256: 1/16 wider each way
        {0.9f, 0.9f, 3, 3, 0, true, 30, 31, 30, 31},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2 << " margin " << c.margin);
        rendertarget t;
        t.vieww = t.viewh = 256;
        EXPECT_EQ(t.addscissorbox(c.x1, c.y1, c.x2, c.y2, c.margin), c.taken);
        if(!c.taken)
        {
            EXPECT_TRUE(t.scissorempty());
            for(uint row : t.blurtiles) EXPECT_EQ(row, 0u);
            continue;
        }
        EXPECT_FALSE(t.scissorempty());
        EXPECT_GE(t.scissorx1, -1);
        EXPECT_LE(t.scissorx2, 1);
        for(int r = 0; r < 33; r++)
            for(int col = 0; col < 32; col++)
            {
                bool want = r >= c.row1 && r <= c.row2 && col >= c.col1 && col <= c.col2;
                EXPECT_EQ((t.blurtiles[r] >> col & 1) != 0, want) << "row " << r << " column " << col;
            }
    }
}
