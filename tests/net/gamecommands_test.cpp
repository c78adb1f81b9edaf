// The game client's mode, map and match commands over the network
// (tests/net/gamecommands_check.py), against a server of the protocol kit.
#include <gtest/gtest.h>

#include <string>

#include "testfiles.h"

namespace
{
    std::string runcheck(const char *name)
    {
        return commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                             "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore gamecommands_check.py " +
                             std::string(name) + " 2>&1; echo rc=$?");
    }
}

// Refused modes, the fallback for an announced local-only mode, and `map`
// as a vote in the chosen mode.
TEST(gamecommandpeers, modesandmapvotes)
{
    std::string out = runcheck("ScriptedServer.test_modes_and_map_votes");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// Speed, pause and server commands are asked of a remote server; what it
// announces is shown.
TEST(gamecommandpeers, speedpauseandservercommands)
{
    std::string out = runcheck("ScriptedServer.test_speed_pause_and_server_commands");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
