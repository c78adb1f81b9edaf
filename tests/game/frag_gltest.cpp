// A frag between two real players (tests/game/frag_check.py): on a dedicated
// server, the windowed program, aimed and fired with X input, kills the
// headless one; both print it and the first one's view showed the second.
#include <gtest/gtest.h>

#include <string>

#include "testfiles.h"

TEST(frag, onerealplayerfragsanother)
{
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/game' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore frag_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
