// 3D GUI panels drawn for real into the off-screen frame: placement on the
// screen and in the world, the skin, text lines, the cursor and the mouse,
// springs, table columns, tabs and the fade-in.
#include "guitest.h"

#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"

#ifdef __SANITIZE_ADDRESS__
// The sanitizer runtime's count of the bytes the program holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace hudcanvas;
using namespace guitest;

namespace
{
    // The runs of red rows down column x: (first row, height) each.
    std::vector<std::pair<int, int>> redruns(const std::vector<unsigned char> &p, int x)
    {
        std::vector<std::pair<int, int>> runs;
        bool inrun = false;
        for(int y = 0; y < height; y++)
        {
            const unsigned char *q = &p[(size_t(y) * width + x) * 4];
            bool red = q[0] > 100 && q[1] < 60 && q[2] < 60;
            if(red && !inrun) runs.push_back({y, 0});
            if(red) runs.back().second++;
            inrun = red;
        }
        return runs;
    }
    // Lit columns of the frame: the width the panels cover.
    int litwidth(const std::vector<unsigned char> &p)
    {
        int x1 = width, x2 = -1;
        for(int y = 0; y < height; y++)
            for(int x = 0; x < width; x++)
            {
                const unsigned char *q = &p[(size_t(y) * width + x) * 4];
                if(q[0] > 8 || q[1] > 8 || q[2] > 8)
                {
                    x1 = minimum(x1, x);
                    x2 = maximum(x2, x);
                }
            }
        return x2 < 0 ? 0 : x2 - x1 + 1;
    }

    struct guipanels : testing::Test
    {
        guisettings settings;
        void SetUp() override
        {
            if(!hudcanvas::start()) SKIP_MISSING("no GL frame or font");
            settings.start();
            guiautotab = 16;
            guiclicktab = 0;
        }
        void TearDown() override { settings.finish(); }
    };
}

TEST_F(guipanels, buttonunderthecursorturnsredandaclickcomesback)
{
    int buttonresult = 0;
    float bx = 0, by = 0;
    testpanel p;
    p.build = [&](gui &g, bool) {
        g.start(totalmillis, 0.03f, nullptr, true);
        g.title("Glimmer Panel", 0xFFDD88);
        g.text("first line", 0xFFFFFF, "info");
        g.text("second line", 0xFFFFFF);
        g.separator();
        bx = curx;
        by = cury;
        buttonresult = g.button("press here", 0xFFFFFF, "action");
        g.end();
    };
    guiframe({&p});
    ASSERT_EQ(guis2d.length, 1);
    const gui &g = guis2d[0];
    EXPECT_EQ(guilists[g.firstlist].h, 5 * FONTH);
    EXPECT_TRUE(guimousefocus);

    std::vector<unsigned char> before = pixels();
    int x1 = pixelx(g, bx), y1 = pixely(g, by), x2 = pixelx(g, bx + 400), y2 = pixely(g, by + FONTH);
    EXPECT_GT(countlit(before, x1, y1, x2, y2), 50) << "the button's line is drawn";
    EXPECT_EQ(countred(before, x1, y1, x2, y2), 0);
    EXPECT_EQ(buttonresult, 0);
    if(hastesseract())
    {
        std::string read = ocr("guipanel");
        for(const char *line : {"Glimmer Panel", "first line", "second line", "press here"})
            EXPECT_NE(read.find(line), std::string::npos) << line << " not read in:\n" << read;
    }

    // The cursor over the button: focused in the layout pass, red text and
    // the rollover bit in the draw pass of the same frame.
    pointat(g, bx + 200, by + FONTH / 2);
    guiframe({&p});
    EXPECT_EQ(focusedgui, &guis2d[0]);
    EXPECT_EQ(buttonresult, guirollover);
    std::vector<unsigned char> over = pixels();
    EXPECT_GT(countred(over, x1, y1, x2, y2), 50) << "the hit text is drawn in 0xff0000";

    // A press and release between frames: the item answers down and up.
    EXPECT_TRUE(g3d_key(-1, true));
    EXPECT_TRUE(g3d_key(-1, false));
    guiframe({&p});
    EXPECT_EQ(buttonresult, guirollover | guidown | guiup);
    guiframe({&p});
    EXPECT_EQ(buttonresult, guirollover) << "the click is seen in one frame only";

    // Away from the panel: nothing is focused and the click is not taken
    // by the panel, though a 2D panel that takes input owns the mouse.
    guicursorx = guicursory = 0.02f;
    guiframe({&p});
    EXPECT_EQ(focusedgui, nullptr);
    EXPECT_EQ(buttonresult, 0);
    EXPECT_TRUE(g3d_key(-1, true));
    EXPECT_FALSE(actionon) << "a press off every panel does not hold the action button";
    EXPECT_FALSE(g3d_key(-4, true)) << "the wheel off every panel goes to the binds";
}

TEST_F(guipanels, screenlimitsandtheskin)
{
    // A wide panel is fitted into the screen width; the limit of the HUD
    // caps its height.
    testpanel p;
    p.build = [&](gui &g, bool) {
        g.start(totalmillis, 0.03f, nullptr, true);
        g.strut(200);
        for(int i = 0; i < 3; i++) g.text("row", 0xFFFFFF);
        g.end();
    };
    guiframe({&p});
    std::vector<unsigned char> shot = pixels();
    int w = litwidth(shot);
    EXPECT_GT(w, width * 9 / 10);
    EXPECT_LE(w, width);

    g3d_limitscale(0.25f);
    guiframe({&p});
    const gui &g = guis2d[0];
    float top = g.origin.y + (-guilists[g.firstlist].h - 88) * g.scale.y;
    float bottom = g.origin.y + 52 * g.scale.y;
    EXPECT_LE(bottom - top, 0.25f + 0.01f);
    guiscalelimit = 1;

    // The skin: the window's content area is the plate's dark blue, the
    // title bar above it brown.
    testpanel q;
    q.build = [&](gui &g, bool) {
        g.start(totalmillis, 0.03f, nullptr, false);
        g.text("", 0xFFFFFF);
        g.end();
    };
    guiframe({&q});
    shot = pixels();
    const gui &h = guis2d[0];
    EXPECT_EQ(guilists[h.firstlist].h, 192) << "a window takes at least 192 units of height";
    const unsigned char *c = &shot[(size_t(pixely(h, -20)) * width + pixelx(h, 0)) * 4];
    EXPECT_NEAR(c[0], 16 * 0.88 * 0.6, 6);
    EXPECT_NEAR(c[2], 44 * 0.88 * 0.6, 6);
    const unsigned char *bar = &shot[(size_t(pixely(h, -192 - 60)) * width + pixelx(h, 0)) * 4];
    EXPECT_GT(bar[0], bar[2] + 5) << "brown title bar above the content";
    EXPECT_FALSE(guimousefocus) << "a panel without input does not take the mouse";
}

TEST_F(guipanels, springssharethespareroombyweight)
{
    // A row in a column widened by a strut: the springs of weight 1 and 2
    // share the spare width 1:2, the remainder going to the later one.
    int xa = 0, xb = 0, xc = 0, wa = 0, wb = 0, roww = 0, rowx = 0;
    testpanel p;
    p.build = [&](gui &g, bool) {
        g.start(totalmillis, 0.03f, nullptr, true);
        g.strut(41);
        g.pushlist();
        rowx = curx;
        roww = xsize;
        xa = curx;
        g.text("a", 0xFFFFFF);
        wa = textwidth("a");
        g.spring(1);
        xb = curx;
        g.text("bb", 0xFFFFFF);
        wb = textwidth("bb");
        g.spring(2);
        xc = curx;
        g.text("c", 0xFFFFFF);
        g.poplist();
        g.end();
    };
    guiframe({&p});
    int spare = roww - (wa + wb + textwidth("c"));
    ASSERT_GT(spare, 0);
    ASSERT_NE(spare % 3, 0) << "the strut should leave a remainder";
    EXPECT_EQ(xa, rowx);
    EXPECT_EQ(xb - (xa + wa), spare / 3);
    EXPECT_EQ(xc - (xb + wb), spare - spare / 3);
}

TEST_F(guipanels, rowsofonetablecolumnendequallytall)
{
    // Row A holds a two-line column, row B only a gap; both are table
    // column 3, so B grows as tall as A. Their red backgrounds show it.
    int ax = 0, bx = 0;
    testpanel p;
    p.build = [&](gui &g, bool) {
        g.start(totalmillis, 0.03f, nullptr, true);
        g.pushlist();
        g.column(3);
        g.background(0xFF0000);
        ax = curx;
        g.space(4);
        g.pushlist();
        g.text("upper", 0xFFFFFF);
        g.text("lower", 0xFFFFFF);
        g.poplist();
        g.poplist();
        g.space(1);
        g.pushlist();
        g.column(3);
        g.background(0xFF0000);
        bx = curx;
        g.space(4);
        g.poplist();
        g.column(99);   // ignored
        g.end();
    };
    guiframe({&p});
    const gui &g = guis2d[0];
    std::vector<unsigned char> shot = pixels();
    std::vector<std::pair<int, int>> runs = redruns(shot, pixelx(g, ax + FONTH));
    ASSERT_EQ(runs.size(), 2u) << "two red backgrounds with a gap between them";
    EXPECT_EQ(bx, ax);
    EXPECT_NEAR(runs[0].second, 2 * FONTH * g.scale.y * height, 2);
    EXPECT_NEAR(runs[1].second, runs[0].second, 1) << "row B is as tall as row A";
    // The column's extent is remembered for the panel.
    EXPECT_EQ(g.columns[3], 2 * FONTH);
}

TEST_F(guipanels, tabsautomatictabsandtabsturnedoff)
{
    struct caseinfo
    {
        int rows;
        bool autotab;
        int selected;
        bool firsttab;
        int tabs;          // tabs opened
        int finalselected;
        bool tabson;       // the panel was drawn with tabs
    } cases[] = {
        {20, true, 1, true, 2, 1, true},    // the page grows past 16 rows
        {20, false, 1, true, 1, 1, true},   // automatic tabs off
        {10, true, 1, true, 1, 1, true},    // short page
        {20, true, 5, true, 2, 2, true},    // selection clamped to the tabs
        {20, true, 0, true, 1, 0, false},   // selected 0: no tabs, none added
        {20, true, 1, false, 0, 1, false},  // no tab before the first item
    };
    for(const caseinfo &c : cases)
    {
        int selected = c.selected, opened = 0;
        bool drawnwithtabs = false;
        testpanel p;
        p.build = [&](gui &g, bool firstpass) {
            g.start(totalmillis, 0.03f, &selected, true);
            if(c.firsttab) g.tab("one", 0xFFDD88);
            bool old = g.allowautotab(c.autotab);
            for(int i = 0; i < c.rows; i++) g.text("line of text", 0xFFFFFF);
            g.allowautotab(old);
            if(!firstpass)
            {
                opened = tabpos;
                drawnwithtabs = curtab != nullptr;
            }
            g.end();
        };
        guiframe({&p});
        SCOPED_TRACE(testing::Message() << "rows " << c.rows << " autotab " << c.autotab << " selected " << c.selected);
        EXPECT_EQ(opened, c.tabs);
        EXPECT_EQ(selected, c.finalselected);
        EXPECT_EQ(drawnwithtabs, c.tabson);
    }
}

TEST_F(guipanels, pointingatatabheaderselectsit)
{
    int selected = 1, secondx = 0;
    testpanel p;
    p.build = [&](gui &g, bool) {
        g.start(totalmillis, 0.03f, &selected, true);
        g.tab("one");
        g.text("page one", 0xFFFFFF);
        secondx = curx + tabx;
        g.tab("two");
        g.text("page two", 0xFFFFFF);
        g.end();
    };
    guiframe({&p});
    const gui &g = guis2d[0];
    // A tab name of 24 units or less gives a header 112 units wide.
    float headery = -guilists[g.firstlist].h - FONTH / 2 - 60;
    pointat(g, secondx + 56, headery);
    guiclicktab = 1;
    guiframe({&p});
    EXPECT_EQ(selected, 1) << "with guiclicktab only a click selects";
    guiclicktab = 0;
    guiframe({&p});
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(focusedgui, &guis2d[0]) << "the header row belongs to the panel";
    EXPECT_EQ(tabx, 2 * 112 + textwidth("one") - 24 + textwidth("two") - 24);

    // A header is 112 units wide plus what its name has beyond 24 units; an
    // empty name adds nothing.
    const char *longname = "a much longer tab name";
    p.build = [&](gui &g, bool) {
        g.start(totalmillis, 0.03f, &selected, true);
        g.tab("");
        g.tab(longname);
        g.end();
    };
    guiframe({&p});
    EXPECT_EQ(tabx, 112 + 112 + textwidth(longname) - 24);
}

TEST_F(guipanels, fadeingrowsthepanelandkeepsitfromthemouse)
{
    int started = totalmillis;
    testpanel p;
    p.build = [&](gui &g, bool) {
        g.start(started, 0.03f, nullptr, true);
        g.strut(30);
        g.text("fading", 0xFFFFFF);
        g.end();
    };
    guifadein = 0;
    guiframe({&p});
    int full = litwidth(pixels());
    ASSERT_GT(full, 100);

    guifadein = 1;
    int widths[3];
    const int times[3] = {0, 150, 350};
    for(int i = 0; i < 3; i++)
    {
        totalmillis = started + times[i];
        guiframe({&p});
        widths[i] = litwidth(pixels());
        if(times[i] < 300)
        {
            EXPECT_EQ(focusedgui, nullptr) << "a growing panel takes no hits";
        }
    }
    EXPECT_LT(widths[0], full / 20);
    EXPECT_NEAR(widths[1], full / 2, full / 10);
    EXPECT_NEAR(widths[2], full, 2);
    EXPECT_EQ(focusedgui, &guis2d[0]);
}

TEST_F(guipanels, stacked2dpanelsreorderwiththewheel)
{
    physobj cam;
    cam.pos = vec3f(0, 0, 0);
    physobj *savedcamera = curcamera;
    curcamera = &cam;
    viewdir = vec3f(0, 1, 0);
    testpanel a, b;
    a.pos = vec3f(0, 10, 0);
    b.pos = vec3f(0, 20, 0);
    int drawn = 0;
    std::string order;
    auto build = [&](const char *name) {
        return [&, name](gui &g, bool firstpass) {
            g.start(totalmillis, 0.03f, nullptr, true);
            g.text(name, 0xFFFFFF);
            if(!firstpass)
            {
                order += name;
                drawn++;
            }
            g.end();
        };
    };
    a.build = build("a");
    b.build = build("b");
    guiframe({&a, &b});
    EXPECT_EQ(order, "ba") << "drawn from the farthest to the nearest";
    EXPECT_EQ(focusedgui, &guis2d[0]);
    EXPECT_EQ(focusedgui->cb, &a) << "the nearer panel is focused";

    EXPECT_TRUE(g3d_key(-4, true));
    EXPECT_TRUE(g3d_key(-4, false));
    order.clear();
    guiframe({&a, &b});
    EXPECT_EQ(order, "ab");
    EXPECT_EQ(focusedgui->cb, &b) << "the wheel sent the focused panel back";

    EXPECT_TRUE(g3d_key(-5, true));
    order.clear();
    guiframe({&a, &b});
    EXPECT_EQ(order, "ba");
    EXPECT_EQ(focusedgui->cb, &a);

    // A panel sorted as infinitely far lies beneath and is focused last.
    testpanel back;
    back.flags = guiscreenback;
    back.build = build("z");
    order.clear();
    guiframe({&back, &a});
    EXPECT_EQ(order, "za");
    EXPECT_EQ(focusedgui->cb, &a);
    curcamera = savedcamera;
}

TEST_F(guipanels, panelsintheworldtakeclicksonlyinfrontofthecamera)
{
    physobj cam;
    cam.pos = vec3f(0, 0, 0);
    cam.yaw = cam.pitch = cam.roll = 0;
    physobj *savedcamera = curcamera;
    int savedtarget = viewtarget;
    curcamera = &cam;
    viewtarget = 1;   // no aim ray into a world that is not there
    calcviewmatrix();
    projmatrix.perspective(60, width / float(height), 1, 1024);
    setcameramatrices(false, false);
    viewtarget = savedtarget;
    gui2d = 0;

    int result = 0;
    testpanel p;
    p.flags = guiscreenwhen2d;
    p.build = [&](gui &g, bool) {
        g.start(totalmillis, 0.03f, nullptr, true);
        result = 0;
        for(int i = 0; i < 3; i++) result |= g.button("world button", 0xFFFFFF);
        g.end();
    };
    struct placecase
    {
        vec3f pos;
        bool focused;
    } cases[] = {
        {vec3f(0, 40, -3), true},     // ahead, the view ray through its rows
        {vec3f(0, -40, -3), false},   // behind the camera
        {vec3f(0, 40, 3), false},     // ahead but above the view ray
    };
    for(const placecase &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "panel at " << c.pos.x << " " << c.pos.y << " " << c.pos.z);
        p.pos = c.pos;
        guiframe({&p});
        ASSERT_EQ(guis3d.length, 1);
        EXPECT_EQ(guis2d.length, 0);
        EXPECT_EQ(focusedgui != nullptr, c.focused);
        if(c.pos.y > 0)
        {
            EXPECT_GT(countlit(pixels()), 500) << "drawn through the camera";
            if(c.focused && hastesseract())
            {
                // Upright and not mirrored: the words read as written.
                std::string read = ocr("worldpanel");
                EXPECT_NE(read.find("world button"), std::string::npos) << read;
            }
        }
        else
        {
            EXPECT_EQ(countlit(pixels()), 0);
        }
        EXPECT_EQ(g3d_key(-1, true), c.focused);
        g3d_key(-1, false);
        guiframe({&p});
        EXPECT_EQ(result != 0, c.focused);
        if(c.focused)
        {
            EXPECT_TRUE(result & guiup);
        }
    }

    // The wheel pushes the focused panel along the view, into the owner's
    // position.
    p.pos = vec3f(0, 40, -3);
    guiframe({&p});
    ASSERT_NE(focusedgui, nullptr);
    EXPECT_TRUE(g3d_key(-4, true));
    EXPECT_FLOAT_EQ(p.pos.y, 40 + guipushdist);
    EXPECT_TRUE(g3d_key(-5, true));
    EXPECT_TRUE(g3d_key(-5, true));
    EXPECT_FLOAT_EQ(p.pos.y, 40 - guipushdist);

    // The main menu puts every panel on the screen.
    mainmenu = 1;
    guiframe({&p});
    EXPECT_EQ(guis2d.length, 1);
    EXPECT_EQ(guis3d.length, 0);
    curcamera = savedcamera;
}

TEST_F(guipanels, cursormovesonlywhileascreenpaneltakesthemouse)
{
    testpanel p;
    p.build = [&](gui &g, bool) {
        g.start(totalmillis, 0.03f, nullptr, true);
        g.text("cursor", 0xFFFFFF);
        g.end();
    };
    startguiframe();
    renderqueuedguis();
    EXPECT_FALSE(g3d_movecursor(100, 100)) << "no panel: the view turns";
    float x, y;
    g3d_cursorpos(x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);

    guiframe({&p});
    guisens = 1;
    EXPECT_TRUE(g3d_movecursor(100, -50));
    EXPECT_FLOAT_EQ(guicursorx, 0.5f + 100 * 0.002f * height / float(width));
    EXPECT_FLOAT_EQ(guicursory, 0.5f - 50 * 0.002f);
    EXPECT_TRUE(g3d_movecursor(100000, 100000));
    g3d_cursorpos(x, y);
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 1);
}

TEST_F(guipanels, skinstretchesitsmiddlerecordsoverthegap)
{
    // The window records at one unit per pixel: the fixed corners keep their
    // size and the stretched middle covers exactly the gap, tiled past one
    // copy of its span (824 units across, 192 down) and cut to fit.
    auto extent = [](int gapw, int gaph, int &w, int &h) {
        begin();
        drawskin(100, 0, gapw, gaph, 0, 9, 1, vec3f(1, 1, 1), 1);
        std::vector<unsigned char> p = pixels();
        w = litwidth(p);
        int y1 = height, y2 = -1;
        for(int y = 0; y < height; y++)
            for(int x = 0; x < width; x++)
                if(p[(size_t(y) * width + x) * 4 + 2] > 8)
                {
                    y1 = minimum(y1, y);
                    y2 = maximum(y2, y);
                }
        h = y2 < 0 ? 0 : y2 - y1 + 1;
    };
    int w0, h0;
    extent(0, 0, w0, h0);
    ASSERT_GT(w0, 0) << "the corners are drawn without any gap";
    EXPECT_LT(w0, 116) << "nothing stretched across a gap of 0";
    const int gaps[][2] = {{1, 1}, {100, 50}, {824, 192}, {900, 300}, {1000, 400}};
    for(const auto &gap : gaps)
    {
        int w, h;
        extent(gap[0], gap[1], w, h);
        EXPECT_EQ(w - w0, gap[0]) << "gap " << gap[0];
        EXPECT_EQ(h - h0, gap[1]) << "gap " << gap[1];
    }
    // A negative gap draws no stretched record either (the fixed ones move
    // in over the first).
    int wn, hn;
    extent(-50, -50, wn, hn);
    EXPECT_LE(wn, w0);
}

TEST_F(guipanels, editingholdstextinputandkeyrepeat)
{
    // A panel whose field starts an edit in the draw pass, as a clicked
    // field does; once no field is shown the edit ends with the frame.
    bool showfield = true;
    testpanel p;
    p.build = [&](gui &g, bool firstpass) {
        g.start(totalmillis, 0.03f, nullptr, true);
        g.text("field", 0xFFFFFF);
        if(!firstpass && showfield)
        {
            if(fieldmode == fieldshow) fieldmode = fieldedit;
            fieldsactive = true;
        }
        g.end();
    };
    int savedtext = textinputmask, savedrepeat = keyrepeatmask;
    textinputmask = keyrepeatmask = 0;
    guiframe({&p});
    EXPECT_EQ(fieldmode, fieldedit);
    EXPECT_EQ(textinputmask, 0x2);
    EXPECT_EQ(keyrepeatmask, 0x2);
    guiframe({&p});
    EXPECT_EQ(textinputmask, 0x2) << "a running edit keeps them";

    // Another owner of text input keeps it on when the GUI lets go.
    textinputmask |= 0x1;
    showfield = false;
    guiframe({&p});
    EXPECT_EQ(fieldmode, fieldshow);
    EXPECT_EQ(textinputmask, 0x1);
    EXPECT_EQ(keyrepeatmask, 0);
    textinputmask = savedtext;
    keyrepeatmask = savedrepeat;
}

TEST_F(guipanels, alargepanelheldopenkeepsitsmemory)
{
    // A panel of 100,000 lines in automatic tabs, held open for a few
    // hundred frames: squeezed onto the screen, its lines and thousands of
    // tab headers are less than a pixel each, so a frame draws about what a
    // panel of one page draws, and the program's memory stays flat.
    int lines = 0, tab = 1;
    testpanel p;
    p.build = [&](gui &g, bool) {
        g.start(totalmillis, 0.03f, &tab, true);
        g.tab("lines", 0xFFDD88);
        char text[32];
        for(int i = 0; i < lines; i++)
        {
            snprintf(text, sizeof(text), "line %d", i);
            g.text(text, 0xDDFFDD, nullptr);
        }
        g.end();
    };
    auto frame = [&] {
        guiframe({&p});
        glFinish();
    };
    auto residentmb = [] {
#ifdef __SANITIZE_ADDRESS__
        // Freed memory waits in the sanitizer's quarantine, which goes on
        // filling for thousands of frames: there the live heap tells growth.
        return double(__sanitizer_get_current_allocated_bytes()) / 1048576.0;
#else
        long pages = 0, resident = 0;
        if(FILE *f = fopen("/proc/self/statm", "r"))
        {
            if(fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
            fclose(f);
        }
        return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
#endif
    };
    lines = 16;
    frame();
    othertris = 0;
    frame();
    int onepage = othertris;

    lines = 100000;
    for(int i = 0; i < 40; i++) frame();
    ASSERT_EQ(guis2d.length, 1);
    EXPECT_GT(tabpos, 5000);
    othertris = 0;
    frame();
    // A bound that does not grow with the lines: one page and the skin's
    // stretched records at their most, where each line and header drew once.
    EXPECT_LT(othertris, onepage + 16 * 1024);
    double before = residentmb();
    for(int i = 0; i < 260; i++) frame();
    double after = residentmb();
    EXPECT_LT(after - before, 16) << before << " MB grew to " << after << " MB";
}
