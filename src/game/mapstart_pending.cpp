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
    PENDING int respawnpoint = -1;
    PENDING int lifestate(const dynent *d) { (void)d; return 0; }
    PENDING int localplayerextra() { return 0; }
    PENDING void placeatspawn(dynent *d) { (void)d; }
    PENDING void writewaypointfile(bool force, const char *name) { (void)force; (void)name; }
    PENDING void resetwaypoints(bool forgetname) { (void)forgetname; }
}

#include "world/entities.h"

namespace game
{
    // pending: the game client's own fix-up; this is the rule it follows.
    PENDING void fixentyaw(storedent &e, int version)
    {
        int t = e.type;
        if(version <= 30 && (t == entteledest || t == entmonster || (t >= entrespawnpoint && t <= entflag))) e.attr1 = short((e.attr1 + 180) % 360);
        if(version <= 31 && t >= entbox && t <= entelevator) e.attr1 = short(((e.attr1 % 360 + 360) % 360 + 7) / 15 * 15);
    }
}
