// The game's edit-mode markers drawn for real: a ring of 15 points for a
// trigger model, an arrow (a line and a five-point fan) for a yaw, a jump
// pad's push and a teleport's destination; nothing where there is nothing
// to show.
#include <gtest/gtest.h>

#include "game/life.h"
#include "gl/gl.h"
#include "gl/shader.h"
#include "render/geometry.h"
#include "ui/hudcanvas.h"
#include "world/entities.h"
#include "world/testworld.h"

namespace
{
    struct enthelpers : TestWorld
    {
        void SetUp() override
        {
            TestWorld::SetUp();
            REQUIRE_CANVAS();
            if(!shadersloaded) loadshaders();
            ASSERT_TRUE(shadersloaded);
            bindshader(hudnotextureshader);
        }

        int drawnverts(int i)
        {
            extraverts = 0;
            game::drawentedithelpers(*worldents[i]);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            return extraverts;
        }
    };
}

TEST_F(enthelpers, eachtypedrawsitsmarker)
{
    const int ring = 15, arrow = 2 + 6;
    int trigger = addent(entmapmodel, vec3f(100, 100, 100), 0, 0, 3);
    int plainmodel = addent(entmapmodel, vec3f(120, 100, 100), 0, 0, 0);
    int teleport = addent(entteleport, vec3f(200, 100, 100), 7);
    int lostteleport = addent(entteleport, vec3f(220, 100, 100), 8);
    addent(entteledest, vec3f(300, 300, 100), 90, 7);
    int teledest = worldents.length - 1;
    int pad = addent(entjumppad, vec3f(400, 100, 100), 20, 0, 200);
    int flatpad = addent(entjumppad, vec3f(420, 100, 100));
    int monster = addent(entmonster, vec3f(500, 100, 100), 45);
    int base = addent(entbase, vec3f(600, 100, 100));
    int item = addent(entshells, vec3f(700, 100, 100));
    struct
    {
        int ent, verts;
    } cases[] = {
        {trigger, ring}, {plainmodel, 0}, {teleport, arrow}, {lostteleport, 0}, {teledest, arrow},
        {pad, arrow},    {flatpad, 0},    {monster, arrow},  {base, 0},         {item, 0},
    };
    for(const auto &c : cases) EXPECT_EQ(drawnverts(c.ent), c.verts) << "entity " << c.ent;
}
