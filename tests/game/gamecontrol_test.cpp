// Game speed and pause asked of the own server, and the view jumps of an
// editing or spectating player.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "edit/editmode.h"
#include "edit/entedit.h"
#include "game/game.h"
#include "game/gamecontrol.h"
#include "game/messagequeue.h"
#include "game/playermodels.h"
#include "game/players.h"
#include "game/session.h"
#include "net/gameserver.h"
#include "net/messages.h"
#include "net/server.h"
#include "render/camera.h"
#include "shared/packing.h"
#include "shared/stream.h"
#include "script/script.h"
#include "ui/console.h"
#include "world/entities.h"
#include "world/testworld.h"

namespace
{
    // Runs every test as the local player on the program's own server with the arena map loaded.
    // The tests change globals directly, so whatever they leave in the selection, the hover, the
    // edit mode or the next mode is put back in TearDown.
    struct gamecontrol : TestWorldHome
    {
        void SetUp() override
        {
            makehome("gamecontrol_", "packages/base");
            // The player and the mode are set up before the map command runs. The console is
            // cleared last so that lines printed while loading don't enter a test's counts.
            game::createlocalplayer();
            game::nextmode = 0;
            runscript("map arena");
            clearconsole();
        }
        void TearDown() override
        {
            // Both hold indices into the entity list, which would mean nothing in the next test's
            // world.
            selectedents.shrink(0);
            hoverent = -1;
            droplocalclients(true);
            editmode = false;
            game::nextmode = INT_MAX;
            TestWorldHome::TearDown();
        }

        static int countlines(const char *text)
        {
            // Compares whole lines, so a message with anything before or after the text isn't
            // counted.
            int n = 0;
            for(int i = 0; i < conlines.count; i++) n += !strcmp(conlines.line(i).text, text);
            return n;
        }
        static std::string result(const char *script)
        {
            scriptvalue v;
            runscriptvalue(script, v);
            // The text is copied out before the value is freed, so the returned string doesn't
            // depend on the value's storage.
            std::string text = valuestr(v);
            freevalue(v);
            return text;
        }
    };
}

// Out-of-range speeds print the range and ask for the nearest limit; the
// own server announces the speed and the client takes it.
TEST_F(gamecontrol, gamespeedasksthelocalserver)
{
    ASSERT_TRUE(game::isconnected());
    struct testcase
    {
        const char *script;
        // The speed after the command: 5 is raised to 10 and 5000 lowered to 1000, while a value
        // inside the range or on either limit passes unchanged and prints no range line.
        int speed;
        bool error;
    } cases[] = {
        {"gamespeed 5", 10, true},
        {"gamespeed 5000", 1000, true},
        {"gamespeed 250", 250, false},
        {"gamespeed 10", 10, false},
        {"gamespeed 1000", 1000, false},
    };
    for(const testcase &c : cases)
    {
        SCOPED_TRACE(c.script);
        clearconsole();
        runscript(c.script);
        EXPECT_EQ(countlines("valid range for gamespeed is 10..1000"), c.error ? 1 : 0);
        // The same number is checked in three places: the server's own, the client's copy and what
        // a script reads. They are read right after the command, with no frame run in between.
        EXPECT_EQ(server::gamespeed, c.speed);
        EXPECT_EQ(gamespeed, c.speed);
        EXPECT_EQ(result("$gamespeed"), std::to_string(c.speed));
    }
    clearconsole();
    runscript("gamespeed");
    // 1000 is what the last case of the table left behind.
    EXPECT_EQ(countlines("gamespeed = 1000"), 1);
    // Not connected: nothing is asked.
    droplocalclients(true);
    // None of the cases sets 300, so finding it on the server could only come from this command.
    runscript("gamespeed 300");
    EXPECT_NE(server::gamespeed, 300);
}

// The two commands differ in how they treat odd numbers: paused clamps to 0..1 and prints the
// range, so 2 pauses and -1 resumes, while pausegame takes 5 as a plain yes without complaint. The
// cases alternate between paused and running, so each one has to change the state.
TEST_F(gamecontrol, pausedandpausegame)
{
    struct testcase
    {
        const char *script;
        bool paused, error;
    } cases[] = {
        {"paused 1", true, false},
        {"paused 0", false, false},
        {"paused 2", true, true},
        {"paused -1", false, true},
        {"pausegame 5", true, false},
        {"pausegame 0", false, false},
    };
    for(const testcase &c : cases)
    {
        SCOPED_TRACE(c.script);
        clearconsole();
        runscript(c.script);
        EXPECT_EQ(countlines("valid range for paused is 0..1"), c.error ? 1 : 0);
        EXPECT_EQ(server::gamepaused, c.paused);
        EXPECT_EQ(game::ispaused, c.paused);
        EXPECT_EQ(result("$paused"), c.paused ? "1" : "0");
    }
    // Asked twice, the pause is announced once.
    clearconsole();
    // The table ends unpaused, so the first call is a real change and the second finds the game
    // already paused.
    runscript("pausegame 1; pausegame 1");
    EXPECT_EQ(countlines("game is paused"), 1);
    clearconsole();
    runscript("paused");
    EXPECT_EQ(countlines("paused = 1"), 1);
}

// `goto` works only while editing or spectating, and never towards the
// local player itself, a free number or one beyond the table.
TEST_F(gamecontrol, gotojumpsbehindanotherplayer)
{
    gameplayer *local = game::localgameplayer;
    ASSERT_GE(local->clientnum, 0);
    copybounded(local->name, "me");
    // Three past the own number, so that the next number up stays free for the case that asks for
    // an unused one.
    gameplayer *other = game::clientslot(local->clientnum + 3);
    ASSERT_NE(other, nullptr);
    copybounded(other->name, "target");
    other->pos = vec3f(500, 600, 70);
    int othercn = local->clientnum + 3;
    local->yaw = 0;
    local->pitch = 0;
    struct testcase
    {
        int state;
        std::string arg;
        bool moves;
    } cases[] = {
        {statealive, "target", false},
        {statedead, "target", false},
        {stateediting, "me", false},
        {stateediting, std::to_string(local->clientnum), false},
        {stateediting, std::to_string(othercn + 1), false},
        {stateediting, "255", false},
        {stateediting, "-1", false},
        {stateediting, "nobody", false},
        {stateediting, "target", true},
        {statespectator, std::to_string(othercn), true},
    };
    for(const testcase &c : cases)
    {
        SCOPED_TRACE(c.arg);
        local->state = c.state;
        // Reset for each case, so a jump can't carry over into the next one. The offset starts
        // nonzero to show that a jump clears it.
        local->pos = vec3f(10, 20, 30);
        local->interpoffset = vec3f(1, 1, 1);
        runscript(("goto " + c.arg).c_str());
        if(c.moves)
        {
            // Looking along +y, 32 units behind the other player.
            EXPECT_NEAR(local->pos.x, 500, 1e-3f);
            // With yaw 0 the view direction is +y, so 600 - 32 = 568.
            EXPECT_NEAR(local->pos.y, 568, 1e-3f);
            EXPECT_NEAR(local->pos.z, 70, 1e-3f);
            EXPECT_NEAR(local->simpos.y, 568, 1e-3f);
            EXPECT_TRUE(local->interpoffset.iszero());
        }
        else EXPECT_NEAR(local->pos.x, 10, 1e-3f);
    }
    local->state = statealive;
}

// The first selected entity, else the one under the cursor, else the
// selection's corner; only while editing.
TEST_F(gamecontrol, gotoseltargets)
{
    gameplayer *local = game::localgameplayer;
    for(int i = 0; i < 2; i++)
    {
        // The cases below name these by index: 0 stands at x 100 and 1 at x 200.
        worldent *e = new worldent;
        e->o = vec3f(100 + 100 * i, 200, 300);
        worldents.add(e);
    }
    local->yaw = 90;
    local->pitch = 0;
    vec3f dir;
    dirfromangles(90, 0, 1, 0, dir);
    struct testcase
    {
        int state;
        // Order matters: {1, 0} goes to entity 1. An index with no entity behind it is passed
        // over, so {7} with hover 1 falls to entity 1, and {7} with hover 9 falls to the
        // selection's corner, here the origin.
        std::vector<int> selected;
        int hover;
        vec3f target;
        bool moves;
    } cases[] = {
        {stateediting, {}, -1, vec3f(0, 0, 0), true},
        {stateediting, {1, 0}, 0, vec3f(200, 200, 300), true},
        {stateediting, {}, 0, vec3f(100, 200, 300), true},
        {stateediting, {7}, 1, vec3f(200, 200, 300), true},
        {stateediting, {7}, 9, vec3f(0, 0, 0), true},
        {statespectator, {0}, 0, vec3f(0, 0, 0), false},
        {statealive, {0}, 0, vec3f(0, 0, 0), false},
    };
    for(const testcase &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.state << " hover " << c.hover);
        local->state = c.state;
        selectedents.shrink(0);
        for(int i : c.selected) selectedents.add(i);
        hoverent = c.hover;
        // Away from every expected landing point, so staying put can't be mistaken for a jump.
        local->pos = vec3f(-5, -5, -5);
        runscript("gotosel");
        vec3f want = c.moves ? c.target - dir * 32.0f : vec3f(-5, -5, -5);
        EXPECT_NEAR(local->pos.x, want.x, 1e-3f);
        EXPECT_NEAR(local->pos.y, want.y, 1e-3f);
        EXPECT_NEAR(local->pos.z, want.z, 1e-3f);
    }
    local->state = statealive;
}

// The mouse turns the view unless a remote game is paused outside
// cooperative editing.
TEST_F(gamecontrol, thepausedremotegameholdstheview)
{
    struct testcase
    {
        bool paused, remote;
        // Mode 1 is the cooperative editing case, which keeps the view free even when a remote
        // game is paused. The unknown mode 99 must not count as one.
        int mode;
        bool turns;
    } cases[] = {
        {false, false, 0, true}, {true, false, 0, true}, {false, true, 0, true}, {true, true, 0, false},
        {true, true, 1, true},   {true, true, 99, false}, {false, true, 1, true}, {true, false, 1, true},
    };
    physobj *savedcamera = curcamera;
    // The mouse turns the current camera, so it is pointed at the local player, whose yaw is then
    // read back.
    curcamera = game::localgameplayer;
    for(const testcase &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.paused << c.remote << " mode " << c.mode);
        game::ispaused = c.paused;
        game::gameconnect(c.remote);
        int savedmode = game::activemode;
        game::activemode = c.mode;
        EXPECT_EQ(game::mayturnview(), c.turns);
        curcamera->yaw = 90;
        mousemove(200, 0);
        EXPECT_EQ(curcamera->yaw != 90, c.turns);
        game::activemode = savedmode;
    }
    curcamera = savedcamera;
    game::gameconnect(false);
    game::ispaused = false;
    EXPECT_EQ(game::querypaused(), false);
}

// The configuration's client line quotes the name so that running it
// gives the same name back, quotes and carets included; a model switch
// tells the server.
TEST_F(gamecontrol, theclientlinereadsbackthenameandthemodelswitchistold)
{
    // Collects what is written in memory, so the line can be run as a script without a file on
    // disk.
    struct textstream : stream
    {
        std::string text;
        bool close() override { return true; }
        bool atend() override { return true; }
        size_t write(const void *buf, size_t len) override
        {
            text.append(static_cast<const char *>(buf), len);
            return len;
        }
    };
    const char *names[] = {"plain", "say\"hi\"", "a^b", "^\"^", "[x]"};
    for(const char *name : names)
    {
        SCOPED_TRACE(name);
        copybounded(game::localgameplayer->name, name);
        textstream f;
        game::writeclientinfo(&f);
        ASSERT_EQ(f.text.substr(0, 5), "name ");
        ASSERT_EQ(f.text.back(), '\n');
        // A different name goes in before the line runs; otherwise a line that did nothing would
        // still pass.
        copybounded(game::localgameplayer->name, "someoneelse");
        runscript(f.text.c_str());
        EXPECT_STREQ(game::localgameplayer->name, name);
    }
    // Emptied first, so the length compared below covers only what the next two calls queue.
    game::resetmessagequeue();
    runscript("playermodel 2");
    game::switchplayermodel();
    EXPECT_EQ(game::localgameplayer->playermodelindex, 2);
    uchar want[8];
    packetwriter w(want, sizeof(want));
    w.packint(msgswitchmodel);
    w.packint(2);
    // The length is asserted before the bytes, which keeps the comparison within what was queued.
    ASSERT_EQ(game::messagequeue.length, w.position);
    EXPECT_EQ(memcmp(game::messagequeue.buf, want, size_t(w.position)), 0);
    runscript("playermodel 0");
}
