// End to end: the buttons of the main menu's "start a new map" page, run in
// the program as the menu runs them, from the title screen, while editing,
// and in a local game that is not being edited (where a bare "newmap" is
// refused with "newmap only allowed in edit mode").
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testfiles.h"

TEST(NewMapMenu, EveryButtonMakesTheMapFromTitleEditingAndALocalGame)
{
    if(!getenv("DISPLAY")) SKIP_MISSING("no display");
    std::string home = std::string(testing::TempDir()) + "newmapmenu_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
    // The action of each button on the page, as data/menus.cfg gives it.
    std::string menus = readfile(GLIMMERHAVN_SOURCE "/data/menus.cfg");
    auto action = [&](const char *label) {
        size_t at = menus.find(std::string("guibutton \"") + label + "\" [");
        if(at == std::string::npos) return std::string();
        at = menus.find('[', at) + 1;
        return menus.substr(at, menus.find(']', at) - at);
    };
    std::string small = action("small (1024 units across)"), medium = action("medium (4096 units across)"),
                large = action("large (16384 units across)");
    ASSERT_FALSE(small.empty() || medium.empty() || large.empty()) << menus;
    // Each step presses a button and logs the map size and mode it led to;
    // the local game is waited for by its mode before its button is pressed.
    std::string script =
        "report = [echo (concat step $arg1 size $mapsize mode (getmode) editing $editing)]; " + small +
        "; report title; edittoggle; " + medium +
        "; report editing; startnewgame 2 havnhall; "
        "waitgame = [if (= (getmode) 2) [" + large + "; report game; quit] [sleep 100 waitgame]]; "
        "sleep 100 waitgame; sleep 60000 quit";
    std::string cmd = "cd '" + home + "' && SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 '" GLIMMERHAVN_PROGRAM "' '-q" + home +
                      "' -glog.txt -t0 -w640 -h480 '-x" + script + "' >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0) << readfile(home + "log.txt");
    std::string log = readfile(home + "log.txt");
    const struct { const char *line; } steps[] = {
        {"step title size 1024 mode 1"},
        {"step editing size 4096 mode 1 editing 1"},
        {"step game size 16384 mode 1"},
    };
    for(const auto &s : steps) EXPECT_NE(log.find(s.line), std::string::npos) << s.line << "\n" << log;
    EXPECT_EQ(log.find("only allowed"), std::string::npos) << log;
    if(!HasFailure()) (void)system(("rm -rf '" + home + "'").c_str());
}
