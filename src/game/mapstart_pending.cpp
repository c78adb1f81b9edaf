// pending: the bots own these; until then there are no waypoints.
#include "game/mapstart_pending.h"

#include "world/worldops.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING void writewaypointfile(bool force, const char *name) { (void)force; (void)name; }
    PENDING void resetwaypoints(bool forgetname) { (void)forgetname; }

    // A new map's waypoints: the old map's are written and forgotten.
    static void startwaypoints(const char *)
    {
        writewaypointfile(false, nullptr);
        resetwaypoints(true);
    }
    static bool waypointsstarted = addmapstart(mapstartwaypoints, startwaypoints);
}
