/*
 * Runs world-level operations against a scratch world: creating, enlarging and shrinking maps,
 * resetting map state, choosing spawn spots and beginning a map. The tests mostly drive script
 * commands or call the engine directly, then read the results back from globals such as mapsize,
 * worldroot, worldents and the newest console line. Since those globals outlive a test, the
 * fixture turns edit mode on after the scratch world exists and puts the edit and multiplayer
 * settings back before that world is freed. Spawn tests also add players to the shared player
 * list, which the fixture empties down to the local one.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "edit/editmode.h"
#include "game/game.h"
#include "game/life.h"
#include "game/mapchange.h"
#include "net/client.h"
#include "net/server.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/random.h"
#include "shell/clock.h"
#include "testworld.h"
#include "ui/console.h"

namespace {

// Removes the players a test added; the local player stays.
void dropotherplayers()
{
    // Deleted players stay in the list as dangling pointers until the shrink below, so nothing may
    // read the list in between.
    for(gameplayer *d : game::playerlist)
        if(d != game::localgameplayer) delete d;
    game::playerlist.shrink(0);
    if(game::localgameplayer) game::playerlist.add(game::localgameplayer);
}

class WorldOps : public TestWorld
{
protected:
    void SetUp() override
    {
        TestWorld::SetUp();
        initargidents();
        editmode = true;
    }
    void TearDown() override
    {
        editmode = false;
        remoteclientcount = 0;
        nompedit = 1;
        dropotherplayers();
        TestWorld::TearDown();
    }

    // Counts the leaves under an octet whose cubes have the given size. leafsize receives the size
    // of the last leaf visited, so it describes the whole tree only when the leaves are of equal
    // size.
    static int leaves(const diza *octet, int size, int &leafsize)
    {
        int n = 0;
        for(int i = 0; i < 8; i++)
        {
            if(octet[i].children) n += leaves(octet[i].children, size / 2, leafsize);
            else
            {
                n++;
                leafsize = size;
            }
        }
        return n;
    }

    static bool lastconsoleline(const char *text) { return conlines.count && !strcmp(conlines.line(0).text, text); }
};

TEST_F(WorldOps, NewMapSizes)
{
    runscript("newmap 9");
    // A request for scale 9 is raised to 10, which gives a side of 1 << 10 = 1024.
    EXPECT_EQ(mapscale, 10);
    EXPECT_EQ(mapsize, 1024);
    for(int i = 0; i < 8; i++) EXPECT_EQ(isentirelysolid(worldroot[i]), i < 4);
    // The first newmap joined a local coop-edit game; another needs edit mode.
    editmode = true;
    runscript("newmap 20");
    // Scale 20 is cut to 16: 1 << 16 = 65536.
    EXPECT_EQ(mapsize, 65536);
    for(int i = 0; i < 8; i++)
    {
        ASSERT_TRUE(worldroot[i].children);
        int leafsize = 0;
        // The root octants are 32768 wide, so their children start at 16384. Splitting down to
        // 4096 gives 8 cubes of 16384, 64 of 8192 and 512 of 4096.
        EXPECT_EQ(leaves(worldroot[i].children, 16384, leafsize), 512);
        EXPECT_EQ(leafsize, 4096);
        EXPECT_EQ(isentirelysolid(*worldroot[i].children), i < 4);
    }
    // Outside edit mode only a forced creation goes through.
    editmode = false;
    EXPECT_FALSE(createemptymap(12, false, nullptr, false));
    EXPECT_TRUE(lastconsoleline("newmap only allowed in edit mode"));
    EXPECT_EQ(mapsize, 65536);
    EXPECT_TRUE(createemptymap(12, true, "somewhere", false));
    EXPECT_EQ(mapsize, 4096);
    EXPECT_STREQ(game::curmapname, "somewhere");
}

TEST_F(WorldOps, EnlargeKeepsTheOldWorldInOctantZero)
{
    // Scale 12 gives a side of 4096, so one enlargement makes 8192 and the old root octet fits
    // exactly into one new octant of 4096.
    createemptymap(12, true, nullptr, false);
    diza *old = worldroot;
    int e = addent(entlight, vec3f(100, 200, 300));
    relinkents();
    runscript("mapenlarge");
    EXPECT_EQ(mapsize, 8192);
    EXPECT_EQ(mapscale, 13);
    // Root children of 4096 are not split further.
    EXPECT_EQ(worldroot[0].children, old);
    for(int i = 1; i < 8; i++)
    {
        EXPECT_EQ(worldroot[i].children, nullptr);
        EXPECT_EQ(isentirelysolid(worldroot[i]), i < 4) << i;
        EXPECT_EQ(isempty(worldroot[i]), i >= 4) << i;
    }
    // Octant 0 shares its origin with the enlarged world, so entity positions need no shift.
    EXPECT_EQ(worldents[e]->o, vec3f(100, 200, 300));
    // Up to 65536, then no more.
    while(mapsize < 65536) ASSERT_TRUE(doubleworld(true));
    // The size limit holds even for a forced call.
    EXPECT_FALSE(doubleworld(true));
    editmode = false;
    EXPECT_FALSE(doubleworld(false));
    EXPECT_TRUE(lastconsoleline("mapenlarge only allowed in edit mode"));
}

TEST_F(WorldOps, ShrinkKeepsTheOnlyOccupiedOctant)
{
    makeworld(11, facesempty);
    // The new world has only leaves of 1024, so asking for size 64 splits down to the cube at
    // (1088, 0, 1088), in octant 5. The next lookup finds that same cube.
    lookupcube(ivec3(1024 + 64, 10, 1024 + 64), 64).faces[0] = facessolid;
    solidfaces(lookupcube(ivec3(1024 + 64, 10, 1024 + 64), 64));
    int e = addent(entlight, vec3f(1100, 20, 1100));
    relinkents();
    // Refused in any multiplayer game, whatever nompedit says.
    nompedit = 0;
    remoteclientcount = 1;
    runscript("shrinkmap");
    EXPECT_TRUE(lastconsoleline("operation not available in multiplayer"));
    EXPECT_EQ(mapsize, 2048);
    remoteclientcount = 0;
    runscript("shrinkmap");
    EXPECT_EQ(mapsize, 1024);
    EXPECT_TRUE(lastconsoleline("shrunk map to size 10"));
    // The occupied octant begins at (1024, 0, 1024), and that origin is subtracted: 1100 - 1024 =
    // 76, while y stays 20. The cube moves likewise from 1088 to 64.
    EXPECT_EQ(worldents[e]->o, vec3f(76, 20, 76));
    EXPECT_TRUE(isentirelysolid(lookupcube(ivec3(64, 10, 64), 0)));
    // lookuporigin is left behind by the lookup just above, so no other lookup may come between
    // the two checks.
    EXPECT_EQ(lookuporigin, ivec3(64, 0, 64));
    // Relinked at the new place.
    std::vector<linkednode> links = linksof(e);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].o, ivec3(64, 0, 64));
    // At 1024 nothing more happens; two occupied octants neither.
    runscript("shrinkmap");
    EXPECT_EQ(mapsize, 1024);
    makeworld(11, facesempty);
    solidfaces(worldroot[0]);
    solidfaces(worldroot[7]);
    runscript("shrinkmap");
    EXPECT_EQ(mapsize, 2048);
    editmode = false;
    runscript("shrinkmap");
    EXPECT_TRUE(lastconsoleline("operation only allowed in edit mode"));
}

// Every command that refuses in multiplayer asks the one test and says so in
// the same words; alone again, the same commands are not refused.
TEST_F(WorldOps, MultiplayerRefusalsShareOneTest)
{
    makeworld(11, facesempty);
    const char *const commands[] = { "shrinkmap", "compactvslots", "fixinsidefaces 1", "importvorn nosuchmap" };
    EXPECT_FALSE(isremotegame());
    remoteclientcount = 1;
    EXPECT_TRUE(isremotegame());
    for(const char *command : commands)
    {
        // Puts a different line on top of the console, so a refusal left by the previous command
        // cannot pass for this one's.
        coninfo("before %s", command);
        runscript(command);
        EXPECT_TRUE(lastconsoleline("operation not available in multiplayer")) << command;
    }
    // The world is larger than the 1024 minimum, so an unrefused shrinkmap could have changed its
    // size.
    EXPECT_EQ(mapsize, 2048);
    remoteclientcount = 0;
    for(const char *command : commands)
    {
        // Needed here too: the loop above ended on a refusal, which a command that prints nothing
        // would leave as the newest line.
        coninfo("before %s", command);
        runscript(command);
        EXPECT_FALSE(lastconsoleline("operation not available in multiplayer")) << command;
    }
}

TEST_F(WorldOps, MapResetRestoresOverridesAndDropsMapTimers)
{
    clearmapstate();
    // A copy of the title after a reset, so the later comparison is by content and not against the
    // buffer being changed.
    std::string before = maptitle;
    // While this flag is set, assignments and timers count as the map's own, and the reset undoes
    // them. It is cleared before the second sleep so that this timer belongs to the user and
    // survives.
    identflags |= identoverridden;
    runscript("maptitle [Map Title]; sleep 1 [mapresettimer = map]");
    identflags &= ~identoverridden;
    runscript("sleep 1 [userresettimer = user]");
    EXPECT_STREQ(maptitle, "Map Title");
    addent(entlight, vec3f(1, 1, 1));
    mapcrc = 1234;
    clearmapstate();
    EXPECT_EQ(before, maptitle);
    EXPECT_EQ(worldents.length, 0);
    EXPECT_EQ(mapcrc, 0u);
    int saved = gamemillis;
    // Moves the clock past both delays, so a map timer that had survived the reset would run now
    // as well.
    gamemillis += 100;
    runsleeps();
    gamemillis = saved;
    ident *user = lookupident("userresettimer"), *map = lookupident("mapresettimer");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->kind, kindalias);
    // The name may be unknown, or known without a string value; only an alias holding the string
    // would show that the dropped timer ran.
    EXPECT_TRUE(!map || map->kind != kindalias || map->valtype != valstring);
}

TEST_F(WorldOps, WeightedChoiceFrequencies)
{
    // A fixed seed repeats the same draws on each run, so the statistical bounds below do not fail
    // by chance now and then.
    seedrandom(12345);
    worldent dummy;
    growarray<spawncandidate> spots;
    const float weights[4] = {1, 2, 3, 0};
    for(float w : weights) spots.add({&dummy, w});
    const int draws = 60000;
    int counts[4] = {0, 0, 0, 0};
    for(int i = 0; i < draws; i++)
    {
        int k = weightedchoice(spots);
        ASSERT_GE(k, 0);
        counts[k]++;
    }
    EXPECT_EQ(counts[3], 0);
    double chi = 0;
    for(int k = 0; k < 3; k++)
    {
        // The weights add up to 6, so 60000 draws should give about 10000, 20000 and 30000. The
        // zero weight is checked separately, as its expected count would be a division by zero.
        double expected = draws * weights[k] / 6;
        chi += (counts[k] - expected) * (counts[k] - expected) / expected;
    }
    EXPECT_LT(chi, 13.82);   // 2 degrees of freedom, p = 0.001
    // All zero: uniform.
    for(spawncandidate &s : spots) s.weight = 0;
    int uniform[4] = {0, 0, 0, 0};
    for(int i = 0; i < draws; i++) uniform[weightedchoice(spots)]++;
    chi = 0;
    for(int k = 0; k < 4; k++) chi += (uniform[k] - draws / 4.0) * (uniform[k] - draws / 4.0) / (draws / 4.0);
    EXPECT_LT(chi, 16.27);   // 3 degrees of freedom, p = 0.001
    // An empty list has no index to return, hence -1.
    EXPECT_EQ(weightedchoice(growarray<spawncandidate>()), -1);
}

TEST_F(WorldOps, SpawnRatingsByDistanceAndTag)
{
    addent(entplayerstart, vec3f(100, 100, 600), 0, 0);
    addent(entplayerstart, vec3f(300, 100, 600), 0, 1);   // another tag
    growarray<spawncandidate> spots;
    ratespawnspots(0, nullptr, spots);
    ASSERT_EQ(spots.length, 1);
    EXPECT_EQ(spots[0].weight, 1);
    dynent me;
    // The wanted weights lie on the line (distance - 80) / 320: at 240 that is 160 / 320 = 0.5.
    const float dists[3] = {80, 240, 400}, want[3] = {0, 0.5f, 1};
    for(int k = 0; k < 3; k++)
    {
        dropotherplayers();
        gameplayer *other = new gameplayer;
        other->pos = vec3f(100 + dists[k], 100, 600);
        // The list now holds the only pointer that outlives this round; dropotherplayers deletes
        // the player in the next round or at teardown.
        game::playerlist.add(other);
        spots.shrink(0);
        ratespawnspots(0, &me, spots);
        ASSERT_EQ(spots.length, 1);
        EXPECT_NEAR(spots[0].weight, want[k], 1e-5) << dists[k];
    }
}

TEST_F(WorldOps, BlockedStartsEndAtTheCentre)
{
    // The starts lie far enough inside that no try leaves the world, where
    // nothing collides.
    makeworld(10, facessolid);
    addent(entplayerstart, vec3f(400, 400, 400), 90, 0);
    addent(entplayerstart, vec3f(500, 400, 400), 0, 0);
    dynent d;
    // A pitch other than zero, so that the reset to level checked below is visible.
    d.pitch = 10;
    pickspawnspot(&d, -1, 0);
    // The fallback is the middle of the 1024 world, one unit above half height plus the eye
    // height. The 527.0 in the message is 513 + 14.
    EXPECT_EQ(d.pos, vec3f(512, 512, 513 + d.eyeheight));
    EXPECT_EQ(d.pitch, 0);
    EXPECT_TRUE(lastconsoleline("can't find entity spawn spot! (512.0, 512.0, 527.0)"));
    // In an open world the player lands on a start, raised to eye height.
    makeworld(10, facesempty);
    // makeworld has deleted the earlier starts, so this is the only one to choose from. Its first
    // attribute, 90, becomes the player's yaw.
    int s = addent(entplayerstart, vec3f(100, 100, 100), 90, 0);
    pickspawnspot(&d, -1, 0);
    EXPECT_EQ(d.pos, vec3f(100, 100, 100 + d.eyeheight));
    EXPECT_EQ(d.yaw, 90);
    // Moves the start so that the explicit index must give a position different from the one the
    // player already has.
    worldents[s]->o = vec3f(300, 300, 300);
    pickspawnspot(&d, s, 0);
    EXPECT_EQ(d.pos, vec3f(300, 300, 300 + d.eyeheight));
}

TEST_F(WorldOps, BeginMapClearsSpawnedItems)
{
    int item = addent(enthealth, vec3f(1, 1, 1));
    // Marks the item as present, so that the cleared flag can only come from beginmap.
    worldents[item]->flags |= entflagspawned;
    beginmap(nullptr);
    EXPECT_FALSE(worldents[item]->flags & entflagspawned);
    EXPECT_STREQ(game::curmapname, "");
    EXPECT_EQ(game::respawnent, -1);
    runscript("echo (mapname)");
}

} // namespace
