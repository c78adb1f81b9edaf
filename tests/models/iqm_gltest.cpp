// A generated IQM figure loaded by name through its configuration and drawn
// on a real GL context: posed by its animation, and skinned on the card as
// on the processor.
#include "../gl/glcontext.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gl/gl_local.h"
#include "models/iqm.h"
#include "models/modelrender.h"
#include "render/camera.h"
#include "render/frame.h"
#include "script/script.h"
#include "shared/files.h"
#include "shell/clock.h"
#include "skelfixtures.h"
#include "ui/console.h"

namespace {

class IqmDraw : public testing::Test
{
protected:
    static inline gltexture fallback;
    int savedmillis = 0, savedgpu = 0;

    static void SetUpTestSuite()
    {
        if(!gltest::start()) return;
        initargidents();
        if(!notexture)
        {
            fallback.name = "<notexture>";
            notexture = &fallback;
        }
        if(!shadersloaded)
        {
            char cwd[4096];
            ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
            ASSERT_EQ(chdir(GLIMMERHAVN_SOURCE), 0);
            loadshaders();
            ASSERT_EQ(chdir(cwd), 0);
        }
        std::string dir = std::string(testing::TempDir()) + "ghiqmdraw_" + std::to_string(getpid());
        std::string cmd = "rm -rf '" + dir + "' && /usr/bin/python3 " GLIMMERHAVN_SOURCE "/tests/models/genmodels.py '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
        registerpackagefolder(dir.c_str());
    }

    void SetUp() override
    {
        REQUIRE_GL();
        savedmillis = gamemillis;
        savedgpu = gpuskel;
        gamemillis = 100000;
        // The figure stands in x (right) and z (up); y goes into the screen.
        camprojmatrix = mat4f(vec4f(1.2f, 0, 0, 0), vec4f(0, 0, 0.1f, 0), vec4f(0, 1.2f, 0, 0), vec4f(-0.4f, -0.9f, 0, 1));
        GLOBALPARAMF(fogplane, 0, 0, 0, 0);
        setfogparams(0, 1000000);
        setfogcolor(vec3f(0, 0, 0));
        glViewport(0, 0, gltest::width, gltest::height);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glClearColor(0, 0, 0, 1);
    }
    void TearDown() override
    {
        gamemillis = savedmillis;
        gpuskel = savedgpu;
        glDisable(GL_DEPTH_TEST);
    }

    // The figure drawn alone with the anim word and base time.
    std::vector<uchar> picture(model *m, int anim, int basetime)
    {
        gamemillis++;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m->startrender();
        m->render(anim, basetime, 0, vec3f(0, 0, 0), 0, 0, nullptr, nullptr, vec3f(1, 1, 1), vec3f(0, -1, 0), 1);
        m->endrender();
        std::vector<uchar> pixels(size_t(gltest::width) * gltest::height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, gltest::width, gltest::height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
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

} // namespace
