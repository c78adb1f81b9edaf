// The waypoint files shipped beside the maps: each reads back whole, every
// start, item, flag and base has a waypoint at hand, and the graph joins
// them: from the first start a route leads to each and back.
#include <gtest/gtest.h>

#include <string>

#include "game/mapchange.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "game/waypoints.h"
#include "shared/strings.h"
#include "world/entities.h"
#include "world/mapfile.h"
#include "world/testworld.h"

using game::waypointlist;

namespace
{
    const std::string source = GLIMMERHAVN_SOURCE;

    // Each test gets a home directory of its own; install() fills it with copies of the shipped
    // files, so the maps are read from there and not from the source tree.
    struct shippedwaypoints : TestWorldHome
    {
        void SetUp() override { makehome("shippedwaypoints_", "packages/base"); }
        void TearDown() override
        {
            // The waypoints and the map name are globals that outlive the fixture, so both are
            // cleared for the tests that follow.
            game::resetwaypoints(true);
            game::curmapname[0] = '\0';
            TestWorldHome::TearDown();
        }
        void install(const char *name)
        {
            std::string cmd = "mkdir -p '" + home + "data' && cp '" + source + "/data/default_map_settings.cfg' '" + home +
                              "data/'";
            // The copies are chained with &&, so one missing .ogz, .cfg or .wpt makes the whole
            // command return non-zero.
            for(const char *ext : {".ogz", ".cfg", ".wpt"})
                cmd += std::string(" && cp '") + source + "/packages/base/" + name + ext + "' '" + home + "packages/base/'";
            ASSERT_EQ(system(cmd.c_str()), 0);
        }
    };

    bool goalspot(int type)
    {
        return type == entplayerstart || type == entflag || type == entbase || isitemtype(type);
    }
}

TEST_F(shippedwaypoints, everygoalisreachablefromthefirststartandback)
{
    for(const char *name : {"havnhall", "twinbastion"})
    {
        SCOPED_TRACE(name);
        install(name);
        ASSERT_TRUE(readmapfile(name));
        copybounded(game::curmapname, name);
        // On the second pass the list still holds the first map's waypoints; they go before the
        // next file is read.
        game::resetwaypoints(true);
        game::readwaypointfile(true, name);
        ASSERT_EQ(std::string(game::loadedwaypointfile), std::string("packages/base/") + name + ".wpt");
        ASSERT_GT(waypointlist.length, 200);
        game::buildwpcaches();

        gameplayer walker;
        int home = -1, goals = 0;
        for(const worldent *e : worldents)
        {
            if(!goalspot(e->type)) continue;
            // The bots look for a goal's waypoint within 64 units.
            int n = game::closestwaypoint(e->o, 64, true);
            ASSERT_TRUE(game::validwaypoint(n)) << game::entityname(e->type) << " at " << e->o.x << " " << e->o.y;
            if(home < 0)
            {
                // The first matching entity, of whichever goal type, becomes the hub and is not
                // counted. Routes from it to each other goal and back join any two goals through
                // it.
                home = n;
                continue;
            }
            growarray<int> route;
            bool there = game::routewaypoints(&walker, home, n, route, 2);
            EXPECT_TRUE(there) << "to " << game::entityname(e->type) << " at " << e->o.x << " " << e->o.y;
            // The route lists its goal first. It is looked at only after a success, as a failed
            // search may leave no entry to read.
            if(there) { EXPECT_EQ(route[0], n) << game::entityname(e->type) << " at " << e->o.x << " " << e->o.y << " " << e->o.z; }
            EXPECT_TRUE(game::routewaypoints(&walker, n, home, route, 2))
                << "from " << game::entityname(e->type) << " at " << e->o.x << " " << e->o.y;
            goals++;
        }
        // With the hub left out, 12 matching entities give 11 goals and pass, while 11 give 10 and
        // fail.
        EXPECT_GT(goals, 10);
    }
}
