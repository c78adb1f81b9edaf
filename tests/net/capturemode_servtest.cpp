// Capture and regenerating capture on the game server: conversions, scores,
// victory, who stands at which base, the base lists the server believes and
// the ammunition it hands out, as the clients receive them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/capturemode.h"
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
using server::capturemode;
using server::servplayer;

namespace
{
    enum { capture = 9, regencapture = 10 };

    // A base announcement as the clients decode it.
    struct baseinfo
    {
        int base;
        std::string owner, enemy;
        int converted, ammo;
        bool operator==(const baseinfo &o) const
        {
            return base == o.base && owner == o.owner && enemy == o.enemy && converted == o.converted && ammo == o.ammo;
        }
    };
    std::ostream &operator<<(std::ostream &out, const baseinfo &b)
    {
        return out << "{" << b.base << " '" << b.owner << "' '" << b.enemy << "' " << b.converted << " " << b.ammo << "}";
    }

    // Strings travel as their characters' ints up to a 0.
    std::string readtext(const std::vector<int> &v, size_t &i)
    {
        std::string s;
        while(i < v.size() && v[i]) s += char(v[i++]);
        i++;
        return s;
    }

    std::vector<baseinfo> baseinfos()
    {
        std::vector<baseinfo> out;
        for(const sentmessage &m : sentoftype(msgbaseinfo))
        {
            size_t i = 2;
            baseinfo b;
            b.base = m.values[1];
            b.owner = readtext(m.values, i);
            b.enemy = readtext(m.values, i);
            b.converted = i < m.values.size() ? m.values[i] : -99;
            b.ammo = i + 1 < m.values.size() ? m.values[i + 1] : -99;
            out.push_back(b);
        }
        return out;
    }

    // (base, team, score) of every score announcement.
    struct basescore
    {
        int base;
        std::string team;
        int score;
        bool operator==(const basescore &o) const { return base == o.base && team == o.team && score == o.score; }
    };
    std::ostream &operator<<(std::ostream &out, const basescore &b)
    {
        return out << "{" << b.base << " '" << b.team << "' " << b.score << "}";
    }
    std::vector<basescore> basescores()
    {
        std::vector<basescore> out;
        for(const sentmessage &m : sentoftype(msgbasescore))
        {
            size_t i = 2;
            basescore b;
            b.base = m.values[1];
            b.team = readtext(m.values, i);
            b.score = i < m.values.size() ? m.values[i] : -99;
            out.push_back(b);
        }
        return out;
    }

    struct capturemodetest : fixture
    {
        // Two bases on the server's map, 400 units apart on the floor at 64.
        const vec3f base0 = vec3f(100, 100, 64), base1 = vec3f(500, 100, 64);

        void SetUp() override
        {
            fixture::SetUp();
            servmapentities.setlength(0);
            servmapname[0] = '\0';
            acceptpackets = true;
        }
        void TearDown() override
        {
            capturemode.clearmapspots();
            servmapentities.setlength(0);
            server::activemode = nullptr;
            fixture::TearDown();
        }

        void addentity(int type, const vec3f &o, int a1)
        {
            storedent &e = servmapentities.add();
            e = storedent();
            e.type = uchar(type);
            e.o = o;
            e.attr1 = short(a1);
        }

        // The mode active on a map whose entities the server read.
        void start(int mode, int bases = 2)
        {
            server::gametime = 100000;
            framestep = 0;
            server::gamemode = mode;
            server::activemode = &capturemode;
            copybounded(server::mapname, "twin");
            copybounded(servmapname, "twin");
            if(bases > 0) addentity(entbase, base0, gunrocket);
            if(bases > 1) addentity(entbase, base1, gunshotgun);
            if(bases > 0) addentity(entflag, vec3f(300, 300, 64), 0);   // not a base
            capturemode.resetmodestate();
            capturemode.loadmapspots();
            sent.clear();
            packets.clear();
        }

        // One server frame of `ms` on the game clock.
        void step(int ms)
        {
            server::gametime += ms;
            framestep = ms;
            capturemode.updatemode();
        }
        // `n` frames of one second each.
        void seconds(int n)
        {
            for(int k = 0; k < n; k++) step(1000);
        }

        // A living client standing at o, entered as a position update would.
        servplayer *standing(int cn, const char *team, const vec3f &o)
        {
            servplayer *ci = addclient(cn, team);
            moveto(ci, o);
            return ci;
        }
        void moveto(servplayer *ci, const vec3f &o)
        {
            capturemode.onmoved(ci, ci->lastpos, ci->clipflag, o, false);
            ci->lastpos = o;
        }
    };
}

// The pace of a conversion: one enemy makes a neutral base its own in 7 s; an
// owned one runs to neutral in 14 s and is the enemy's 7 s later.
TEST_F(capturemodetest, oneenemyconvertsneutralin7andownedin14plus7)
{
    struct
    {
        const char *owner;
        int neutralat, ownedat;   // seconds after the enemy arrived; -1 not
    } cases[] = {
        {"", -1, 7},
        {"good", 14, 21},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.owner);
        TearDown();
        SetUp();
        start(capture);
        copybounded(capturemode.bases[0].owner, c.owner);
        capturemode.bases[0].capturetime = c.owner[0] ? 0 : -1;
        standing(0, "evil", base0);
        std::vector<baseinfo> arrival = baseinfos();
        ASSERT_EQ(arrival.size(), 1u);
        EXPECT_EQ(arrival[0], (baseinfo{0, c.owner, "evil", 0, 0}));
        int neutral = -1, owned = -1;
        for(int s = 1; s <= 25 && owned < 0; s++)
        {
            step(1000);
            const server::servbase &b = capturemode.bases[0];
            if(neutral < 0 && c.owner[0] && !b.owner[0]) neutral = s;
            if(!strcmp(b.owner, "evil")) owned = s;
        }
        EXPECT_EQ(neutral, c.neutralat);
        EXPECT_EQ(owned, c.ownedat);
        const server::servbase &b = capturemode.bases[0];
        EXPECT_EQ(b.owners, 1);
        EXPECT_EQ(b.enemies, 0);
        EXPECT_EQ(baseinfos().back(), (baseinfo{0, "evil", "", 0, 0}));
        // Every second of the conversion was announced, and nothing else.
        EXPECT_EQ(int(baseinfos().size()), 1 + c.ownedat);
    }
}

// While both teams stand at a base nothing changes; an enemy that leaves
// lets its conversion run back, faster with defenders present.
TEST_F(capturemodetest, ownerandenemytogetherchangenothingandaleftconversionrunsback)
{
    struct
    {
        int defenders;        // owners staying at the base after the enemy left
        int clearedafter;     // seconds until the enemy is cleared
    } cases[] = {{0, 3}, {1, 2}};
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.defenders);
        TearDown();
        SetUp();
        start(capture);
        server::servbase &b = capturemode.bases[0];
        copybounded(b.owner, "good");
        b.capturetime = 0;
        servplayer *owner = standing(0, "good", base0), *enemy = standing(1, "evil", base0);
        EXPECT_EQ(b.owners, 1);
        EXPECT_EQ(b.enemies, 1);
        sent.clear();
        seconds(30);
        EXPECT_STREQ(b.owner, "good");
        EXPECT_EQ(b.converted, 0);
        EXPECT_TRUE(baseinfos().empty());
        EXPECT_TRUE(basescores().empty());   // held but contested: no points

        // The enemy alone for 3 s: 2 points a second, 6 in all.
        moveto(owner, vec3f(300, 300, 64));
        seconds(3);
        EXPECT_EQ(b.converted, 6);
        if(c.defenders) moveto(owner, base0);
        moveto(enemy, vec3f(300, 300, 64));
        sent.clear();
        int cleared = -1;
        for(int s = 1; s <= 10 && cleared < 0; s++)
        {
            step(1000);
            if(!b.enemy[0]) cleared = s;
        }
        EXPECT_EQ(cleared, c.clearedafter);
        EXPECT_EQ(baseinfos().back(), (baseinfo{0, "good", "", 0, 0}));
    }
}

// A client that moves from one base to the other in one position update
// leaves the first and enters the second; leaving announces the base its
// last enemy left, and a gameclip position stands at no base.
TEST_F(capturemodetest, amovefromonebasetoanotherleavesandenters)
{
    start(capture);
    servplayer *ci = standing(0, "evil", base0);
    ASSERT_EQ(capturemode.bases[0].enemies, 1);
    sent.clear();
    moveto(ci, base1);
    EXPECT_EQ(capturemode.bases[0].enemies, 0);
    EXPECT_EQ(capturemode.bases[1].enemies, 1);
    EXPECT_EQ(baseinfos(), (std::vector<baseinfo>{{0, "", "evil", 0, 0}, {1, "", "evil", 0, 0}}));

    // Into gameclip at the same spot: gone from the base.
    capturemode.onmoved(ci, ci->lastpos, false, base1, true);
    ci->clipflag = true;
    EXPECT_EQ(capturemode.bases[1].enemies, 0);
    capturemode.onmoved(ci, base1, true, base1, false);
    ci->clipflag = false;
    EXPECT_EQ(capturemode.bases[1].enemies, 1);

    // Far outside every world, feet and base alike, is no base at all.
    capturemode.addbase(gunrocket, vec3f(-4e9f, 0, 0));
    moveto(ci, vec3f(-4e9f, 0, 0));
    EXPECT_EQ(capturemode.bases[2].enemies, 0);
    EXPECT_EQ(capturemode.bases[1].enemies, 0);

    // Death and team changes leave the bases too.
    moveto(ci, base0);
    ASSERT_EQ(capturemode.bases[0].enemies, 1);
    capturemode.onteamswitch(ci, "evil", "good");
    copybounded(ci->team, "good");
    EXPECT_EQ(capturemode.bases[0].enemies, 1);
    EXPECT_STREQ(capturemode.bases[0].enemy, "good");
    ci->playstate = statedead;
    capturemode.ondied(ci, nullptr);
    EXPECT_EQ(capturemode.bases[0].enemies, 0);
}

// Victory is checked before the seconds are counted, so it comes in the
// frame after the last base fell, and then the match is over.
TEST_F(capturemodetest, victoryoneframeafterthelastbasefalls)
{
    start(capture);
    copybounded(capturemode.bases[0].owner, "evil");
    capturemode.bases[0].capturetime = 0;
    standing(0, "evil", base1);
    seconds(6);
    EXPECT_STREQ(capturemode.bases[1].owner, "");
    seconds(1);
    ASSERT_STREQ(capturemode.bases[1].owner, "evil");
    EXPECT_EQ(server::intermission, 0);
    EXPECT_EQ(capturemode.teamscoreof("evil"), 0);
    sent.clear();
    step(1);
    EXPECT_EQ(basescores(), (std::vector<basescore>{{-1, "evil", 10000}}));
    EXPECT_EQ(capturemode.teamscoreof("evil"), 10000);
    EXPECT_NE(server::intermission, 0);
    EXPECT_EQ(server::timelimit, server::gametime);
    // Over: nothing more happens.
    sent.clear();
    seconds(20);
    EXPECT_TRUE(sent.empty());
}

// A held base scores a point every 10 s and makes a pack of ammunition every
// 15 s up to 5; zero scores are listed too.
TEST_F(capturemodetest, heldbasesscoreevery10sandstoreammunitionevery15s)
{
    start(capture);
    copybounded(capturemode.bases[0].owner, "good");
    capturemode.bases[0].capturetime = 0;
    seconds(9);
    growarray<teamscore> list;
    capturemode.listteamscores(list);
    ASSERT_EQ(list.length, 1);
    EXPECT_STREQ(list[0].team, "good");
    EXPECT_EQ(list[0].score, 0);
    EXPECT_TRUE(basescores().empty());
    seconds(1);
    EXPECT_EQ(basescores(), (std::vector<basescore>{{0, "good", 1}}));
    EXPECT_EQ(capturemode.bases[0].ammo, 0);
    seconds(5);
    EXPECT_EQ(capturemode.bases[0].ammo, 1);
    EXPECT_EQ(baseinfos().back(), (baseinfo{0, "good", "", 0, 1}));
    // A frame that crosses two seconds counts both.
    sent.clear();
    step(2000);
    EXPECT_EQ(capturemode.bases[0].capturetime, 17);
    seconds(120);
    EXPECT_EQ(capturemode.bases[0].ammo, 5);
    EXPECT_EQ(capturemode.teamscoreof("good"), 13);
    EXPECT_EQ(capturemode.teamscoreof("evil"), 0);
}

// Ammunition requests: granted at an own base with packs in plain capture,
// refused in regenerating capture and everywhere it does not fit.
TEST_F(capturemodetest, ammunitionrequestsfitonlyatanownstockedbaseinplaincapture)
{
    struct
    {
        const char *name;
        int mode;
        const char *owner;
        int packs, held;   // packs at the base; rockets the client holds
        bool granted;
    } cases[] = {
        {"own base", capture, "good", 2, 0, true},
        {"regenerating capture", regencapture, "good", 2, 0, false},
        {"enemy base", capture, "evil", 2, 0, false},
        {"no packs", capture, "good", 0, 0, false},
        {"at the cap", capture, "good", 2, 15, false},
        {"near the cap", capture, "good", 2, 12, true},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        start(c.mode);
        server::servbase &b = capturemode.bases[0];
        copybounded(b.owner, c.owner);
        b.ammo = c.packs;
        servplayer *ci = addclient(3, "good");
        ci->lastpos = base0;
        ci->life.ammo[gunrocket] = c.held;
        sent.clear();
        uchar nothing[1] = {0};
        bytebuf none(nothing, 0);
        server::readcapturemessage(ci, msgrepammo, none, true);
        if(c.granted)
        {
            ASSERT_EQ(sentoftype(msgrepammo).size(), 1u);
            EXPECT_EQ(sentoftype(msgrepammo)[0].values, (std::vector<int>{msgrepammo, 3, gunrocket}));
            EXPECT_EQ(ci->life.ammo[gunrocket], std::min(c.held + 5, 15));
            EXPECT_EQ(b.ammo, c.packs - 1);
            EXPECT_EQ(baseinfos(), (std::vector<baseinfo>{{0, c.owner, "", 0, c.packs - 1}}));
        }
        else
        {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(ci->life.ammo[gunrocket], c.held);
            EXPECT_EQ(b.ammo, c.packs);
        }
    }
}

// Regenerating capture: owners at their base get health, green armour and
// the base's ammunition each second, and are told so.
TEST_F(capturemodetest, regeneratingcapturerefillsownersstandingattheirbase)
{
    start(regencapture);
    server::servbase &b = capturemode.bases[0];
    copybounded(b.owner, "good");
    b.capturetime = 0;
    servplayer *ci = standing(0, "good", base0), *away = addclient(1, "good");
    away->lastpos = vec3f(300, 300, 64);
    ci->life.health = 95;
    ci->life.armourtype = armourblue;
    ci->life.armour = 50;
    ci->life.ammo[gunrocket] = 0;
    sent.clear();
    step(2000);
    std::vector<sentmessage> regen = sentoftype(msgbaseregen);
    ASSERT_EQ(regen.size(), 1u);
    // client, health, armour, ammo type, ammunition: rockets add 5 x 20%
    // a second.
    EXPECT_EQ(regen[0].values, (std::vector<int>{msgbaseregen, 0, 100, 20, gunrocket, 2}));
    EXPECT_EQ(ci->life.armourtype, int(armourgreen));
    seconds(100);
    EXPECT_EQ(ci->life.armour, 100);
    EXPECT_EQ(ci->life.ammo[gunrocket], 15);
    sent.clear();
    seconds(1);
    EXPECT_TRUE(sentoftype(msgbaseregen).empty());   // full: nothing to say
    EXPECT_EQ(b.ammo, 0);                            // no packs in this mode
}

// Without the map's entities the server waits for a base list, and takes it
// only from the local or a privileged client on the server's map; then it
// enters the living clients at the new bases.
TEST_F(capturemodetest, baselistsareacceptedfromtrustedclientsonthemap)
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
        start(capture, 0);
        ASSERT_TRUE(capturemode.awaitingbases);
        servplayer *ci = addclient(0, "good");
        ci->islocal = c.local;
        if(c.privileged) ci->privilege = server::privmaster;
        copybounded(ci->reportedmap, c.map);
        ci->lastpos = vec3f(0, 200, 64);
        uchar buf[64];
        packetwriter p(buf, sizeof(buf));
        // type 9 becomes a random one, a negative group is kept
        for(int v : {3, 2, 1600, 1600, 1024, 9, -16, 3200, 1024, -1, 0, 3200, 1024}) p.packint(v);
        bytebuf r(buf, p.position);
        server::readcapturemessage(ci, msgbaselist, r, true);
        EXPECT_EQ(r.position, p.position);
        EXPECT_EQ(capturemode.awaitingbases, !c.accepted);
        ASSERT_EQ(capturemode.bases.length, c.accepted ? 3 : 0);
        EXPECT_EQ(packets.size(), c.accepted ? 1u : 0u);   // the list to everyone
        if(!c.accepted) continue;
        EXPECT_EQ(capturemode.bases[0].ammotype, gunchaingun);
        EXPECT_EQ(capturemode.bases[0].o, vec3f(100, 100, 64));
        EXPECT_GE(capturemode.bases[1].ammotype, 1);
        EXPECT_LE(capturemode.bases[1].ammotype, 5);
        EXPECT_EQ(capturemode.bases[1].o.x, 0.0f);   // negatives read as 0
        EXPECT_EQ(capturemode.bases[2].ammogroup, -1);
        EXPECT_EQ(capturemode.bases[1].enemies, 1);   // the client at (0, 200)
        EXPECT_STREQ(capturemode.bases[1].enemy, "good");
        // Later lists change nothing.
        bytebuf again(buf, p.position);
        server::readcapturemessage(ci, msgbaselist, again, true);
        EXPECT_EQ(capturemode.bases.length, 3);
    }
}

// Base lists are cut at 100 bases, and a list shorter than its count is read
// to its end; bases of one ammo group share a type and new groups spread
// over the types.
TEST_F(capturemodetest, baselistsarecutat100andgroupssharetheirtype)
{
    start(capture, 0);
    servplayer *ci = addclient(0, "good");
    ci->islocal = true;
    copybounded(ci->reportedmap, "twin");
    std::vector<uchar> buf(4096);
    packetwriter p(buf.data(), buf.size());
    p.packint(1000000);
    for(int i = 0; i < 120; i++)
        for(int v : {-(i % 10) - 1, 16 * i, 0, 0}) p.packint(v);
    bytebuf r(buf.data(), p.position);
    server::readcapturemessage(ci, msgbaselist, r, true);
    ASSERT_EQ(capturemode.bases.length, 100);
    int groups[6] = {};
    for(int i = 0; i < 100; i++)
    {
        const server::servbase &b = capturemode.bases[i];
        EXPECT_EQ(b.ammotype, capturemode.bases[i % 10].ammotype) << i;
        if(i < 10) groups[b.ammotype]++;
    }
    // Ten groups over five types: two each.
    for(int t = 1; t <= 5; t++) EXPECT_EQ(groups[t], 2) << t;
}

// The welcome opens with the team scores and lists the bases; the extended
// info lists each team's bases.
TEST_F(capturemodetest, welcomelistsscoresandbasesandrespawnwaits)
{
    start(capture);
    copybounded(capturemode.bases[1].owner, "evil");
    capturemode.bases[1].ammo = 4;
    copybounded(capturemode.bases[0].enemy, "good");
    capturemode.bases[0].converted = 6;
    capturemode.findcapturescore("evil").score = 7;
    uchar buf[256];
    packetwriter p(buf, sizeof(buf));
    capturemode.writewelcomestate(nullptr, p, true);
    std::vector<int> ints;
    bytebuf r(buf, p.position);
    while(r.remaining()) ints.push_back(r.unpackint());
    EXPECT_EQ(ints, (std::vector<int>{msgbasescore, -1, 'e', 'v', 'i', 'l', 0, 7, msgbaselist, 2, gunrocket, 0, 'g', 'o',
                                      'o', 'd', 0, 6, 0, gunshotgun, 'e', 'v', 'i', 'l', 0, 0, 0, 4}));
    packetwriter q(buf, sizeof(buf));
    EXPECT_TRUE(capturemode.writeextteaminfo("evil", q));
    bytebuf e(buf, q.position);
    EXPECT_EQ(e.unpackint(), 1);
    EXPECT_EQ(e.unpackint(), 1);

    servplayer *a = addclient(0, "good");
    struct
    {
        int mode, sincedeath;
        bool connecting, may;
    } waits[] = {
        {capture, 4999, false, false}, {capture, 5000, false, true}, {capture, 10, true, true},
        {regencapture, 10, false, true},
    };
    for(const auto &w : waits)
    {
        SCOPED_TRACE(testing::Message() << w.mode << " " << w.sincedeath);
        server::gamemode = w.mode;
        framestep = 0;
        a->deathtime = server::gametime - w.sincedeath;
        EXPECT_EQ(capturemode.mayspawn(a, w.connecting), w.may);
    }
}
