// The server's bot manager: who may add bots and how many, skills, hosts
// and their balance, team balancing, orphans, and bots going with the last
// human.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <enet/enet.h>

#include "game/tables.h"
#include "net/bots.h"
#include "net/gameevents.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/privileges.h"
#include "net/servplayer.h"
#include "packetbuilder.h"
#include "physics/physics.h"
#include "script/script.h"
#include "serverharness.h"
#include "shared/packing.h"

using namespace serverharness;
using server::servplayer;

namespace
{
    // The values are mode numbers: teamplay goes into server::gamemode in the team tests, and ffa
    // is sent as the mode of a map vote in the last test.
    enum { ffa = 0, teamplay = 2 };

    struct packet : packetbuilder<packet>
    {
    };

    // Limit, balancing flag and bot slots are server globals shared by all tests, so this fixture
    // sets a known state before each test and puts it back afterwards.
    struct bots : fixture
    {
        int savedlimit = 0;
        void SetUp() override
        {
            initargidents();
            fixture::SetUp();
            // Read before a test body can change the limit. TearDown writes it back, and
            // limitsandbalancingrequests compares against it to see that a refused request changed
            // nothing.
            savedlimit = server::serverbotlimit;
            server::botbalance = true;
        }
        void TearDown() override
        {
            // The bots go while the fixture is still set up. The loops that rebuild the server
            // between cases keep the same order.
            server::clearbots();
            server::serverbotlimit = savedlimit;
            server::botbalance = true;
            fixture::TearDown();
        }
        // Feeds one packet to the server as if client cn had sent it reliably on the message
        // channel, so requests pass the same checks as those from the network.
        void parse(int cn, const packet &pk)
        {
            // The packet is const, so the reader works on a copy; the copy has to outlive the
            // parse call because p reads from its buffer.
            growarray<uchar> copy;
            copy.putbytes(pk.b.buf, pk.b.length);
            bytebuf p(copy.buf, copy.length);
            server::parseclientpacket(cn, channelmessages, p, ENET_PACKET_FLAG_RELIABLE);
        }
        static int activebots()
        {
            int n = 0;
            // A slot can be null, and an orphan keeps its slot with host number -1. Neither counts
            // here, so the result can be lower than botslots.length.
            for(const servplayer *b : server::botslots) n += b && b->hostnumber >= 0;
            return n;
        }
        static int count(const std::vector<std::string> &texts, const std::string &text)
        {
            int n = 0;
            for(const std::string &t : texts) n += t == text;
            return n;
        }
    };
}

// Each case sends a number of add requests from one client and compares the bots made with the
// failure texts. An admin with limit 2 asking 34 times gets 32 bots and 2 failures, so the limit
// of 2 does not bind it.
TEST_F(bots, whomayaddbotsandhowmany)
{
    struct privcase
    {
        int privilege;
        bool local;
        int limit;        // serverbotlimit
        int asks;
        int made;
    } cases[] = {
        {server::privnone, false, 8, 3, 0},     // ignored, without an answer
        {server::privmaster, false, 2, 3, 2},   // the third fails
        {server::privauth, false, 2, 3, 2},
        {server::privadmin, false, 2, 34, 32},  // admins up to 32
        {server::privnone, true, 0, 34, 32},    // so does the local client
    };
    for(const privcase &c : cases)
    {
        servplayer *ci = addclient(0);
        ci->privilege = c.privilege;
        ci->islocal = c.local;
        server::serverbotlimit = c.limit;
        for(int i = 0; i < c.asks; i++) parse(0, packet().ints({msgaddbot, -1}));
        EXPECT_EQ(activebots(), c.made) << c.privilege << " " << c.local;
        // A request from a client with neither privilege nor local status is dropped silently, so
        // none of its 3 requests gives a text. Otherwise each request beyond those granted gives
        // one: a master with limit 2 asking 3 times gets 3 - 2 = 1.
        int failed = c.privilege == server::privnone && !c.local ? 0 : c.asks - c.made;
        EXPECT_EQ(count(servertexts(), "failed to create or assign bot"), failed) << c.privilege;
        // Client 0 is the only possible host, so every bot must belong to it.
        for(const servplayer *b : server::botslots)
            if(b) { EXPECT_EQ(b->hostnumber, 0); }
        // Each case needs an empty server and a new client 0. Only the base class is torn down and
        // set up again, so savedlimit keeps the value from before the first case.
        server::clearbots();
        fixture::TearDown();
        fixture::SetUp();
    }
}

TEST_F(bots, limitsandbalancingrequests)
{
    servplayer *master = addclient(0), *admin = addclient(1);
    master->privilege = server::privmaster;
    admin->privilege = server::privadmin;
    parse(0, packet().ints({msgbotlimit, 3}));  // masters may not
    EXPECT_EQ(server::serverbotlimit, savedlimit);
    // Requested limits are clamped to 0 to 32: 40 becomes 32, -5 becomes 0, and 5 stays.
    struct limitcase
    {
        int asked, set;
    } limits[] = {{40, 32}, {-5, 0}, {5, 5}};
    for(const limitcase &c : limits)
    {
        parse(1, packet().ints({msgbotlimit, c.asked}));
        EXPECT_EQ(server::serverbotlimit, c.set);
        // The three resulting limits differ, so each announcement must occur exactly once even if
        // the earlier texts are still in the list.
        EXPECT_EQ(count(servertexts(), "bot limit is now " + std::to_string(c.set)), 1) << c.asked;
    }
    // A master may switch balancing although its limit request was refused above. Any nonzero
    // value, such as the 7 below, switches it on.
    parse(0, packet().ints({msgbotbalance, 0}));
    EXPECT_FALSE(server::botbalance);
    parse(0, packet().ints({msgbotbalance, 7}));
    EXPECT_TRUE(server::botbalance);
    std::vector<std::string> texts = servertexts();
    EXPECT_EQ(count(texts, "bot team balancing is now disabled"), 1);
    EXPECT_EQ(count(texts, "bot team balancing is now enabled"), 1);
    // Removing: nothing there yet.
    parse(0, packet().ints({msgdelbot}));
    EXPECT_EQ(count(servertexts(), "failed to remove any bots"), 1);
}

TEST_F(bots, skillsandtheannouncement)
{
    addclient(0)->islocal = true;
    // Skills -1 and 0 ask the server to choose, and any result from 51 to 100 passes. Larger
    // requests are capped at 101, and values in range are kept exactly.
    struct skillcase
    {
        int asked, low, high;
    } cases[] = {{-1, 51, 100}, {0, 51, 100}, {500, 101, 101}, {1, 1, 1}, {77, 77, 77}};
    for(const skillcase &c : cases)
    {
        ASSERT_TRUE(server::createbot(c.asked, -1));
        const servplayer *b = server::botslots.last();
        EXPECT_GE(b->skill, c.low) << c.asked;
        EXPECT_LE(b->skill, c.high) << c.asked;
    }
    // The next frame announces every bot once, dead, named "bot".
    sent.clear();
    server::checkbots();
    std::vector<sentmessage> inits = sentoftype(msginitbot);
    ASSERT_EQ(inits.size(), 5u);
    for(size_t i = 0; i < inits.size(); i++)
    {
        // Five bots fill slots 0 to 4, so message 0 describes slot 4 and message 4 describes slot
        // 0.
        const servplayer *b = server::botslots[int(4 - i)];  // highest slot first
        std::vector<int> rest;
        EXPECT_EQ(inits[i].values[1], b->clientnumber);
        EXPECT_EQ(inits[i].values[2], 0);   // the host
        EXPECT_EQ(inits[i].values[3], 1);   // a bot
        EXPECT_EQ(inits[i].values[4], b->skill);
        EXPECT_EQ(b->playstate, statedead);
        EXPECT_EQ(b->botrefresh, 0);
    }
    sent.clear();
    // The first frame left botrefresh at 0 for each bot, so a second frame has nothing to
    // announce.
    server::checkbots();
    EXPECT_TRUE(sentoftype(msginitbot).empty());
}

TEST_F(bots, withoutanyhostthecreationfails)
{
    servplayer *watcher = addclient(0);
    watcher->playstate = statespectator;
    EXPECT_EQ(server::pickbothost(nullptr), nullptr);
    // A failed creation must not leave a slot behind, which the empty list below confirms.
    EXPECT_FALSE(server::createbot(50, -1));
    EXPECT_TRUE(server::botslots.empty());
    // Spectators may host when local, or privileged without a modified map.
    watcher->privilege = server::privmaster;
    EXPECT_EQ(server::pickbothost(nullptr), watcher);
    watcher->mapwarned = true;
    EXPECT_EQ(server::pickbothost(nullptr), nullptr);
    // Local status outweighs the map warning, which is still set here.
    watcher->islocal = true;
    EXPECT_EQ(server::pickbothost(nullptr), watcher);
}

// Follows one bot through losing its host, being adopted, losing its host again and being removed.
// The bot pointer stays usable up to the adoption because the same slot and object are reused.
TEST_F(bots, anorphanisadoptedwiththeaskedskill)
{
    servplayer *a = addclient(0);
    ASSERT_TRUE(server::createbot(60, -1));
    servplayer *bot = server::botslots[0];
    server::checkbots();
    // The host starts spectating and nobody else can take the bot.
    a->playstate = statespectator;
    server::shiftbotsof(a);
    EXPECT_EQ(bot->hostnumber, -1);
    EXPECT_TRUE(a->bots.empty());
    servplayer *b = addclient(1);
    // With an orphan waiting, createbot gives it to client 1 instead of taking a new slot. The
    // slot count stays 1 and the skill changes from 60 to 77.
    ASSERT_TRUE(server::createbot(77, -1));
    EXPECT_EQ(server::botslots.length, 1);
    EXPECT_EQ(server::botslots[0], bot);
    EXPECT_EQ(bot->hostnumber, 1);
    EXPECT_EQ(bot->skill, 77);
    ASSERT_EQ(b->bots.length, 1);
    // An orphan nobody adopts goes at the next refresh.
    b->playstate = statespectator;
    server::shiftbotsof(b);
    sent.clear();
    server::checkbots();
    EXPECT_EQ(server::botbyindex(0), nullptr);
    ASSERT_EQ(sentoftype(msgclientleft).size(), 1u);
    EXPECT_EQ(sentoftype(msgclientleft)[0].values[1], server::botnumberbase);
}

// Bots are spread so that host loads differ by at most one. Five bots on the first host end as 3
// and 2 once a second joins, while 2 and 1 is already even enough.
TEST_F(bots, hostsarebalanced)
{
    struct hostcase
    {
        int first, second;     // bots made while only the first host is there, then after the second joins
        int after1, after2;
    } cases[] = {{3, 1, 2, 2}, {2, 1, 2, 1}, {4, 0, 2, 2}, {5, 0, 3, 2}};
    for(const hostcase &c : cases)
    {
        servplayer *a = addclient(0);
        for(int i = 0; i < c.first; i++) ASSERT_TRUE(server::createbot(50, -1));
        servplayer *b = addclient(1);
        for(int i = 0; i < c.second; i++) ASSERT_TRUE(server::createbot(50, -1));
        // Going from 5 and 0 to 3 and 2 takes two moves; the counts are read only after two
        // frames.
        server::checkbots();
        server::checkbots();
        EXPECT_EQ(a->bots.length, c.after1) << c.first << "/" << c.second;
        EXPECT_EQ(b->bots.length, c.after2) << c.first << "/" << c.second;
        // A moved bot must agree with the list it sits in, since the link is kept on both sides.
        for(const servplayer *bot : b->bots) EXPECT_EQ(bot->hostnumber, 1);
        server::clearbots();
        fixture::TearDown();
        fixture::SetUp();
    }
}

TEST_F(bots, teamsarebalancedbymovingbots)
{
    server::gamemode = teamplay;
    servplayer *h1 = addclient(0, "good");
    addclient(1, "evil");
    h1->islocal = true;
    // Balancing stays off while both bots are put on "good" by hand, so the uneven teams last
    // until the refresh under test.
    server::botbalance = false;
    ASSERT_TRUE(server::createbot(50, -1));
    ASSERT_TRUE(server::createbot(50, -1));
    for(servplayer *b : server::botslots) copybounded(b->team, "good");
    // good 3, evil 1: one bot moves.
    server::botbalance = true;
    sent.clear();
    server::refreshbots();
    std::vector<sentmessage> moves = sentoftype(msgsetteam);
    ASSERT_EQ(moves.size(), 1u);
    std::vector<int> rest;
    // The bot in the lowest slot is the one moved; the human players keep their teams.
    EXPECT_EQ(moves[0].values[1], server::botslots[0]->clientnumber);
    growarray<server::teamsize> sizes;
    server::teamsizes(sizes);
    ASSERT_EQ(sizes.length, 2);
    EXPECT_EQ(sizes[0].count, 2);
    EXPECT_EQ(sizes[1].count, 2);
    EXPECT_STREQ(server::botslots[0]->team, "evil");
    // Balanced teams stay.
    sent.clear();
    server::refreshbots();
    EXPECT_TRUE(sentoftype(msgsetteam).empty());
}

// A player with an empty team name counts for no team. With no team occupied, "good" and "evil"
// are both listed at 0; with one of them occupied, the other follows at 0. Two occupied teams get
// no addition.
TEST_F(bots, teamsizesandthenewbotsteam)
{
    server::gamemode = teamplay;
    struct sizecase
    {
        std::vector<const char *> teams;
        std::string list;   // "team:count ..."
    } cases[] = {
        {{}, "good:0 evil:0 "},
        {{""}, "good:0 evil:0 "},
        {{"evil"}, "evil:1 good:0 "},
        {{"good"}, "good:1 evil:0 "},
        {{"red", "blue", "red"}, "red:2 blue:1 "},
        {{"b", "a"}, "a:1 b:1 "},   // ties by name
    };
    for(const sizecase &c : cases)
    {
        for(size_t i = 0; i < c.teams.size(); i++) addclient(int(i), c.teams[i]);
        growarray<server::teamsize> sizes;
        server::teamsizes(sizes);
        std::string list;
        for(const server::teamsize &t : sizes) list += std::string(t.team) + ":" + std::to_string(t.count) + " ";
        EXPECT_EQ(list, c.list);
        fixture::TearDown();
        fixture::SetUp();
        // The server was rebuilt, so team mode is set again for the next case and for the check
        // after the loop.
        server::gamemode = teamplay;
    }
    // With no team yet a new bot joins the last listed, "evil".
    addclient(0)->islocal = true;
    ASSERT_TRUE(server::createbot(50, -1));
    EXPECT_STREQ(server::botslots[0]->team, "evil");
}

TEST_F(bots, thebotsgowiththelasthuman)
{
    addclient(0);
    addclient(1);
    for(int i = 0; i < 4; i++) ASSERT_TRUE(server::createbot(50, -1));
    server::checkbots();
    // Client 1 remains and must take over the leaver's bots, so all 4 survive with one host.
    server::onclientleft(0);
    server::checkbots();
    EXPECT_EQ(activebots(), 4);
    ASSERT_NE(server::playerbynumber(1), nullptr);
    EXPECT_EQ(server::playerbynumber(1)->bots.length, 4);
    // Cleared just before the last human leaves, so the messages counted below are 1 for the human
    // plus 4 for the bots.
    sent.clear();
    server::onclientleft(1);
    server::checkbots();
    EXPECT_EQ(activebots(), 0);
    EXPECT_EQ(sentoftype(msgclientleft).size(), 5u);  // the human, then its four bots
}

TEST_F(bots, aspectatorhandsonitsbots)
{
    servplayer *a = addclient(0), *b = addclient(1);
    for(int i = 0; i < 2; i++) ASSERT_TRUE(server::createbot(50, -1));
    server::checkbots();
    ASSERT_EQ(a->bots.length, 1);
    server::forcespectator(a);
    EXPECT_TRUE(a->bots.empty());
    EXPECT_EQ(b->bots.length, 2);
    // Back in play, the next frames spread the bots again.
    a->playstate = statedead;
    // Assigning playstate directly bypasses leavespectator, which would have raised this flag, so
    // the test raises it.
    server::botrefresh = true;
    server::checkbots();
    server::checkbots();
    EXPECT_EQ(a->bots.length, 1);
    EXPECT_EQ(b->bots.length, 1);
    // A privileged spectator keeps its bots.
    b->privilege = server::privmaster;
    server::forcespectator(b);
    EXPECT_EQ(b->bots.length, 1);
    // A human leaving spectator mode has the bots looked at again.
    server::botrefresh = false;
    server::leavespectator(b);
    EXPECT_TRUE(server::botrefresh);
}

TEST_F(bots, apacketspeakingforabotgoesnofurtheroncethebotisgone)
{
    servplayer *a = addclient(0);
    ASSERT_TRUE(server::createbot(50, -1));
    server::checkbots();
    ASSERT_EQ(a->bots.length, 1);
    // The number is copied now because the map change removes the bot, after which a->bots no
    // longer holds it.
    int bot = a->bots[0]->clientnumber;
    // The only player's vote changes the map, which clears the bots; the
    // suicide after it spoke for the bot that was removed.
    while(!a->events.empty()) delete a->events.pop();
    // The packet holds two suicides: one in the removed bot's name, then one after -1 returns the
    // voice to the sender. The event queue was emptied beforehand, so a length of 1 means only the
    // second was queued.
    parse(0, packet().ints({msgfrombot, bot, msgmapvote}).s("somemap").ints({ffa, msgsuicide, msgfrombot, -1, msgsuicide}));
    EXPECT_EQ(activebots(), 0);
    EXPECT_EQ(server::playerbynumber(bot), nullptr);
    // The packet went on, the sender speaking for itself again.
    EXPECT_EQ(a->events.length, 1);
}
