// A generated IQM figure loaded by name through its configuration and drawn
// on a real GL context: posed by its animation, skinned on the card as on the
// processor, and falling as a ragdoll onto a floor until it lies still.
#include "../gl/glcontext.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gl/gl_local.h"
#include "models/iqm.h"
#include "models/modelrender.h"
#include "models/ragdoll.h"
#include "physics/dynent.h"
#include "render/camera.h"
#include "render/frame.h"
#include "script/script.h"
#include "shared/files.h"
#include "shell/clock.h"
#include "modelshaders.h"
#include "skelfixtures.h"
#include "ui/console.h"
#include "../physics/visiblefaces.h"
#include "world/testworld.h"

namespace {

// The GL context, the model shaders, and the generated fixtures as a package
// folder, once per program.
void startiqmdraw()
{
    static bool started = false;
    if(started || !gltest::start()) return;
    started = true;
    startmodelshaders();
    std::string dir = std::string(testing::TempDir()) + "ghiqmdraw_" + std::to_string(getpid());
    std::string cmd = "rm -rf '" + dir + "' && /usr/bin/python3 " GLIMMERHAVN_SOURCE "/tests/models/genmodels.py '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    registerpackagefolder(dir.c_str());
}


// The figure drawn alone with the anim word and base time (for dynent d).
std::vector<uchar> drawfigure(model *m, int anim, int basetime, dynent *d = nullptr, const vec3f &o = vec3f())
{
    gamemillis++;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m->startrender();
    m->render(anim, basetime, 0, o, 0, 0, d, nullptr, vec3f(1, 1, 1), vec3f(0, -1, 0), 1);
    m->endrender();
    gamemillis--;
    std::vector<uchar> pixels(size_t(gltest::width) * gltest::height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, gltest::width, gltest::height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

class IqmDraw : public testing::Test
{
protected:
    int savedmillis = 0, savedgpu = 0;

    static void SetUpTestSuite() { startiqmdraw(); }

    void SetUp() override
    {
        REQUIRE_GL();
        savedmillis = gamemillis;
        savedgpu = gpuskel;
        gamemillis = 100000;
        // The figure stands in x (right) and z (up); y goes into the screen.
        drawstate(mat4f(vec4f(1.2f, 0, 0, 0), vec4f(0, 0, 0.1f, 0), vec4f(0, 1.2f, 0, 0), vec4f(-0.4f, -0.9f, 0, 1)));
    }
    void TearDown() override
    {
        gamemillis = savedmillis;
        gpuskel = savedgpu;
        glDisable(GL_DEPTH_TEST);
    }

    std::vector<uchar> picture(model *m, int anim, int basetime)
    {
        gamemillis++;
        return drawfigure(m, anim, basetime);
    }
};

TEST_F(IqmDraw, FigureDrawsPosed)
{
    model *m = loadmodel("iqmfigure");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->type(), int(modeliqm));
    EXPECT_TRUE(m->skeletal());
    animmodel *am = static_cast<animmodel *>(m);
    for(modelskin &s : am->parts[0]->skins)
    {
        EXPECT_NE(s.tex, notexture);
        s.cullface = false;
    }
    // "forward" is the wave: its first frame is the bind pose, its last has
    // the arm swung up.
    const int forward = 3 | animloop;
    gpuskel = 0;
    std::vector<uchar> bind = picture(m, forward, gamemillis + 1);
    std::vector<uchar> swung = picture(m, forward, gamemillis + 1 - 300);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    picturediff moved(bind, swung);
    EXPECT_GT(moved.covered, 3000);
    EXPECT_GT(picturediff(swung, bind).covered, 3000);
    EXPECT_GT(moved.differing, 1000);
    // The skin's green shows.
    int green = 0;
    for(size_t i = 0; i < bind.size(); i += 4) green += bind[i + 1] > bind[i] + 20 && bind[i + 1] > bind[i + 2] + 20;
    EXPECT_GT(green, 1000);
    // Skinned on the card the swung pose draws the same, to a hair.
    gpuskel = 1;
    std::vector<uchar> card = picture(m, forward, gamemillis + 1 - 300);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    auto *g = static_cast<skelmodel::skelmeshgroup *>(am->parts[0]->meshes);
    EXPECT_TRUE(g->skel->gpuskinning);
    picturediff skinned(swung, card);
    EXPECT_LT(skinned.differing, skinned.covered / 100) << "largest difference " << skinned.maxdiff;
    // The table and the mesh cache let go of it, as at exit.
    clearmodels();
}

// A flat floor with its top at z 16 in a world of 256.
class IqmRagdollDraw : public TestWorld
{
protected:
    int savedmillis = 0, savedstep = 0;
    static void SetUpTestSuite() { startiqmdraw(); }
    void SetUp() override
    {
        REQUIRE_GL();
        TestWorld::SetUp();
        makeworld(8, facesempty);
        ivec3 o;
        int s;
        for(int x = 0; x < 256; x += 16)
            for(int y = 0; y < 256; y += 16) solidfaces(findcubeat(ivec3(x, y, 0), 16, o, s));
        markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
        resetcubeplanecache();
        savedmillis = gamemillis;
        savedstep = framestep;
        gamemillis = 100000;
        // Looking along +y at the figure standing at (128, 128, 16).
        drawstate(mat4f(vec4f(0.8f, 0, 0, 0), vec4f(0, 0, 0.01f, 0), vec4f(0, 0.8f, 0, 0),
                        vec4f(-128 * 0.8f - 0.4f, -16 * 0.8f - 0.6f, -1.28f, 1)));
    }
    void TearDown() override
    {
        gamemillis = savedmillis;
        framestep = savedstep;
        glDisable(GL_DEPTH_TEST);
        TestWorld::TearDown();
    }
};

TEST_F(IqmRagdollDraw, FigureFallsAndComesToRest)
{
    model *m = loadmodel("iqmfigure");
    ASSERT_TRUE(m);
    animmodel *am = static_cast<animmodel *>(m);
    for(modelskin &s : am->parts[0]->skins) s.cullface = false;
    auto *g = static_cast<skelmodel::skelmeshgroup *>(am->parts[0]->meshes);
    ASSERT_TRUE(g->skel->ragdoll);
    ASSERT_TRUE(g->skel->ragdoll->loaded);
    const ragdollskel &rs = *g->skel->ragdoll;

    dynent d;
    d.state = statedead;
    d.eyeheight = 1.4f;
    d.headroom = 0.1f;
    const vec3f feet(128, 128, 16);
    d.pos = feet + vec3f(0, 0, d.eyeheight);
    d.vel = vec3f(20, 0, 0);
    const int dying = 1 | animnopitch;
    // Drawn dying with the request: the ragdoll starts from the drawn pose.
    std::vector<uchar> standing = drawfigure(m, dying | animragdoll, gamemillis, &d, feet);
    ASSERT_TRUE(d.ragdoll);
    ragdolldata &r = *d.ragdoll;
    EXPECT_EQ(r.skel, g->skel->ragdoll);
    // Seeded where the model stands: the eye vertex sits at the bind pose's
    // (-0.6, 0, 5.5) at a quarter.
    vec3f eye = r.verts[rs.eye].pos;
    EXPECT_NEAR(eye.x, 128 - 0.15f, 1e-3f);
    EXPECT_NEAR(eye.z, 16 + 5.5f * 0.25f, 1e-3f);
    // The first picture as a ragdoll is the pose it started from.
    std::vector<uchar> first = drawfigure(m, dying, 0, &d, feet);
    picturediff same(standing, first);
    EXPECT_GT(same.covered, 1000);
    EXPECT_LT(same.differing, same.covered / 50) << "largest difference " << same.maxdiff;

    std::vector<std::vector<uchar>> pictures;
    float lowest = 1e9f;
    for(int t = 20; t <= 4000; t += 20)
    {
        gamemillis += 20;
        framestep = 20;
        updateragdoll(&d);
        for(int i = 0; i < rs.verts.length; i++) lowest = std::min(lowest, r.verts[i].pos.z);
        if(t == 500 || t == 3500 || t == 4000) pictures.push_back(drawfigure(m, dying, 0, &d, feet));
    }
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // It fell: the first half second changes the picture; it lies still on
    // the floor: the last two are the same, and it never went through.
    EXPECT_GT(picturediff(first, pictures[0]).differing, 300);
    picturediff still(pictures[1], pictures[2]);
    EXPECT_GT(still.covered, 300);
    EXPECT_EQ(still.differing, 0);
    EXPECT_GT(lowest, 16);
    EXPECT_GT(r.collidemillis, 0);
    EXPECT_LE(r.collidemillis, gamemillis);
    // The table and the mesh cache let go of it, as at exit.
    clearmodels();
}

} // namespace
