// Map models in a whole game frame of a new map: five generated crates
// drawn through their map-model rows as the renderer's map-model pass does
// (each under its node's model query), one of them behind a wall. The
// crates show (ImageMagick counts the pixels they change), the hidden one's
// query reads hidden so the next frame skips it, a batch of one model binds
// its vertex buffer once, an entity in hidden octree nodes is skipped, and
// edit mode's model boxes are white lines.
#include "ui/hudcanvas.h"

#include <string>
#include <vector>

#include "edit/editmode.h"
#include "gl/shader.h"
#include "models/model.h"
#include "models/rendermodel.h"
#include "physics/dynent.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/occlusion.h"
#include "render/scenecanvas.h"
#include "render/va.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "ui/menus.h"
#include "world/solidcube.h"
#include "world/testworld.h"
#include "world/worldops.h"

using namespace hudcanvas;

namespace
{
    // A map-model entity as the pass sees it: where it stands, its light
    // and the query of its node.
    struct placed
    {
        vec3f o;
        entitylight light;
        occlusionquery *query = nullptr;
        bool drawn = false;
    };
    std::vector<placed> crates;
    bool drawcrates = false;
    int arraybinds = 0;
    decltype(glBindBuffer_) realbindbuffer = nullptr;

    void APIENTRY countingbindbuffer(GLenum target, GLuint buffer)
    {
        if(target == GL_ARRAY_BUFFER && buffer) arraybinds++;
        realbindbuffer(target, buffer);
    }

    // The renderer's map-model pass: nodes whose query found them hidden
    // last frame are left out; every other crate is queued under a new
    // query of its own.
    void drawmapmodelpass()
    {
        resetmodelbatches();
        for(placed &p : crates)
        {
            p.drawn = !(p.query && p.query->owner == &p && p.query->isoccluded());
            if(!p.drawn) continue;
            p.query = newquery(&p);
            setmodelquery(p.query);
            rendermodel(&p.light, mapmodels[0], 164, p.o, 0, 0, modelcullvfc | modelculldist | modeldynlight, nullptr,
                        nullptr, 0, 0, 1);
            finishmodelquery();
        }
        renderbatchedmodels();
    }
}

extern "C"
{
    // The game's scene pass, with the map models added in the main pass.
    void __real__ZN4game15rendergamesceneEb(bool mainpass);
    void __wrap__ZN4game15rendergamesceneEb(bool mainpass)
    {
        if(drawcrates && mainpass) drawmapmodelpass();
        __real__ZN4game15rendergamesceneEb(mainpass);
    }
}

namespace
{
    class MapModelScene : public TestWorldHome
    {
    protected:
        scenecanvas scene;
        physobj &cam = scene.cam;
        int oldwait = 0;

        void SetUp() override
        {
            REQUIRE_CANVAS();
            makehome("mapmodels_", "media/map");
            ASSERT_TRUE(scene.begin());
            oldwait = oqwait;
            oqwait = 1;
            ASSERT_TRUE(createemptymap(10, true, nullptr, true));
            runscript("hidehud 1");
            // A wall 32 high across the view at y 496..504 on the floor at 512.
            for(int x = 472; x < 552; x += 8)
                for(int z = 512; z < 544; z += 8) placesolidcube(ivec3(x, 496, z), 8, 1);
            resetcubeplanecache();
            rebuildgeometry(false);
            mapmodels.add();
            copybounded(mapmodels[0].name, "props/crate");
            mapmodels[0].m = nullptr;
            // Four crates before the wall, one behind it; the camera above
            // the floor looking along +y at the wall.
            crates.assign(5, placed());
            for(int i = 0; i < 4; i++) crates[i].o = vec3f(500 + 8 * i, 484, 512);
            crates[4].o = vec3f(512, 520, 512);
            cam.pos = vec3f(512, 450, 526);
            cam.yaw = 0;
            cam.pitch = -12;
            cam.roll = 0;
            curfov = 90;
        }

        void TearDown() override
        {
            runscript("hidehud 0");
            drawcrates = false;
            crates.clear();
            editmode = false;
            showboundingbox = 0;
            oqwait = oldwait;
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
            gamemillis++;
            drawframe();
            std::vector<unsigned char> p = pixels();
            for(size_t i = 3; i < p.size(); i += 4) p[i] = 255;
            return p;
        }

        std::string save(const std::vector<unsigned char> &p, const char *name)
        {
            std::string path = home + name;
            SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char *>(p.data()), width, height, 32,
                                                                width * 4, SDL_PIXELFORMAT_ABGR8888);
            EXPECT_NE(s, nullptr);
            if(!s) return path;
            EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0);
            SDL_FreeSurface(s);
            return path;
        }

        int differing(const std::string &a, const std::string &b)
        {
            return atoi(commandoutput("compare -metric AE '" + a + "' '" + b + "' null: 2>&1").c_str());
        }
    };

    int purewhite(const std::vector<unsigned char> &p) { return countcolour(p, 0, 0, width, height, 255, 255, 255, 0); }
}

// The crates change the picture; the one behind the wall passes no samples,
// so the next frame leaves it out and the picture stays the same.
TEST_F(MapModelScene, cratesshowandthehiddenoneisskipped)
{
    ASSERT_TRUE(havetool("compare")) << "ImageMagick is needed (scripts/setup.sh installs it)";
    std::string bare = save(frame(), "bare.png");
    drawcrates = true;
    std::string first = save(frame(), "crates.png");
    EXPECT_GT(differing(bare, first), 1000);
    for(const placed &p : crates) EXPECT_TRUE(p.drawn);
    for(int i = 0; i < 5; i++)
    {
        ASSERT_NE(crates[i].query, nullptr);
        EXPECT_EQ(crates[i].query->isoccluded(), i == 4) << i;
    }
    std::string second = save(frame(), "skipped.png");
    if(getenv("KEEPSHOTS")) { EXPECT_EQ(system(("cp '" + first + "' '" + testing::TempDir() + "mapmodelscene.png'").c_str()), 0) << first; }
    for(int i = 0; i < 5; i++) EXPECT_EQ(crates[i].drawn, i != 4) << i;
    EXPECT_EQ(differing(first, second), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Twenty crates of one map-model row in one frame: their batch binds the
// model's vertex buffer once.
TEST_F(MapModelScene, onebatchbindsitsbufferonce)
{
    crates.assign(20, placed());
    for(int i = 0; i < 20; i++) crates[i].o = vec3f(480 + 6 * (i % 10), 470 + 8 * (i / 10), 512);
    // The first frame builds the model's buffers.
    drawcrates = true;
    frame();
    for(placed &p : crates) p.query = nullptr;
    realbindbuffer = glBindBuffer_;
    glBindBuffer_ = countingbindbuffer;
    // Only the map-model pass is counted: the world's arrays are drawn first.
    arraybinds = 0;
    resetmodelbatches();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    drawmapmodelpass();
    glBindBuffer_ = realbindbuffer;
    int drawn = 0;
    for(const placed &p : crates) drawn += p.drawn;
    EXPECT_EQ(drawn, 20);
    EXPECT_EQ(arraybinds, 1);
}

// In edit mode `showboundingbox 2` outlines each model's box in pure white.
TEST_F(MapModelScene, editmodeboxesarewhitelines)
{
    drawcrates = true;
    std::vector<unsigned char> plain = frame();
    editmode = true;
    showboundingbox = 2;
    std::vector<unsigned char> boxed = frame();
    EXPECT_EQ(purewhite(plain), 0);
    EXPECT_GT(purewhite(boxed), 100);
    editmode = false;
    EXPECT_EQ(purewhite(frame()), 0);
}

// An entity's model whose box lies in octree nodes out of view is hidden
// without drawing (its counter goes to 3); before the camera it is drawn and
// the counter goes back to 0.
TEST_F(MapModelScene, entityinhiddennodesisskipped)
{
    // Enough small cubes behind the camera that their node of 128 gets a
    // vertex array of its own, which the frame finds out of view.
    for(int i = 0; i < 6; i++)
        for(int j = 0; j < 6; j++) placesolidcube(ivec3(400 + 8 * i, 150 + 8 * j, 512), 4, 1);
    resetcubeplanecache();
    rebuildgeometry(false);
    frame();
    dynent d;
    const int flags = modelcullocclude;
    rendermodel(nullptr, "props/crate", 0, vec3f(470, 220, 518), 0, 0, flags, &d, nullptr, 0, 0, 1);
    EXPECT_EQ(d.occluded, 3);
    rendermodel(nullptr, "props/crate", 0, vec3f(512, 484, 512), 0, 0, flags, &d, nullptr, 0, 0, 1);
    EXPECT_EQ(d.occluded, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
