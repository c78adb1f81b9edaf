// The GUI's text fields, sliders, pictures and text boxes in real panels:
// typing through xdotool into a field on the test window, sliders dragged
// past their ends, and what the pictures draw, read back as pixels.
#include "guitest.h"

#include <SDL_syswm.h>

#include "gl/slots.h"
#include "render/camera.h"
#include "ui/keys.h"
#include "ui/textedit.h"

using namespace hudcanvas;
using namespace guitest;

namespace
{
    // Every widget test's panel opens its own window.
    struct widgetpanel : testpanel
    {
        widgetpanel() { framed = true; }
    };

    void guiframe(testpanel &p) { guitest::guiframe({&p}); }

    std::string recorded;

    struct guiwidgets : testing::Test
    {
        guisettings settings;
        void SetUp() override
        {
            if(!hudcanvas::start()) SKIP_MISSING("no GL frame or font");
            settings.start();
            freeeditors();
            fieldmode = fieldshow;
            recorded.clear();
        }
        void TearDown() override
        {
            settings.finish();
            fieldmode = fieldshow;
            freeeditors();
        }
    };

    // Pumps events until the condition holds or two seconds pass, running a
    // GUI frame every round.
    template<class F> bool pumpframes(testpanel &p, F done)
    {
        for(Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < 2000;)
        {
            pumpevents();
            guiframe(p);
            if(done()) return true;
            SDL_Delay(10);
        }
        return false;
    }

    // Sends xdotool events to the test window itself, so that other tests'
    // windows on the shared display cannot take them.
    void xdotool(const std::string &args)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(gltest::window, &info));
        size_t space = args.find(' ');
        std::string cmd = "xdotool " + args.substr(0, space) + " --window " +
                          std::to_string((unsigned long)info.info.x11.window) + args.substr(space);
        ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    }
}

ICOMMAND(widgettestlog, "s", (char *text), { recorded += text; recorded += ";"; });

TEST_F(guiwidgets, typingintoafieldkeepsitslength)
{
    ASSERT_TRUE(havetool("xdotool")) << "xdotool is needed (scripts/setup.sh installs it)";
    SDL_ShowWindow(gltest::window);
    SDL_RaiseWindow(gltest::window);
    SDL_SetWindowInputFocus(gltest::window);
    freekeynodes();
    runscript("keymap 1073741886 F5; bind F5 [widgettestlog bound]");

    std::string variable = "start";
    float fx = 0, fy = 0;
    widgetpanel p;
    p.build = [&](gui &g, bool) {
        g.text("name", 0xFFFFFF);
        fx = curx;
        fy = cury;
        if(char *committed = g.field("typed", 0xFFFFFF, 12, 0, variable.c_str(), editorfocused)) variable = committed;
    };
    guiframe(p);
    ASSERT_EQ(guis2d.length, 1);
    texteditor *e = findeditor("typed");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->maxx, 12);
    EXPECT_EQ(e->maxy, 1);
    EXPECT_EQ(std::string(e->lines[0].text), "start");
    pumpframes(p, [] { return false; });

    // A click on the field starts the edit; its frame turns red.
    pointat(guis2d[0], fx + 40, fy + FONTH / 2);
    guiframe(p);
    ASSERT_EQ(focusedgui, &guis2d[0]);
    xdotool("click 1");
    EXPECT_TRUE(pumpframes(p, [] { return fieldmode == fieldedit; }));
    EXPECT_EQ(currentfocus(), e);
    std::vector<unsigned char> shot = pixels();
    const gui &g = guis2d[0];
    EXPECT_GT(countcolour(shot, pixelx(g, fx) - 2, pixely(g, fy) - 2, pixelx(g, fx) + 2, pixely(g, fy + FONTH) + 2, 255, 0, 0, 40), 4)
        << "the frame of a field being edited is red";

    // Typed text goes in at the cursor until the line holds 12 characters.
    runscript("textfocus typed; textclear");
    xdotool("type --delay 15 'abcdefghijklmno'");
    EXPECT_TRUE(pumpframes(p, [&] { return strlen(e->lines[0].text) >= 12; }));
    pumpframes(p, [] { return false; });
    EXPECT_STREQ(e->lines[0].text, "abcdefghijkl");
    // While the edit lasts every key is taken, binds included.
    xdotool("key F5");
    pumpframes(p, [] { return false; });
    EXPECT_EQ(recorded, "");
    EXPECT_EQ(variable, "start");
    // Return hands the text back.
    xdotool("key Return");
    EXPECT_TRUE(pumpframes(p, [&] { return variable != "start"; }));
    EXPECT_EQ(variable, "abcdefghijkl");
    EXPECT_EQ(fieldmode, fieldshow);

    // Escape ends an edit without a result.
    xdotool("click 1");
    ASSERT_TRUE(pumpframes(p, [] { return fieldmode == fieldedit; }));
    xdotool("key BackSpace BackSpace Escape");
    EXPECT_TRUE(pumpframes(p, [] { return fieldmode == fieldshow; }));
    EXPECT_EQ(variable, "abcdefghijkl");
    // Not being edited, the field follows its value again.
    guiframe(p);
    EXPECT_STREQ(findeditor("typed")->lines[0].text, "abcdefghijkl");
    xdotool("key F5");
    pumpframes(p, [] { return !recorded.empty(); });
    EXPECT_EQ(recorded, "bound;");
    freekeynodes();
    SDL_HideWindow(gltest::window);
}

TEST_F(guiwidgets, slidersstopattheirlimits)
{
    ASSERT_TRUE(havetool("xdotool")) << "xdotool is needed (scripts/setup.sh installs it)";
    SDL_ShowWindow(gltest::window);
    SDL_RaiseWindow(gltest::window);
    SDL_SetWindowInputFocus(gltest::window);
    // Each case: the limits and where along the track the cursor drags.
    struct { int vmin, vmax; float along; int expect; } cases[] = {
        { 0, 10, 1.0f, 10 },   // past the right end
        { 0, 10, 0.0f, 0 },    // past the left end
        { 0, 10, 0.5f, 5 },
        { 10, 0, 1.0f, 0 },    // reversed limits run the other way
        { 10, 0, 0.0f, 10 },
        { 5, 5, 1.0f, 5 },     // no range: nothing moves, nothing divides by zero
        { 5, 5, 0.0f, 5 },
        { -2000000000, 2000000000, 1.0f, 2000000000 },
        { -2000000000, 2000000000, 0.0f, -2000000000 },
    };
    for(auto &c : cases)
    {
        int value = c.vmin == c.vmax ? c.vmin : (c.vmin + c.vmax) / 2 + 1;
        float sx = 0, sy = 0;
        widgetpanel p;
        p.build = [&](gui &g, bool) {
            g.text("a slider of some width", 0xFFFFFF);
            sx = curx;
            sy = cury;
            g.slider(value, c.vmin, c.vmax, 0xFFFFFF);
        };
        guiframe(p);
        // The window is mapped and has taken its first events.
        if(&c == cases) pumpframes(p, [] { return false; });
        const gui &g = guis2d[0];
        float w = float(guilists[g.firstlist].w);
        pointat(g, sx + w / 2, sy + FONTH / 2);
        guiframe(p);
        ASSERT_EQ(focusedgui, &guis2d[0]);
        // The button goes down over the track's middle and the cursor is
        // dragged to the place of the case while it is held.
        xdotool("mousedown 1");
        ASSERT_TRUE(pumpframes(p, [] { return actionon; }));
        pointat(g, sx + 1 + c.along * (w - 2), sy + FONTH / 2);
        guiframe(p);
        guiframe(p);
        xdotool("mouseup 1");
        ASSERT_TRUE(pumpframes(p, [] { return !actionon; }));
        EXPECT_EQ(value, c.expect) << c.vmin << ".." << c.vmax << " at " << c.along;
    }
    SDL_HideWindow(gltest::window);
}

TEST_F(guiwidgets, textboxesandpictures)
{
    // A text box wraps at its width in half rows and takes at least its
    // height in rows; an image fills its square; a slot view of a slot with
    // no textures draws nothing but keeps its room.
    gltexture *red = nullptr;
    {
        std::string path = testing::TempDir() + "widgetred_" + std::to_string(getpid()) + ".png";
        ASSERT_EQ(system(("convert -size 16x8 xc:'#ff0000' '" + path + "'").c_str()), 0);
        red = loadtexture(path.c_str(), 3, true, false);
        ASSERT_NE(red, notexture);
    }
    texslot empty;
    vslot emptyvariant;
    emptyvariant.slot = &empty;
    float bx = 0, by = 0, ix = 0, iy = 0, vx = 0, vy = 0;
    int boxend = 0, imageresult = -1;
    widgetpanel p;
    p.build = [&](gui &g, bool) {
        bx = curx;
        by = cury;
        g.textbox("words that wrap onto a second row of the box", 20, 3);
        boxend = cury;
        ix = curx;
        iy = cury;
        imageresult = g.image(red, 1, false);
        vx = curx;
        vy = cury;
        g.slotview(emptyvariant, 1, false);
    };
    // The cursor off the panel: the pictures answer nothing.
    guicursorx = guicursory = 0.02f;
    guiframe(p);
    guiframe(p);
    const gui &g = guis2d[0];
    EXPECT_EQ(boxend - int(by), 3 * FONTH);
    EXPECT_EQ(int(vy - iy), 2 * FONTH);
    std::vector<unsigned char> shot = pixels();
    // The box's text stays inside its 20 half rows.
    EXPECT_GT(countlit(shot, pixelx(g, bx), pixely(g, by), pixelx(g, bx + 10 * FONTH), pixely(g, by + 2 * FONTH)), 100);
    // The 2:1 image is fitted across the square and centred down it.
    int x1 = pixelx(g, ix), y1 = pixely(g, iy), s = pixelx(g, ix + 2 * FONTH - 4) - x1;
    EXPECT_GT(countcolour(shot, x1 + 2, y1 + s / 4 + 2, x1 + s - 2, y1 + 3 * s / 4 - 2, 255, 0, 0, 60), (s - 4) * (s / 2 - 4) * 9 / 10);
    EXPECT_EQ(countcolour(shot, x1 + 2, y1 + 1, x1 + s - 2, y1 + s / 4 - 2, 255, 0, 0, 60), 0);
    EXPECT_EQ(imageresult, 0);
    EXPECT_EQ(countcolour(shot, pixelx(g, vx) + 2, pixely(g, vy) + 2, pixelx(g, vx + 2 * FONTH - 4) - 2, pixely(g, vy + 2 * FONTH - 4) - 2, 255, 0, 255, 60), 0);
}

TEST_F(guiwidgets, keyfieldsandfieldsofseverallines)
{
    freekeynodes();
    runscript("keymap 1073741886 F5; keymap 116 T; keymap 27 ESCAPE");
    std::string keys = "unset";
    float kx = 0, ky = 0;
    widgetpanel p;
    p.build = [&](gui &g, bool) {
        kx = curx;
        ky = cury;
        if(char *k = g.keyfield("keys", 0xFFFFFF, 12, 0, keys.c_str(), editorfocused)) keys = k;
        g.field("notes", 0xFFFFFF, 20, 2, nullptr, editorforever);
    };
    guiframe(p);
    texteditor *notes = findeditor("notes");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->maxy, -1);
    EXPECT_EQ(notes->pixelheight, 2 * FONTH);

    // A click clears a key field; pressed keys go in by name, Escape ends.
    pointat(guis2d[0], kx + 40, ky + FONTH / 2);
    guiframe(p);
    EXPECT_TRUE(g3d_key(-1, true));
    EXPECT_TRUE(g3d_key(-1, false));
    guiframe(p);
    ASSERT_EQ(fieldmode, fieldkey);
    EXPECT_STREQ(findeditor("keys")->lines[0].text, "");
    EXPECT_TRUE(g3d_key(SDLK_F5, true));
    EXPECT_TRUE(g3d_key(SDLK_F5, false));
    EXPECT_TRUE(g3d_key('t', true));
    EXPECT_TRUE(g3d_key(SDLK_ESCAPE, true));
    guiframe(p);
    EXPECT_EQ(keys, "F5 T");
    EXPECT_EQ(fieldmode, fieldshow);

    // Five lines in a two-line field: a scroll slider stands beside it, and
    // the view follows the cursor.
    notes->clear(nullptr);
    for(const char *l : { "l0", "l1", "l2", "l3", "l4" }) notes->lines.add().set(l);
    notes->cy = 4;
    guiframe(p);
    guiframe(p);
    EXPECT_EQ(notes->scrolly, 3);
    int with = guilists[guis2d[0].firstlist].w;
    notes->clear("");
    guiframe(p);
    guiframe(p);
    EXPECT_GT(with, guilists[guis2d[0].firstlist].w) << "the slider takes room beside the field";
    freekeynodes();
}

TEST_F(guiwidgets, scriptsizesstaywithinthescreen)
{
    // Every size and scale a script gives an item, however large, small or
    // negative, makes an item of at most guimaxrows rows and guimaxcols half
    // rows that moves later items on, never back; nothing is drawn outside
    // the panel's window, which fits the screen.
    std::string red = testing::TempDir() + "widgetsizes_" + std::to_string(getpid()) + ".png";
    ASSERT_EQ(system(("convert -size 8x8 xc:'#ff0000' '" + red + "'").c_str()), 0);
    const char *items[] = {
        "guistrut %s", "guistrut %s 1", "guilist [guistrut %s; guitext x 0]", "guilist [guistrut %s 1; guitext x 0]",
        "guilist [guispring %s; guitext x 0; guispring %s]",
        "guiimage RED \"\" %s", "guiimage RED \"\" %s 1",
        "guimodelpreview nosuchmodel \"\" \"\" %s 1", "guiprefabpreview nosuchprefab 0 \"\" %s 1",
        "guitextbox \"words that wrap\" %s 2", "guitextbox \"words that wrap\" 12 %s",
        "guifield sizevar %s", "guikeyfield sizevar %s", "guieditor sizeeditor %s 2", "guieditor sizeeditor 12 %s",
    };
    const char *values[] = { "2147483647", "-2147483648", "-1", "0", "1e30", "-1e30", "3.4e38", "-3.4e38" };
    runscript("sizevar = abc");
    for(const char *item : items)
        for(const char *value : values)
        {
            std::string cmd = item;
            for(size_t at; (at = cmd.find("%s")) != std::string::npos;) cmd.replace(at, 2, value);
            if(size_t at = cmd.find("RED"); at != std::string::npos) cmd.replace(at, 3, red);
            SCOPED_TRACE(cmd);
            int by = 0, ay = 0;
            widgetpanel p;
            p.build = [&](gui &g, bool) {
                g.text("before", 0xFFFFFF, nullptr);
                by = cury;
                currentgui = &g;
                runscript(cmd.c_str());
                currentgui = nullptr;
                ay = cury;
                g.text("after", 0xFFFFFF, nullptr);
            };
            for(int i = 0; i < 2; i++)
            {
                hudcanvas::begin();
                glClearColor(0.5f, 0.5f, 0.5f, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                startguiframe();
                gui3dadd(&p, p.pos, p.flags);
                renderqueuedguis();
            }
            ASSERT_EQ(guis2d.length, 1);
            const gui &g = guis2d[0];
            const guilistrec &outer = guilists[g.firstlist];
            EXPECT_GE(ay, by);
            EXPECT_LE(ay - by, guimaxrows * FONTH);
            EXPECT_LE(outer.w, (guimaxcols / 2 + 2) * FONTH);
            EXPECT_LE(outer.h, (guimaxrows + 3) * FONTH);
            // The window with its skin's borders, in pixels.
            int x1 = pixelx(g, -outer.w / 2 - 48) - 2, x2 = pixelx(g, outer.w - outer.w / 2 + 68) + 2;
            int y1 = pixely(g, -outer.h - 88) - 2, y2 = pixely(g, 52) + 2;
            EXPECT_GE(x1, -4);
            EXPECT_LE(x2, int(width) + 4);
            EXPECT_GE(y1, -4);
            EXPECT_LE(y2, int(height) + 4);
            std::vector<unsigned char> shot = pixels();
            int outside = 0;
            for(int y = 0; y < int(height); y++)
                for(int x = 0; x < int(width); x++)
                {
                    if(x >= x1 && x < x2 && y >= y1 && y < y2) continue;
                    const unsigned char *q = &shot[(size_t(y) * width + x) * 4];
                    if(abs(q[0] - 128) > 3 || abs(q[1] - 128) > 3 || abs(q[2] - 128) > 3) outside++;
                }
            EXPECT_EQ(outside, 0);
            freeeditors();
            fieldmode = fieldshow;
        }
}

TEST_F(guiwidgets, longvaluesandthecursorstayinsidethefield)
{
    // A value longer than its field, and the cursor after a full line while
    // the field is edited, are cut at the field's frame; the line above
    // makes the window wider than the field, so anything past the frame
    // would land on the skin.
    struct { const char *value; bool edited; } cases[] = {
        { "a value far longer than four", false },
        { "MMMM", true },
        { "WWWWWWWWWWWWWWWWWWWW", true },
    };
    for(auto &c : cases)
    {
        SCOPED_TRACE(c.value);
        freeeditors();
        fieldmode = fieldshow;
        totalmillis = 100250;   // the cursor's blink is on
        float fx = 0, fy = 0;
        widgetpanel p;
        p.build = [&](gui &g, bool) {
            g.text("a line far wider than the field below it", 0xFFFFFF);
            fx = curx;
            fy = cury;
            g.field("clipped", 0xFF0000, 4, 0, c.value, editorfocused);
        };
        guiframe(p);
        texteditor *e = findeditor("clipped");
        ASSERT_TRUE(e);
        int w = e->pixelwidth + FONTH / 2;
        if(c.edited)
        {
            pointat(guis2d[0], fx + w / 2, fy + FONTH / 2);
            guiframe(p);
            EXPECT_TRUE(g3d_key(-1, true));
            EXPECT_TRUE(g3d_key(-1, false));
            guiframe(p);
            ASSERT_EQ(fieldmode, fieldedit);
            e->cx = e->lines[0].len;
            mousebuttons = 0;
        }
        guiframe(p);
        const gui &g = guis2d[0];
        std::vector<unsigned char> shot = pixels();
        int x1 = pixelx(g, fx), x2 = pixelx(g, fx + w), y1 = pixely(g, fy), y2 = pixely(g, fy + FONTH);
        EXPECT_GT(countred(shot, x1 + 3, y1 + 2, x2 - 3, y2 - 2), 20) << "the field shows its text";
        int right = guilists[g.firstlist].w - guilists[g.firstlist].w / 2;
        ASSERT_GT(pixelx(g, right), x2 + 40);
        EXPECT_EQ(countred(shot, x2 + 3, y1 - 4, pixelx(g, right), y2 + 4), 0);
        if(c.edited) EXPECT_EQ(fieldmode, fieldedit);
    }
}
