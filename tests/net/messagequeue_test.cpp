// The client's message builder and queue, sent to a python3-enet server and
// read back by the protocol kit; position records written and read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <enet/enet.h>

#include "game/messagequeue.h"
#include "game/session.h"
#include "game/players.h"
#include "game/positions.h"
#include "net/client.h"
#include "net/messages.h"
#include "net/server.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "ui/console.h"
#include "peerrun.h"

namespace
{
    bool pumpuntil(const std::function<bool()> &done, int millis = 10000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
        while(std::chrono::steady_clock::now() < end)
        {
            if(done()) return true;
            serviceclientconnection();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    // The kit's reading of a packet's messages.
    std::vector<std::string> decoded(const std::string &hex)
    {
        std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 hostpeers.py decode '" +
                                        hex + "'");
        std::vector<std::string> lines;
        std::istringstream in(out);
        for(std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    bool consolehas(const std::string &text)
    {
        for(int i = 0; i < conlines.count; i++) if(text == conlines.line(i).text) return true;
        return false;
    }

    // A connection to a python server that prints what it receives.
    struct queuetest : testing::Test
    {
        peerrun server;
        int port = 0;

        void SetUp() override
        {
            enet_initialize();
            initargidents();
            game::createlocalplayer();
            game::resetmessagequeue();
            port = server.startserver("15 -1");
            ASSERT_NE(port, 0) << "the peer server did not start";
            totalmillis = 100000;
            connectserver("127.0.0.1", port, "");
            ASSERT_TRUE(pumpuntil([] { return serverpeer != nullptr; }));
            // The server's welcome lets the queue take messages.
            ASSERT_TRUE(pumpuntil([] { return game::isconnected(); }));
        }

        void TearDown() override
        {
            closeconnection(false, true);
            game::resetmessagequeue();
        }

        // The channel-1 packets the server got so far, as hex.
        std::vector<std::string> received()
        {
            std::vector<std::string> out;
            for(const std::string &l : server.lines()) if(l.rfind("1 ", 0) == 0 || l == "1") out.push_back(l.size() > 2 ? l.substr(2) : "");
            return out;
        }
    };
}

TEST_F(queuetest, messagesleaveasonepacketinorder)
{
    gameplayer bot;
    bot.clientnum = 130;
    const int list[] = { 4, 9, -1 };
    game::lastpingmillis = totalmillis; // no ping this time
    ASSERT_TRUE(game::composemessage(msgtext, "rcs", game::localgameplayer, "hi"));
    ASSERT_TRUE(game::composemessage(msgsound, "ci", game::localgameplayer, 7));
    ASSERT_TRUE(game::composemessage(msgsuicide, "rc", &bot));       // the bot speaks: prefix
    ASSERT_TRUE(game::composemessage(msgsuicide, "rci0", &bot));     // same bot, no prefix; i0 adds nothing
    ASSERT_TRUE(game::composemessage(msgtaunt, "rc", game::localgameplayer));  // back to the own player
    ASSERT_TRUE(game::composemessage(msgmapcrc, "rsi", "map", 77));
    ASSERT_TRUE(game::composemessage(msgitemlist, "rv", 3, list));
    game::sendqueuedmessages();
    flushclient();
    ASSERT_TRUE(pumpuntil([&] { return !received().empty(); }));
    std::vector<std::string> got = decoded(received()[0]);
    std::vector<std::string> want = { "msgtext hi", "msgsound 7", "msgfrombot 130", "msgsuicide", "msgsuicide",
                                      "msgfrombot -1", "msgtaunt", "msgmapcrc map 77",
                                      "? 36 4 9 255" }; // the kit hands back an item list's bytes
    EXPECT_EQ(got, want);
    EXPECT_TRUE(game::messagequeue.empty());
    EXPECT_EQ(game::messagecn, -1);
}

TEST_F(queuetest, everytickendsinapacketwithapingwhendue)
{
    game::lastpingmillis = totalmillis - 100;
    game::sendqueuedmessages(); // nothing queued, no ping due: an empty packet
    totalmillis += 200;
    game::sendqueuedmessages(); // 300 ms since the last ping: a ping
    flushclient();
    ASSERT_TRUE(pumpuntil([&] { return received().size() >= 2; }));
    std::vector<std::string> got = received();
    EXPECT_EQ(got[0], "");
    EXPECT_EQ(decoded(got[1]), std::vector<std::string>{ "msgping " + std::to_string(totalmillis) });
    EXPECT_EQ(game::lastpingmillis, totalmillis);
}

TEST(messagebuilder, refusedwhennotinagameortoolong)
{
    initargidents();
    game::createlocalplayer();
    game::resetmessagequeue();
    EXPECT_FALSE(game::composemessage(msgtaunt, "r"));
    EXPECT_TRUE(game::messagequeue.empty());

    addlocalclient();
    // Joining queues the game start's own messages.
    game::resetmessagequeue();
    // 4000 characters of code 128 take three bytes each: far past the
    // scratch buffer; a cut message would be misread by the server.
    std::string text(4000, '\x80');
    clearconsole();
    EXPECT_FALSE(game::composemessage(msgtext, "rcs", game::localgameplayer, text.c_str()));
    EXPECT_TRUE(game::messagequeue.empty());
    EXPECT_TRUE(consolehas("message 5 too long to send"));
    EXPECT_TRUE(game::composemessage(msgtaunt, "r"));
    EXPECT_FALSE(game::messagequeue.empty());
    droplocalclients(true);
    game::resetmessagequeue();
}

TEST(messagebuilderdeath, sizemismatchendstheprogram)
{
    initargidents();
    game::createlocalplayer();
    EXPECT_DEATH({
        addlocalclient();
        game::composemessage(msgsound, "rii", 1, 2);
    }, "inconsistent msg size for 6 \\(3 != 2\\)");
}

TEST(positions, directionpacking)
{
    struct { float yaw, pitch; int want; } cases[] = {
        { 359.9f, -90, 359 }, { 0, 90, 180 * 360 }, { -360, 0, 90 * 360 }, { -1, 0, 359 + 90 * 360 },
        { 720.5f, 100, 0 + 180 * 360 }, { 45, -100, 45 },
    };
    for(auto &c : cases) EXPECT_EQ(game::packdirection(c.yaw, c.pitch), c.want) << c.yaw << " " << c.pitch;
    float yaw, pitch;
    game::unpackdirection(359 + 90 * 360, yaw, pitch);
    EXPECT_EQ(yaw, 359);
    EXPECT_EQ(pitch, 0);
}

TEST(positions, recordsroundtrip)
{
    initargidents();
    game::createlocalplayer();
    struct { float x, y, z; float speed; size_t bytes; } cases[] = {
        { 10, 20, 30, 0, 16 },                      // standing still: the short record
        { 65535 / 16.0f, 1, 1, 0, 16 },             // the largest two-byte coordinate
        { 65536 / 16.0f, 1, 1, 0, 17 },             // needs the third byte
        { -5, -6.5f, 1, 0, 18 },                    // negatives always take three
        { 1, 1, 1, 300, 17 },                       // a speed above 255 takes two bytes
    };
    gameplayer *remote = game::clientslot(7);
    ASSERT_NE(remote, nullptr);
    for(auto &c : cases)
    {
        gameplayer src;
        src.clientnum = 7;
        src.lifesequence = remote->lifesequence;
        src.physstate = physfloat;
        src.pos = vec3f(c.x, c.y, c.z + src.eyeheight);
        src.vel = vec3f(0, c.speed, 0);
        src.yaw = 90;
        src.pitch = -30;
        src.move = -1;
        src.strafe = 1;
        uchar buf[64];
        packetwriter q(buf, sizeof(buf));
        game::packposition(&src, q);
        EXPECT_EQ(size_t(q.position), c.bytes) << c.x;
        bytebuf in(buf, q.position);
        remote->state = statealive;
        remote->smoothmillis = -1;
        game::handlepositions(in);
        EXPECT_FALSE(in.overread());
        EXPECT_NEAR(remote->pos.x, c.x, 1 / 16.0f) << c.x;
        EXPECT_NEAR(remote->pos.y, c.y, 1 / 16.0f) << c.x;
        EXPECT_NEAR(remote->pos.z - remote->eyeheight, c.z, 1 / 16.0f) << c.x;
        EXPECT_NEAR(remote->vel.magnitude(), c.speed, 1.0f) << c.x;
        EXPECT_EQ(remote->yaw, 90);
        EXPECT_EQ(remote->pitch, -30);
        EXPECT_EQ(remote->move, -1);
        EXPECT_EQ(remote->strafe, 1);
    }

    // A record of an earlier life is read and ignored.
    gameplayer src;
    src.clientnum = 7;
    src.lifesequence = remote->lifesequence + 1;
    src.pos = vec3f(500, 500, 500);
    uchar buf[64];
    packetwriter q(buf, sizeof(buf));
    game::packposition(&src, q);
    vec3f before = remote->pos;
    bytebuf in(buf, q.position);
    game::handlepositions(in);
    EXPECT_EQ(in.remaining(), 0);
    EXPECT_EQ(remote->pos.x, before.x);

    // Unknown types end the reading with an error.
    clearconsole();
    uchar bad[] = { msgdemopacket, 55, 1, 2 };
    bytebuf b(bad, sizeof(bad));
    game::handlepositions(b);
    EXPECT_TRUE(consolehas("\f3illegal network message (type)"));
    game::clientdisconnected(7, false);
}

// However often the frame runs, the tick sends one position packet and one
// message packet per 33 ms.
TEST_F(queuetest, tickssendonceper33ms)
{
    game::localgameplayer->clientnum = 3;
    game::localgameplayer->state = statealive;
    game::lastsendmillis = totalmillis;
    int start = totalmillis;
    for(int t = 0; t <= 330; t++)
    {
        totalmillis = start + t;
        if(t % 20 == 0) game::composemessage(msgtaunt, "r");
        game::networktick(false);
    }
    ASSERT_TRUE(pumpuntil([&] { return received().size() >= 10; }));
    pumpuntil([] { return false; }, 300);
    int positions = 0, messages = 0;
    for(const std::string &l : server.lines())
    {
        positions += l.rfind("0 ", 0) == 0;
        messages += l.rfind("1 ", 0) == 0 || l == "1";
    }
    EXPECT_EQ(messages, 10);
    EXPECT_EQ(positions, 10);
    game::localgameplayer->clientnum = -1;
}
