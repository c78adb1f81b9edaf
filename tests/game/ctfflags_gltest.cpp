// Capture-the-flag with real players on the shipped team map
// (tests/game/ctfflags_check.py): the windowed program on a dedicated server
// in ctf shows its base's flag where the same view in ffa shows none; it
// walks over the enemy flag and home again beside a headless player of the
// other team, its HUD showing the carried flag and its scoreboard the point.
// The two checks run as tests of their own, side by side: each steers a
// software-drawn window by what its positions show, which takes its time.
#include <gtest/gtest.h>

#include <string>

#include "testfiles.h"

namespace
{
    // The check's output for one of its cases; ends in "OK" and rc=0 when it passed.
    std::string runcheck(const char *name)
    {
        return commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/game' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                             "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore ctfflags_check.py FlagsInView." +
                             std::string(name) + " 2>&1; echo rc=$?");
    }
}

TEST(ctfflags, flagshowsinctfandnotinffa)
{
    std::string out = runcheck("test_flag_shows_in_ctf_and_not_in_ffa");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("Ran 1 test"), std::string::npos) << out;
}

TEST(ctfflags, arealplayercaptures)
{
    std::string out = runcheck("test_alice_captures_the_enemy_flag");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("Ran 1 test"), std::string::npos) << out;
}
