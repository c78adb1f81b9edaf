// A panel driven by real X input: xdotool moves the pointer and clicks, the
// event pump turns that into GUI cursor motion and the action button, and
// the panel's button answers. Runs on an X server of its own, since moving
// the pointer on a shared display would disturb other tests' windows.
#include "guitest.h"

#include <SDL_syswm.h>

using namespace hudcanvas;
using namespace guitest;

namespace
{
    // Pumps until the condition holds (or three seconds pass), then a
    // little longer for the rest of what X sent.
    template<class F> bool pumpuntil(F done)
    {
        bool ok = false;
        for(Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < 3000 && !(ok = done());)
        {
            pumpevents();
            SDL_Delay(10);
        }
        for(int i = 0; i < 10; i++)
        {
            pumpevents();
            SDL_Delay(10);
        }
        return ok || done();
    }
}

TEST(guiclick, xdotoolpointsatabuttonandclicksit)
{
    if(!getenv("DISPLAY")) SKIP_MISSING("no display");
    ASSERT_TRUE(havetool("xdotool")) << "xdotool is needed (scripts/setup.sh installs it)";
    // The X server lives as long as the process, since the GL context made
    // on it does; when video already runs (all tests in one process) the
    // test uses the display it has.
    static privatedisplay display;
    if(!SDL_WasInit(SDL_INIT_VIDEO))
    {
        ASSERT_TRUE(display.start()) << "Xvfb is needed (scripts/setup.sh installs xvfb)";
    }
    REQUIRE_CANVAS();
    if(!notexture) notexture = loadtexture("packages/textures/notexture.png", 0, true, false);

    SDL_Window *win = gltest::window;
    const int wx = 200, wy = 150;
    SDL_SetWindowPosition(win, wx, wy);
    SDL_ShowWindow(win);
    SDL_RaiseWindow(win);
    SDL_Window *oldscreen = screen;
    int oldw = screenw, oldh = screenh;
    screen = win;
    SDL_GetWindowSize(win, &screenw, &screenh);
    relativemouse = 0;
    inputgrabbed = true;
    mainmenu = 0;
    gui2d = 1;
    guifadein = 0;
    guisens = 4;
    g3d_resetcursor();
    auto xdotool = [](const std::string &args) { ASSERT_EQ(system(("xdotool " + args).c_str()), 0) << args; };
    // The pointer at the window's centre first: that is where the pump warps
    // it back to, and its own motion moves nothing.
    xdotool("mousemove --sync " + std::to_string(wx + screenw / 2) + " " + std::to_string(wy + screenh / 2));
    for(int i = 0; i < 30; i++)
    {
        pumpevents();
        SDL_Delay(10);
    }
    g3d_resetcursor();

    int result = 0;
    float bx = 0, by = 0;
    testpanel p;
    p.build = [&](gui &g, bool) {
        g.start(totalmillis, 0.03f, nullptr, true);
        g.title("Clicked Panel", 0xFFDD88);
        g.text("a line", 0xFFFFFF);
        g.text("another line", 0xFFFFFF);
        g.separator();
        bx = curx;
        by = cury;
        result = g.button("click me", 0xFFFFFF, "action");
        g.end();
    };
    auto frame = [&] {
        begin();
        startguiframe();
        gui3dadd(&p, p.pos, guiscreen);
        renderqueuedguis();
    };
    frame();
    ASSERT_EQ(guis2d.length, 1);
    ASSERT_TRUE(guimousefocus);
    const gui &g = guis2d[0];
    float tx = g.origin.x + (bx + 150) * g.scale.x, ty = g.origin.y + (by + FONTH / 2) * g.scale.y;
    float perpixelx = guisens * 0.002f * screenh / float(screenw), perpixely = guisens * 0.002f;
    int dx = int(std::lround((tx - 0.5f) / perpixelx)), dy = int(std::lround((ty - 0.5f) / perpixely));
    ASSERT_LT(std::abs(dx), screenw / 2);
    ASSERT_LT(std::abs(dy), screenh / 2);

    xdotool("mousemove_relative --sync -- " + std::to_string(dx) + " " + std::to_string(dy));
    EXPECT_TRUE(pumpuntil([] { return guicursorx != 0.5f && guicursory != 0.5f; }));
    EXPECT_NEAR(guicursorx, 0.5f + dx * perpixelx, perpixelx / 2);
    EXPECT_NEAR(guicursory, 0.5f + dy * perpixely, perpixely / 2);

    frame();
    EXPECT_EQ(focusedgui, &guis2d[0]);
    EXPECT_EQ(result, guirollover);
    int x1 = int((g.origin.x + bx * g.scale.x) * width), y1 = int((g.origin.y + by * g.scale.y) * height);
    int x2 = int((g.origin.x + (bx + 400) * g.scale.x) * width), y2 = int((g.origin.y + (by + FONTH) * g.scale.y) * height);
    EXPECT_GT(countred(pixels(), x1, y1, x2, y2), 50) << "the button under the cursor is drawn red";

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(win, &info));
    xdotool("click --window " + std::to_string((unsigned long)info.info.x11.window) + " 1");
    EXPECT_TRUE(pumpuntil([] { return (mousebuttons & guiup) != 0; }));
    frame();
    EXPECT_EQ(result & (guiup | guirollover), guiup | guirollover) << "the click comes back from the button";

    startguiframe();
    inputgrabbed = false;
    relativemouse = 1;
    guisens = 1;
    mainmenu = 1;
    guifadein = 1;
    screen = oldscreen;
    screenw = oldw;
    screenh = oldh;
    SDL_HideWindow(win);
}
