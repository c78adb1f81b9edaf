// The shipped character and first-person gun drawn on a real GL context:
// the character's walk moves it, the team models wear their colours, and the
// gun's shot moves the gun.
#include "../gl/glcontext.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gl/gl_local.h"
#include "models/modelrender.h"
#include "render/camera.h"
#include "render/frame.h"
#include "script/script.h"
#include "shared/files.h"
#include "shell/clock.h"
#include "modelshaders.h"
#include "skelfixtures.h"
#include "ui/console.h"

namespace {

class ContentDraw : public testing::Test
{
protected:
    int savedmillis = 0;

    static void SetUpTestSuite()
    {
        if(!gltest::start()) return;
        startmodelshaders();
        registerpackagefolder(GLIMMERHAVN_SOURCE);
    }

    void SetUp() override
    {
        REQUIRE_GL();
        savedmillis = gamemillis;
        gamemillis = 100000;
        // A character 16 units tall fills the picture's height; y goes into
        // the screen.
        drawstate(mat4f(vec4f(0.1f, 0, 0, 0), vec4f(0, 0, 0.01f, 0), vec4f(0, 0.11f, 0, 0), vec4f(0, -0.9f, 0, 1)));
    }
    void TearDown() override
    {
        gamemillis = savedmillis;
        glDisable(GL_DEPTH_TEST);
    }

    std::vector<uchar> picture(model *m, int anim, int basetime, const vec3f &pos, float yaw)
    {
        gamemillis++;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m->startrender();
        m->render(anim, basetime, 0, pos, yaw, 0, nullptr, nullptr, vec3f(1, 1, 1), vec3f(0, -1, 0), 1);
        m->endrender();
        std::vector<uchar> pixels(size_t(gltest::width) * gltest::height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, gltest::width, gltest::height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

// Pixels where one channel leads the other two clearly.
int leading(const std::vector<uchar> &p, int channel)
{
    int n = 0;
    for(size_t i = 0; i < p.size(); i += 4)
        n += p[i + channel] > p[i + (channel + 1) % 3] + 40 && p[i + channel] > p[i + (channel + 2) % 3] + 40;
    return n;
}

TEST_F(ContentDraw, CharacterWalksInTeamColours)
{
    const int forward = 3 | animloop;
    model *plain = loadmodel("mrfixit");
    ASSERT_TRUE(plain);
    // From the side: legs together, then a quarter of the stride later
    // swung apart.
    std::vector<uchar> a = picture(plain, forward, gamemillis + 1, vec3f(0, 0, 0), 0);
    std::vector<uchar> b = picture(plain, forward, gamemillis + 1 - 170, vec3f(0, 0, 0), 0);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    picturediff walked(a, b);
    EXPECT_GT(walked.covered, 3000);
    EXPECT_GT(walked.differing, 500);
    model *blue = loadmodel("mrfixit/blue"), *red = loadmodel("mrfixit/red");
    ASSERT_TRUE(blue && red);
    std::vector<uchar> pb = picture(blue, forward, gamemillis + 1, vec3f(0, 0, 0), -90);
    std::vector<uchar> pr = picture(red, forward, gamemillis + 1, vec3f(0, 0, 0), -90);
    EXPECT_GT(leading(pb, 2), 1000);
    EXPECT_LT(leading(pb, 0), 100);
    EXPECT_GT(leading(pr, 0), 1000);
    EXPECT_LT(leading(pr, 2), 100);
    clearmodels();
}

TEST_F(ContentDraw, GunKicksWhenItShoots)
{
    const int shoot = 31;
    model *gun = loadmodel("mrfixit/hudguns/shotg");
    ASSERT_TRUE(gun);
    // Seen from the side, placed in the picture's middle.
    std::vector<uchar> rest = picture(gun, shoot, gamemillis + 1 - 1000, vec3f(-3, 0, 10), 0);
    std::vector<uchar> kick = picture(gun, shoot, gamemillis + 1, vec3f(-3, 0, 10), 0);
    picturediff kicked(rest, kick);
    EXPECT_GT(kicked.covered, 300);
    EXPECT_GT(kicked.differing, 100);
    clearmodels();
}

} // namespace
