// The game server's info replies on the engine server's stand-in: the
// ordinary reply's attributes in each server state, the extended info's
// uptime, player records and team lists, and the reply budget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/modeinterface.h"
#include "net/damage.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/privileges.h"
#include "net/server.h"
#include "physics/physics.h"
#include "script/script.h"
#include "serverharness.h"
#include "shared/packing.h"

using namespace serverharness;
using server::servplayer;

namespace
{
    enum { coopedit = 1, teamplay = 2, demomode = -1 };

    // One reply datagram read back: packed ints, strings and raw bytes in
    // the order the test asks for them.
    struct replyreader
    {
        std::vector<uchar> bytes;
        bytebuf in;
        explicit replyreader(const std::vector<uchar> &b) : bytes(b), in(bytes.data(), int(bytes.size())) {}
        int i() { return in.unpackint(); }
        std::vector<int> ints(int n)
        {
            std::vector<int> out;
            for(int k = 0; k < n; k++) out.push_back(i());
            return out;
        }
        std::string s()
        {
            std::string out;
            for(int c; (c = in.unpackint()) != 0 && !in.overread();) out += char(c);
            return out;
        }
        bool ended() const { return in.remaining() == 0 && !in.overread(); }
    };

    struct inforeply : fixture
    {
        void SetUp() override
        {
            fixture::SetUp();
            initargidents();
            server::extinfoip = 0;
            serverseconds = 0;
            maxclients = 8;
        }
        void TearDown() override
        {
            setsvar("serverpass", "");
            setsvar("serverdesc", "");
            fixture::TearDown();
        }

        // Answers a query of these packed ints (or raw bytes) as the engine
        // server does: the reply is written after the request in one buffer.
        void ask(const std::vector<int> &request)
        {
            growarray<uchar> b;
            for(int v : request) appendpackedint(b, v);
            askbytes(std::vector<uchar>(b.buf, b.buf + b.length));
        }
        void askbytes(const std::vector<uchar> &request)
        {
            static uchar storage[5000];
            std::copy(request.begin(), request.end(), storage);
            bytebuf req(storage, int(request.size())), reply(storage, sizeof(storage));
            reply.position = int(request.size());
            server::answerinfoquery(req, reply);
        }
    };
}

// The ordinary reply after the echoed request: players, the attributes as
// each server state shows them, map and description.
TEST_F(inforeply, ordinaryreplyattributes)
{
    struct statecase
    {
        const char *what;
        int mode, gametime, speed;
        bool paused;
        const char *pass;
        int mastermode, mastermask;
        std::vector<int> attributes;
    } cases[] = {
        {"ffa, 75.5 s left", 0, 524500, 100, false, "", 0, 0x100F, {260, 0, 75, 8, 0}},
        {"paused at speed 100", 0, 0, 100, true, "", 0, 0x100F, {260, 0, 600, 8, 0, 1, 100}},
        {"running at speed 50", 0, 0, 50, false, "", 0, 0x100F, {260, 0, 600, 8, 0, 0, 50}},
        {"time over", 0, 700000, 100, false, "", 0, 0x100F, {260, 0, 0, 8, 0}},
        {"a password shows 4", 0, 0, 100, false, "secret", 2, 0x100F, {260, 0, 600, 8, 4}},
        {"locked", 0, 0, 100, false, "", 2, 0x100F, {260, 0, 600, 8, 2}},
        {"open, master needs auth", 0, 0, 100, false, "", 0, 0x3, {260, 0, 600, 8, -1}},
        {"veto, master needs auth", 0, 0, 100, false, "", 1, 0x3, {260, 0, 600, 8, 1}},
        {"coop edit has no clock", coopedit, 0, 100, false, "", 0, 0x100F, {260, 1, 0, 8, 0}},
        {"local-only demo mode", demomode, 0, 100, false, "", 0, 0x100F, {260, -1, 0, 8, 3}},
        {"a mode outside the table", 99, 0, 100, false, "", 0, 0x100F, {260, 99, 0, 8, 3}},
    };
    for(const statecase &c : cases)
    {
        TearDown();
        SetUp();
        addclient(0);
        addclient(1);
        addbot(0, 0);
        server::gamemode = c.mode;
        server::gametime = c.gametime;
        server::gamespeed = c.speed;
        server::gamepaused = c.paused;
        server::mastermode = c.mastermode;
        server::mastermask = c.mastermask;
        setsvar("serverpass", c.pass);
        setsvar("serverdesc", "Harbour \f3night");
        copybounded(server::mapname, "havnhall");
        ask({7});
        ASSERT_EQ(inforeplies.size(), 1u) << c.what;
        replyreader r(inforeplies[0]);
        EXPECT_EQ(r.i(), 7) << c.what;
        EXPECT_EQ(r.i(), 2) << c.what << ": bots are not counted";
        int n = r.i();
        EXPECT_EQ(r.ints(n), c.attributes) << c.what;
        EXPECT_EQ(r.s(), "havnhall") << c.what;
        EXPECT_EQ(r.s(), "Harbour \f3night") << c.what;
        EXPECT_TRUE(r.ended()) << c.what;
    }
}

// Requests that are not an extended one: an empty datagram, a longer one
// echoed whole, and a leading int other than 0.
TEST_F(inforeply, anyotherrequestgetstheordinaryreply)
{
    askbytes({});
    askbytes({0x41, 0x42, 0x43});
    ask({1000000});
    ASSERT_EQ(inforeplies.size(), 3u);
    replyreader empty(inforeplies[0]);
    EXPECT_EQ(empty.i(), 0);
    EXPECT_EQ(empty.i(), 5);
    std::vector<uchar> echoed(inforeplies[1].begin(), inforeplies[1].begin() + 3);
    EXPECT_EQ(echoed, (std::vector<uchar>{0x41, 0x42, 0x43}));
    replyreader big(inforeplies[2]);
    EXPECT_EQ(big.i(), 1000000);
    EXPECT_EQ(big.i(), 0);
    EXPECT_EQ(big.i(), 5);
}

// The extended info's answers: the acknowledgement and version, then uptime,
// errors, and the team list of a mode without teams.
TEST_F(inforeply, extendedanswers)
{
    serverseconds = 4321;
    server::gametime = 540000;
    addclient(0);
    struct extcase
    {
        std::vector<int> request, answer;
    } cases[] = {
        {{0, 0}, {0, 0, -1, 105, 4321}},
        {{0}, {0, -1, 105, 4321}},           // no command reads as uptime
        {{0, 1, 5}, {0, 1, 5, -1, 105, 1}},  // no client 5
        {{0, 7}, {0, 7, -1, 105, 1}},        // unknown command
        {{0, 2}, {0, 2, -1, 105, 1, 0, 60}}, // ffa: no teams, mode, seconds
    };
    for(const extcase &c : cases)
    {
        inforeplies.clear();
        ask(c.request);
        ASSERT_EQ(inforeplies.size(), 1u);
        replyreader r(inforeplies[0]);
        EXPECT_EQ(r.ints(int(c.answer.size())), c.answer);
        EXPECT_TRUE(r.ended());
    }
}

// Player listing: the list of client numbers first, then one record per
// player ending in three address bytes (zero unless `extinfoip` is set, and
// always for bots).
TEST_F(inforeply, playerrecords)
{
    servplayer *a = addclient(0, "good", -1, 0, 0x0403020A);
    servplayer *b = addclient(3, "evil", -1, 0, 0x0807060A);
    servplayer *bot = addbot(0, 0, "evil");
    copybounded(a->name, "alice");
    a->ping = 42;
    a->frags = 5;
    a->flags = 1;
    a->deaths = 2;
    a->teamkills = 1;
    a->damagedealt = 300;
    a->damagefired = 1000;
    a->life.health = 90;
    a->life.armour = 25;
    a->life.gunselect = 4;
    a->privilege = 1;
    b->damagefired = 1; // below 2 divides by 1
    b->damagedealt = 7;
    for(int ip : {0, 1})
    {
        inforeplies.clear();
        server::extinfoip = ip;
        ask({0, 1, -1});
        ASSERT_EQ(inforeplies.size(), 4u);
        replyreader list(inforeplies[0]);
        EXPECT_EQ(list.ints(9), (std::vector<int>{0, 1, -1, -1, 105, 0, -10, 0, 3}));
        EXPECT_EQ(list.i(), bot->clientnumber);
        EXPECT_TRUE(list.ended());

        replyreader ra(inforeplies[1]);
        EXPECT_EQ(ra.ints(9), (std::vector<int>{0, 1, -1, -1, 105, 0, -11, 0, 42}));
        EXPECT_EQ(ra.s(), "alice");
        EXPECT_EQ(ra.s(), "good");
        EXPECT_EQ(ra.ints(10), (std::vector<int>{5, 1, 2, 1, 30, 90, 25, 4, 1, statealive}));
        std::vector<uchar> tail(inforeplies[1].end() - 3, inforeplies[1].end());
        EXPECT_EQ(tail, ip ? (std::vector<uchar>{10, 2, 3}) : (std::vector<uchar>{0, 0, 0}));

        replyreader rb(inforeplies[2]);
        rb.ints(9);
        rb.s();
        rb.s();
        EXPECT_EQ(rb.ints(5)[4], 700);
        std::vector<uchar> bottail(inforeplies[3].end() - 3, inforeplies[3].end());
        EXPECT_EQ(bottail, (std::vector<uchar>{0, 0, 0}));
    }
    // One player asked for by number.
    inforeplies.clear();
    ask({0, 1, 3});
    ASSERT_EQ(inforeplies.size(), 2u);
    replyreader one(inforeplies[0]);
    EXPECT_EQ(one.ints(8), (std::vector<int>{0, 1, 3, -1, 105, 0, -10, 3}));
    EXPECT_TRUE(one.ended());
}

// A listing goes out whole or not at all: one short of the datagrams it
// needs sends nothing.
TEST_F(inforeply, playerlistingwithinthebudget)
{
    addclient(0);
    addclient(1);
    inforeplybudget = 2;
    ask({0, 1, -1});
    EXPECT_TRUE(inforeplies.empty());
    EXPECT_EQ(inforeplybudget, 2);
    inforeplybudget = 3;
    ask({0, 1, -1});
    EXPECT_EQ(inforeplies.size(), 3u);
    EXPECT_EQ(inforeplybudget, 0);
    ask({7});
    EXPECT_EQ(inforeplies.size(), 3u);
}

// Team modes list the players' teams with their frag totals, each once and
// without spectators; a mode with its own scores lists those first and
// shows other teams with 0; a mode's own fields follow each team or -1.
TEST_F(inforeply, teamlists)
{
    server::gamemode = teamplay;
    server::gametime = 590500;
    addclient(0, "good");
    addclient(1, "evil");
    addclient(2, "good");
    servplayer *s = addclient(3, "onlooker");
    s->playstate = statespectator;
    server::addteamscore("good")->score = 12;
    ask({0, 2});
    ASSERT_EQ(inforeplies.size(), 1u);
    replyreader r(inforeplies[0]);
    EXPECT_EQ(r.ints(7), (std::vector<int>{0, 2, -1, 105, 0, teamplay, 9}));
    EXPECT_EQ(r.s(), "good");
    EXPECT_EQ(r.ints(2), (std::vector<int>{12, -1}));
    EXPECT_EQ(r.s(), "evil");
    EXPECT_EQ(r.ints(2), (std::vector<int>{0, -1}));
    EXPECT_TRUE(r.ended());

    struct scoredmode : server::servmode
    {
        bool hasteamscores() const override { return true; }
        void listteamscores(growarray<teamscore> &scores) const override { scores.add({"red", 3}); }
        bool writeextteaminfo(const char *team, packetwriter &p) override
        {
            if(strcmp(team, "red")) return false;
            p.packint(2);
            p.packint(77);
            return true;
        }
    } mode;
    server::activemode = &mode;
    inforeplies.clear();
    ask({0, 2});
    ASSERT_EQ(inforeplies.size(), 1u);
    replyreader m(inforeplies[0]);
    m.ints(7);
    EXPECT_EQ(m.s(), "red");
    EXPECT_EQ(m.ints(3), (std::vector<int>{3, 2, 77}));
    EXPECT_EQ(m.s(), "good");
    EXPECT_EQ(m.ints(2), (std::vector<int>{0, -1}));
    EXPECT_EQ(m.s(), "evil");
    EXPECT_EQ(m.ints(2), (std::vector<int>{0, -1}));
    EXPECT_TRUE(m.ended());
    server::activemode = nullptr;
}

TEST(inforeplycompatible, firstattributeistheprotocol)
{
    const int ours[] = {260, 0}, older[] = {259};
    EXPECT_TRUE(server::replycompatible(2, ours));
    EXPECT_FALSE(server::replycompatible(1, older));
    EXPECT_FALSE(server::replycompatible(0, ours));
}
