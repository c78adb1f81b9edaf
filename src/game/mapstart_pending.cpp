// pending: the bots own these; until then there are no waypoints.
#include "game/mapstart_pending.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING void writewaypointfile(bool force, const char *name) { (void)force; (void)name; }
    PENDING void resetwaypoints(bool forgetname) { (void)forgetname; }
}
