// The shipped sounds on a real mixer (the dummy driver): every slot of
// data/sounds.cfg loads, each gun's shot starts its own sample, and the
// program itself plays every game sound at start without a failed load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "game/playermodels.h"
#include "game/players.h"
#include "game/projectiles.h"
#include "game/tables.h"
#include "game/weapons.h"
#include "render/camera.h"
#include "script/script.h"
#include "shared/files.h"
#include "shell/clock.h"
#include "shell/shell.h"
#include "shell/sound.h"
#include "ui/console.h"
#include "ui/menus.h"
#include "testfiles.h"
#include "world/testworld.h"

namespace
{
    const std::string source = GLIMMERHAVN_SOURCE;

    std::vector<std::string> consolelines()
    {
        std::vector<std::string> out;
        for(int i = conlines.count - 1; i >= 0; i--) out.push_back(conlines.line(i).text);
        return out;
    }

    bool hasline(const std::vector<std::string> &lines, const std::string &text)
    {
        for(const std::string &l : lines) if(l == text) return true;
        return false;
    }

    // The game sound table of data/sounds.cfg on an open dummy device, with
    // the source tree's packages, a scratch world and an armed local player.
    struct shippedsoundplay : TestWorld
    {
        gameplayer *me = nullptr;

        void SetUp() override
        {
            TestWorld::SetUp();
            makeworld(12, facesempty);
            initargidents();
            registerpackagefolder((source + "/packages").c_str());
            runscript("soundreset");
            std::string cfg = readfile(source + "/data/sounds.cfg");
            ASSERT_FALSE(cfg.empty());
            runscript(cfg.c_str());
            mainmenu = 0;
            minimized = false;
            soundvol = 255;
            maxsoundsatonce = 0;
            resetsound();
            ASSERT_FALSE(nosound);
            game::createlocalplayer();
            me = game::localgameplayer;
            me->reset();
            me->state = statealive;
            me->pos = vec3f(1000, 1000, 1000);
            curcamera = me;
            gamemillis = 100000;
            clearconsole();
        }
        void TearDown() override
        {
            // The grenade and the rocket are still flying.
            game::clearprojectiles();
            game::clearbouncers();
            clearsound();
            runscript("soundreset; dbgsound 0");
            curcamera = nullptr;
            mainmenu = 1;
            maxsoundsatonce = 7;
            TestWorld::TearDown();
        }
    };
}

// Every alternative of every registered sound decodes; nothing reports a
// sample it could not load.
TEST_F(shippedsoundplay, everyslotloads)
{
    ASSERT_EQ(runscript("numsounds"), 70);
    for(soundslot &slot : gamesounds.slots) EXPECT_TRUE(loadsample(*slot.sample, false)) << slot.sample->key;
    for(const std::string &l : consolelines()) EXPECT_EQ(l.find("failed"), std::string::npos) << l;
}

// A shot of each player gun starts that gun's sample through the shot's
// sound path; the fist is the chainsaw's loop while `chainsawhudgun` is on.
TEST_F(shippedsoundplay, eachgunsshotplaysitssound)
{
    const struct
    {
        int gun, chainsaw;
        const char *sample;
    } cases[] = {
        {gunfist, 0, "game/punch"}, {gunfist, 1, "game/chainsawattack"}, {gunshotgun, 1, "game/shotgun"},
        {gunchaingun, 1, "game/chaingun"}, {gunrocket, 1, "game/rocketlaunch"}, {gunrifle, 1, "game/rifle"},
        {gungrenade, 1, "game/flame"}, {gunpistol, 1, "game/pistol"},
    };
    runscript("dbgsound 1");
    for(const auto &c : cases)
    {
        game::chainsawhudgun = c.chainsaw;
        stopchannels();
        me->reset();
        me->state = statealive;
        me->gunselect = c.gun;
        me->ammo[c.gun] = 5;
        me->gunwait = 0;
        me->lastaction = 0;
        me->attacking = true;
        gamemillis += 5000;
        clearconsole();
        game::fireshot(*me, me->pos + vec3f(0, 200, 0));
        EXPECT_EQ(me->lastaction, gamemillis) << c.sample;
        EXPECT_TRUE(hasline(consolelines(), std::string("sound: ") + c.sample)) << c.sample;
    }
    game::chainsawhudgun = 1;
}

// The program as a player starts it (headless, its own home and folder):
// every game sound played once from the command line starts its sample, and
// the log names no sample it failed to load.
TEST(shippedsoundprogram, playseverygamesoundatstart)
{
    std::string folder = testing::TempDir() + "soundstart_" + std::to_string(getpid());
    std::string home = folder + "/home";
    ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + home + "'").c_str()), 0);
    std::string cmd = "cd '" + folder + "' && env -u DISPLAY SDL_AUDIODRIVER=dummy HOME='" + home +
                      "' ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" timeout -k 10 120 '" GLIMMERHAVN_PROGRAM "' -e -q'" + home +
                      "' -glog.txt '-xdbgsound 1; maxsoundsatonce 0; loop i (numsounds) [sound $i]; quit' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0);
    std::string log = readfile(home + "/log.txt");
    ASSERT_FALSE(log.empty());
    std::vector<std::string> lines;
    std::istringstream in(log);
    for(std::string l; std::getline(in, l);) lines.push_back(l);

    std::istringstream cfg(readfile(source + "/data/sounds.cfg"));
    int registered = 0;
    for(std::string l; std::getline(cfg, l);)
    {
        size_t q = l.find("registersound \"");
        if(q != 0) continue;
        std::string name = l.substr(15, l.find('"', 15) - 15);
        registered++;
        EXPECT_TRUE(hasline(lines, "sound: " + name)) << name;
    }
    EXPECT_EQ(registered, 70);
    for(const std::string &l : lines) EXPECT_EQ(l.find("failed to load"), std::string::npos) << l;
    system(("rm -rf '" + folder + "'").c_str());
}
