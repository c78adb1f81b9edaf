// Single-player monsters: who turns on whom, unknown types, counting by tag,
// the time score, and an invasion on the shipped arena played to its end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/game.h"
#include "game/life.h"
#include "game/mapchange.h"
#include "game/monsters.h"
#include "game/projectiles.h"
#include "game/session.h"
#include "net/messages.h"
#include "net/server.h"
#include "physics/physics.h"
#include "physics/visiblefaces.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shared/random.h"
#include "shell/clock.h"
#include "ui/console.h"
#include "ui/consolelines.h"
#include "world/mapfile.h"
#include "world/testworld.h"

namespace
{
    const std::string source = GLIMMERHAVN_SOURCE;

    struct monsters : TestWorld
    {
        gameplayer *me = nullptr;

        void SetUp() override
        {
            TestWorld::SetUp();
            makeworld(11, facesempty);
            initargidents();
            game::createlocalplayer();
            me = game::localgameplayer;
            me->reset();
            me->state = statealive;
            me->pos = vec3f(1000, 1000, 1000);
            gamemillis = 50000;
            game::activemode = -3;
            game::inintermission = false;
            clearconsole();
        }
        void TearDown() override
        {
            game::clearprojectiles();
            game::clearbouncers();
            game::activemode = 0;
            game::resetmonsters();
            game::resetonleave(true);
            TestWorld::TearDown();
        }

        monsterent *add(int type, int tag = 0)
        {
            monsterent *m = new monsterent(type, 0, tag, monstersleep, 0, 0);
            m->pos = vec3f(900, 900, 1000);
            game::monsterlist.add(m);
            return m;
        }
    };
}

// Hits from other monsters anger a monster; it turns on the attacker when
// its anger reaches its type's loyalty, twice as slowly for its own kind.
// A player's hit makes the player its enemy at once.
TEST_F(monsters, loyalty)
{
    const struct
    {
        int victim, attacker, hits;
    } cases[] = {
        {3, 3, 8},  // slith, loyalty 4, by a slith
        {3, 0, 4},  // by an ogro
        {0, 0, 2},  // ogro, loyalty 1, by an ogro
        {0, 1, 1},
        {4, 4, 12}, // bauul, loyalty 6
        {1, 5, 2},  // rhino, loyalty 2, by a hellpig
    };
    for(const auto &c : cases)
    {
        monsterent *victim = add(c.victim), *attacker = add(c.attacker);
        victim->health = 100000;
        for(int i = 1; i <= c.hits; i++)
        {
            ASSERT_EQ(victim->enemy, me) << c.victim << " by " << c.attacker << " hit " << i;
            victim->takedamage(1, *attacker);
        }
        EXPECT_EQ(victim->enemy, attacker) << c.victim << " by " << c.attacker;
        EXPECT_EQ(victim->aistate, monsterpain);
        // The player's hit takes the enemy back and calms it.
        victim->takedamage(1, *me);
        EXPECT_EQ(victim->enemy, me);
        EXPECT_EQ(victim->anger, 0);
        EXPECT_TRUE(game::monsterhurt);
        EXPECT_EQ(game::monsterhurtpos, victim->pos);
        game::monsterhurt = false;
    }
}

// Map attributes are signed: a type on either side of the table becomes an
// ogro with a warning.
TEST_F(monsters, unknowntypesbecomeogros)
{
    for(int type : {9, -1, 32767, -32768})
    {
        clearconsole();
        monsterent *m = add(type);
        std::string line = "warning: unknown monster in spawn: " + std::to_string(type);
        EXPECT_TRUE(sawline(line.c_str())) << type;
        EXPECT_EQ(m->typeindex, 0);
        EXPECT_STREQ(m->name, "an ogro");
        EXPECT_EQ(m->health, 100);
        EXPECT_EQ(m->gunselect, gunfireball);
    }
    clearconsole();
    monsterent *spider = add(8);
    EXPECT_EQ(conlines.count, 0);
    EXPECT_EQ(spider->weight, 40);
    EXPECT_FLOAT_EQ(spider->radius, 4.1f);
    EXPECT_FLOAT_EQ(spider->eyeheight, 8);
    EXPECT_FLOAT_EQ(spider->maxspeed, 88);
}

TEST_F(monsters, countingbytag)
{
    for(int i = 0; i < 5; i++)
    {
        monsterent *m = add(i % 3, 3);
        if(i >= 3) m->state = statedead;
    }
    add(0, 4);
    const struct
    {
        const char *script;
        int count;
    } cases[] = {
        {"nummonsters 3 0", 3}, {"nummonsters 3 1", 2}, {"nummonsters 3 2", 5}, {"nummonsters 3 7", 5},
        {"nummonsters 3 -1", 3}, {"nummonsters 4 0", 1}, {"nummonsters 5 2", 0},
    };
    for(const auto &c : cases) EXPECT_EQ(runscript(c.script), c.count) << c.script;
}

// A death counts towards the level and runs the map's alias for its tag.
TEST_F(monsters, adeathcountsandtellsthemap)
{
    game::monstertotal = 3;
    monsterent *m = add(5, 7);
    runscript("monster_dead_7 = [deadseven = (+ $deadseven 1)]; deadseven = 0");
    game::killmonster(*m);
    EXPECT_EQ(m->state, statedead);
    EXPECT_EQ(game::monsterskilled, 1);
    EXPECT_EQ(game::monstersleft, 2);
    EXPECT_EQ(me->frags, 1);
    EXPECT_TRUE(sawline("\f2only 2 monster(s) remaining"));
    EXPECT_EQ(runscript("result $deadseven"), 1);
    // 400 against 50 health: 350 over, 15 gibs.
    int gibs = 0;
    for(const bounceobject *b : game::bouncerlist) gibs += b->bouncekind == bouncegib;
    EXPECT_EQ(gibs, 15);
}

TEST_F(monsters, thetimescore)
{
    const struct
    {
        int played, deaths, left, skill, accuracy, score;
        const char *best;
        int bestafter;
    } cases[] = {
        // Nothing but the time taken.
        {95000, 0, 0, 10, 100, 95, "", 95},
        {95000, 0, 0, 10, 100, 95, "80", 80},
        // 60 + 60 per death, 10 per monster, 20 per skill level, 1 per %.
        {60000, 2, 3, 3, 75, 60 + 120 + 30 + 140 + 25, "1000", 375},
    };
    copybounded(game::curmapname, "scorearena");
    for(const auto &c : cases)
    {
        clearconsole();
        game::maptime = gamemillis - c.played;
        me->deaths = c.deaths;
        game::monstersleft = c.left;
        game::skill = c.skill;
        std::string set = std::string("bestscore_scorearena = \"") + c.best + "\"";
        runscript(set.c_str());
        game::savebestscore(c.accuracy);
        std::string total = "\f2TOTAL SCORE (time + time penalties): " + std::to_string(c.score) +
                            " seconds (best so far: " + std::to_string(c.bestafter) + " seconds)";
        EXPECT_TRUE(sawline(total.c_str())) << total;
        EXPECT_EQ(runscript("result $bestscore_scorearena"), c.bestafter);
        // Penalty lines only where there is a penalty.
        EXPECT_EQ(sawline("\f2time penalty for lower skill level (20 seconds each): 140 seconds"), c.skill == 3);
        EXPECT_EQ(conlines.count, c.skill == 10 ? 3 : 7);
    }
    game::skill = 3;
    me->deaths = 0;
    game::monstersleft = 0;
}

// On a floor in the open: a sleeping monster notices the player close by
// and homes in; with the player in sight it aims and fires its fireballs,
// which hurt the player in the local game.
TEST_F(monsters, asleepingmonsterwakesclosesinandfires)
{
    ivec3 o;
    int s;
    solidfaces(findcubeat(ivec3(0, 0, 0), 1024, o, s));
    markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
    resetcubeplanecache();
    game::activemode = -2;
    me->pos = vec3f(500, 500, 1024 + me->eyeheight);
    me->health = 100000;
    monsterent *m = add(0);
    m->pos = m->simpos = vec3f(500, 530, 1024 + m->eyeheight);
    m->yaw = m->targetyaw = 90;
    lastphysstep = gamemillis;
    seedrandom(7);
    for(int i = 0; i < 10 && m->aistate == monstersleep; i++)
    {
        gamemillis += 10;
        startphysframe();
        game::updatemonsters(10);
    }
    EXPECT_EQ(m->aistate, monsterhomein);
    bool aimed = false;
    for(int i = 0; i < 500 && me->health == 100000; i++)
    {
        gamemillis += 10;
        startphysframe();
        game::updatemonsters(10);
        game::moveprojectiles(10);
        aimed = aimed || m->aistate == monsteraim;
    }
    EXPECT_TRUE(aimed);
    // A fireball does a quarter of its 20 directly.
    EXPECT_EQ(100000 - me->health, 5);
    // It stays on the floor as it moves about.
    EXPECT_NEAR(m->pos.z - m->eyeheight, 1024, 1);
}

namespace
{
    struct invasion : TestWorldHome
    {
        void SetUp() override
        {
            makehome("invasion_", "packages/base");
            std::string cmd = "mkdir -p '" + home + "data' && cp '" + source + "/data/default_map_settings.cfg' '" + home +
                              "data/' && cp '" + source + "/packages/base/havnhall.ogz' '" + source +
                              "/packages/base/havnhall.cfg' '" + home + "packages/base/'";
            ASSERT_EQ(system(cmd.c_str()), 0);
            game::createlocalplayer();
            setvar("mainmenu", 1, false);
            clearconsole();
        }
        void TearDown() override
        {
            game::clearprojectiles();
            game::clearbouncers();
            droplocalclients(true);
            game::activemode = 0;
            game::resetmonsters();
            TestWorldHome::TearDown();
        }

        static int living()
        {
            int n = 0;
            for(const monsterent *m : game::monsterlist) n += m->state == statealive;
            return n;
        }

        static void frames(int millis, int step = 10)
        {
            for(int t = 0; t < millis; t += step)
            {
                gamemillis += step;
                startphysframe();
                game::updatemonsters(step);
                game::moveprojectiles(step);
                game::movebouncers(step);
            }
        }
    };
}

// Skill 3 on the shipped arena: after ten seconds 30 monsters come, one a
// second; killing every one of them clears the map and ends the level with
// its time score.
TEST_F(invasion, skillthreeplayedtotheend)
{
    runscript("newmap 10");
    game::skill = 3;
    game::changemapclient("havnhall", -2);
    ASSERT_EQ(game::activemode, -2);
    ASSERT_STREQ(game::curmapname, "havnhall");
    // Without a window nothing marks the faces that collision needs.
    markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
    resetcubeplanecache();
    gameplayer *me = game::localgameplayer;
    me->health = me->maxhealth = 100000;
    lastphysstep = gamemillis;
    EXPECT_EQ(game::monstertotal, 30);
    EXPECT_EQ(game::spawnsleft, 30);

    frames(9900);
    EXPECT_TRUE(game::monsterlist.empty());
    EXPECT_FALSE(sawline("\f2The invasion has begun!"));
    frames(200);
    EXPECT_TRUE(sawline("\f2The invasion has begun!"));
    EXPECT_EQ(game::monsterlist.length, 1);
    frames(5000);
    EXPECT_NEAR(game::monsterlist.length, 6, 1);
    frames(26000);
    ASSERT_EQ(game::monsterlist.length, 30);
    EXPECT_EQ(game::spawnsleft, 0);
    // Every monster came to a spawn point inside the arena.
    for(const monsterent *m : game::monsterlist)
    {
        EXPECT_GT(m->pos.x, 0);
        EXPECT_LT(m->pos.x, mapsize);
    }

    // 400 at a time: the bauul takes two.
    for(monsterent *m : game::monsterlist)
        while(m->state == statealive) game::killmonster(*m);
    EXPECT_EQ(living(), 0);
    EXPECT_EQ(game::monsterskilled, 30);
    EXPECT_FALSE(game::inintermission);
    frames(10);
    EXPECT_TRUE(sawline("\f2you have cleared the map!"));
    EXPECT_TRUE(game::inintermission);
    EXPECT_TRUE(sawline("\f2--- single player time score: ---"));
    bool total = false;
    for(int i = 0; i < conlines.count; i++)
        total = total || !strncmp(conlines.line(i).text, "\f2TOTAL SCORE (time + time penalties): ", 39);
    EXPECT_TRUE(total);
    EXPECT_EQ(me->frags, 30);
}
