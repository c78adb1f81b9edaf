// Bots shared between two clients of a dedicated server (tests/game/bots_check.py).
#include <gtest/gtest.h>

#include <string>

#include "testfiles.h"

TEST(botsonaserver, twoclientsshareandinherittheirbots)
{
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/game' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore bots_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
