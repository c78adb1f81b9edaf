// Collect on the game server: the skulls a death drops and prunes, takes,
// deliveries, steals, expiry and the base lists the server believes, as the
// clients receive them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "game/collectmode.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/privileges.h"
#include "physics/physics.h"
#include "serverharness.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "world/entities.h"
#include "world/mapfile.h"

using namespace serverharness;
using server::collectmode;
using server::servplayer;

namespace
{
    enum { collect = 20 };

    struct collectmodetest : fixture
    {
        const vec3f goodbase = vec3f(100, 100, 64), evilbase = vec3f(900, 900, 64);

        void SetUp() override
        {
            fixture::SetUp();
            servmapentities.setlength(0);
            servmapname[0] = '\0';
            acceptpackets = true;
        }
        void TearDown() override
        {
            collectmode.clearmapspots();
            servmapentities.setlength(0);
            server::activemode = nullptr;
            fixture::TearDown();
        }

        void addentity(int type, const vec3f &o, int a2)
        {
            storedent &e = servmapentities.add();
            e = storedent();
            e.type = uchar(type);
            e.o = o;
            e.attr2 = short(a2);
        }

        // The mode active on a map whose entities the server read: a base
        // for each team.
        void start(bool withbases = true)
        {
            server::gametime = 100000;
            framestep = 0;
            server::gamemode = collect;
            server::activemode = &collectmode;
            copybounded(server::mapname, "twin");
            copybounded(servmapname, "twin");
            if(withbases)
            {
                addentity(entflag, goodbase, 1);
                addentity(entflag, evilbase, 2);
                addentity(entflag, vec3f(500, 500, 64), 3);   // no team: not a base
            }
            collectmode.resetmodestate();
            collectmode.loadmapspots();
            sent.clear();
            packets.clear();
        }

        // Every message of the finished packets, each as its ints.
        static std::vector<std::vector<int>> packetmessages()
        {
            std::vector<std::vector<int>> out;
            for(const sentpacket &k : packets)
            {
                bytebuf p(const_cast<uchar *>(k.bytes.data()), int(k.bytes.size()));
                while(p.remaining() > 0 && !p.overread())
                {
                    std::vector<int> m{p.unpackint()};
                    if(m[0] == msgexpiretokens)
                        for(int v = 0; v >= 0 && !p.overread();) m.push_back(v = p.unpackint());
                    else if(m[0] == msgdroptokens)
                    {
                        for(int k = 0; k < 4; k++) m.push_back(p.unpackint());
                        for(int id = 0; id >= 0 && !p.overread();)
                        {
                            m.push_back(id = p.unpackint());
                            if(id >= 0)
                                for(int k = 0; k < 2; k++) m.push_back(p.unpackint());
                        }
                    }
                    out.push_back(m);
                }
            }
            return out;
        }
        static std::vector<int> only(int type)
        {
            std::vector<sentmessage> m = sentoftype(type);
            return m.size() == 1 ? m[0].values : std::vector<int>();
        }
    };
}

// A death by an enemy drops the victim's skull and those it carried, spread
// a quarter turn apart; a team kill or a suicide drops only its own and the
// carried ones are lost.
TEST_F(collectmodetest, adeathdropsskullsbykiller)
{
    struct
    {
        const char *what;
        const char *killerteam;   // null: a suicide
        int dropped;
    } cases[] = {
        {"killed by an enemy", "good", 4},
        {"killed by a team-mate", "evil", 1},
        {"suicide", nullptr, 1},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        start();
        servplayer *victim = addclient(0, "evil");
        servplayer *killer = c.killerteam ? addclient(1, c.killerteam) : nullptr;
        victim->tokens = 3;
        victim->lastpos = vec3f(300.5f, 200, 64);
        collectmode.ondied(victim, killer);
        std::vector<std::vector<int>> m = packetmessages();
        ASSERT_EQ(m.size(), 1u);
        const std::vector<int> &d = m[0];
        ASSERT_EQ(int(d.size()), 1 + 4 + 3 * c.dropped + 1);
        EXPECT_EQ(std::vector<int>(d.begin(), d.begin() + 5), (std::vector<int>{msgdroptokens, 0, 4808, 3200, 1024}));
        int r = d[7];
        for(int j = 0; j < c.dropped; j++)
        {
            EXPECT_EQ(d[6 + 3 * j], j ? -2 : 2) << j;
            EXPECT_EQ(d[7 + 3 * j], r + j * 360 / c.dropped) << j;
        }
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 360);
        EXPECT_EQ(d.back(), -1);
        EXPECT_EQ(victim->tokens, 0);
        EXPECT_EQ(collectmode.tokens.length, c.dropped);
    }
}

// Each dropper keeps five lying skulls of its own team: the sixth death's
// packet first expires the oldest, then drops the new one.
TEST_F(collectmodetest, asixthownskullremovestheoldestinthesamepacket)
{
    start();
    servplayer *ci = addclient(0, "good");
    ci->lastpos = vec3f(300, 300, 64);
    for(int k = 0; k < 5; k++) collectmode.droptokens(ci, true);
    ASSERT_EQ(collectmode.tokens.length, 5);
    packets.clear();
    collectmode.droptokens(ci, true);
    std::vector<std::vector<int>> m = packetmessages();
    ASSERT_EQ(m.size(), 2u);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(m[0], (std::vector<int>{msgexpiretokens, 1, -1}));
    EXPECT_EQ(m[1][0], msgdroptokens);
    EXPECT_EQ(m[1][5], 6);   // the new skull's id
    std::vector<int> ids;
    for(const server::servcollecttoken &k : collectmode.tokens) ids.push_back(k.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 4, 5, 6}));
}

// Takes: an enemy's skull or one a team-mate carried is picked up; an own
// skull only disappears; five is the most; the skull leaves the list at the
// first touch, and a later touch of its id is answered without a pickup.
TEST_F(collectmodetest, takespickupupto5andaskullistakenonce)
{
    struct
    {
        const char *what;
        int skullteam, carried, after;
    } cases[] = {
        {"an enemy's skull", 2, 0, 1},
        {"one a team-mate carried", -1, 0, 1},
        {"an own skull", 1, 0, 0},
        {"one the enemy carried", -2, 0, 0},
        {"carrying five", 2, 5, 5},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        start();
        servplayer *a = addclient(0, "good"), *b = addclient(1, "good");
        a->tokens = c.carried;
        int id = collectmode.addtoken(vec3f(10, 10, 10), 0, c.skullteam, 7).id;
        collectmode.taketoken(a, id);
        EXPECT_EQ(only(msgtaketoken), (std::vector<int>{msgtaketoken, 0, id, c.after}));
        EXPECT_EQ(a->tokens, c.after);
        EXPECT_TRUE(collectmode.tokens.empty());
        sent.clear();
        collectmode.taketoken(b, id);
        EXPECT_EQ(only(msgtaketoken), (std::vector<int>{msgtaketoken, 1, id, 0}));
        EXPECT_EQ(b->tokens, 0);
        sent.clear();
        collectmode.taketoken(a, id + 1);   // never was
        EXPECT_TRUE(sent.empty());
    }
}

// Deliveries score one point per skull; 50 ends the match and the welcome
// shows the score.
TEST_F(collectmodetest, deliveriesscoreandfiftyendsthematch)
{
    start();
    servplayer *a = addclient(0, "good");
    a->tokens = 3;
    a->flags = 2;
    collectmode.scores[0] = 48;
    collectmode.deposittokens(a, 0);   // own base: nothing
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(server::intermission, 0);
    collectmode.deposittokens(a, 1);
    EXPECT_EQ(only(msgdeposittokens), (std::vector<int>{msgdeposittokens, 0, 1, 3, 1, 51, 5}));
    EXPECT_EQ(a->tokens, 0);
    EXPECT_NE(server::intermission, 0);
    uchar buf[128];
    packetwriter p(buf, sizeof(buf));
    collectmode.writewelcomestate(nullptr, p, true);
    bytebuf r(buf, p.position);
    std::vector<int> ints;
    while(r.remaining()) ints.push_back(r.unpackint());
    EXPECT_EQ(ints, (std::vector<int>{msgtokenlist, 51, 0, 0, -1}));
    growarray<teamscore> list;
    collectmode.listteamscores(list);
    ASSERT_EQ(list.length, 1);
    EXPECT_STREQ(list[0].team, "good");
}

// A steal at most once per 5000 ms per base, only from a team with points,
// and not while 5 stolen skulls of that base lie.
TEST_F(collectmodetest, stealsarespacedandlimited)
{
    struct
    {
        int apart, score;
        int stolen;   // steals that counted of two
    } cases[] = {{4999, 5, 1}, {5000, 5, 2}, {5000, 0, 0}, {5000, 1, 1}};
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.apart << " " << c.score);
        TearDown();
        SetUp();
        start();
        servplayer *a = addclient(0, "good");
        collectmode.scores[1] = c.score;
        collectmode.deposittokens(a, 1);
        server::gametime += c.apart;
        collectmode.deposittokens(a, 1);
        std::vector<sentmessage> steals = sentoftype(msgstealtokens);
        ASSERT_EQ(int(steals.size()), c.stolen);
        EXPECT_EQ(collectmode.scores[1], c.score - c.stolen);
        EXPECT_EQ(collectmode.tokens.length, c.stolen);
        if(!c.stolen) continue;
        // stealer, its team, base, base team, score, position, id, yaw, end
        const std::vector<int> &v = steals[0].values;
        ASSERT_EQ(v.size(), 12u);
        EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 9),
                  (std::vector<int>{msgstealtokens, 0, 1, 1, 2, c.score - 1, 900 * 16, 900 * 16, 64 * 16}));
        EXPECT_EQ(v[9], collectmode.tokens[0].id);
        EXPECT_EQ(collectmode.tokens[0].team, 1);
        EXPECT_EQ(collectmode.tokens[0].dropper, ~1);
        EXPECT_EQ(v[11], -1);
    }
    // Five stolen skulls of the base lying: no sixth.
    TearDown();
    SetUp();
    start();
    servplayer *a = addclient(0, "good");
    collectmode.scores[1] = 20;
    for(int k = 0; k < 7; k++)
    {
        collectmode.deposittokens(a, 1);
        server::gametime += 5000;
    }
    EXPECT_EQ(collectmode.tokens.length, 5);
    EXPECT_EQ(collectmode.scores[1], 15);
}

// Skulls lie 10000 ms; disconnecting orphans a client's skulls.
TEST_F(collectmodetest, skullsexpireandorphansarekept)
{
    start();
    servplayer *a = addclient(0, "good");
    a->lastpos = vec3f(300, 300, 64);
    collectmode.droptokens(a, true);
    server::gametime += 5000;
    a->tokens = 2;
    collectmode.droptokens(a, false);   // 3 more, 5000 ms younger
    ASSERT_EQ(collectmode.tokens.length, 4);
    sent.clear();
    server::gametime += 4999;
    collectmode.updatemode();
    EXPECT_TRUE(sent.empty());
    server::gametime += 1;
    collectmode.updatemode();
    EXPECT_EQ(only(msgexpiretokens), (std::vector<int>{msgexpiretokens, 1, -1}));
    collectmode.leaveplay(a, true);
    for(const server::servcollecttoken &k : collectmode.tokens) EXPECT_EQ(k.dropper, INT_MIN);
    EXPECT_EQ(collectmode.tokens.length, 3);
    // While bases are awaited nothing drops or expires.
    collectmode.resetmodestate();
    collectmode.droptokens(a, true);
    EXPECT_TRUE(collectmode.tokens.empty());
}

// Without the map's entities the server waits for a base list from the local
// or a privileged client on its map; lists are cut at 20.
TEST_F(collectmodetest, baselistsareacceptedfromtrustedclientsonthemap)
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
        start(false);
        ASSERT_TRUE(collectmode.awaitingbases);
        servplayer *ci = addclient(0, "good");
        ci->islocal = c.local;
        if(c.privileged) ci->privilege = server::privmaster;
        copybounded(ci->reportedmap, c.map);
        std::vector<uchar> buf(1024);
        packetwriter p(buf.data(), buf.size());
        p.packint(25);
        for(int i = 0; i < 25; i++)
            for(int v : {1 + i % 2, 16 * i, -16, 1024}) p.packint(v);
        bytebuf r(buf.data(), p.position);
        server::readcollectmessage(ci, msgtokenlist, r, true);
        EXPECT_EQ(r.position, p.position);
        EXPECT_EQ(collectmode.awaitingbases, !c.accepted);
        ASSERT_EQ(collectmode.bases.length, c.accepted ? 20 : 0);
        if(!c.accepted) continue;
        EXPECT_EQ(collectmode.bases[3].team, 2);
        EXPECT_EQ(collectmode.bases[3].o, vec3f(3, 0, 64));
    }
}
