// The client's view of capture: the bases from the map, the server's base
// messages fed through the message handler, the console texts, the
// automatic ammunition requests, the commands, what is drawn and the radar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawrecorder.h"
#include "game/captureclient.h"
#include "game/game.h"
#include "game/gamemessages.h"
#include "game/hud.h"
#include "game/messagequeue.h"
#include "game/session.h"
#include "hudrecorder.h"
#include "net/messages.h"
#include "packetbuilder.h"
#include "physics/course.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "ui/consolelines.h"
#include "welcomedplayer.h"
#include "world/testworld.h"

namespace
{
    enum { capture = 9, regencapture = 10, ffa = 0 };

    struct packet : packetbuilder<packet>
    {
        void deliver()
        {
            i(msgservertext).s("end");
            bytebuf p(b.buf, b.length);
            game::handlemessages(-1, nullptr, p);
        }
    };

    // The course's floor (top at z 16) in a 256 world; three bases: 1 at
    // (40, 40), 2 and 3 overlapping at (150, 150) and (200, 150). The local
    // player is "good", bob "evil".
    struct captureclient : TestWorld
    {
        gameplayer *me = nullptr, *bob = nullptr;
        game::captureclientmode &m = game::captureclient;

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
            game::autorepammo = 1;
            game::basenumbers = 0;
            game::resetmessagequeue();
            clearconsole();
        }
        void TearDown() override
        {
            game::resetonleave(true);
            game::activemode = 0;
            game::activeclientmode = nullptr;
            m.bases.setlength(0);
            m.scores.setlength(0);
            copybounded(me->name, "unnamed");
            me->team[0] = '\0';
            TestWorld::TearDown();
            runscript("base_7 = []");
        }

        void start(int mode)
        {
            game::activemode = mode;
            game::activeclientmode = &m;
            runscript("base_7 = north");
            addent(entbase, vec3f(40, 40, 16), gunrocket, 7);
            addent(entbase, vec3f(150, 150, 16), gunshotgun, 2);
            addent(entbase, vec3f(200, 150, 16), gunchaingun, 3);
            addent(entbase, vec3f(120, 40, 16), 9, 4);   // no ammo type: inert
            m.setupmapspots();
        }
        void stand(gameplayer *d, float x, float y, float z = 16) { d->pos = vec3f(x, y, z + d->eyeheight); }
        static void runscript(const char *text)
        {
            scriptvalue v;
            runscriptvalue(text, v);
            freevalue(v);
        }
        static std::string result(const char *script)
        {
            scriptvalue v;
            runscriptvalue(script, v);
            std::string text = valuestr(v);
            freevalue(v);
            return text;
        }
        // The message types queued for the server.
        static std::vector<int> queued()
        {
            std::vector<int> out;
            bytebuf p(game::messagequeue.buf, game::messagequeue.length);
            while(!p.overread() && p.remaining() > 0) out.push_back(p.unpackint());
            return out;
        }
    };
}

TEST_F(captureclient, mapbasesbecomebasesandgototheserver)
{
    start(capture);
    ASSERT_EQ(m.bases.length, 4);
    EXPECT_STREQ(m.bases[0].name, "north");
    EXPECT_STREQ(m.bases[1].name, "");
    EXPECT_EQ(m.bases[0].ammotype, gunrocket);
    EXPECT_EQ(m.bases[0].capturetime, -1);
    EXPECT_GT(m.bases[0].ammopos.z, 16 + 3 - 0.01f);
    EXPECT_FALSE(m.bases[3].valid());
    EXPECT_EQ(m.hudconsolemargin(1920, 1080), 324);
    uchar buf[256];
    packetwriter p(buf, sizeof(buf));
    m.writemapspots(p);
    bytebuf r(buf, p.position);
    std::vector<int> ints;
    while(r.remaining()) ints.push_back(r.unpackint());
    EXPECT_EQ(ints, (std::vector<int>{msgbaselist, 4, gunrocket, 640, 640, 256, gunshotgun, 2400, 2400, 256, gunchaingun,
                                      3200, 2400, 256, 9, 1920, 640, 256}));
}

// `insidebases` lists the valid bases the local player stands at, 1-based.
TEST_F(captureclient, insidebasesnamesthebasesunderthefeet)
{
    struct
    {
        const char *what;
        int mode;
        float x, y, z;
        bool alive;
        const char *bases;
    } cases[] = {
        {"between two overlapping bases", capture, 175, 150, 16, true, "2 3"},
        {"at the first", capture, 40, 60, 16, true, "1"},
        {"too high above it", capture, 40, 40, 41, true, ""},
        {"at the inert base", capture, 120, 40, 16, true, ""},
        {"dead", capture, 175, 150, 16, false, ""},
        {"regenerating capture", regencapture, 175, 150, 16, true, "2 3"},
        {"no capture mode", ffa, 175, 150, 16, true, ""},
    };
    start(capture);
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        game::activemode = c.mode;
        stand(me, c.x, c.y, c.z);
        me->state = c.alive ? statealive : statedead;
        EXPECT_EQ(result("insidebases"), c.bases);
    }
    me->state = statealive;
}

TEST_F(captureclient, respawnwaitbyvariant)
{
    struct
    {
        int mode, sincedeath, extra, wait;
    } cases[] = {
        {capture, 0, 0, 5}, {capture, 4999, 0, 1}, {capture, 5000, 0, 0}, {capture, 5200, 250, 1},
        {regencapture, 0, 0, -1}, {regencapture, 9000, 0, -1},
    };
    start(capture);
    for(const auto &c : cases)
    {
        game::activemode = c.mode;
        me->lastpain = gamemillis - c.sincedeath;
        EXPECT_EQ(m.respawnwaitseconds(me, c.extra), c.wait) << c.mode << " " << c.sincedeath;
    }
}

// The server's base messages: captures and losses printed by base, unknown
// bases change nothing but a team's score, a list fills only the bases that
// exist here.
TEST_F(captureclient, basemessagesupdatebasesandunknownonesonlyscore)
{
    start(capture);
    struct
    {
        int base;
        const char *owner, *enemy, *line;
    } cases[] = {
        {0, "good", "", "\fs\f1good\fr captured north"},
        {1, "evil", "", "\fs\f3evil\fr captured base 2"},
        {0, "", "evil", "\fs\f1good\fr lost north"},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.line);
        clearconsole();
        packet p;
        p.i(msgbaseinfo).i(c.base).s(c.owner).s(c.enemy).ints({6, 2});
        p.deliver();
        EXPECT_TRUE(sawline(c.line)) << consolelines().front();
        EXPECT_STREQ(m.bases[c.base].owner, c.owner);
        EXPECT_STREQ(m.bases[c.base].enemy, c.enemy);
        EXPECT_EQ(m.bases[c.base].converted, 6);
        EXPECT_EQ(m.bases[c.base].ammo, 2);
    }
    game::basenumbers = 1;
    clearconsole();
    packet n;
    n.i(msgbaseinfo).i(0).s("evil").s("").ints({0, 0});
    n.deliver();
    EXPECT_TRUE(sawline("\fs\f3evil\fr captured north (1)")) << consolelines().front();

    // Unknown bases: only the score counts.
    clearconsole();
    packet u;
    u.i(msgbaseinfo).i(4).s("evil").s("").ints({0, 0});
    u.i(msgbaseinfo).i(-1).s("evil").s("").ints({0, 0});
    u.i(msgbasescore).i(99).s("evil").i(12);
    u.deliver();
    EXPECT_EQ(m.teamscoreof("evil"), 12);
    EXPECT_EQ(m.bases.length, 4);
    EXPECT_TRUE(sawline("end"));
    EXPECT_EQ(conlines.count, 1) << consolelines().front();

    // A list longer than the bases here fills the four there are.
    packet l;
    l.i(msgbaselist).i(6);
    for(int i = 0; i < 6; i++) l.i(gunpistol).s(i % 2 ? "good" : "").s("").ints({0, i});
    l.deliver();
    EXPECT_TRUE(sawline("end"));
    EXPECT_EQ(m.bases[3].ammotype, gunpistol);
    EXPECT_STREQ(m.bases[3].owner, "good");
    EXPECT_EQ(m.bases[3].ammo, 3);

    // Victory and a score at an owned base.
    drawrecorder rec;
    clearconsole();
    packet s;
    s.i(msgbasescore).i(3).s("good").i(4);
    s.i(msgbasescore).i(-1).s("good").i(10000);
    s.deliver();
    ASSERT_EQ(rec.texts.size(), 1u);
    EXPECT_EQ(rec.texts[0].text, "4");
    EXPECT_TRUE(sawline("\fs\f1good\fr captured all bases"));
    growarray<teamscore> list;
    m.listteamscores(list);
    ASSERT_EQ(list.length, 2);
    EXPECT_STREQ(list[0].team, "evil");
    EXPECT_STREQ(list[1].team, "good");
    EXPECT_EQ(list[1].score, 10000);

    // Outside a capture mode base messages change nothing.
    game::activemode = ffa;
    packet f;
    f.i(msgbaseinfo).i(0).s("good").s("").ints({0, 5});
    f.deliver();
    EXPECT_STREQ(m.bases[0].owner, "");   // as the list left it
    EXPECT_EQ(m.bases[0].ammo, 0);
}

// Ammunition from the server: the player's count rises to the cap; the
// regeneration sets health, green armour and the base's ammunition.
TEST_F(captureclient, ammunitionandregenerationapplytoplayers)
{
    start(capture);
    me->ammo[gunrocket] = 12;
    packet p;
    p.i(msgrepammo).ints({me->clientnum, gunrocket});
    p.i(msgrepammo).ints({1, gunshotgun});
    p.i(msgrepammo).ints({77, gunshotgun});   // nobody
    p.i(msgrepammo).ints({1, 9});             // no ammunition
    p.i(msgbaseregen).ints({1, 90, 30, gunchaingun, 40});
    p.deliver();
    EXPECT_TRUE(sawline("end"));
    EXPECT_EQ(me->ammo[gunrocket], 15);
    EXPECT_EQ(bob->ammo[gunshotgun], 10);
    EXPECT_EQ(bob->health, 90);
    EXPECT_EQ(bob->armour, 30);
    EXPECT_EQ(bob->armourtype, int(armourgreen));
    EXPECT_EQ(bob->ammo[gunchaingun], 40);
}

// At an own base's ammunition spot the local player asks once on arrival,
// not every frame; leaving re-arms it. Nothing in regenerating capture, at an
// enemy base or when the base is empty or the player full.
TEST_F(captureclient, automaticammunitionasksonceperarrival)
{
    start(capture);
    auto onspot = [&](int i) {
        const game::clientbase &b = m.bases[i];
        stand(me, b.ammopos.x, b.ammopos.y, b.ammopos.z);
        // the ammunition spot sits on the base model; the base counts feet
        // within 24 units
        if(b.ammopos.z - b.o.z > 24) stand(me, b.o.x, b.o.y, b.o.z + 20);
    };
    copybounded(m.bases[0].owner, "good");
    m.bases[0].ammo = 2;
    m.bases[0].ammopos = vec3f(40, 40, 30);
    onspot(0);
    m.checkplayertouch(me);
    m.checkplayertouch(me);
    EXPECT_EQ(queued(), (std::vector<int>{msgrepammo}));
    stand(me, 100, 100);
    m.checkplayertouch(me);
    EXPECT_EQ(me->lastrepammo, -1);
    onspot(0);
    m.checkplayertouch(me);
    EXPECT_EQ(queued(), (std::vector<int>{msgrepammo, msgrepammo}));

    struct
    {
        const char *what;
        int mode;
        const char *owner;
        int packs, held;
    } refused[] = {
        {"regenerating capture", regencapture, "good", 2, 0},
        {"enemy base", capture, "evil", 2, 0},
        {"empty base", capture, "good", 0, 0},
        {"full", capture, "good", 2, 15},
    };
    for(const auto &c : refused)
    {
        SCOPED_TRACE(c.what);
        game::resetmessagequeue();
        game::activemode = c.mode;
        copybounded(m.bases[0].owner, c.owner);
        m.bases[0].ammo = c.packs;
        me->ammo[gunrocket] = c.held;
        me->lastrepammo = -1;
        m.checkplayertouch(me);
        EXPECT_TRUE(queued().empty());
    }
    // The command asks the server unless the player is full for the base
    // it stands at.
    game::activemode = capture;
    game::resetmessagequeue();
    me->ammo[gunrocket] = 15;
    runscript("repammo");
    EXPECT_TRUE(queued().empty());
    me->ammo[gunrocket] = 3;
    runscript("repammo");
    EXPECT_EQ(queued(), (std::vector<int>{msgrepammo}));
    game::resetmessagequeue();
    game::activemode = regencapture;
    runscript("repammo");
    EXPECT_TRUE(queued().empty());
}

// The bases drawn in the team's colours with their packs and labels.
TEST_F(captureclient, basesaredrawnintheircoloursandlabelled)
{
    start(capture);
    copybounded(m.bases[0].owner, "good");
    m.bases[0].ammo = 3;
    copybounded(m.bases[1].owner, "evil");
    copybounded(m.bases[2].enemy, "evil");
    drawrecorder rec;
    m.rendermodeobjects();
    std::vector<std::string> models;
    int packs = 0;
    for(const drawncall &d : rec.calls)
    {
        if(d.name.rfind("base/", 0) == 0) models.push_back(d.name);
        packs += d.name == "ammo/rockets";
    }
    EXPECT_EQ(models, (std::vector<std::string>{"base/blue", "base/red", "base/neutral"}));
    EXPECT_EQ(packs, 3);
    std::vector<std::string> labels;
    for(const drawntext &t : rec.texts) labels.push_back(t.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"north: good", "base 2: evil", "base 3: evil"}));
}

// On the radar an own base that the enemy converts blinks blue and red every
// 500 ms; a base the own team converts blinks between its owner's colour and
// nothing.
TEST_F(captureclient, radarblinksthebasesunderconversion)
{
    start(capture);
    copybounded(m.bases[0].owner, "good");
    copybounded(m.bases[0].enemy, "evil");
    copybounded(m.bases[1].owner, "evil");
    copybounded(m.bases[1].enemy, "good");
    m.bases[2].ammotype = 0;   // only two bases on the radar
    stand(me, 40, 40);
    struct
    {
        int at;
        std::vector<std::string> blips;
    } cases[] = {
        {100200, {"packages/hud/blip_blue.png", "packages/hud/blip_red.png"}},
        {100700, {"packages/hud/blip_red.png"}},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.at);
        gamemillis = c.at;
        recordinghud hud;
        m.drawmodehud(me, 3200, 1800);
        std::vector<std::string> blips;
        for(const hudrecord &r : hud.rec.images)
            if(r.text.rfind("packages/hud/blip_", 0) == 0) blips.push_back(r.text);
        EXPECT_EQ(blips, c.blips);
        EXPECT_NE(hud.rec.findimage("packages/hud/radar.png"), nullptr);
        EXPECT_TRUE(hud.rec.balanced());
    }
    // The own base (under the player) sits at the radar's centre.
    gamemillis = 100200;
    recordinghud hud;
    m.drawmodehud(me, 3200, 1800);
    const hudrecord *own = hud.rec.findimage("packages/hud/blip_blue.png");
    ASSERT_NE(own, nullptr);
    EXPECT_FLOAT_EQ(own->x, 3200 - 495 + 225 - 11.25f);
    EXPECT_FLOAT_EQ(own->y, 270 - 11.25f);
}
