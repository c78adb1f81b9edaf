// The headless client against the real dedicated server and against
// servers of the protocol kit (tests/net/session_check.py).
#include <gtest/gtest.h>

#include <string>

#include "testfiles.h"

namespace
{
    std::string runcheck(const char *name)
    {
        return commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                             "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore session_check.py " +
                             std::string(name) + " 2>&1; echo rc=$?");
    }
}

// Joins, says "hello"; both logs show it.
TEST(sessionpeers, joinsthededicatedserverandsayshello)
{
    std::string out = runcheck("Dedicated.test_joins_and_says_hello");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// Two real clients on one server: each sees the other join and speak.
TEST(sessionpeers, twoclientsseeeachother)
{
    std::string out = runcheck("Dedicated.test_two_clients_see_each_other");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// alice ignores bob: his chat reaches carol and the server but not alice,
// and his leaving takes him off her list.
TEST(sessionpeers, ignoredplayerisnotheard)
{
    std::string out = runcheck("Dedicated.test_ignored_player_is_not_heard");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

TEST(sessionpeers, protocolmismatchdisconnects)
{
    std::string out = runcheck("ScriptedServer.test_protocol_mismatch");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// The intro's password answer, names from the server, an illegal type
// inside a block and at the top level.
TEST(sessionpeers, introsnamesandillegalmessages)
{
    std::string out = runcheck("ScriptedServer.test_intro_names_and_illegal_messages");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// Dead on the server's word, the client asks to spawn once per game second.
TEST(sessionpeers, respawnasksoncepersecond)
{
    std::string out = runcheck("ScriptedServer.test_respawn_requests_once_per_second");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// A spawn state answered with the life and gun, a frag line and the end of
// the match from a scripted server.
TEST(sessionpeers, spawndeathandintermission)
{
    std::string out = runcheck("ScriptedServer.test_spawn_death_and_intermission");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// A protocol peer's pistol hit on the headless client: the server's damage
// (35, armour 17, health 73) reaches the peer and the client feels it; and
// between two peers, hits the server's positions rule out deal nothing while
// a lagged shot counts.
TEST(sessionpeers, pistolshotreachesthegameclient)
{
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore shot_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// Capture-the-flag on the dedicated server and the shipped team map: the
// welcome lists the map's flags, a protocol peer takes the enemy flag and
// scores at its own.
TEST(sessionpeers, ctftakeandscoreonthededicatedserver)
{
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore ctf_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// Capture on the shipped team map: a protocol peer converts a base, both
// peers see every change and the point, a late joiner's welcome lists the
// owner.
TEST(sessionpeers, capturebaseconvertsandscoresonthededicatedserver)
{
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore capture_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// Collect on the shipped team map: a protocol peer shoots another, takes the
// skull he drops and delivers it at the enemy base for a point, which the
// server logs.
TEST(sessionpeers, collectkilltakeanddeliveronthededicatedserver)
{
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore collect_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
