// Real key, text and clipboard events from the X server through SDL and the
// event pump into the binds and the command line. Runs under Xvfb; the keys
// are sent with xdotool and the clipboard is set with xclip.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/script.h"
#include "shared/charset.h"
#include "shell/input.h"
#include "shell/window.h"
#include "testfiles.h"
#include "ui/commandline.h"
#include "ui/keys.h"
#include "ui/menus.h"

namespace
{
    std::string recorded;

    // Pumps events until the condition holds or two seconds pass.
    template<class F> bool pumpuntil(F done)
    {
        for(Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < 2000;)
        {
            pumpevents();
            if(done()) return true;
            SDL_Delay(10);
        }
        return false;
    }

    struct liveinput : testing::Test
    {
        static SDL_Window *window;
        static void SetUpTestSuite()
        {
            if(!getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO)) return;
            window = SDL_CreateWindow("input test", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
        }
        static void TearDownTestSuite()
        {
            if(window) SDL_DestroyWindow(window);
            window = nullptr;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        void SetUp() override
        {
            if(!window) SKIP_MISSING("no display");
            ASSERT_TRUE(havetool("xdotool")) << "xdotool is needed (scripts/setup.sh installs it)";
            initargidents();
            freekeynodes();
            runscript("keymap 1073741886 F5; keymap 116 T");
            mainmenu = 0;
            recorded.clear();
            // Give the window the keyboard focus and drain the start-up events.
            SDL_RaiseWindow(window);
            SDL_SetWindowInputFocus(window);
            pumpuntil([] { return false; });
        }
        void TearDown() override
        {
            opencommandline(nullptr, nullptr, nullptr, nullptr);
            freekeynodes();
            mainmenu = 1;
        }
        // Events go to this window itself, so windows of tests running in
        // parallel on the same display cannot take them.
        static void xdotool(const std::string &args)
        {
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
            size_t space = args.find(' ');
            std::string cmd = "xdotool " + args.substr(0, space) + " --window " +
                              std::to_string((unsigned long)info.info.x11.window) + args.substr(space);
            ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
        }
    };
    SDL_Window *liveinput::window = nullptr;
}

ICOMMAND(inputtestlog, "s", (char *text), { recorded += text; recorded += ";"; });

TEST_F(liveinput, keyrunsbindandreleaseaction)
{
    runscript("bind F5 [inputtestlog down; onrelease [inputtestlog up]]");
    xdotool("key F5");
    EXPECT_TRUE(pumpuntil([] { return recorded == "down;up;"; })) << recorded;
    SDL_Delay(100);
    pumpevents();
    EXPECT_EQ(recorded, "down;up;");
}

TEST_F(liveinput, typedtextpasteandenter)
{
    ASSERT_TRUE(havetool("xclip")) << "xclip is needed (scripts/setup.sh installs it)";
    runscript("bind T [saycommand /]");
    xdotool("key t");
    ASSERT_TRUE(pumpuntil([] { return commandmillis >= 0; }));
    // The release of T went to its bind; the typed text goes to the line.
    xdotool("type --delay 20 'inputtestlog h'");
    EXPECT_TRUE(pumpuntil([] { return !strcmp(commandtext, "/inputtestlog h"); })) << commandtext;

    // é from the clipboard arrives as its game code, appended at the end.
    // xclip stays behind to serve the selection: it must not hold the test's
    // output open, or the test runner waits for it.
    ASSERT_EQ(system("printf '\\303\\251llo' | xclip -selection clipboard -i >/dev/null 2>&1"), 0);
    SDL_Delay(100);
    xdotool("key Left ctrl+v");
    std::string expect = std::string("/inputtestlog h") + char(unitocharset(0xE9)) + "llo";
    EXPECT_TRUE(pumpuntil([&] { return commandtext == expect; })) << commandtext;

    xdotool("key Return");
    EXPECT_TRUE(pumpuntil([] { return commandmillis < 0; }));
    EXPECT_EQ(recorded, "h" + std::string(1, char(unitocharset(0xE9))) + "llo;");
}
