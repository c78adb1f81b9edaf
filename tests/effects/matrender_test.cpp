// Material rendering without GL: which surfaces a pass gathers and the order
// it draws them in, and the glass tints.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "edit/editmode.h"
#include "effects/matrender.h"
#include "effects/matsurfs.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "script/script.h"
#include "world/octree.h"

namespace
{
    materialsurface surface(int material, int orient, ivec3 o, int usize, int vsize, int visibility = 1)
    {
        materialsurface m;
        memset(static_cast<void *>(&m), 0, sizeof(m));
        m.material = ushort(material);
        m.orient = uchar(orient);
        m.origin = o;
        m.usize = ushort(usize);
        m.vsize = ushort(vsize);
        m.visibility = uchar(visibility);
        return m;
    }

    // One visible array holding the surfaces; the camera at (100, 100, 100)
    // looking along +x (yaw -90), so x is the sort's first axis.
    class Matrender : public testing::Test
    {
    protected:
        physobj cam;
        physobj *savedcam = nullptr;
        vertexarray va;
        std::vector<materialsurface> surfs;
        bool savededit = false;
        int savedshowmat = 0;

        void SetUp() override
        {
            savedcam = curcamera;
            savededit = editmode;
            savedshowmat = showmat;
            cam.pos = vec3f(100, 100, 100);
            cam.yaw = -90;
            cam.pitch = 0;
            curcamera = &cam;
            editmode = false;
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
            curcamera = savedcam;
            editmode = savededit;
            showmat = savedshowmat;
            inglarepass = false;
        }
        // The materials of the gathered list in order.
        std::vector<int> gathered()
        {
            va.materials = surfs.data();
            va.materialcount = int(surfs.size());
            va.origin = ivec3(0, 0, 0);
            va.size = 512;
            va.next = nullptr;
            visiblevas = &va;
            growarray<materialsurface *> list;
            gathervisiblemats(list);
            std::vector<int> out;
            for(materialsurface *m : list) out.push_back(m->material);
            return out;
        }
    };
}

// Surfaces standing across the view at growing distance along +x: glass at
// 300, water fall at 200, glass2 at 150, lava side at 400 and a lava top.
TEST_F(Matrender, lavafirstthenfartonearnearfirstinedit)
{
    surfs = {surface(matglass, 0, ivec3(300, 50, 50), 100, 100), surface(matwater, 0, ivec3(200, 50, 50), 100, 100),
             surface(matglass | 1, 0, ivec3(150, 50, 50), 100, 100), surface(matlava, 0, ivec3(400, 50, 50), 100, 100),
             surface(matlava, 5, ivec3(110, 50, 40), 20, 40)};
    EXPECT_EQ(gathered(), (std::vector<int>{matlava, matlava, matglass, matwater, matglass | 1}));
    EXPECT_FALSE(matsortnear);
    EXPECT_EQ(matsortaxes[0], 0);
    editmode = true;
    showmat = 1;
    // The lava top at x 110..130 lies nearest along x; the rest by distance.
    EXPECT_EQ(gathered(), (std::vector<int>{matlava, matglass | 1, matwater, matglass, matlava}));
    EXPECT_TRUE(matsortnear);
    // Not in another view's pass.
    viewtarget = 1;
    EXPECT_FALSE(gathered().empty());
    EXPECT_FALSE(matsortnear);
    viewtarget = 0;
}

TEST_F(Matrender, comparesbyeveryaxisthenmaterial)
{
    matsortorigin = ivec3(0, 0, 0);
    matsortaxes[0] = 0;
    matsortaxes[1] = 1;
    matsortaxes[2] = 2;
    struct testcase
    {
        materialsurface a, b;
        bool nearorder, before;
    } cases[] = {
        // Far before near on the first axis; near first in the edit display.
        {surface(matglass, 0, ivec3(50, 0, 0), 10, 10), surface(matglass, 0, ivec3(20, 0, 0), 10, 10), false, true},
        {surface(matglass, 0, ivec3(50, 0, 0), 10, 10), surface(matglass, 0, ivec3(20, 0, 0), 10, 10), true, false},
        // Lava first whatever the distance, but not in the edit display.
        {surface(matwater, 0, ivec3(50, 0, 0), 10, 10), surface(matlava, 0, ivec3(90, 0, 0), 10, 10), false, false},
        {surface(matlava, 0, ivec3(10, 0, 0), 10, 10), surface(matwater, 0, ivec3(90, 0, 0), 10, 10), false, true},
        // Overlapping in x: the second axis (y) decides, far first.
        {surface(matglass, 2, ivec3(20, 40, 0), 10, 20), surface(matglass, 2, ivec3(25, 10, 0), 10, 10), false, true},
        // The camera inside a's span on y: a is nearest.
        {surface(matglass, 4, ivec3(-10, -10, 5), 20, 20), surface(matglass, 4, ivec3(-5, 20, 5), 10, 10), true, true},
        {surface(matglass, 4, ivec3(-10, -10, 5), 20, 20), surface(matglass, 4, ivec3(-5, 20, 5), 10, 10), false, false},
        // Undecided on every axis (the camera between the spans): the lower
        // material value goes first in the edit display, last outside it.
        {surface(matglass | 1, 4, ivec3(-30, -30, -20), 20, 20), surface(matglass, 0, ivec3(15, 5, 10), 30, 30), true, false},
        {surface(matglass | 1, 4, ivec3(-30, -30, -20), 20, 20), surface(matglass, 0, ivec3(15, 5, 10), 30, 30), false, true},
    };
    int n = 0;
    for(const testcase &c : cases)
    {
        SCOPED_TRACE(n++);
        matsortnear = c.nearorder;
        EXPECT_EQ(matdrawcmp(&c.a, &c.b), c.before);
    }
}

// Which surfaces each pass draws: water tops never (but in the edit display),
// edit-only surfaces only in the edit display, the glare pass only lava and
// in the edit display nothing.
TEST_F(Matrender, passesgathertheirsurfaces)
{
    surfs = {surface(matwater, 5, ivec3(150, 50, 50), 100, 100), surface(matwater, 0, ivec3(200, 50, 50), 100, 100),
             surface(matclip, 0, ivec3(250, 50, 50), 100, 100, 2), surface(matlava, 0, ivec3(300, 50, 50), 100, 100),
             surface(matglass, 0, ivec3(350, 50, 50), 100, 100)};
    EXPECT_EQ(gathered(), (std::vector<int>{matlava, matglass, matwater}));
    inglarepass = true;
    EXPECT_EQ(gathered(), (std::vector<int>{matlava}));
    editmode = true;
    showmat = 1;
    EXPECT_TRUE(gathered().empty());
    inglarepass = false;
    EXPECT_EQ(gathered().size(), surfs.size());
    // A skipped surface skips the run that follows it.
    editmode = false;
    surfs = {surface(matwater, 5, ivec3(150, 50, 50), 100, 100), surface(matwater, 5, ivec3(150, 150, 50), 100, 100),
             surface(matglass, 0, ivec3(350, 50, 50), 100, 100)};
    surfs[0].skipcount = 1;
    EXPECT_EQ(gathered(), (std::vector<int>{matglass}));
    // An occluded array gives nothing.
    va.occlusionstate = 2;
    EXPECT_TRUE(gathered().empty());
    va.occlusionstate = 0;
}

TEST(matrender, glasscoloursreadbackandtint)
{
    initargidents();
    struct testcase
    {
        const char *name;
        int *var;
        int index, set, readback;
    } cases[] = {
        {"glasscolour", &glasscolour, 0, 0, 0x2080C0},
        {"glasscolour", &glasscolour, 0, 0xFF0010, 0xFF0010},
        {"glass2colour", &glass2colour, 1, 0x000001, 0x000001},
        {"glass4colour", &glass4colour, 3, 0, 0x2080C0},
    };
    for(const testcase &c : cases)
    {
        SCOPED_TRACE(c.name);
        setvar(c.name, c.set);
        EXPECT_EQ(*c.var, c.readback);
        const uchar *t = glasstint(matglass | c.index);
        EXPECT_EQ((t[0] << 16) | (t[1] << 8) | t[2], c.readback);
        setvar(c.name, 0);
    }
}
