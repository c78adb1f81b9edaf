// pending: the game client and the bots own these; until then there are no
// waypoints.
#include "game/mapstart_pending.h"

#include "game/messagequeue.h"
#include "game/players.h"
#include "game/session.h"
#include "net/client.h"
#include "net/gameserver.h"
#include "net/messages.h"
#include "net/server.h"
#include "physics/physics.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING fixedstring curmapname = "";
    PENDING void writewaypointfile(bool force, const char *name) { (void)force; (void)name; }
    PENDING void resetwaypoints(bool forgetname) { (void)forgetname; }
}
