// Cooperative editing through the dedicated server between headless
// clients and a protocol peer (tests/net/edits_check.py).
#include <gtest/gtest.h>

#include <string>

#include "testfiles.h"

namespace
{
    std::string runcheck(const char *name)
    {
        return commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                             "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore edits_check.py " +
                             std::string(name) + " 2>&1; echo rc=$?");
    }
}

// A new map, an entity and a map variable made on one client appear on the
// other; both save the same bytes.
TEST(editpeers, editsofoneclientreachanotherandbothsavethesamemap)
{
    std::string out = runcheck("Editing.test_edits_of_one_client_reach_another_and_both_save_the_same_map");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// A clipboard and undo steps that claim 2 GiB are read past; the client
// stays in step and small.
TEST(editpeers, hostilerelayedblocksarereadpast)
{
    std::string out = runcheck("Editing.test_hostile_relayed_blocks_are_read_past");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
