// Lava tops drawn through renderlavasurface with the lava shader: the pool
// glows in the lava colour, waving or flat, and the colour follows the
// variant's setting.
#include <gtest/gtest.h>

#include <cstring>

#include "effects/liquids.h"
#include "effects/matsurfs.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/scenecanvas.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "ui/hudcanvas.h"

using namespace hudcanvas;

namespace
{
    // The lava pool fills the middle of the view from above: the mean
    // colour of a box at the centre.
    void meancolour(int lavavariant, int wave, double out[3])
    {
        vertwater = wave;
        gamemillis = 1234;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        projmatrix.perspective(60, float(width) / height, 1, 1000);
        setcameramatrices(true, true);
        // Made ready as a map holding lava makes it.
        shaderprogram *s = useshaderbyname("lava");
        ASSERT_NE(s, nullptr);
        bindshader(s);
        const uchar *c = getlavacolour(lavavariant);
        glVertexAttrib4f(attribcolor, c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, notexture ? notexture->id : 0);
        materialsurface m;
        memset(static_cast<void *>(&m), 0, sizeof(m));
        m.orient = 5;
        m.material = ushort(0x08 | lavavariant);
        m.origin = ivec3(0, 0, 64);
        m.usize = m.vsize = 256;
        flushshaderparams();
        renderlavasurface(m, notexture, 1);
        othertris += endimmediate();
        std::vector<unsigned char> p = pixels();
        double sum[3] = {0, 0, 0};
        int n = 0;
        for(int y = height / 2 - 40; y < height / 2 + 40; y++)
            for(int x = width / 2 - 40; x < width / 2 + 40; x++, n++)
                for(int k = 0; k < 3; k++) sum[k] += p[(size_t(y) * width + x) * 4 + k];
        for(int k = 0; k < 3; k++) out[k] = sum[k] / n;
        glEnable(GL_CULL_FACE);
    }
}

TEST(lava, glowsinitscolourwavingandflat)
{
    ASSERT_TRUE(start());
    scenecanvas scene;
    ASSERT_TRUE(scene.begin());
    if(!notexture) notexture = loadtexture("packages/textures/notexture.png", 0, true, false);
    // Straight down onto the middle of the pool.
    scene.cam.pos = vec3f(128, 128, 200);
    scene.cam.yaw = 0;
    scene.cam.pitch = -90;
    scene.cam.roll = 0;
    int savedwave = vertwater, savedmillis = gamemillis;
    for(int wave = 0; wave <= 1; wave++)
    {
        SCOPED_TRACE(wave);
        double c[3];
        meancolour(0, wave, c);
        // 0xFF4000 at half brightness or more: red strong, some green,
        // no blue.
        EXPECT_GT(c[0], 120);
        EXPECT_GT(c[1], 30);
        EXPECT_LT(c[1], c[0] / 1.5);
        EXPECT_LT(c[2], 30);
    }
    setvar("lava2colour", 0x00FF00);
    double g[3];
    meancolour(1, 0, g);
    EXPECT_GT(g[1], 100);
    EXPECT_LT(g[0], 30);
    setvar("lava2colour", 0);
    vertwater = savedwave;
    gamemillis = savedmillis;
    scene.end();
}
