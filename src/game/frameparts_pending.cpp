// pending: until the bots exist none moves or leaves a trail. Weak so that
// the real definitions take precedence.
#include "game/frameparts_pending.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING int dropwaypoints = 0;
    PENDING void updatebots() { }
    PENDING void trailwaypoints(gameplayer *d) { (void)d; }
    PENDING void rebuildwaypointcacheifdue() { }
    PENDING void restartbotmind(gameplayer *d) { (void)d; }
}
