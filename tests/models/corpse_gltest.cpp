// A fresh corpse on the shipped arena: the player model drawn dying with the
// ragdoll request at every player start, facing four ways, then drawn from its
// ragdoll as the game does every frame. Seen from above and from the side,
// nothing of it is drawn outside a box a few times a player's size around
// where it died, over the first two seconds.
#include "../gl/glcontext.h"

#include <string>
#include <vector>

#include "gl/gl_local.h"
#include "models/modelrender.h"
#include "models/ragdoll.h"
#include "physics/dynent.h"
#include "render/camera.h"
#include "shared/files.h"
#include "shell/clock.h"
#include "modelshaders.h"
#include "world/testworld.h"
#include "world/world.h"

namespace {

class CorpseOnTheArena : public TestWorldHome
{
protected:
    int savedmillis = 0, savedstep = 0;

    void SetUp() override
    {
        REQUIRE_GL();
        startmodelshaders();
        makehome("corpse_", "packages/base");
        registerpackagefolder(GLIMMERHAVN_SOURCE "/");
        savedmillis = gamemillis;
        savedstep = framestep;
    }
    void TearDown() override
    {
        gamemillis = savedmillis;
        framestep = savedstep;
        glDisable(GL_DEPTH_TEST);
        TestWorldHome::TearDown();
    }

    // An orthographic view: world axis `across` to the screen's x and `up`
    // to its y, `halfw` x `halfh` units each way of `centre`.
    static mat4f view(const vec3f &centre, int across, int up, float halfw, float halfh)
    {
        vec4f col[4] = {vec4f(0, 0, 0, 0), vec4f(0, 0, 0, 0), vec4f(0, 0, 0, 0), vec4f(0, 0, 0, 1)};
        int depth = 3 - across - up;
        col[across][0] = 1 / halfw;
        col[up][1] = 1 / halfh;
        col[depth][2] = 1 / 1024.0f;
        col[3][0] = -centre[across] / halfw;
        col[3][1] = -centre[up] / halfh;
        col[3][2] = -centre[depth] / 1024.0f;
        return mat4f(col[0], col[1], col[2], col[3]);
    }

    // Lit pixels of the body drawn alone under the view, outside and inside
    // the screen rectangle (x0, y0)-(x1, y1).
    static void draw(model *m, dynent &d, int anim, int basetime, const vec3f &feet, const mat4f &camera, int x0, int y0, int x1,
                     int y1, int &outside, int &inside)
    {
        drawstate(camera);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m->startrender();
        m->render(anim, basetime, 0, feet, d.yaw + 90, 0, &d, nullptr, vec3f(1, 1, 1), vec3f(0, -0.4472136f, 0.8944272f), 1);
        m->endrender();
        std::vector<uchar> px(size_t(gltest::width) * gltest::height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, gltest::width, gltest::height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        outside = inside = 0;
        for(int y = 0; y < gltest::height; y++)
            for(int x = 0; x < gltest::width; x++)
            {
                const uchar *p = &px[(size_t(y) * gltest::width + x) * 4];
                if(p[0] <= 8 && p[1] <= 8 && p[2] <= 8) continue;
                bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                (in ? inside : outside)++;
            }
    }
};

TEST_F(CorpseOnTheArena, StaysWithinAFewPlayerSizes)
{
    ASSERT_TRUE(readmapfile("havnhall"));
    model *m = loadmodel("mrfixit");
    ASSERT_TRUE(m);
    // A player stands 15.5 high and some 8 wide: the box reaches 32 each way
    // across and from 16 below the feet to 32 above them. Two screen pixels
    // make a unit, so the views reach 80 units across and 60 up; anything
    // stretched from the body crosses the band around the box.
    const float halfw = gltest::width / 4.0f, halfh = gltest::height / 4.0f;
    const int reach = 2 * 32, below = 2 * 16, above = 2 * 32;
    int cases = 0;
    gamemillis = 100000;
    for(const worldent *e : worldents)
    {
        if(e->type != entplayerstart) continue;
        for(int yaw = 0; yaw < 360; yaw += 90)
        {
            SCOPED_TRACE("start at " + std::to_string(int(e->o.x)) + " " + std::to_string(int(e->o.y)) + " facing " +
                         std::to_string(yaw));
            cases++;
            dynent d;
            d.state = statedead;
            d.yaw = yaw;
            const vec3f feet = e->o;
            d.pos = feet + vec3f(0, 0, d.eyeheight);
            // Game time only runs forward, as in a game.
            gamemillis += 1000;
            const int died = gamemillis;
            const int dying = 1 | animnopitch;
            const mat4f top = view(feet, 0, 1, halfw, halfh), side = view(feet, 0, 2, halfw, halfh);
            const int cx = gltest::width / 2, cy = gltest::height / 2;
            int worst = 0, seen = 1 << 30;
            for(int t = 0; t <= 2000; t += 20)
            {
                int outside, inside;
                // The first frame starts the ragdoll from the dying pose; the
                // others draw it from the ragdoll, as the game's frames do.
                int anim = dying | (d.ragdoll ? 0 : animragdoll);
                draw(m, d, anim, died, feet, top, cx - reach, cy - reach, cx + reach, cy + reach, outside, inside);
                worst = std::max(worst, outside);
                seen = std::min(seen, inside);
                if(t % 100 == 0)
                {
                    draw(m, d, dying, died, feet, side, cx - reach, cy - below, cx + reach, cy + above, outside, inside);
                    worst = std::max(worst, outside);
                    seen = std::min(seen, inside);
                }
                ASSERT_TRUE(d.ragdoll);
                gamemillis += 20;
                framestep = 20;
                updateragdoll(&d);
            }
            EXPECT_EQ(worst, 0);
            EXPECT_GT(seen, 40);
            cleanragdoll(&d);
        }
    }
    EXPECT_EQ(cases, 40);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    clearmodels();
}

} // namespace
