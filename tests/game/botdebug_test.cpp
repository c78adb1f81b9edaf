// The bots' debug display, read back from the particles it asks for: the
// text lines over each living bot by level, the route and target lines,
// the obstacle marks and the waypoint links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawrecorder.h"
#include "effectsrecorder.h"
#include "game/bots.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "game/waypoints.h"
#include "render/camera.h"
#include "shared/runtime.h"
#include "world/testworld.h"

using game::waypointlist;

namespace
{
    enum { parttape = 8, partglow = 13 };

    // Makes the local player client 0 and the camera, at the origin, with the clock at 100000 so
    // that entries can be dated back. The settings, waypoints and obstacles are globals shared
    // between tests, so TearDown resets them.
    class botdebug : public TestWorld
    {
    protected:
        int savedmillis = 0;
        physobj *savedcamera = nullptr;

        void SetUp() override
        {
            TestWorld::SetUp();
            game::createlocalplayer();
            game::localgameplayer->clientnum = 0;
            game::localgameplayer->state = statealive;
            game::localgameplayer->pos = vec3f(0, 0, 0);
            savedcamera = curcamera;
            curcamera = game::localgameplayer;
            savedmillis = gamemillis;
            gamemillis = 100000;
            game::resetwaypoints(true);
            game::obstacleset.clear();
            recordedparticles.clear();
        }
        void TearDown() override
        {
            game::aidebug = 0;
            game::showwaypoints = 0;
            game::showwaypointsradius = 200;
            game::clearclients(false);
            game::playersbynum.shrink(0);
            game::resetwaypoints(true);
            game::obstacleset.clear();
            game::localgameplayer->clientnum = -1;
            curcamera = savedcamera;
            gamemillis = savedmillis;
            TestWorld::TearDown();
        }
        // Makes a bot hosted by client 0, the local player. pos is the eye, so the eye height is
        // added to the feet given. The skill is set before createbotmind because the mind takes
        // its view angles and distance from it.
        static gameplayer *bot(int cn, const vec3f &feet, const char *name)
        {
            gameplayer *d = game::clientslot(cn);
            d->state = statealive;
            d->pos = feet + vec3f(0, 0, d->eyeheight);
            copybounded(d->name, name);
            d->bottype = 1;
            d->ownernum = 0;
            d->skill = 80;
            game::createbotmind(d);
            return d;
        }
        // Keeps the order of recording, which the tests rely on when they index the tapes.
        static std::vector<recordedparticle> oftype(int type)
        {
            std::vector<recordedparticle> found;
            for(const recordedparticle &p : recordedparticles) if(p.type == type) found.push_back(p);
            return found;
        }
        // The text lines drawn over d's head, bottom first.
        static std::vector<std::string> linesover(const drawrecorder &r, const gameplayer *d)
        {
            std::vector<std::string> lines;
            // Height is left out since the lines over one bot differ in it. Bots must therefore
            // stand at different x or y, or their lines would mix.
            for(const drawntext &t : r.texts)
                if(t.pos.x == d->pos.x && t.pos.y == d->pos.y) lines.push_back(t.text);
            return lines;
        }
    };
}

TEST_F(botdebug, textlinesbylevelforlivingbotsonly)
{
    // Uses up index 0, which routes treat as invalid, so that a and b get usable numbers.
    game::addwaypoint(vec3f(0, 0, 0));
    int a = game::addwaypoint(vec3f(100, 100, 50)), b = game::addwaypoint(vec3f(200, 100, 50));
    gameplayer *one = bot(10, vec3f(100, 100, 50), "one"), *two = bot(11, vec3f(300, 100, 50), "two");
    gameplayer *dead = bot(12, vec3f(500, 100, 50), "dead");
    gameplayer *enemy = game::clientslot(5);
    copybounded(enemy->name, "bob");
    dead->state = statedead;
    one->lastwaypoint = a;
    botmind *m = one->botmindpointer;
    // restart leaves a single wait entry. Dated back 1500 ms it reads "1500 ms", while the defend
    // entry pushed on top starts now and reads "0 ms".
    m->restart(false);
    m->states[0].millis = gamemillis - 1500;
    m->pushstate(botstatedefend, bottargetplayer, 5);
    // A route is stored destination first, so b is the number shown, followed by the length 2.
    m->route.add(b);
    m->route.add(a);
    m->preferredgun = gunrocket;
    m->enemy = 5;
    two->botmindpointer->restart(false);
    // The dead bot gets a route as well, so that its missing text comes from its state and not
    // from an empty route.
    dead->botmindpointer->route.add(b);
    dead->botmindpointer->route.add(a);

    // Level 2 shows the top state alone. Level 3 puts the node and route line below it and the
    // older state above it, then the preferred gun and the enemy's name. The second bot has no
    // enemy, so its lines end with the gun.
    const struct
    {
        int level;
        std::vector<std::string> one, two;
    } cases[] = {
        {0, {}, {}},
        {1, {}, {}},
        {2, {"\fgdefend (0 ms) player:5"}, {"\fgwait (0 ms) none:-1"}},
        {3,
         {"node: " + std::to_string(a) + " route: " + std::to_string(b) + " (2)", "\fgdefend (0 ms) player:5",
          "\fywait (1500 ms) none:-1", guntable[gunrocket].name, game::colorname(enemy)},
         {"node: -1 route: -1 (0)", "\fgwait (0 ms) none:-1", guntable[6].name}},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.level);
        game::aidebug = c.level;
        drawrecorder r;
        game::renderbotdebug();
        EXPECT_EQ(linesover(r, one), c.one);
        EXPECT_EQ(linesover(r, two), c.two);
        EXPECT_TRUE(linesover(r, dead).empty());
        // The total catches text drawn over anything else, such as the enemy player, who is no
        // bot.
        EXPECT_EQ(r.texts.size(), c.one.size() + c.two.size());
        for(const drawntext &t : r.texts)
        {
            EXPECT_EQ(t.fade, 1);
            EXPECT_EQ(t.colour, 0xFFFFFF);
            EXPECT_FLOAT_EQ(t.size, 2.0f);
        }
        // The lines start above the head and climb by 2.
        std::vector<float> heights;
        for(const drawntext &t : r.texts) if(t.pos.x == one->pos.x) heights.push_back(t.pos.z);
        // At level 3 the first bot has five lines, so i runs from 0 to 4 and the offsets above the
        // headroom from 7 to 15.
        for(size_t i = 0; i < heights.size(); i++) EXPECT_FLOAT_EQ(heights[i], one->pos.z + one->headroom + 7 + 2 * i);
    }
}

TEST_F(botdebug, routesandobstaclesfromlevelfourtargetsfromfive)
{
    game::addwaypoint(vec3f(0, 0, 0));
    int a = game::addwaypoint(vec3f(100, 100, 50)), b = game::addwaypoint(vec3f(200, 100, 50)),
        c = game::addwaypoint(vec3f(300, 100, 50));
    gameplayer *d = bot(10, vec3f(100, 100, 50), "one"), *dead = bot(11, vec3f(400, 100, 50), "dead");
    dead->state = statedead;
    // The walk runs from the end of the list to its start, so c is the goal and the tapes come out
    // as a to b, then b to c.
    for(gameplayer *p : {d, dead})
    {
        botmind *m = p->botmindpointer;
        for(int n : {c, b, a}) m->route.add(n);
        m->route.add(0);   // an invalid entry is skipped
    }
    d->lastwaypoint = a;
    d->botmindpointer->targetwaypoint = b;
    // Radius 20 around c reaches no other waypoint, as b is 100 away, so one covered waypoint is
    // expected.
    game::obstacleset.addobstacle(dead, -1, vec3f(300, 100, 50), 20);
    ASSERT_EQ(game::obstacleset.waypoints.length, 1);

    game::aidebug = 3;
    game::renderbotdebug();
    EXPECT_TRUE(recordedparticles.empty());

    game::aidebug = 4;
    game::renderbotdebug();
    std::vector<recordedparticle> tapes = oftype(parttape);
    ASSERT_EQ(tapes.size(), 2u);   // a to b, b to c; the dead bot's route is not drawn
    // The only living bot is number 1 of 2 minds: raised by 4 x 1 / 2.
    EXPECT_EQ(tapes[0].from, vec3f(100, 100, 52));
    EXPECT_EQ(tapes[0].to, vec3f(200, 100, 52));
    EXPECT_EQ(tapes[1].to, vec3f(300, 100, 52));
    std::vector<recordedparticle> marks = oftype(partglow);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].num, 2);
    EXPECT_EQ(marks[0].from, vec3f(300, 100, 50));

    // Level 5 adds the target and last waypoint lines from the feet.
    recordedparticles.clear();
    game::aidebug = 5;
    game::renderbotdebug();
    tapes = oftype(parttape);
    // The two route tapes come first again, then the target line to b and the last waypoint line
    // to a. The bot stands on a, yet that line is still recorded.
    ASSERT_EQ(tapes.size(), 4u);
    vec3f feet = d->pos - vec3f(0, 0, d->eyeheight);
    EXPECT_EQ(tapes[2].from, feet);
    EXPECT_EQ(tapes[2].to, waypointlist[b].o);
    EXPECT_EQ(tapes[3].to, waypointlist[a].o);
}

TEST_F(botdebug, waypointlinkswithintheradiusorallatzero)
{
    game::addwaypoint(vec3f(0, 0, 0));
    // Two linked pairs: one by the camera, one far off.
    int a = game::addwaypoint(vec3f(10, 10, 0)), b = game::addwaypoint(vec3f(50, 10, 0));
    int c = game::addwaypoint(vec3f(5000, 5000, 0)), e = game::addwaypoint(vec3f(5050, 5000, 0));
    // The link from a to the far c goes one way, which makes five in all: a-b, a-c, b-a, c-e and
    // e-c. A link counts by where it starts, so radius 200 keeps a-c and gives 3.
    for(int n : {b, c}) game::linkwaypoint(waypointlist[a], n);
    game::linkwaypoint(waypointlist[b], a);
    game::linkwaypoint(waypointlist[c], e);
    game::linkwaypoint(waypointlist[e], c);
    game::buildwpcaches();
    const struct
    {
        int show, level, radius;
        size_t links;
    } cases[] = {
        {0, 0, 0, 0},
        {1, 0, 0, 5},       // every link
        {1, 0, 200, 3},     // a's two and b's one
        {0, 6, 0, 5},       // the top debug level shows them too
        {0, 5, 0, 0},
    };
    for(const auto &k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.show << " " << k.level << " " << k.radius);
        recordedparticles.clear();
        game::showwaypoints = k.show;
        game::aidebug = k.level;
        game::showwaypointsradius = k.radius;
        game::renderbotdebug();
        // No bot exists in this test, so the tapes counted are links alone, although routes and
        // target lines use the same type.
        EXPECT_EQ(oftype(parttape).size(), k.links);
    }
}
