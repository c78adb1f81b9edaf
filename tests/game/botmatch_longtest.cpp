// Whole bot matches on the dedicated server (tests/game/botmatch_check.py):
// bots walk and frag in ffa, take and score a flag in ctf and take a base in
// capture, on the shipped maps with their waypoint files.
#include <gtest/gtest.h>

#include <string>

#include "testfiles.h"

TEST(botmatch, botsplayffactfandcaptureonthededicatedserver)
{
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/game' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore botmatch_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
