// Depth ranges of soft fireballs: the four nearest that touch the world,
// sorted by depth; none for fireballs in open air, too small or too large.
#include <gtest/gtest.h>

#include <cstring>

#include "effects/depthfx.h"
#include "effects/particles/fireball.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/occlusion.h"
#include "shared/runtime.h"
#include "world/solidcube.h"
#include "world/testworld.h"

namespace
{
    // A 1024 world solid below z 512; the camera at (512, 0, 520) looking
    // along +y, so a point's depth is its y.
    class Depthfx : public TestWorld
    {
    protected:
        float savedfog = 0;
        vec4f savedplanes[frustumplanecount];
        mat4f savedview;
        physobj *savedcamera = nullptr;
        int savedscissor = 0, savedblur = 0, savedmillis = 0;
        physobj camera;

        void SetUp() override
        {
            TestWorld::SetUp();
            for(int x = 0; x < 1024; x += 512)
                for(int y = 0; y < 1024; y += 512) placesolidcube(ivec3(x, y, 0), 512, 1).visible = 0x3f;
            savedfog = fogdistance;
            memcpy(savedplanes, frustumplanes, sizeof(savedplanes));
            savedview = viewmatrix;
            savedcamera = curcamera;
            savedscissor = depthfxscissor;
            savedblur = blurdepthfx;
            savedmillis = gamemillis;
            for(vec4f &p : frustumplanes) p = vec4f(0, 0, 0, 0);
            fogdistance = 1e6f;
            camera.pos = vec3f(512, 0, 520);
            curcamera = &camera;
            viewmatrix = mat4f(vec4f(-1, 0, 0, 0), vec4f(0, 0, -1, 0), vec4f(0, 1, 0, 0), vec4f(512, -520, 0, 1));
            depthfxscissor = 1;
            blurdepthfx = 1; // a plain 8-bit target
            gamemillis = 5000;
            initparticles();
        }
        void TearDown() override
        {
            clearparticles();
            fogdistance = savedfog;
            memcpy(frustumplanes, savedplanes, sizeof(savedplanes));
            viewmatrix = savedview;
            curcamera = savedcamera;
            depthfxscissor = savedscissor;
            blurdepthfx = savedblur;
            gamemillis = savedmillis;
            depthfxtarget.numranges = 0;
            TestWorld::TearDown();
        }
        static const particle *fireball(int type, const vec3f &at, float size, float growth)
        {
            particle *p = particlerenderers[type]->addparticle(at, vec3f(0, 0, 1), 1000, 0xFFFFFF, size, 0);
            p->growth = growth;
            return p;
        }
    };
}

TEST_F(Depthfx, thefournearestthattouchtheworld)
{
    // Five soft fireballs on the floor over both renderers, out of order;
    // one in open air; one too small to be soft; one too large for the
    // 8-bit depth scale.
    const particle *at250 = fireball(partexplosion, vec3f(512, 250, 514), 4, 20);
    const particle *at100 = fireball(partexplosionblue, vec3f(512, 100, 514), 4, 20);
    fireball(partexplosion, vec3f(512, 300, 514), 4, 20);
    const particle *at150 = fireball(partexplosion, vec3f(512, 150, 514), 4, 20);
    const particle *at200 = fireball(partexplosionblue, vec3f(512, 200, 514), 4, 20);
    fireball(partexplosion, vec3f(512, 50, 700), 4, 20);
    fireball(partexplosion, vec3f(512, 60, 514), 1, 2);
    fireball(partexplosion, vec3f(512, 70, 514), 60, 20);
    depthfxtarget.finddepthfxranges();
    ASSERT_EQ(depthfxtarget.numranges, 4);
    const particle *want[] = {at100, at150, at200, at250};
    for(int i = 0; i < 4; i++)
    {
        EXPECT_EQ(depthfxtarget.owners[i], want[i]) << i;
        if(i)
        {
            EXPECT_LT(depthfxtarget.ranges[i - 1], depthfxtarget.ranges[i]);
        }
    }
    EXPECT_NEAR(depthfxtarget.ranges[0], 95, 0.5f) << "the depth of the sphere's side nearest the camera";
    EXPECT_LE(depthfxtarget.bbmin.y, 100 - 5 - 16) << "the box grown by the margin";
    EXPECT_GE(depthfxtarget.bbmax.y, 250 + 5 + 16);
}

TEST_F(Depthfx, openairgetsnone)
{
    fireball(partexplosion, vec3f(512, 100, 800), 4, 20);
    depthfxtarget.finddepthfxranges();
    EXPECT_EQ(depthfxtarget.numranges, 0);
}
