// Real X input (sent with xdotool) through SDL into the key handling.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "keyrecorder.h"
#include "shell/input.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "testfiles.h"

static std::vector<std::pair<int, bool>> &xkeys = recordedkeys();

namespace
{
    // Pumps for a while so that X delivers everything xdotool sent.
    void settle()
    {
        for(int i = 0; i < 20; i++)
        {
            SDL_Delay(10);
            pumpevents();
        }
    }
}

TEST(xinput, keysandbuttonsreachkeyhandling)
{
    if(!havetool("xdotool")) SKIP_MISSING("xdotool is not installed");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    recordkeys({ -1, -2, -3, -4, -5, -6, -7, SDLK_a });
    initphase = 0;
    fullscreen = 0;
    scr_w = 640;
    scr_h = 480;
    depthbits = 0;
    fsaa = -1;
    createwindow();
    ASSERT_NE(screen, nullptr);
    relativemouse = 0;   // plain pointer: no relative mode needed
    settle();
    // Events are sent to this window itself, so other windows on a shared
    // display (tests running in parallel) cannot take them.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(screen, &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    std::string win = " --window " + std::to_string((unsigned long)info.info.x11.window) + " ";
    xkeys.clear();
    ASSERT_EQ(system(("xdotool key" + win + "a").c_str()), 0);
    for(int b : { 1, 2, 3, 4, 5, 8, 9 }) ASSERT_EQ(system(("xdotool click" + win + std::to_string(b)).c_str()), 0);
    settle();
    std::vector<std::pair<int, bool>> expected = {
        { SDLK_a, true }, { SDLK_a, false },
        { -1, true }, { -1, false }, { -2, true }, { -2, false }, { -3, true }, { -3, false },
        { -4, true }, { -4, false }, { -5, true }, { -5, false },
        { -6, true }, { -6, false }, { -7, true }, { -7, false },
    };
    EXPECT_EQ(xkeys, expected);
    grabinput(false);
    SDL_GL_DeleteContext(glcontext);
    SDL_DestroyWindow(screen);
    glcontext = nullptr;
    screen = nullptr;
    SDL_Quit();
}
