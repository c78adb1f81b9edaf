// The client's view of the flag modes: touches sent from the frame update,
// the server's flag messages fed through the message handler, the console
// texts, the flags drawn and the mode's HUD.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "drawrecorder.h"
#include "game/ctfclient.h"
#include "game/game.h"
#include "game/gamemessages.h"
#include "game/hud.h"
#include "game/messagequeue.h"
#include "game/session.h"
#include "game/spectating.h"
#include "hudrecorder.h"
#include "net/messages.h"
#include "net/serverlog.h"
#include "packetbuilder.h"
#include "physics/course.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "ui/consolelines.h"
#include "welcomedplayer.h"
#include "world/testworld.h"

namespace
{
    enum { ctf = 11, protect = 13, hold = 15 };

    struct packet : packetbuilder<packet>
    {
        void deliver()
        {
            i(msgservertext).s("end");
            bytebuf p(b.buf, b.length);
            game::handlemessages(-1, nullptr, p);
        }
    };

    // The course's floor (top at z 16) in a 256 world with a strip of
    // gameclip at x 0..32, y 224..256; "good" flag at (40, 40), "evil" flag
    // at (200, 200). The local player is "good" and stands on nothing yet.
    struct ctfclient : TestWorld
    {
        gameplayer *me = nullptr, *bob = nullptr;
        game::ctfclientmode &m = game::ctfclient;

        void SetUp() override
        {
            TestWorld::SetUp();
            makeworld(8, facesempty);
            course::build();
            course::fillmaterial(ivec3(0, 224, 16), ivec3(32, 256, 48), matgameclip);
            initargidents();
            me = welcomedlocalplayer();
            copybounded(me->name, "me");
            copybounded(me->team, "good");
            bob = game::clientslot(1);
            copybounded(bob->name, "bob");
            copybounded(bob->team, "evil");
            bob->state = statealive;
            gamemillis = 100000;
            game::teamcolortext = 1;
            game::resetmessagequeue();
            clearconsole();
        }
        void TearDown() override
        {
            game::resetonleave(true);
            game::activemode = 0;
            game::activeclientmode = nullptr;
            m.flags.setlength(0);
            m.holdspawns.setlength(0);
            m.scores[0] = m.scores[1] = 0;
            copybounded(me->name, "unnamed");
            me->team[0] = '\0';
            me->frags = me->flags = me->deaths = 0;
            TestWorld::TearDown();
        }

        // Map start in a mode: the flag (or base) entities become the mode's spots.
        void start(int mode, bool withflags = true)
        {
            game::activemode = mode;
            game::activeclientmode = &m;
            if(withflags)
            {
                addent(entflag, vec3f(40, 40, 16), 90, 1);
                addent(entflag, vec3f(200, 200, 16), 270, 2);
                addent(entflag, vec3f(120, 200, 16), 0, 3);  // no team: not a flag
                addent(entbase, vec3f(16, 240, 16));
                addent(entbase, vec3f(200, 40, 16));
            }
            m.setupmapspots();
        }
        // Feet at (x, y) on the floor.
        void stand(gameplayer *d, float x, float y, float z = 16)
        {
            d->pos = vec3f(x, y, z + d->eyeheight);
        }
        // The takes queued, as (flag, version) pairs.
        std::vector<std::pair<int, int>> takes() const
        {
            std::vector<std::pair<int, int>> out;
            bytebuf p(game::messagequeue.buf, game::messagequeue.length);
            while(!p.overread() && p.remaining() > 0)
            {
                int type = p.unpackint();
                if(type == msgfrombot)
                {
                    p.unpackint();
                    continue;
                }
                if(type != msgtakeflag) break;
                int i = p.unpackint(), v = p.unpackint();
                out.push_back({i, v});
            }
            return out;
        }
    };
}

TEST_F(ctfclient, mapspotsbecomeflagsandgototheserver)
{
    start(ctf);
    ASSERT_EQ(m.flags.length, 2);
    EXPECT_EQ(m.flags[0].team, 1);
    EXPECT_EQ(m.flags[1].team, 2);
    EXPECT_FLOAT_EQ(m.flags[1].spawnyaw, 270);
    EXPECT_EQ(m.flags[0].vistime, -1000);
    EXPECT_EQ(m.hudconsolemargin(1920, 1080), 324);

    uchar buf[256];
    packetwriter p(buf, sizeof(buf));
    m.writemapspots(p);
    bytebuf r(buf, p.position);
    std::vector<int> got;
    while(r.remaining() > 0) got.push_back(r.unpackint());
    std::vector<int> want = {msgflaglist, 2, 1, 640, 640, 256, 2, 3200, 3200, 256};
    EXPECT_EQ(got, want);

    // Hold: the bases are the spots, one neutral flag waits for its place.
    clearents();
    start(hold);
    ASSERT_EQ(m.flags.length, 1);
    EXPECT_EQ(m.flags[0].spawnindex, -1);
    EXPECT_EQ(m.holdspawns.length, 2);
    packetwriter q(buf, sizeof(buf));
    m.writemapspots(q);
    bytebuf s(buf, q.position);
    got.clear();
    while(s.remaining() > 0) got.push_back(s.unpackint());
    want = {msgflaglist, 2, -1, 256, 3840, 256, -1, 3200, 640, 256};
    EXPECT_EQ(got, want);
    // Protect: flags start hidden.
    clearents();
    start(protect);
    EXPECT_EQ(m.flags[0].vistime, 0);
}

// One frame's touches by the local player ("good"); the own flag sits at
// (40, 40), the enemy flag at (200, 200) unless a case moves it.
TEST_F(ctfclient, touchessentinoneframe)
{
    struct
    {
        const char *what;
        int mode;
        vec3f feet;
        vec3f enemyat;      // where the enemy flag lies (dropped when not at home)
        bool carryenemy;    // bob carries the enemy flag
        int premask;
        std::vector<std::pair<int, int>> sent;
        int mask;
    } cases[] = {
        {"enemy flag under the feet", ctf, {200, 200, 16}, {200, 200, 16}, false, 0, {{1, 4}}, 2},
        {"15.9 units away", ctf, {215.9f, 200, 16}, {200, 200, 16}, false, 0, {{1, 4}}, 2},
        {"16 units away", ctf, {216, 200, 16}, {200, 200, 16}, false, 2, {}, 0},
        {"already touching", ctf, {200, 200, 16}, {200, 200, 16}, false, 2, {}, 2},
        // the enemy flag dropped onto the own flag: both touches at once
        {"enemy and own flag together", ctf, {40, 40, 16}, {44, 40, 16}, false, 0, {{1, 4}, {0, 7}}, 3},
        {"own flag alone", ctf, {40, 40, 16}, {200, 200, 16}, false, 0, {{0, 7}}, 1},
        {"own flag still touched", ctf, {40, 40, 16}, {200, 200, 16}, false, 1, {}, 1},
        {"carried flag", ctf, {200, 200, 16}, {200, 200, 16}, true, 0, {}, 0},
        {"dropped where no floor was found", ctf, {200, 200, 16}, {-1, -1, -1}, false, 0, {}, 0},
        {"gameclip under the feet", ctf, {10, 240, 16}, {10, 240, 16}, false, 0, {}, 2},
        {"gameclip, protect", protect, {10, 240, 16}, {10, 240, 16}, false, 0, {}, 2},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        clearents();
        start(c.mode);
        m.flags[0].version = 7;
        m.flags[1].version = 4;
        game::clientflag &e = m.flags[1];
        if(!(c.enemyat == e.spawnloc))
        {
            e.dropped = 1;
            e.droploc = c.enemyat;
        }
        if(c.carryenemy) e.carrier = bob;
        game::resetmessagequeue();
        stand(me, c.feet.x, c.feet.y, c.feet.z);
        me->modefield1 = c.premask;
        m.checkplayertouch(me);
        EXPECT_EQ(takes(), c.sent);
        EXPECT_EQ(me->modefield1, c.mask);
    }
}

TEST_F(ctfclient, holdtakesthroughgameclip)
{
    start(hold);
    packet p;
    p.i(msgresetflag).ints({0, 3, 0, 0, 0});  // flag 0 to hold spot 0, in gameclip
    p.deliver();
    ASSERT_EQ(m.flags[0].spawnindex, 0);
    stand(me, 16, 240);
    m.checkplayertouch(me);
    std::vector<std::pair<int, int>> want = {{0, 3}};
    EXPECT_EQ(takes(), want);
}

TEST_F(ctfclient, aplayerspawnedonaflagtouchesitonlyafterleavingandreturning)
{
    start(ctf);
    m.flags[1].version = 2;
    stand(me, 205, 200);
    m.onplayerspawned(me);
    EXPECT_EQ(me->modefield1, 2);
    struct
    {
        float x;
        size_t sent;  // takes queued by this step
    } steps[] = {{205, 0}, {210, 0}, {217, 0}, {205, 1}, {200, 0}};
    for(const auto &s : steps)
    {
        SCOPED_TRACE(s.x);
        game::resetmessagequeue();
        stand(me, s.x, 200);
        m.checkplayertouch(me);
        EXPECT_EQ(takes().size(), s.sent);
    }
    // A dead player touches nothing.
    me->modefield1 = 0;
    me->state = statedead;
    game::resetmessagequeue();
    m.checkplayertouch(me);
    EXPECT_TRUE(takes().empty());
}

// The console texts of a steal for either team; the log file keeps them
// without colour codes.
TEST_F(ctfclient, stealtextsbyteam)
{
    char path[] = "/tmp/ctfclientlogXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    openserverlog(path);
    start(ctf);
    gameplayer *ann = game::clientslot(2);
    copybounded(ann->name, "ann");
    copybounded(ann->team, "good");
    struct
    {
        int cn, flag;
        const char *line, *logged;
    } cases[] = {
        {1, 0, "\fs\f3bob\fr stole \fs\f1your flag\fr", "bob stole your flag"},
        {2, 1, "\fs\f1ann\fr stole \fs\f3the enemy flag\fr", "ann stole the enemy flag"},
        {0, 1, "\fs\f1you\fr picked up \fs\f3the enemy flag\fr", "you picked up the enemy flag"},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.logged);
        if(c.cn == 0)
        {
            // a dropped flag is picked up, not stolen
            m.flags[c.flag].dropped = 1;
            m.flags[c.flag].droploc = vec3f(100, 100, 16);
        }
        clearconsole();
        packet p;
        p.i(msgtakeflag).ints({c.cn, c.flag, 9});
        p.deliver();
        EXPECT_TRUE(sawline(c.line)) << consolelines().front();
        EXPECT_EQ(m.flags[c.flag].carrier, c.cn ? game::playerbynum(c.cn) : me);
        EXPECT_EQ(m.flags[c.flag].version, 9);
        EXPECT_EQ(m.flags[c.flag].dropped, 0);
    }
    closeserverlog();
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    unlink(path);
    for(const auto &c : cases) EXPECT_NE(all.str().find(std::string(c.logged) + "\n"), std::string::npos) << c.logged;
    EXPECT_EQ(all.str().find('\f'), std::string::npos);
}

// Messages naming no flag or no player change nothing; outside a flag mode
// every message is read whole and dropped.
TEST_F(ctfclient, hostilemessageschangenothing)
{
    struct
    {
        const char *what;
        int mode;
        std::vector<int> msg;
    } cases[] = {
        {"take of flag 2", ctf, {msgtakeflag, 1, 2, 5}},
        {"take of flag -1", ctf, {msgtakeflag, 1, -1, 5}},
        {"take by a client of no player", ctf, {msgtakeflag, 77, 1, 5}},
        {"take by client 300", ctf, {msgtakeflag, 300, 1, 5}},
        {"return of flag 20", ctf, {msgreturnflag, 1, 20, 5}},
        {"return by a client of no player", ctf, {msgreturnflag, 40, 0, 5}},
        {"drop of flag 99", ctf, {msgflagdropped, 1, 99, 5, 1600, 1600, 256}},
        {"drop by a client of no player", ctf, {msgflagdropped, 50, 0, 5, 1600, 1600, 256}},
        {"reset of flag 3", ctf, {msgresetflag, 3, 5, -1, 0, 0}},
        {"visibility of flag -5", ctf, {msgflagvisibility, -5, 1}},
        {"score with unknown flags", ctf, {msgflagscore, 1, 30, 5, 31, 5, -1, 0, 0, 1}},
        {"score by a client of no player", ctf, {msgflagscore, 66, -1, -1, 0, 5, -1, 0, 0, 1}},
        {"take outside a flag mode", 0, {msgtakeflag, 1, 1, 5}},
        {"list outside a flag mode", 0, {msgflaglist, 3, 4, 1, 5, -1, -1, 0, 1, 16, 16, 16}},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        clearents();
        start(ctf);
        game::activemode = c.mode;
        clearconsole();
        packet p;
        for(int v : c.msg) p.i(v);
        p.deliver();
        EXPECT_TRUE(sawline("end"));
        EXPECT_EQ(conlines.count, 1) << consolelines().front();
        for(const game::clientflag &f : m.flags)
        {
            EXPECT_EQ(f.version, 0);
            EXPECT_EQ(f.carrier, nullptr);
            EXPECT_EQ(f.dropped, 0);
        }
        EXPECT_EQ(m.scores[0], 0);
        EXPECT_EQ(m.scores[1], 0);
        EXPECT_EQ(game::playerbynum(77), nullptr);
    }
    // A flag mode whose map start has not chosen this object yet: its
    // players' removals would not reach the flags, so nothing applies.
    start(ctf);
    game::activeclientmode = nullptr;
    packet p;
    p.i(msgtakeflag).ints({1, 1, 5});
    p.deliver();
    EXPECT_EQ(m.flags[1].carrier, nullptr);
    EXPECT_EQ(m.flags[1].version, 0);
}

TEST_F(ctfclient, flaglistappliestheknownflagsanddropsthesurplus)
{
    start(ctf);
    packet p;
    // scores 3 and 4; flag 0 carried by bob and hidden; flag 1 dropped at
    // (100, 100, 40) (falls to the floor); two more flags the map does not
    // have, one dropped, one carried
    p.i(msgflaglist).ints({3, 4, 4, 5, -1, 1, 1, 6, -1, -1, 0, 1, 1600, 1600, 640});
    p.ints({1, -1, -1, 0, 1, 16, 16, 16, 1, -1, 1, 1});
    p.deliver();
    EXPECT_TRUE(sawline("end"));
    EXPECT_EQ(m.scores[0], 3);
    EXPECT_EQ(m.teamscoreof("evil"), 4);
    EXPECT_EQ(m.teamscoreof("other"), 0);
    EXPECT_EQ(m.flags[0].carrier, bob);
    EXPECT_EQ(m.flags[0].vistime, 0);
    EXPECT_EQ(m.flags[1].dropped, 1);
    EXPECT_LT(m.flags[1].droploc.z, 40);  // fell towards the floor
    EXPECT_GE(m.flags[1].droploc.z, 16);
    EXPECT_FLOAT_EQ(m.flags[1].droploc.x, 100);
    growarray<teamscore> list;
    m.listteamscores(list);
    ASSERT_EQ(list.length, 2);
    EXPECT_STREQ(list[0].team, "good");
}

// A flag dropped where no floor is found is neither drawn nor touched; one
// on the floor is both.
TEST_F(ctfclient, flagdroppedwithoutflooristneitherdrawnnortouched)
{
    start(ctf);
    struct
    {
        const char *what;
        vec3f at;
        bool floor;
    } cases[] = {
        {"over the floor", {100, 100, 40}, true},
        {"over the hole in the floor", {232, 232, 40}, false},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        m.flags[1].carrier = bob;
        packet p;
        p.i(msgflagdropped).ints({1, 1, 8, int(c.at.x * 16), int(c.at.y * 16), int(c.at.z * 16)});
        p.deliver();
        EXPECT_TRUE(sawline("\fs\f3bob\fr dropped \fs\f3the enemy flag\fr"));
        EXPECT_EQ(m.flags[1].carrier, nullptr);
        EXPECT_EQ(m.flags[1].dropped, 1);
        EXPECT_EQ(m.flags[1].droploc.x >= 0, c.floor);
        drawrecorder rec;
        m.rendermodeobjects();
        int enemyflags = 0;
        for(const drawncall &d : rec.calls) enemyflags += d.name == "flags/red";
        EXPECT_EQ(enemyflags, c.floor ? 1 : 0);
        game::resetmessagequeue();
        stand(me, c.at.x, c.at.y);
        me->modefield1 = 0;
        m.checkplayertouch(me);
        EXPECT_EQ(takes().size(), c.floor ? 1u : 0u);
    }
}

TEST_F(ctfclient, scoresreturnsandresets)
{
    start(ctf);
    m.flags[1].carrier = me;
    stand(me, 40, 40);
    packet p;
    // me scores: enemy flag 1 relayed home, goal flag 0; "good" now 10
    p.i(msgflagscore).ints({0, 1, 6, 0, 3, -1, 1, 10, 4});
    p.deliver();
    EXPECT_EQ(m.scores[0], 10);
    EXPECT_EQ(me->flags, 4);
    EXPECT_EQ(m.flags[1].carrier, nullptr);
    EXPECT_EQ(m.flags[1].version, 6);
    EXPECT_EQ(m.flags[0].version, 3);
    EXPECT_EQ(me->modefield1 & 1, 1);  // standing on the goal
    EXPECT_TRUE(sawline("\fs\f1you\fr scored for \fs\f1your team\fr"));
    EXPECT_TRUE(sawline("\fs\f1your team\fr captured 10 flags"));

    // bob's score rises over his head
    drawrecorder rec;
    packet q;
    q.i(msgflagscore).ints({1, -1, -1, 1, 7, -1, 2, 1, 1});
    q.deliver();
    EXPECT_EQ(m.scores[1], 1);
    ASSERT_EQ(rec.texts.size(), 1u);
    EXPECT_EQ(rec.texts[0].text, "1");
    EXPECT_TRUE(sawline("\fs\f3bob\fr scored for \fs\f3the enemy team\fr"));

    // a return and a reset bring flags home; the reset's score counts
    m.flags[0].dropped = 1;
    m.flags[0].droploc = vec3f(90, 90, 16);
    packet r;
    r.i(msgreturnflag).ints({0, 0, 8});
    r.i(msgresetflag).ints({1, 9, -1, 2, 5});
    r.deliver();
    EXPECT_EQ(m.flags[0].dropped, 0);
    EXPECT_EQ(m.flags[0].version, 8);
    EXPECT_EQ(m.flags[1].version, 9);
    EXPECT_EQ(m.scores[1], 5);
    EXPECT_TRUE(sawline("\fs\f1you\fr returned \fs\f1your flag\fr"));
    EXPECT_TRUE(sawline("\fs\f3the enemy flag\fr reset"));
}

TEST_F(ctfclient, hudshowsthecarriedflagandtheradar)
{
    start(ctf);
    m.flags[1].carrier = me;
    recordinghud hud;
    m.drawmodehud(me, 3200, 1800);
    EXPECT_NE(hud.rec.findicon(12), nullptr);  // the enemy flag carried
    EXPECT_NE(hud.rec.findimage("minimap"), nullptr);
    const hudrecord *ring = hud.rec.findimage("packages/hud/radar.png");
    ASSERT_NE(ring, nullptr);
    EXPECT_FLOAT_EQ(ring->x, 3200 - 495 - 18);
    EXPECT_NE(hud.rec.findimage("packages/hud/blip_blue.png"), nullptr);
    EXPECT_NE(hud.rec.findimage("packages/hud/blip_red.png"), nullptr);
    EXPECT_NE(hud.rec.findimage("packages/hud/blip_blue_flag.png"), nullptr);
    EXPECT_NE(hud.rec.findimage("blips"), nullptr);

    // Dead: the respawn wait counts down beside the radar.
    hudrecorder &r = hud.rec;
    r.records.clear();
    me->state = statedead;
    me->lastpain = gamemillis - 1500;
    m.drawmodehud(me, 3200, 1800);
    EXPECT_NE(r.findtext("4"), nullptr);
    EXPECT_EQ(r.findicon(12), nullptr);
    EXPECT_TRUE(r.balanced());
}

TEST_F(ctfclient, respawnwaitbyvariant)
{
    struct
    {
        int mode, sincedeath, extra, wait;
    } cases[] = {
        // whole seconds gone are taken off five, so 1 stands until 5000 ms
        {ctf, 0, 0, 5}, {ctf, 1500, 0, 4}, {ctf, 4999, 0, 1}, {ctf, 5000, 0, 0}, {ctf, 5200, 250, 1},
        {ctf, 9000, 0, 0}, {protect, 0, 0, 0}, {18, 0, 0, 5}, {hold, 2500, 0, 3},
    };
    for(const auto &c : cases)
    {
        game::activemode = c.mode;
        me->lastpain = gamemillis - c.sincedeath;
        EXPECT_EQ(m.respawnwaitseconds(me, c.extra), c.wait) << c.mode << " " << c.sincedeath;
    }
}

TEST_F(ctfclient, dropflagasksonlywhencarrying)
{
    start(ctf);
    game::dropflag();
    EXPECT_EQ(game::messagequeue.length, 0);
    m.flags[1].carrier = me;
    game::dropflag();
    ASSERT_EQ(game::messagequeue.length, 1);
    EXPECT_EQ(game::messagequeue[0], msgdropflag);
}
