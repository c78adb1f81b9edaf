// Capture-the-flag, protect and hold on the game server: takes, returns,
// drops, scores and resets as the clients receive them, the spot lists the
// server believes, and the mode's answers to the game server.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/ctfmode.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/privileges.h"
#include "physics/physics.h"
#include "serverharness.h"
#include "shared/packing.h"
#include "world/entities.h"
#include "world/mapfile.h"

using namespace serverharness;
using server::ctfmode;
using server::servplayer;

namespace
{
    enum { ctf = 11, protect = 13, hold = 15, efficprotect = 18 };

    struct ctfmodetest : fixture
    {
        const vec3f goodspawn = vec3f(100, 100, 64), evilspawn = vec3f(900, 900, 64);

        void SetUp() override
        {
            fixture::SetUp();
            servmapentities.setlength(0);
            servmapname[0] = '\0';
        }
        void TearDown() override
        {
            ctfmode.clearmapspots();
            servmapentities.setlength(0);
            fixture::TearDown();
        }

        // The mode active on a map whose entities the server read: a flag
        // for each team (and, in hold, three bases).
        void start(int mode)
        {
            // A drop time of 0 means "not dropped": play starts later.
            if(!server::gametime) server::gametime = 1000;
            server::gamemode = mode;
            server::activemode = &ctfmode;
            copybounded(server::mapname, "twin");
            copybounded(servmapname, "twin");
            auto add = [](int type, const vec3f &o, int a2) {
                storedent &e = servmapentities.add();
                e = storedent();
                e.type = uchar(type);
                e.o = o;
                e.attr2 = short(a2);
            };
            add(entflag, goodspawn, 1);
            add(entflag, evilspawn, 2);
            add(entflag, vec3f(500, 500, 64), 3);   // no team: not a flag
            for(int k = 0; k < 3; k++) add(entbase, vec3f(300 + 100 * k, 500, 64), 0);
            ctfmode.resetmodestate();
            ctfmode.loadmapspots();
            sent.clear();
        }

        void take(servplayer *ci, int flag)
        {
            ci->lastpos = ctfmode.flags[flag].spawnloc;
            ctfmode.claimflag(ci, flag, ctfmode.flags[flag].version);
        }

        static std::vector<int> only(int type)
        {
            std::vector<sentmessage> m = sentoftype(type);
            return m.size() == 1 ? m[0].values : std::vector<int>();
        }
    };
}

TEST_F(ctfmodetest, flagscomefromtheserversmapandonlyonetakewinsaversion)
{
    start(ctf);
    ASSERT_EQ(ctfmode.flags.length, 2);
    EXPECT_FALSE(ctfmode.awaitingspots);
    servplayer *a = addclient(0, "evil"), *b = addclient(1, "evil");
    int version = ctfmode.flags[0].version;
    a->lastpos = b->lastpos = goodspawn;
    ctfmode.claimflag(a, 0, version);
    ctfmode.claimflag(b, 0, version);        // the same moment: stale now
    ctfmode.claimflag(b, 0, version + 1);    // carried already
    EXPECT_EQ(sentoftype(msgtakeflag).size(), 1u);
    EXPECT_EQ(only(msgtakeflag), (std::vector<int>{msgtakeflag, 0, 0, version + 1}));
    EXPECT_EQ(ctfmode.flags[0].owner, 0);
    // Requests that do not fit change nothing.
    sent.clear();
    servplayer *spectator = addclient(2, "good"), *teamless = addclient(3, "");
    spectator->playstate = statespectator;
    ctfmode.claimflag(spectator, 1, ctfmode.flags[1].version);
    ctfmode.claimflag(teamless, 1, ctfmode.flags[1].version);
    ctfmode.claimflag(b, 2, 0);
    ctfmode.claimflag(b, -1, 0);
    EXPECT_TRUE(sent.empty());
}

// Carrying the enemy flag to the own flag at home scores; the match ends at
// ten points, not at nine.
TEST_F(ctfmodetest, ascoreattenendsthematch)
{
    struct
    {
        int before;
        bool ends;
    } cases[] = {{8, false}, {9, true}};
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.before);
        TearDown();
        SetUp();
        start(ctf);
        servplayer *a = addclient(0, "good");
        a->flags = 4;
        ctfmode.scores[0] = c.before;
        take(a, 1);
        take(a, 0);
        std::vector<int> score = only(msgflagscore);
        // client, relay and its version, goal and its version, spawn index, team, score, flags
        EXPECT_EQ(score, (std::vector<int>{msgflagscore, 0, 1, 2, 0, 1, -1, 1, c.before + 1, 5}));
        EXPECT_EQ(ctfmode.flags[1].owner, -1);
        EXPECT_EQ(ctfmode.teamscoreof("good"), c.before + 1);
        EXPECT_EQ(server::intermission != 0, c.ends);
    }
}

TEST_F(ctfmodetest, droppedflagsreturnresetandbartheirdropper)
{
    start(ctf);
    servplayer *carrier = addclient(0, "evil"), *mate = addclient(1, "good");
    take(carrier, 0);
    carrier->lastpos = vec3f(400.03f, 300, 64);
    ctfmode.dropcarriedflags(carrier, nullptr);
    EXPECT_EQ(only(msgflagdropped), (std::vector<int>{msgflagdropped, 0, 0, 2, 6400, 4800, 1024}));
    EXPECT_EQ(ctfmode.flags[0].droploc.x, 400.0f);
    // Taken back once, dropped again: not a third time.
    ctfmode.claimflag(carrier, 0, ctfmode.flags[0].version);
    EXPECT_EQ(ctfmode.flags[0].owner, 0);
    ctfmode.dropcarriedflags(carrier, nullptr);
    sent.clear();
    ctfmode.claimflag(carrier, 0, ctfmode.flags[0].version);
    EXPECT_EQ(ctfmode.flags[0].owner, -1);
    // Its own team returns it at once.
    ctfmode.claimflag(mate, 0, ctfmode.flags[0].version);
    EXPECT_EQ(only(msgreturnflag), (std::vector<int>{msgreturnflag, 1, 0, 5}));
    EXPECT_EQ(ctfmode.flags[0].droptime, 0);
    // Left lying, a dropped flag goes home after ten seconds, score unchanged.
    take(carrier, 0);
    ctfmode.dropcarriedflags(carrier, nullptr);
    sent.clear();
    server::gametime += 9999;
    ctfmode.updatemode();
    EXPECT_TRUE(sentoftype(msgresetflag).empty());
    server::gametime += 1;
    ctfmode.updatemode();
    EXPECT_EQ(only(msgresetflag), (std::vector<int>{msgresetflag, 0, 8, -1, 1, 0}));
}

// A team mate's kill makes the killer the dropper, barred from the flag.
TEST_F(ctfmodetest, ateamkillbarsthekiller)
{
    start(ctf);
    servplayer *carrier = addclient(0, "evil"), *mate = addclient(1, "evil"), *other = addclient(2, "evil");
    server::gamemode = ctf;
    take(carrier, 0);
    ctfmode.ondied(carrier, mate);
    EXPECT_EQ(ctfmode.flags[0].dropper, 1);
    ctfmode.claimflag(mate, 0, ctfmode.flags[0].version);
    ctfmode.claimflag(mate, 0, ctfmode.flags[0].version);
    EXPECT_EQ(ctfmode.flags[0].owner, -1);
    // The killer's death clears the mark.
    ctfmode.ondied(mate, other);
    ctfmode.claimflag(mate, 0, ctfmode.flags[0].version);
    EXPECT_EQ(ctfmode.flags[0].owner, 1);
}

// In protect, a carrier killed within 64 units (and 24 up or down) of the
// flag's spawn returns it; farther away it drops.
TEST_F(ctfmodetest, protectreturnsaflagkillednearitsspawn)
{
    struct
    {
        vec3f offset;
        int message;
    } cases[] = {
        {vec3f(64, 0, 0), msgreturnflag},   {vec3f(45, 45, 24), msgreturnflag},
        {vec3f(65, 0, 0), msgflagdropped},  {vec3f(0, 0, 25), msgflagdropped},
        {vec3f(0, 0, -24), msgreturnflag},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.offset.x << " " << c.offset.y << " " << c.offset.z);
        TearDown();
        SetUp();
        start(protect);
        servplayer *guard = addclient(0, "good");
        take(guard, 0);
        ASSERT_EQ(ctfmode.flags[0].owner, 0);
        guard->lastpos = goodspawn + c.offset;
        sent.clear();
        ctfmode.ondied(guard, nullptr);
        EXPECT_EQ(sentoftype(c.message).size(), 1u);
        EXPECT_EQ(ctfmode.flags[0].owner, -1);
    }
}

// Protect: flags start hidden for 20 s; touching a visible enemy flag scores
// and hides it again; a dropped flag that resets costs its team a point.
TEST_F(ctfmodetest, protectscoresonvisibleenemyflags)
{
    server::gametime = 1000;
    start(protect);
    servplayer *a = addclient(0, "good");
    EXPECT_EQ(ctfmode.flags[1].hiddensince, 1000);
    take(a, 1);
    EXPECT_TRUE(sentoftype(msgflagscore).empty());
    server::gametime += 20000;
    ctfmode.updatemode();
    EXPECT_EQ(sentoftype(msgflagvisibility).size(), 2u);
    take(a, 1);
    EXPECT_EQ(ctfmode.teamscoreof("good"), 1);
    EXPECT_EQ(ctfmode.flags[1].hiddensince, server::gametime);
    // The own flag is carried to guard it, dropped far away and reset.
    take(a, 0);
    a->lastpos = vec3f(600, 600, 64);
    ctfmode.dropcarriedflags(a, nullptr);
    sent.clear();
    server::gametime += 10000;
    ctfmode.updatemode();
    std::vector<int> reset = only(msgresetflag);
    ASSERT_EQ(reset.size(), 6u);
    EXPECT_EQ(reset[4], 1);
    EXPECT_EQ(reset[5], 0);
    EXPECT_EQ(ctfmode.teamscoreof("good"), 0);
    EXPECT_EQ(ctfmode.flags[0].hiddensince, server::gametime);
}

TEST_F(ctfmodetest, holdscoresafter20secondsandmovestheflag)
{
    start(hold);
    ASSERT_EQ(ctfmode.holdspots.length, 3);
    ASSERT_EQ(ctfmode.flags.length, 1);
    EXPECT_GE(ctfmode.flags[0].spawnindex, 0);
    servplayer *a = addclient(0, "evil");
    take(a, 0);
    ASSERT_EQ(ctfmode.flags[0].owner, 0);
    sent.clear();
    server::gametime += 19999;
    ctfmode.updatemode();
    EXPECT_TRUE(sent.empty());
    server::gametime += 1;
    ctfmode.updatemode();
    std::vector<int> score = only(msgflagscore);
    ASSERT_EQ(score.size(), 10u);
    EXPECT_EQ(score[7], 2);   // team evil
    EXPECT_EQ(score[8], 1);
    EXPECT_EQ(ctfmode.flags[0].owner, -1);
    EXPECT_EQ(score[6], ctfmode.flags[0].spawnindex);
    // A carrier that is gone when the 20 s are up: the flag moves, no score.
    take(a, 0);
    ctfmode.flags[0].owner = 77;
    sent.clear();
    server::gametime += 20000;
    ctfmode.updatemode();
    EXPECT_TRUE(sentoftype(msgflagscore).empty());
    std::vector<int> reset = only(msgresetflag);
    ASSERT_EQ(reset.size(), 6u);
    EXPECT_EQ(reset[3], ctfmode.flags[0].spawnindex);
    EXPECT_EQ(reset[4], 0);
    EXPECT_EQ(reset[5], 0);
    EXPECT_EQ(ctfmode.flags[0].owner, -1);
    EXPECT_EQ(ctfmode.teamscoreof("evil"), 1);
}

// Without the map's entities the server waits for a spot list, and takes it
// only from the local or a privileged client that is on the server's map.
TEST_F(ctfmodetest, spotlistsareacceptedfromtrustedclientsonthemap)
{
    struct
    {
        const char *name;
        bool local, privileged;
        const char *map;
        bool accepted;
    } cases[] = {
        {"plain client", false, false, "twin", false},
        {"local client", true, false, "twin", true},
        {"master", false, true, "twin", true},
        {"master on another map", false, true, "other", false},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        server::gamemode = ctf;
        server::activemode = &ctfmode;
        copybounded(server::mapname, "twin");
        ctfmode.resetmodestate();
        ctfmode.loadmapspots();
        ASSERT_TRUE(ctfmode.awaitingspots);
        servplayer *ci = addclient(0, "good");
        ci->islocal = c.local;
        if(c.privileged) ci->privilege = server::privmaster;
        copybounded(ci->reportedmap, c.map);
        uchar buf[64];
        packetwriter p(buf, sizeof(buf));
        for(int v : {2, 1, 1600, 1600, 1024, 2, -16, 3200, 1024}) p.packint(v);
        bytebuf r(buf, p.position);
        server::readctfmessage(ci, msgflaglist, r, true);
        EXPECT_EQ(r.position, p.position);
        EXPECT_EQ(ctfmode.flags.length, c.accepted ? 2 : 0);
        EXPECT_EQ(ctfmode.awaitingspots, !c.accepted);
        if(c.accepted)
        {
            EXPECT_EQ(ctfmode.flags[0].spawnloc.x, 100.0f);
            EXPECT_EQ(ctfmode.flags[1].spawnloc.x, 0.0f);   // negatives read as 0
        }
    }
}

TEST_F(ctfmodetest, welcomeliststeamscoresandrespawnwaits)
{
    start(ctf);
    servplayer *a = addclient(0, "evil");
    take(a, 0);
    take(addclient(1, "good"), 1);
    ctfmode.dropcarriedflags(a, nullptr);
    ctfmode.scores[1] = 3;
    uchar buf[128];
    packetwriter p(buf, sizeof(buf));
    ctfmode.writewelcomestate(a, p, true);
    std::vector<int> ints;
    bytebuf r(buf, p.position);
    while(r.remaining()) ints.push_back(r.unpackint());
    int dx = int(a->lastpos.x * 16), dy = int(a->lastpos.y * 16), dz = int(a->lastpos.z * 16);
    EXPECT_EQ(ints, (std::vector<int>{msgflaglist, 0, 3, 2, 2, -1, -1, 0, 1, dx, dy, dz, 1, -1, 1, 0}));

    growarray<teamscore> list;
    ctfmode.listteamscores(list);
    ASSERT_EQ(list.length, 1);
    EXPECT_STREQ(list[0].team, "evil");
    EXPECT_EQ(list[0].score, 3);
    EXPECT_FALSE(ctfmode.mayswitchteam(a, "evil", "blue"));
    EXPECT_TRUE(ctfmode.mayswitchteam(a, "evil", "good"));

    struct
    {
        int mode, sincedeath;
        bool connecting, may;
    } waits[] = {
        {ctf, 4999, false, false}, {ctf, 5000, false, true}, {ctf, 10, true, true},
        {protect, 10, false, true}, {efficprotect, 10, false, false}, {hold, 4000, false, false},
    };
    for(const auto &w : waits)
    {
        SCOPED_TRACE(testing::Message() << w.mode << " " << w.sincedeath);
        server::gamemode = w.mode;
        server::gametime = 100000;
        a->deathtime = server::gametime - w.sincedeath;
        EXPECT_EQ(ctfmode.mayspawn(a, w.connecting), w.may);
    }
}
