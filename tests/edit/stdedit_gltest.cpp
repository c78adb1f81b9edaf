// End to end: the default edit binds of data/stdedit.cfg on a shipped map.
// Keys go to the window through xdotool; after each key under test a helper
// key of the test's own saves the map and logs its number, and the next key
// waits for that line. Saved maps are compared as in the undo tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "editprogram.h"
#include "testfiles.h"

using namespace editprogram;

namespace
{
    // Runs the program on the map (a shipped one, or one of tests/data) with
    // the binds, presses O (the test's
    // set-up key), then each key of the list followed by S (the test's save
    // key, which logs "saved N") and L (quit). The log.
    std::string presskeys(const std::string &home, const std::string &map, const std::string &binds,
                          const std::vector<std::string> &keys)
    {
        auto waitfor = [&](const std::string &line) {
            return "i=0; until grep -qx '" + line + "' '" + home +
                   "log.txt' 2>/dev/null; do i=$((i+1)); [ $i -gt 1200 ] && break; sleep 0.05; done; ";
        };
        std::string script = "cd '" + home + "' && SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 '" GLIMMERHAVN_PROGRAM
                             "' -q'" + home + "' -k'" GLIMMERHAVN_SOURCE "/tests/data' -g'" + home +
                             "log.txt' -t0 -w640 -h480 -l" + map + " '-x" + binds +
                             "; echo started' >/dev/null 2>&1 & pid=$!; " + waitfor("started") +
                             findwindowscript +
                             "xdotool key --window $w o; " + waitfor("ready");
        for(size_t k = 0; k < keys.size(); k++)
        {
            // Several keys in one step, each waiting for the line after its
            // colon when it has one ("_" for a space); "clickN" is mouse
            // button N.
            size_t from = 0;
            while(from < keys[k].size())
            {
                size_t to = keys[k].find(' ', from);
                if(to == std::string::npos) to = keys[k].size();
                std::string key = keys[k].substr(from, to - from), line;
                size_t colon = key.find(':');
                if(colon != std::string::npos)
                {
                    line = key.substr(colon + 1);
                    key = key.substr(0, colon);
                    for(char &c : line) if(c == '_') c = ' ';
                }
                script += "xdotool " + std::string(key.rfind("click", 0) == 0 ? "click --window $w " + key.substr(5)
                                                                             : "key --window $w " + key) + "; ";
                if(!line.empty()) script += waitfor(line);
                from = to + 1;
            }
            script += "xdotool key --window $w s; " + waitfor("saved " + std::to_string(k + 1));
        }
        script += "xdotool key --window $w l; " + waitfor("done") + "wait $pid; echo status $?";
        std::ofstream(home + "keys.sh") << script << "\n";
        std::string out = commandoutput("timeout -k 10 300 sh '" + home + "keys.sh' 2>&1");
        std::string log = readfile(home + "log.txt");
        EXPECT_NE(out.find("status 0"), std::string::npos) << out << log;
        EXPECT_NE(log.find("\nsaved " + std::to_string(keys.size()) + "\n"), std::string::npos) << log;
        return log;
    }

    bool same(const std::string &home, int a, int b)
    {
        return samemap(home, ("e" + std::to_string(a)).c_str(), ("e" + std::to_string(b)).c_str());
    }

    // The test's own keys: S saves the map as eN, logs "saved N" and selects
    // q again (when the set-up made one); L quits.
    const char *const helperbinds = "n = 0; q = []; "
                                    "editbind S [n = (+ $n 1); savemap (concatword e $n); "
                                    "if (strcmp $q []) [] [setselpos (at $q 0) (at $q 1) (at $q 2)]; echo saved $n]; "
                                    "editbind L [echo done; quit]; ";
}


TEST(stdedit, defaultbindspushpullcopypasteandundo)
{
    if(!getenv("DISPLAY")) SKIP_MISSING("no display");
    if(!havetool("xdotool")) SKIP_MISSING("xdotool is needed (scripts/setup.sh installs it)");
    // An X server of its own: on the shared display another test's window
    // may hold the keyboard focus, and the keys would go nowhere.
    privatedisplay display;
    ASSERT_TRUE(display.start("640x480x24")) << "Xvfb is needed (scripts/setup.sh installs xvfb)";
    std::string home = freshhome("stdedit_");
    // O: clears a block of 7 x 7 x 7 cubes around the camera, then pulls a
    // cube out of the camera's: q, the solid cube to work on; every edit of
    // the keys stays inside the cleared block. The baked light is cleared
    // first so that the cubes an edit touches save as they did before, and
    // the selection is made again so that the first key records an undo step
    // of its own. I: moves the selection two cubes along x.
    std::string binds = std::string("hudgun 0; consize 0; edittoggle; editinview 0; gridpower 4; ") + helperbinds +
                        "editbind O [clearlightmaps; p = (getcampos); "
                        "loop i 7 [loop j 7 [loop k 7 [setselpos (+ (at $p 0) (* (- $i 3) 16)) (+ (at $p 1) (* (- $j 3) 16)) "
                        "(+ (at $p 2) (* (- $k 3) 16)); delcube]]]; "
                        "setselpos (at $p 0) (at $p 1) (at $p 2); editface -1 1; q = (getselpos); "
                        "cancelsel; setselpos (at $q 0) (at $q 1) (at $q 2); savemap e0; echo ready]; "
                        "editbind I [movesel 2 0; echo moved]";
    // The keys under test, each followed by a save.
    std::string log = presskeys(home, "havnhall", binds,
                                {
                                    "f",          // e1: q pushed away
                                    "z",          // e2: the push undone
                                    "r",          // e3: a layer pulled out of q
                                    "z",          // e4: the pull undone
                                    "c",          // e5: q copied (no change)
                                    "i:moved v",  // e6: pasted two cubes along
                                    "z",          // e7: the paste undone
                                });
    // Both edit scripts were read at start-up.
    EXPECT_EQ(log.find("could not read"), std::string::npos) << log;
    EXPECT_FALSE(same(home, 0, 1)) << "F pushed nothing";
    EXPECT_TRUE(same(home, 0, 2)) << "Z did not undo the push";
    EXPECT_FALSE(same(home, 0, 3)) << "R pulled nothing";
    EXPECT_FALSE(same(home, 1, 3)) << "R did what F did";
    EXPECT_TRUE(same(home, 0, 4)) << "Z did not undo the pull";
    EXPECT_TRUE(same(home, 0, 5)) << "C changed the map";
    EXPECT_FALSE(same(home, 0, 6)) << "V pasted nothing";
    EXPECT_TRUE(same(home, 0, 7)) << "Z did not undo the paste";
    EXPECT_EQ(log.find("nothing more to undo"), std::string::npos) << log;
    if(!HasFailure()) (void)system(("rm -rf '" + home + "'").c_str());
}

TEST(stdedit, heightmapkeysbrushtheterrain)
{
    if(!getenv("DISPLAY")) SKIP_MISSING("no display");
    if(!havetool("xdotool")) SKIP_MISSING("xdotool is needed (scripts/setup.sh installs it)");
    privatedisplay display;
    ASSERT_TRUE(display.start("640x480x24")) << "Xvfb is needed (scripts/setup.sh installs xvfb)";
    std::string home = freshhome("stdedithmap_");
    // O: the baked light cleared. M turns heightmap mode on for the face
    // under the cursor (lit_room's camera starts facing a wall), the wheel
    // picks the next brush, R pulls and F pushes under it. A pull and
    // its undo come first, so that the region the brush touches has lost
    // its light before the maps compared are saved.
    std::string binds = std::string("hudgun 0; consize 0; edittoggle; editinview 0; gridpower 3; ") + helperbinds +
                        "editbind O [clearlightmaps; savemap e0; echo ready]";
    std::string log = presskeys(home, "lit_room", binds,
                                {
                                    "m:heightmap_mode_on click4:heightmap_brush:_round_4_sharp",  // e1
                                    "r z",  // e2: pulled and undone
                                    "r",    // e3: pulled
                                    "z",    // e4: undone
                                    "f",    // e5: pushed
                                    "z",    // e6: undone
                                });
    EXPECT_NE(log.find("\nheightmap mode on\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nheightmap brush: round 4 sharp\n"), std::string::npos) << log;
    EXPECT_TRUE(same(home, 0, 1)) << "M or the wheel changed the map";
    EXPECT_FALSE(same(home, 2, 3)) << "R pulled nothing in heightmap mode";
    EXPECT_TRUE(same(home, 2, 4)) << "Z did not undo the pull";
    EXPECT_FALSE(same(home, 2, 5)) << "F pushed nothing in heightmap mode";
    EXPECT_FALSE(same(home, 3, 5)) << "F did what R did";
    EXPECT_TRUE(same(home, 2, 6)) << "Z did not undo the push";
    if(!HasFailure()) (void)system(("rm -rf '" + home + "'").c_str());
}
