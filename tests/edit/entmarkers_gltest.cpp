// The entity markers on a real GL context: how many vertices each type's
// marker and the selection drawing hand the immediate-mode layer.
#include "ui/hudcanvas.h"

#include "edit/editmode.h"
#include "edit/entedit.h"
#include "edit/entmarkers.h"
#include "edit/selection.h"
#include "render/geometry.h"
#include "world/testworld.h"

namespace
{
    class EntMarkers : public TestWorld
    {
    protected:
        void SetUp() override
        {
            TestWorld::SetUp();
            ASSERT_TRUE(hudcanvas::start()) << "no GL context: " << SDL_GetError();
            hudcanvas::begin();
            editmode = true;
            entediting = 1;
            cancelsel();
            hoverent = hoverentface = -1;
            entdragstate = 0;
        }
        void TearDown() override
        {
            editmode = false;
            entediting = 0;
            showentradius = 1;
            cancelsel();
            hoverent = hoverentface = focusedent = -1;
            entdragstate = 0;
            TestWorld::TearDown();
        }
        static int addent(int type, const vec3f &o, int a1 = 0, int a2 = 0)
        {
            int idx = worldents.length;
            EXPECT_TRUE(allocentity(false, o, type, a1, a2, 0, 0, 0, idx));
            return idx;
        }
        template<class F> static int verticesof(F draw)
        {
            int before = extraverts;
            draw();
            return extraverts - before;
        }
    };
}

TEST_F(EntMarkers, eachtypedrawsitsownmarker)
{
    int light = addent(entlight, vec3f(100, 100, 100), 40);
    int spot = addent(entspotlight, vec3f(100, 100, 130), 30);
    struct
    {
        const char *what;
        int type, a1, a2;
        bool attach;
        int vertices;
    } cases[] = {
        {"light: three rings of 15", entlight, 16, 0, false, 45},
        {"light of radius 0", entlight, 0, 0, false, 0},
        {"sound: rings of attr2", entsound, 0, 12, false, 45},
        {"envmap of radius 0 takes envmapradius", entenvmap, 0, 0, false, 45},
        {"particles", entparticles, 5, 5, false, 0},
        {"free slot", entnone, 5, 5, false, 0},
        {"spotlight without a light", entspotlight, 30, 0, false, 0},
        // A line to the light, 8 spokes and the rim of 8.
        {"spotlight attached", entspotlight, 30, 0, true, 2 + 16 + 8},
        // A line and a head of 6 along the yaw.
        {"player start", entplayerstart, 90, 0, false, 2 + 6},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        worldent &e = *worldents[spot];
        worldents[light]->attached = nullptr;
        e.attached = nullptr;
        e.type = uchar(t.type);
        e.attr1 = short(t.a1);
        e.attr2 = short(t.a2);
        if(t.attach) linkspotlight(e);
        EXPECT_EQ(t.attach, e.attached != nullptr);
        EXPECT_EQ(verticesof([&] { drawentmarker(e, true); }), t.vertices);
        EXPECT_EQ(verticesof([&] { drawentmarker(e, false); }), t.vertices);
    }
    worldents[light]->attached = worldents[spot]->attached = nullptr;
}

TEST_F(EntMarkers, selectionboxesandmarkersofselectedandhoveredentities)
{
    int a = addent(entlight, vec3f(100, 100, 100), 16);
    int b = addent(entsound, vec3f(200, 100, 100), 0, 8);
    selectent(a);
    // A box of 12 edges, the marker dimly and in colour.
    EXPECT_EQ(verticesof(drawentselection), 24 + 2 * 45);
    showentradius = 0;
    EXPECT_EQ(verticesof(drawentselection), 24);
    // The hovered one: six face loops, the pointed face and its band.
    sethoverent(b, 5);
    EXPECT_EQ(verticesof(drawentselection), 24 + 6 * 4 + 4 + 10);
    showentradius = 1;
    EXPECT_EQ(verticesof(drawentselection), 24 + 6 * 4 + 4 + 10 + 2 * (45 + 45));
    // While dragging, three shadow bars of six faces each.
    entdragstate = 2;
    EXPECT_EQ(verticesof(drawentselection), 24 + 6 * 4 + 3 * 6 * 4 + 4 + 10 + 2 * (45 + 45));
    // Without entity editing nothing is drawn.
    entediting = 0;
    EXPECT_EQ(verticesof(drawentselection), 0);
}
