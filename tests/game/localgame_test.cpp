// The local game: a new map or a saved one from the main menu starts the
// own server, joins it as the local client and leaves the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "edit/editmode.h"
#include "game/game.h"
#include "game/hud.h"
#include "game/life.h"
#include "game/mapchange.h"
#include "game/monsters.h"
#include "game/movables.h"
#include "game/session.h"
#include "net/server.h"
#include "hudrecorder.h"
#include "physics/physics.h"
#include "physics/visiblefaces.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "ui/consolelines.h"
#include "world/entities.h"
#include "ui/console.h"
#include "ui/menus.h"
#include "world/mapfile.h"
#include "world/testworld.h"

namespace
{
    struct localgame : TestWorldHome
    {
        void SetUp() override
        {
            makehome("localgame_", "packages/base");
            game::createlocalplayer();
            setvar("mainmenu", 1, false);
            clearconsole();
        }
        void TearDown() override
        {
            droplocalclients(true);
            editmode = false;
            TestWorldHome::TearDown();
        }
    };
}

TEST_F(localgame, newmapjoinsthelocalserverincoopedit)
{
    runscript("newmap 10");
    EXPECT_EQ(localclientcount, 1);
    EXPECT_TRUE(game::isconnected());
    EXPECT_FALSE(game::isremote());
    EXPECT_EQ(game::activemode, 1);
    EXPECT_GE(game::localgameplayer->clientnum, 0);
    EXPECT_EQ(mainmenu, 0);
    EXPECT_EQ(mapsize, 1024);
    EXPECT_TRUE(sawline("\f2game mode is coop edit"));
    // Leaving the local game returns to the menu and forgets the mode.
    runscript("localdisconnect");
    EXPECT_FALSE(game::isconnected());
    EXPECT_EQ(game::localgameplayer->clientnum, -1);
    EXPECT_EQ(mainmenu, 1);
    EXPECT_FALSE(validmode(game::activemode));
}

TEST_F(localgame, asavedmaploadsintoalocalgame)
{
    runscript("newmap 11");
    ASSERT_TRUE(writemapfile("saved"));
    runscript("localdisconnect");
    ASSERT_EQ(mainmenu, 1);
    clearconsole();
    runscript("map saved");
    EXPECT_TRUE(game::isconnected());
    EXPECT_EQ(mainmenu, 0);
    EXPECT_STREQ(game::curmapname, "saved");
    EXPECT_EQ(mapsize, 2048);
    EXPECT_TRUE(sawline("\f2game mode is coop edit"));
    // A map that is not there gives an empty one rather than no game.
    clearconsole();
    runscript("map missing");
    EXPECT_TRUE(game::isconnected());
    EXPECT_STREQ(game::curmapname, "missing");
    EXPECT_TRUE(sawline("\f2game mode is coop edit"));
}

// Classic single player on the own server: the exit ends the match, and the
// server's word starts the intermission.
TEST_F(localgame, theexitendsasingleplayerlevel)
{
    runscript("newmap 10");
    game::changemapclient("splevel", -3);
    ASSERT_EQ(game::activemode, -3);
    EXPECT_TRUE(sawline("\f2game mode is SP"));
    vec3f spot(300, 300, 600);
    int exit = addent(entmapmodel, spot, 0, 0, 29);
    game::resettriggers();
    gameplayer *me = game::localgameplayer;
    me->state = statealive;
    me->pos = vec3f(spot.x, spot.y, spot.z + me->eyeheight);
    clearconsole();
    game::checktriggers();
    EXPECT_EQ(worldents[exit]->triggerstate, 1);
    EXPECT_TRUE(sawline("\f2you reached the exit!"));
    EXPECT_TRUE(game::inintermission);
    EXPECT_TRUE(sawline("\f2intermission:"));
}

// The shipped arena as the new-game menu starts it: the player walks onto the
// yellow armour, the own server grants it, and the HUD's armour number and
// icon change.
TEST_F(localgame, walkingontothearmourinthearenachangesthehud)
{
    std::string source = GLIMMERHAVN_SOURCE;
    ASSERT_EQ(system(("cp '" + source + "/packages/base/havnhall.ogz' '" + source + "/packages/base/havnhall.cfg' '" + home +
                      "packages/base/'").c_str()), 0);
    runscript("mode 0; map havnhall");
    ASSERT_TRUE(game::isconnected());
    ASSERT_EQ(game::activemode, 0);
    gameplayer *me = game::localgameplayer;
    struct keeplocal { dynent *saved = localplayer; ~keeplocal() { localplayer = saved; } } keep;
    localplayer = me;
    // The main loop's order, 10 ms a frame.
    auto frames = [](int n) {
        for(int i = 0; i < n; i++)
        {
            elapsedmillis = framestep = 10;
            totalmillis += 10;
            gamemillis += 10;
            game::frameupdate();
            serverframe(false, 0);
        }
    };
    auto hudtexts = [] {
        recordinghud h;
        game::drawgamehud(3200, 1800);
        std::vector<std::string> out;
        for(const hudrecord &r : h.rec.records) out.push_back(r.icon ? "icon " + std::to_string(r.cell) : r.text);
        return out;
    };
    for(int i = 0; i < 300 && me->state != statealive; i++) frames(1);
    ASSERT_EQ(me->state, statealive);
    // Without a window the vertex arrays that mark the faces that show are
    // not built: collision needs the marks.
    markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
    resetcubeplanecache();

    int armour = -1;
    for(int i = 0; i < worldents.length; i++) if(worldents[i]->type == entyellowarmour) armour = i;
    ASSERT_GE(armour, 0) << "the arena has no yellow armour";
    // Armour first comes 30 seconds into a match.
    for(int i = 0; i < 4000 && !(worldents[armour]->flags & entflagspawned); i++) frames(1);
    ASSERT_TRUE(worldents[armour]->flags & entflagspawned);
    int before = me->armour;
    std::vector<std::string> hudbefore = hudtexts();
    EXPECT_NE(std::find(hudbefore.begin(), hudbefore.end(), std::to_string(before)), hudbefore.end());

    // 40 units east of the armour, on the way from the east starts, facing
    // it and walking forward.
    const vec3f &o = worldents[armour]->o;
    me->pos = me->simpos = vec3f(o.x + 40, o.y, o.z + me->eyeheight + 1);
    me->interpoffset = vec3f(0, 0, 0);
    me->vel = me->fallvel = vec3f(0, 0, 0);
    me->yaw = 90;
    me->pitch = 0;
    me->physstate = physfall;
    me->move = 1;
    for(int i = 0; i < 300 && me->armour == before; i++) frames(1);
    me->move = 0;
    EXPECT_EQ(me->armour, 200);
    EXPECT_EQ(me->armourtype, armouryellow);
    EXPECT_FALSE(worldents[armour]->flags & entflagspawned);
    std::vector<std::string> hudafter = hudtexts();
    EXPECT_NE(std::find(hudafter.begin(), hudafter.end(), "200"), hudafter.end());
    // The armour icon's cell is the armour type's.
    EXPECT_NE(std::find(hudbefore.begin(), hudbefore.end(), "icon 0"), hudbefore.end());
    EXPECT_NE(std::find(hudafter.begin(), hudafter.end(), "icon 2"), hudafter.end());
}

// The shipped single-player level as the new-game menu starts it: the
// monsters sleep, the pillar in the east door keeps the player in the hall
// until the lamp beside it is touched, then the way leads on to the exit,
// which ends the level.
TEST_F(localgame, thesingleplayerlevelplaysthroughtoitsexit)
{
    std::string source = GLIMMERHAVN_SOURCE;
    ASSERT_EQ(system(("cp '" + source + "/packages/base/glimmerdeep.ogz' '" + source + "/packages/base/glimmerdeep.cfg' '" +
                      home + "packages/base/'").c_str()), 0);
    runscript("mode -3; map glimmerdeep");
    ASSERT_TRUE(game::isconnected());
    ASSERT_EQ(game::activemode, -3);
    EXPECT_FALSE(sawline("could not"));
    gameplayer *me = game::localgameplayer;
    struct keeplocal { dynent *saved = localplayer; ~keeplocal() { localplayer = saved; } } keep;
    localplayer = me;
    auto frames = [](int n) {
        for(int i = 0; i < n; i++)
        {
            elapsedmillis = framestep = 10;
            totalmillis += 10;
            gamemillis += 10;
            game::frameupdate();
            serverframe(false, 0);
        }
    };
    for(int i = 0; i < 300 && me->state != statealive; i++) frames(1);
    ASSERT_EQ(me->state, statealive);
    markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
    resetcubeplanecache();

    ASSERT_EQ(game::monsterlist.length, 4);
    for(monsterent *m : game::monsterlist) EXPECT_EQ(m->aistate, monstersleep);
    // The route is what is checked here, not a fight.
    for(monsterent *m : game::monsterlist) m->state = statedead;
    int boxes = 0, barrels = 0, platforms = 0, elevators = 0;
    movableent *door = nullptr;
    for(movableent *m : game::movablelist)
    {
        boxes += m->entitytype == entbox;
        barrels += m->entitytype == entbarrel;
        platforms += m->entitytype == entplatform;
        elevators += m->entitytype == entelevator;
        if(m->entitytype == entelevator && m->tag == 1) door = m;
    }
    EXPECT_EQ(boxes, 3);
    EXPECT_EQ(barrels, 2);
    EXPECT_EQ(platforms, 1);
    EXPECT_EQ(elevators, 2);
    ASSERT_NE(door, nullptr);
    float doorz = door->pos.z;

    auto walk = [&](const vec3f &from, float yaw, int maxframes, auto done) {
        me->pos = me->simpos = vec3f(from.x, from.y, from.z + me->eyeheight + 1);
        me->interpoffset = vec3f(0, 0, 0);
        me->vel = me->fallvel = vec3f(0, 0, 0);
        me->yaw = yaw;
        me->pitch = 0;
        me->physstate = physfall;
        me->move = 1;
        for(int i = 0; i < maxframes && !done(); i++) frames(1);
        me->move = 0;
    };
    // Eastwards into the door: the pillar stops the player.
    walk(vec3f(456, 624, 512), 270, 300, [] { return false; });
    EXPECT_LT(me->pos.x, 490);
    // The lamp: touched, it raises the pillar into its shaft.
    walk(vec3f(448, 690, 512), 0, 100, [] { return false; });
    for(int i = 0; i < 500 && door->pos.z < doorz + 60; i++) frames(1);
    EXPECT_GE(door->pos.z, doorz + 60);
    // Through the door into the exit room, then on to the exit.
    walk(vec3f(456, 624, 512), 270, 600, [&] { return me->pos.x > 600; });
    EXPECT_GT(me->pos.x, 600);
    clearconsole();
    walk(vec3f(800, 768, 512), 270, 300, [] { return game::inintermission; });
    EXPECT_TRUE(sawline("\f2you reached the exit!"));
    EXPECT_TRUE(game::inintermission);
}
