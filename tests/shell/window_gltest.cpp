// The window and its GL context under Xvfb.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gl/gl.h"
#include "script/script.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "ui/console.h"
#include "ui/menus.h"

namespace
{
    // True when one of the newest console lines is exactly the text.
    bool printed(const std::string &text)
    {
        for(int i = 0; i < conlines.count && i < 8; i++) if(text == conlines.line(i).text) return true;
        return false;
    }

    struct window : testing::Test
    {
        static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
        static void TearDownTestSuite()
        {
            if(glcontext) SDL_GL_DeleteContext(glcontext);
            if(screen) SDL_DestroyWindow(screen);
            glcontext = nullptr;
            screen = nullptr;
            SDL_Quit();
        }
        void SetUp() override
        {
            initphase = 0;
            fullscreen = 0;
            fullscreendesktop = 0;
            scr_w = scr_h = -1;
            depthbits = 0;
            fsaa = -1;
            clearconsole();
        }
    };
}

TEST_F(window, defaultsizefollowsdesktopaspect)
{
    createwindow();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(glcontext, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(screen), "Vorn 2: Glimmerhavn");
    ASSERT_GT(desktoph, 0);
    // 768 high where the desktop has room, else as high as it allows.
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    int wanth = std::min(768, std::min(desktoph, usable.h));
    EXPECT_EQ(scr_h, wanth);
    EXPECT_EQ(scr_w, std::min(desktopw * wanth / desktoph, std::min(desktopw, usable.w)));
    int w, h;
    SDL_GetWindowSize(screen, &w, &h);
    EXPECT_EQ(w, scr_w);
    EXPECT_EQ(h, scr_h);
    EXPECT_LE(w, usable.w);
    EXPECT_LE(h, usable.h);
    EXPECT_GT(screenw, 0);
    EXPECT_GT(screenh, 0);
    EXPECT_EQ(conlines.count, 0);   // nothing had to be given up
}

TEST_F(window, explicitsizeandclamps)
{
    scr_w = 640;
    scr_h = 100;   // below the minimum (command line values are clamped here)
    createwindow();
    EXPECT_EQ(scr_w, 640);
    EXPECT_EQ(scr_h, 200);
}

TEST_F(window, depthandmultisamplefallbacks)
{
    // What the driver gives decides whether the warning must appear.
    depthbits = 32;
    createwindow();
    int depth = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    EXPECT_EQ(printed("32 bit z-buffer not supported - disabling"), depth < 32) << depth;
    EXPECT_EQ(depthbits, 32);   // the setting keeps its value

    depthbits = 0;
    fsaa = 16;
    clearconsole();
    createwindow();
    int samples = 0;
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
    EXPECT_EQ(printed("16x anti-aliasing not supported - disabling"), samples < 16) << samples;
    EXPECT_EQ(fsaa, 16);
}

TEST_F(window, settingschangedlaterwaitforapply)
{
    createwindow();
    clearpendingchanges(pendingdisplay | pendingsound);
    initphase = 3;
    scr_w = 800;   // as "init.cfg" would: no pending change
    EXPECT_EQ(pendingchanges.length, 0);
    initphase = 0;
    int w, h;
    SDL_GetWindowSize(screen, &w, &h);
    // A later change through the variable's handler waits for the apply menu.
    EXPECT_TRUE(initwarning("screen resolution", 3, pendingdisplay));
    ASSERT_EQ(pendingchanges.length, 1);
    EXPECT_STREQ(pendingchanges[0].desc, "screen resolution");
    clearpendingchanges(pendingdisplay);
    int w2, h2;
    SDL_GetWindowSize(screen, &w2, &h2);
    EXPECT_EQ(w2, w);
    EXPECT_EQ(h2, h);
}

TEST_F(window, vsyncapplieswhenphaseallows)
{
    createwindow();
    EXPECT_EQ(curvsync, -1);
    // Whether this driver takes a swap interval at all decides the outcome.
    bool accepts = SDL_GL_SetSwapInterval(1) == 0;
    vsync = 1;
    vsynctear = 0;
    initphase = 2;
    restorevsync();
    EXPECT_EQ(curvsync, -1);   // not during start-up
    initphase = 0;
    restorevsync();
    EXPECT_EQ(curvsync, accepts ? 1 : -1);   // a refusal keeps the old value
    vsync = 0;
    restorevsync();
    EXPECT_EQ(curvsync, accepts ? 0 : -1);
}

TEST_F(window, screenresresizesatonce)
{
    initargidents();
    createwindow();
    runscript("screenres 800 600");
    int w, h;
    SDL_GetWindowSize(screen, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    runscript("screenres 100 100");   // clamped
    EXPECT_EQ(scr_w, 320);
    EXPECT_EQ(scr_h, 200);
}

TEST_F(window, gammawaitsforstartuprenderstep)
{
    initargidents();
    createwindow();
    curgamma = 100;
    initphase = 3;
    runscript("gamma 150");
    EXPECT_EQ(displaygamma, 150);
    EXPECT_EQ(curgamma, 100);   // "init.cfg" does not touch the window
    initphase = 0;
    clearconsole();
    restoregamma();
    EXPECT_EQ(curgamma, 150);
    // Xvfb may refuse the brightness: then the error line says so.
    float brightness = SDL_GetWindowBrightness(screen);
    if(brightness < 1.4f)
    {
        EXPECT_EQ(std::string(conlines.line(0).text).rfind("Could not set gamma: ", 0), 0u);
    }
    cleargamma();
    runscript("gamma 100");
    curgamma = 100;
}

// Sizes beyond the desktop, given at start or later, are cut to it with a
// line saying so; sizes that fit are taken quietly.
TEST_F(window, sizesbeyondthedesktopareclamped)
{
    initargidents();
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    const int maxw = std::min(desktopw > 0 ? int(desktopw) : usable.w, usable.w), maxh = usable.h;
    scr_w = 2560;
    scr_h = 1600;
    createwindow();
    const int fitw = std::min(2560, maxw), fith = std::min(1600, maxh);
    EXPECT_EQ(scr_w, fitw);
    EXPECT_EQ(scr_h, fith);
    int w, h;
    SDL_GetWindowSize(screen, &w, &h);
    EXPECT_EQ(w, fitw);
    EXPECT_EQ(h, fith);
    std::string line = "2560x1600 does not fit on the desktop, using " + std::to_string(fitw) + "x" + std::to_string(fith);
    EXPECT_TRUE(printed(line)) << conlines.line(0).text;

    // The display menu's pick, applied at once.
    clearconsole();
    runscript("screenres 2560 1440");
    SDL_GetWindowSize(screen, &w, &h);
    EXPECT_EQ(w, fitw);
    EXPECT_EQ(h, std::min(1440, maxh));
    EXPECT_TRUE(printed("2560x1440 does not fit on the desktop, using " + std::to_string(fitw) + "x" +
                        std::to_string(std::min(1440, maxh))));
    clearconsole();
    runscript("screenres 640 400");
    SDL_GetWindowSize(screen, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    EXPECT_EQ(conlines.count, 0);
}

// Full screen at a size the display has no mode for: the window takes the
// mode it gets, and a frame cleared at the reported size covers all of it.
TEST_F(window, fullscreendrawsatthedrawablesize)
{
    auto covered = [] {
        SDL_Event e;
        while(SDL_PollEvent(&e)) {}
        int w, h, dw, dh;
        SDL_GetWindowSize(screen, &w, &h);
        SDL_GL_GetDrawableSize(screen, &dw, &dh);
        EXPECT_EQ(screenw, dw);
        EXPECT_EQ(screenh, dh);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], screenw);
        EXPECT_EQ(viewport[3], screenh);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The far corner of the reported size is the window's own.
        std::vector<unsigned char> px(4, 7);
        glReadPixels(screenw - 1, screenh - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        EXPECT_EQ(px[0], 255) << screenw << "x" << screenh;
        EXPECT_EQ(px[1], 0);
        SDL_GL_SwapWindow(screen);
        glClearColor(0, 0, 0, 1);
    };
    fullscreen = 1;
    scr_w = 800;
    scr_h = 600;
    createwindow();
    ASSERT_NE(screen, nullptr);
    covered();
    // Out to a window and back in again.
    setfullscreen(false);
    covered();
    setfullscreen(true);
    covered();
    fullscreen = 0;
    setfullscreen(false);
}
