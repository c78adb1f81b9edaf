// Two players in one game as a user sees them (tests/game/twoplayers_check.py):
// the program on a dedicated server, a protocol peer stepping in front of it.
#include <gtest/gtest.h>

#include <string>

#include "testfiles.h"

TEST(twoplayers, secondplayershowsinfrontofthefirst)
{
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/game' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' GLIMMERHAVN_SOURCE='" GLIMMERHAVN_SOURCE
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore twoplayers_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
