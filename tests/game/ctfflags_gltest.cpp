// Capture-the-flag with real players on the shipped team map
// (tests/game/ctfflags_check.py): the windowed program on a dedicated server
// in ctf shows its base's flag where the same view in ffa shows none; it
// walks over the enemy flag and home again beside a headless player of the
// other team, its HUD showing the carried flag and its scoreboard the point.
#include <gtest/gtest.h>

#include <string>

#include "testfiles.h"

TEST(ctfflags, flagsshowandarealplayercaptures)
{
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/game' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore ctfflags_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
