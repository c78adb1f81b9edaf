// The bots' per-frame cost: `updatebots` with 32 hosted bots on the bot
// arena (tests/data), in time per bot and frame. The bots walk a waypoint
// grid over the arena's floor and fight each other; nothing is connected, so
// no shot deals damage and the match stays the same throughout. The
// obstacle rebuild and the decision cycles run at their own pace (once a
// second of the simulated 10 ms frames). Measured on the build machine:
// about 6 us per bot and frame, against a budget of 100 us.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "game/bots.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "game/waypoints.h"
#include "physics/physics.h"
#include "../tests/physics/visiblefaces.h"
#include "script/script.h"
#include "shared/files.h"
#include "shared/runtime.h"
#include "shell/clock.h"
#include "world/mapfile.h"
#include "world/octree.h"

namespace
{
    enum { botcount = 32 };

    bool loadarena()
    {
        std::string source = GLIMMERHAVN_SOURCE;
        std::string home = "/tmp/glimmerhavn_botsbench_" + std::to_string(getpid());
        std::string cmd = "mkdir -p '" + home + "/packages/base' '" + home + "/data' && cp '" + source +
                          "/data/default_map_settings.cfg' '" + home + "/data/' && cp '" + source +
                          "/tests/data/packages/base/bot_arena.ogz' '" + source + "/tests/data/packages/base/bot_arena.cfg' '" +
                          home + "/packages/base/'";
        if(system(cmd.c_str())) return false;
        initargidents();
        if(!assignhomefolder(home.c_str())) return false;
        bool ok = readmapfile("bot_arena");
        if(system(("rm -rf '" + home + "'").c_str())) {}
        if(!ok) return false;
        markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
        resetcubeplanecache();
        return true;
    }

    // Waypoints 24 apart over the floor away from the lava and clip, each
    // linked both ways to its neighbours.
    void buildgrid()
    {
        game::resetwaypoints(true);
        game::addwaypoint(vec3f(0, 0, 0));
        const int lo = 56, hi = 456, step = 24, side = (hi - lo) / step + 1;
        auto at = [](int x, int y) { return 1 + y * side + x; };
        for(int y = 0; y < side; y++)
            for(int x = 0; x < side; x++) game::addwaypoint(vec3f(float(lo + x * step), float(lo + y * step), 64));
        for(int y = 0; y < side; y++)
            for(int x = 0; x < side; x++)
            {
                waypoint &w = game::waypointlist[at(x, y)];
                if(x + 1 < side) game::linkwaypoint(w, at(x + 1, y));
                if(x > 0) game::linkwaypoint(w, at(x - 1, y));
                if(y + 1 < side) game::linkwaypoint(w, at(x, y + 1));
                if(y > 0) game::linkwaypoint(w, at(x, y - 1));
            }
        game::rebuildwpcache(true);
    }
}

static void updatebots32(benchmark::State &state)
{
    if(!loadarena())
    {
        state.SkipWithError("the bot arena did not load");
        return;
    }
    buildgrid();
    game::createlocalplayer();
    game::localgameplayer->clientnum = 0;
    game::localgameplayer->state = statespectator;
    game::activemode = 0;
    gamemillis = totalmillis = 100000;
    startphysframe();
    for(int i = 0; i < botcount; i++)
    {
        gameplayer *d = game::clientslot(128 + i);
        d->bottype = 1;
        d->ownernum = 0;
        d->skill = 50 + i;
        d->state = statealive;
        d->pos = d->simpos = vec3f(float(80 + (i % 8) * 48), float(80 + (i / 8) * 48), 64 + d->eyeheight + 1);
        d->physstate = physfall;
        d->ammo[gunchaingun] = 10000;
        d->gunselect = gunchaingun;
        game::createbotmind(d);
        game::botonspawn(d);
        d->botmindpointer->preferredgun = gunchaingun;
    }
    // A few seconds first, so that every bot has decided and walks.
    auto frame = [] {
        elapsedmillis = framestep = 10;
        gamemillis += 10;
        totalmillis += 10;
        startphysframe();
        game::trailallplayers();
        game::updatebots();
    };
    for(int i = 0; i < 500; i++) frame();
    for(auto _ : state) frame();
    state.counters["per bot and frame"] =
        benchmark::Counter(double(state.iterations()) * botcount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // What the bots were doing at the end: a route, an enemy.
    int routed = 0, engaged = 0;
    for(gameplayer *d : game::playerlist)
        if(d->botmindpointer)
        {
            routed += !d->botmindpointer->route.empty();
            engaged += d->botmindpointer->enemy >= 0;
        }
    state.counters["with a route"] = routed;
    state.counters["with an enemy"] = engaged;
    game::clearclients(false);
}
BENCHMARK(updatebots32)->Unit(benchmark::kMicrosecond);
