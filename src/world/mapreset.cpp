// The map reset and the start-of-map hooks.
#include "world/worldops.h"

#include "edit/editstate_pending.h"
#include "effects/effects_pending.h"
#include "effects/emitters_pending.h"
#include "game/game.h"
#include "game/session.h"
#include "game/life.h"
#include "game/mapchange.h"
#include "game/messagequeue.h"
#include "game/waypoints.h"
#include "gl/slots.h"
#include "lighting/maplighting_pending.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shell/sound.h"
#include "world/entities.h"

uint mapcrc = 0;

void clearmapstate()
{
    for(ident *id : identlist) if(id) clearoverride(*id);
    clearmapsounds();
    cleanreflections();
    resetblendmap();
    cleanuplighting(true);
    clearpvs();
    clearslots();
    clearparticles();
    emittercount = 0;
    emittersdirty = true;
    cleardecals();
    clearsleep(true);
    selactive = passthroughsel = hmapedit = dragging = false;
    hoverent = -1;
    selectedents.shrink(0);
    pruneundos(0);
    mapcrc = 0;
    // Link records still name these numbers; they are dropped unread when the
    // octree goes, since the list is empty by then.
    while(!worldents.empty()) delete worldents.pop();
    outsideents.shrink(0);
}

void beginmap(const char *mname)
{
    game::writewaypointfile(false, nullptr);
    game::resetwaypoints(true);
    game::respawnent = -1;
    dynent *player = game::dynentbyindex(0);
    if(player)
    {
        // The mode number comes from the server: range-checked before use.
        bool valid = validmode(game::activemode);
        if(!valid || gamemodetable[game::activemode - firstgamemode].flags & modeflaglocal) game::placeatspawn(player);
        else pickspawnspot(player, -1, 0);
    }
    for(worldent *e : worldents) e->flags &= ~entflagspawned;
    copybounded(game::curmapname, mname ? mname : "");
    if(game::isconnected())
    {
        game::sendcrcpending = true;
        bool quietspectator = player && game::lifestate(player) == 5 && game::localplayerextra() == 0 && game::isremote();
        if(!quietspectator) game::senditemspending = true;
    }
}

static void mapname() { returncopy(game::curmapname); }
COMMAND(mapname, "");
