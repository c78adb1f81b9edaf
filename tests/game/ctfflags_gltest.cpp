// The flags of capture-the-flag in a real player's view on the shipped team
// map (tests/game/ctfflags_check.py): the windowed program on a dedicated
// server in ctf shows its base's flag where the same view in ffa shows none.
#include <gtest/gtest.h>

#include <string>

#include "testfiles.h"

TEST(ctfflags, flagmodelsshowinctfandnotinffa)
{
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/game' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore ctfflags_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
