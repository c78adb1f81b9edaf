// The client's view of collect: the bases from the map's team flags, the
// requests sent from the touch test, the server's skull messages fed through
// the message handler, the skulls placed on the floor, what is drawn and the
// respawn wait.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawrecorder.h"
#include "game/collectclient.h"
#include "game/game.h"
#include "game/gamemessages.h"
#include "game/hud.h"
#include "game/messagequeue.h"
#include "game/session.h"
#include "hudrecorder.h"
#include "net/messages.h"
#include "packetbuilder.h"
#include "physics/course.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "ui/consolelines.h"
#include "welcomedplayer.h"
#include "world/testworld.h"

namespace
{
    enum { collect = 20 };

    struct packet : packetbuilder<packet>
    {
        void deliver()
        {
            i(msgservertext).s("end");
            bytebuf p(b.buf, b.length);
            game::handlemessages(-1, nullptr, p);
        }
    };

    // The course's floor (top at z 16) in a 256 world; the "good" base at
    // (40, 40), the "evil" one at (200, 40).
    // The local player is "good", bob "evil".
    struct collectclient : TestWorld
    {
        gameplayer *me = nullptr, *bob = nullptr;
        game::collectclientmode &m = game::collectclient;

        void SetUp() override
        {
            TestWorld::SetUp();
            makeworld(8, facesempty);
            course::build();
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
            m.bases.setlength(0);
            m.tokens.setlength(0);
            m.scores[0] = m.scores[1] = 0;
            copybounded(me->name, "unnamed");
            me->team[0] = '\0';
            me->carriedtokens = 0;
            me->flags = 0;
            TestWorld::TearDown();
        }

        void start()
        {
            game::activemode = collect;
            game::activeclientmode = &m;
            addent(entflag, vec3f(40, 40, 16), 0, 1);
            addent(entflag, vec3f(200, 40, 16), 0, 2);
            addent(entflag, vec3f(120, 120, 16), 0, 3);   // no team: not a base
            m.setupmapspots();
        }
        void stand(gameplayer *d, float x, float y, float z = 16) { d->pos = vec3f(x, y, z + d->eyeheight); }
        // The requests queued for the server as (type, argument) pairs.
        static std::vector<std::pair<int, int>> requests()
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
                out.push_back({type, p.unpackint()});
            }
            return out;
        }
    };
}

TEST_F(collectclient, mapflagsbecomebasesandgototheserver)
{
    start();
    ASSERT_EQ(m.bases.length, 2);
    EXPECT_EQ(m.bases[0].team, 1);
    EXPECT_EQ(m.bases[1].team, 2);
    EXPECT_GE(m.bases[1].tokenpos.z, 16 + 3 - 0.01f);
    EXPECT_EQ(m.hudconsolemargin(1920, 1080), 324);
    EXPECT_EQ(m.spawntag(me), 1);
    EXPECT_EQ(m.spawntag(bob), 2);
    uchar buf[64];
    packetwriter p(buf, sizeof(buf));
    m.writemapspots(p);
    bytebuf r(buf, p.position);
    std::vector<int> ints;
    while(r.remaining()) ints.push_back(r.unpackint());
    EXPECT_EQ(ints, (std::vector<int>{msgtokenlist, 2, 1, 640, 640, 256, 2, 3200, 640, 256}));
}

// At the enemy base: with nothing carried one steal request on entering, not
// one per frame; carrying skulls one delivery that zeroes the count at once;
// a later take that raises the count while inside delivers again.
TEST_F(collectclient, baserequestsgoonceperentry)
{
    start();
    stand(me, 120, 40);
    m.checkplayertouch(me);
    stand(me, 200, 44);
    for(int frame = 0; frame < 3; frame++) m.checkplayertouch(me);
    stand(me, 204, 44);
    m.checkplayertouch(me);
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int>>{{msgdeposittokens, 1}}));
    game::resetmessagequeue();
    me->carriedtokens = 3;
    m.checkplayertouch(me);
    EXPECT_EQ(me->carriedtokens, 0);
    m.checkplayertouch(me);
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int>>{{msgdeposittokens, 1}}));
    game::resetmessagequeue();
    packet t;
    t.i(msgtaketoken).ints({me->clientnum, 77, 1});
    t.deliver();
    EXPECT_EQ(me->carriedtokens, 1);
    m.checkplayertouch(me);
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int>>{{msgdeposittokens, 1}}));
    // The own base asks for nothing.
    game::resetmessagequeue();
    stand(me, 40, 40);
    m.checkplayertouch(me);
    EXPECT_TRUE(requests().empty());
}

// A skull is asked for once when the feet arrive within 16 units, never while
// carrying five.
TEST_F(collectclient, takesonarrivalandnonewhencarryingfive)
{
    start();
    m.addtoken(5, vec3f(100, 100, 16), 2);
    struct
    {
        int carried;
        size_t takes;
    } cases[] = {{0, 1}, {4, 1}, {5, 0}};
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.carried);
        game::resetmessagequeue();
        me->carriedtokens = c.carried;
        stand(me, 60, 100);
        m.checkplayertouch(me);
        stand(me, 90, 100);
        m.checkplayertouch(me);
        m.checkplayertouch(me);
        EXPECT_EQ(requests().size(), c.takes);
        if(c.takes)
        {
            EXPECT_EQ(requests()[0], std::make_pair(int(msgtaketoken), 5));
        }
    }
}

// A death's skulls are placed around the drop point a quarter turn apart; one
// that finds no floor is missing here.
TEST_F(collectclient, droppedskullsspreadandonewithoutfloorismissing)
{
    start();
    packet p;
    // bob drops 4 at (50, 180, 20): his own (team 2) and three he carried
    p.i(msgdroptokens).ints({1, 800, 2880, 320, 11, 2, 0, 12, -2, 90, 13, -2, 180, 14, -2, 270, -1});
    p.deliver();
    ASSERT_EQ(m.tokens.length, 4);
    for(int j = 0; j < 4; j++)
    {
        const game::collecttoken &t = m.tokens[j];
        EXPECT_EQ(t.id, 11 + j);
        float yaw = j * 90 * 0.017453292f;
        vec3f d = t.o - vec3f(50, 180, 0);
        // rolled 4 units out and up to 12 more, along the yaw (0 faces +y)
        float along = -std::sin(yaw) * d.x + std::cos(yaw) * d.y;
        float across = std::cos(yaw) * d.x + std::sin(yaw) * d.y;
        EXPECT_NEAR(along, 16, 0.6f) << j;
        EXPECT_NEAR(across, 0, 0.01f) << j;
        EXPECT_NEAR(t.o.z, 20, 1.01f) << j;   // a box of height 4 on the floor at 16
    }
    packet q;
    // beside the world: no floor
    q.i(msgdroptokens).ints({1, 300 * 16, 300 * 16, 40 * 16, 21, 2, 0, -1});
    q.deliver();
    EXPECT_TRUE(sawline("end"));
    EXPECT_EQ(m.findtoken(21), -1);
}

// Every skull is placed by a fall through the world: a message places no
// more than a server sends (a death's six, a list of what may lie), and the
// rest of it is still read.
TEST_F(collectclient, amessageplacesnomoreskullsthanaservercansend)
{
    start();
    packet p;
    p.i(msgdroptokens).ints({1, 800, 2880, 320});
    for(int j = 0; j < 40; j++) p.ints({100 + j, -2, j * 9});
    p.i(-1);
    p.i(msgtaketoken).ints({1, 999, 2});
    p.deliver();
    EXPECT_EQ(bob->carriedtokens, 2);
    EXPECT_EQ(m.tokens.length, int(game::collectclientmode::maxdropped));
    EXPECT_NE(m.findtoken(100 + game::collectclientmode::maxdropped - 1), -1);
    EXPECT_EQ(m.findtoken(100 + game::collectclientmode::maxdropped), -1);

    packet s;
    s.i(msgstealtokens).ints({1, 2, 0, 1, 49, 640, 640, 256, 40, 0, 41, 90, 42, 180, -1});
    s.i(msgtaketoken).ints({1, 999, 4});
    s.deliver();
    EXPECT_EQ(bob->carriedtokens, 4);
    EXPECT_NE(m.findtoken(40), -1);
    EXPECT_EQ(m.findtoken(41), -1);
    EXPECT_EQ(m.findtoken(42), -1);

    // A list past what may lie: the first ones are placed, the carriers after
    // them still applied.
    int lying = game::collectclientmode::maxlying, listed = lying + 500;
    packet w;
    w.i(msgtokenlist).ints({0, 0, listed});
    for(int k = 0; k < listed; k++) w.ints({1000 + k, 1, 0, 800, 2880, 320});
    w.ints({1, 3, -1});
    w.deliver();
    EXPECT_EQ(m.tokens.length, lying);
    EXPECT_EQ(bob->carriedtokens, 3);
    // Full: a death's skulls find no room either.
    packet q;
    q.i(msgdroptokens).ints({1, 800, 2880, 320, 9000, 2, 0, -1});
    q.deliver();
    EXPECT_EQ(m.findtoken(9000), -1);
    EXPECT_EQ(m.tokens.length, lying);
}

// Hostile or stray values: carried counts are kept to 0..5, unknown skulls
// and bases change only what else the message carries.
TEST_F(collectclient, carriedcountsareclampedandunknownthingsignored)
{
    start();
    packet p;
    p.i(msgtaketoken).ints({1, 999, 1000000});
    p.i(msgtaketoken).ints({me->clientnum, 998, -7});
    p.i(msgexpiretokens).ints({3, 4, -1});
    p.i(msgdeposittokens).ints({1, 17, 2, 2, 9, 4});
    p.deliver();
    EXPECT_TRUE(sawline("end"));
    EXPECT_EQ(bob->carriedtokens, 0);   // the delivery zeroed it after the take
    EXPECT_EQ(me->carriedtokens, 0);
    EXPECT_EQ(m.scores[1], 9);
    EXPECT_EQ(bob->flags, 4);
    EXPECT_TRUE(sawline("\fs\f3bob\fr collected 2 skulls for \fs\f3the enemy team\fr"));

    // The welcome's list: skulls placed, scores and carriers applied, the
    // carried count clamped.
    packet w;
    w.i(msgtokenlist).ints({7, 9, 2, 31, 1, 0, 800, 2880, 320, 32, -2, 90, 300 * 16, 300 * 16, 640});
    w.ints({1, 99, me->clientnum, 2, -1});
    w.deliver();
    EXPECT_EQ(m.scores[0], 7);
    EXPECT_EQ(m.scores[1], 9);
    EXPECT_NE(m.findtoken(31), -1);
    EXPECT_EQ(m.findtoken(32), -1);   // beside the world: no floor
    EXPECT_EQ(bob->carriedtokens, 5);
    EXPECT_EQ(me->carriedtokens, 2);

    // Carried skulls drawn over bob: never more than five.
    bob->carriedtokens = 5;
    stand(bob, 150, 150);
    drawrecorder rec;
    m.rendermodeobjects();
    int carried = 0;
    for(const drawncall &c : rec.calls)
        if(c.name == "skull/blue" && c.o.x == bob->pos.x && c.o.y == bob->pos.y && c.o.z >= bob->pos.z + 5) carried++;
    EXPECT_EQ(carried, 5);
}

// Delivery and steal messages: scores, texts, the base skull half
// transparent for 5 s after the base's last delivery or steal.
TEST_F(collectclient, deliveriesandstealsshowonthebase)
{
    start();
    packet p;
    p.i(msgdeposittokens).ints({me->clientnum, 1, 1, 1, 50, 3});
    p.deliver();
    EXPECT_TRUE(sawline("\fs\f1you\fr collected 1 skull for \fs\f1your team\fr"));
    EXPECT_TRUE(sawline("\fs\f1your team\fr collected 50 skulls"));
    EXPECT_EQ(m.scores[0], 50);
    EXPECT_EQ(m.bases[1].lastactivity, gamemillis);

    auto baseskull = [&](float &trans) {
        drawrecorder rec;
        m.rendermodeobjects();
        for(const drawncall &c : rec.calls)
            if(c.name == "skull/red")
            {
                trans = c.fade;
                return true;
            }
        return false;
    };
    struct
    {
        int later, carried;
        float trans;
    } cases[] = {{1000, 0, 0.5f}, {4999, 0, 0.5f}, {5000, 0, 1}, {1000, 2, 1}};
    int at = gamemillis;
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.later << " " << c.carried);
        gamemillis = at + c.later;
        me->carriedtokens = c.carried;
        float trans = -1;
        ASSERT_TRUE(baseskull(trans));
        EXPECT_FLOAT_EQ(trans, c.trans);
    }
    gamemillis = at;
    me->carriedtokens = 0;

    clearconsole();
    packet s;
    // bob steals at the good base: good down to 49, a good skull pops out
    s.i(msgstealtokens).ints({1, 2, 0, 1, 49, 640, 640, 256, 40, 0, -1});
    s.deliver();
    EXPECT_TRUE(sawline("\fs\f3bob\fr stole a skull from \fs\f1your team\fr"));
    EXPECT_EQ(m.scores[0], 49);
    EXPECT_NE(m.findtoken(40), -1);
    EXPECT_EQ(m.bases[0].lastactivity, gamemillis);
}

TEST_F(collectclient, respawnwaitandhud)
{
    start();
    struct
    {
        int sincedeath, wait;
    } cases[] = {{0, 5}, {4999, 1}, {5000, 0}, {9000, 0}};
    for(const auto &c : cases)
    {
        me->lastpain = gamemillis - c.sincedeath;
        EXPECT_EQ(m.respawnwaitseconds(me, 0), c.wait) << c.sincedeath;
    }
    me->carriedtokens = 3;
    bob->carriedtokens = 2;
    recordinghud hud;
    m.drawmodehud(me, 3200, 1800);
    EXPECT_NE(hud.rec.findtext("3", 2), nullptr);
    EXPECT_NE(hud.rec.findicon(15), nullptr);
    EXPECT_NE(hud.rec.findimage("packages/hud/blip_blue.png"), nullptr);
    EXPECT_NE(hud.rec.findimage("packages/hud/blip_red.png"), nullptr);
    EXPECT_NE(hud.rec.findimage("packages/hud/blip_red_skull.png"), nullptr);
    EXPECT_TRUE(hud.rec.balanced());
}
