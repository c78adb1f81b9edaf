// Material surfaces drawn on a real GL and read back: the edit display's
// complementary fills and outlines (last surface first, none in wireframe),
// and the glare pass drawing lava alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "edit/editmode.h"
#include "effects/glare.h"
#include "effects/matrender.h"
#include "effects/matsurfs.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "render/scenecanvas.h"
#include "render/va.h"
#include "script/script.h"
#include "shell/clock.h"
#include "ui/hudcanvas.h"
#include "world/octree.h"

using namespace hudcanvas;

namespace
{
    // A face across the view (orient 2: x along vsize, z along usize) at
    // depth y.
    materialsurface face(int material, int x, int y, int z, int w, int h)
    {
        materialsurface m;
        memset(static_cast<void *>(&m), 0, sizeof(m));
        m.material = ushort(material);
        m.orient = 2;
        m.origin = ivec3(x, y, z);
        m.vsize = ushort(w);
        m.usize = ushort(h);
        m.visibility = 1;
        return m;
    }

    struct rgb
    {
        int r, g, b;
    };

    // The camera at (0, 0, 0) looking along +y through an orthographic view
    // of x and z in -128..128, so that faces at different depths line up.
    struct matcanvas : testing::Test
    {
        scenecanvas scene;
        vertexarray va;
        std::vector<materialsurface> surfs;
        bool savededit = false;
        int savedshowmat = 0, savedwire = 0, savedglare = 0;

        // The material slots as a map starts with them.
        static void defaultslots()
        {
            identflags |= identoverridden;
            runscriptfile("data/default_map_settings.cfg", false);
            identflags &= ~identoverridden;
        }
        void SetUp() override
        {
            ASSERT_TRUE(start()) << SDL_GetError();
            ASSERT_TRUE(scene.begin());
            initargidents();
            defaultslots();
            // Made ready as a map holding these materials makes them.
            for(const char *name : {"lava", "lavaglare", "glass"}) useshaderbyname(name);
            if(!notexture) notexture = loadtexture("packages/textures/notexture.png", 0, true, false);
            savededit = editmode;
            savedshowmat = showmat;
            savedwire = wireframe;
            savedglare = glare;
            scene.cam.pos = vec3f(0, 0, 0);
            scene.cam.yaw = 0;
            scene.cam.pitch = 0;
            scene.cam.roll = 0;
            inglarepass = false;
            inreflection = false;
            inrefraction = 0;
            reflectheight = 1e16f;
            viewtarget = 0;
        }
        void TearDown() override
        {
            visiblevas = nullptr;
            va.materials = nullptr;
            editmode = savededit;
            showmat = savedshowmat;
            wireframe = savedwire;
            glare = savedglare;
            inglarepass = false;
            glEnable(GL_DEPTH_TEST);
            // The next test loads its own; nothing of a map's slots outlives the tests.
            clearslots();
            scene.end();
        }
        std::vector<unsigned char> draw(float clear)
        {
            va.materials = surfs.data();
            va.materialcount = int(surfs.size());
            va.origin = ivec3(-512, -512, -512);
            va.size = 1024;
            va.next = nullptr;
            visiblevas = &va;
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glViewport(0, 0, width, height);
            glClearColor(clear, clear, clear, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            // The outlines are told apart by which one is drawn last.
            glDisable(GL_DEPTH_TEST);
            projmatrix.ortho(-128, 128, -128 * float(height) / width, 128 * float(height) / width, 1, 1000);
            setcameramatrices(true, true);
            setfogparams(0, 1000000);
            rendermaterials();
            return pixels();
        }
        // Pixels within 12 of a colour.
        static long count(const std::vector<unsigned char> &p, rgb c)
        {
            long n = 0;
            for(size_t i = 0; i + 3 < p.size(); i += 4)
                if(abs(p[i] - c.r) <= 12 && abs(p[i + 1] - c.g) <= 12 && abs(p[i + 2] - c.b) <= 12) n++;
            return n;
        }
    };
}

TEST_F(matcanvas, editdisplayfillsincomplementsandoutlineslastfirst)
{
    editmode = true;
    showmat = 1;
    wireframe = 0;
    // Water and lava side by side; the same rectangle twice behind them,
    // glass in front of clip.
    surfs = {face(matwater, -100, 100, -60, 60, 40), face(matlava, -20, 100, -60, 60, 40),
             face(matglass, -60, 150, 20, 60, 40), face(matclip, -60, 200, 20, 60, 40)};
    std::vector<unsigned char> p = draw(1);
    // White times one minus the fill: water blue, lava orange.
    EXPECT_GT(count(p, {0, 127, 255}), 2000) << "water fill";
    EXPECT_GT(count(p, {255, 127, 0}), 2000) << "lava fill";
    // Glass (red) over clip (cyan) leaves black where both lie.
    EXPECT_GT(count(p, {0, 0, 0}), 2000) << "glass over clip";
    EXPECT_GT(count(p, {0, 0, 85}), 100) << "water outline";
    EXPECT_GT(count(p, {85, 40, 0}), 100) << "lava outline";
    // The list runs near to far (glass before clip); outlines go last
    // first, so glass's is drawn over clip's on the shared edges.
    EXPECT_GT(count(p, {0, 85, 85}), 100) << "glass outline";
    EXPECT_LT(count(p, {85, 0, 0}), 10) << "clip's outline was drawn after glass's";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    wireframe = 1;
    p = draw(1);
    EXPECT_GT(count(p, {0, 127, 255}), 2000) << "water fill";
    EXPECT_EQ(count(p, {0, 0, 85}), 0) << "an outline in wireframe";
    EXPECT_EQ(count(p, {0, 85, 85}), 0) << "an outline in wireframe";
}

TEST_F(matcanvas, glarepassdrawsonlylava)
{
    editmode = false;
    glare = 1;
    gamemillis = 1000;
    surfs = {face(matwater, -100, 100, -60, 60, 40), face(matlava, -20, 100, -60, 60, 40),
             face(matglass, -60, 150, 20, 60, 40)};
    // The mean brightness of a box of the world's x and z (the view's x runs
    // 128..-128 from left to right; rows run top down).
    auto mean = [&](const std::vector<unsigned char> &p, int x0, int x1, int z0, int z1) {
        double sum = 0;
        int n = 0;
        for(int z = z0; z < z1; z++)
            for(int x = x0; x < x1; x++)
            {
                int px = int((128 - x) / 256.0 * width), py = int(height / 2 - z / 256.0 * width);
                const unsigned char *q = &p[(size_t(py) * width + px) * 4];
                sum += q[0] + q[1] + q[2];
                n++;
            }
        return sum / (3 * n);
    };
    inglarepass = true;
    std::vector<unsigned char> p = draw(0);
    ASSERT_NE(boundshader, nullptr);
    EXPECT_STREQ(boundshader->name, "lavaglare");
    // The lava in grey 0.625 + 0.075 q, the rest left black.
    double lava = mean(p, -10, 30, -50, -30);
    EXPECT_GT(lava, 150);
    EXPECT_LT(lava, 185);
    EXPECT_LT(mean(p, -90, -50, -50, -30), 2) << "water fall in the glare pass";
    EXPECT_LT(mean(p, -50, -10, 30, 50), 2) << "glass in the glare pass";
    // Outside it the fall and the glass show.
    inglarepass = false;
    p = draw(0);
    EXPECT_GT(mean(p, -90, -50, -50, -30), 5) << "water fall";
    EXPECT_GT(mean(p, -50, -10, 30, 50), 5) << "glass";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A water or lava material whose slot lacks the texture its fall needs is
// skipped, and the surface after it is drawn with its own state.
TEST_F(matcanvas, aslotwithtoofewtexturesskipsonlyitssurface)
{
    editmode = false;
    identflags |= identoverridden;
    runscript("materialreset; texture water \"textures/water.jpg\"; texture lava \"textures/lava.jpg\"");
    identflags &= ~identoverridden;
    surfs = {face(matwater, -100, 100, -60, 60, 40), face(matlava, -20, 100, -60, 60, 40),
             face(matglass, -60, 150, 20, 60, 40)};
    std::vector<unsigned char> p = draw(0);
    auto lit = [&](int x0, int x1, int z0, int z1) {
        int n = 0;
        for(int z = z0; z < z1; z += 4)
            for(int x = x0; x < x1; x += 4)
            {
                int px = int((128 - x) / 256.0 * width), py = int(height / 2 - z / 256.0 * width);
                const unsigned char *q = &p[(size_t(py) * width + px) * 4];
                if(q[0] + q[1] + q[2] > 6) n++;
            }
        return n;
    };
    EXPECT_EQ(lit(-90, -50, -50, -30), 0) << "a water fall without its fall texture";
    EXPECT_EQ(lit(-10, 30, -50, -30), 0) << "a lava side without its side texture";
    // The glass in its tint at alpha 40 over black.
    EXPECT_GT(lit(-50, -10, 30, 50), 40) << "the glass after them";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
