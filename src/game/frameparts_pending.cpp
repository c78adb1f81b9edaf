// pending: until those parts exist nothing of theirs moves, touches or is
// cleared. Weak so that the real definitions take precedence.
#include "game/frameparts_pending.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING int dropwaypoints = 0;
    PENDING void updatebots() { }
    PENDING void trailwaypoints(gameplayer *d) { (void)d; }
    PENDING void rebuildwaypointcacheifdue() { }
    PENDING void updatesway(gameplayer *viewed) { (void)viewed; }
    PENDING void restartbotmind(gameplayer *d) { (void)d; }
}
