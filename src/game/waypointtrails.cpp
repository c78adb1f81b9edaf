// Waypoint trails: while bots play (or `dropwaypoints` is on) every living
// player is placed on its nearest waypoint each frame, and humans leave
// linked waypoints where none is near. Teleports add a one-way link.
#include "game/waypoints.h"

#include "game/bots.h"
#include "game/players.h"
#include "physics/physics.h"
#include "world/entities.h"

namespace game
{
    bool waypointsneeded()
    {
        if(dropwaypoints) return true;
        for(int i = playerlist.length - 1; i >= 0; i--) if(playerlist[i]->bottype) return true;
        return false;
    }

    // Bots don't drop waypoints. A human does when `dropwaypoints` is on, or when no waypoint file
    // name is set, so a level with a loaded file is left as it is by default.
    bool dropsforplayer(const gameplayer *d)
    {
        return !d->botmindpointer && (dropwaypoints || !loadedwaypointfile[0]);
    }

    static bool seedstype(int type)
    {
        return type == entplayerstart || type == entteleport || type == entjumppad || type == entbase ||
               type == entflag || isitemtype(type);
    }

    void seedwaypoints()
    {
        // The entry at the origin goes in only when the list is empty, ahead of the points taken
        // from entities.
        if(waypointlist.empty()) addwaypoint(vec3f(0, 0, 0));
        for(const worldent *e : worldents) if(seedstype(e->type)) addwaypoint(e->o);
    }

    void trailwaypoints(gameplayer *d)
    {
        if(d->state != statealive)
        {
            // Forgetting the last waypoint on death keeps the next life from linking its first
            // waypoint to the place of death.
            d->lastwaypoint = -1;
            return;
        }
        bool drop = dropsforplayer(d);
        vec3f feet = d->pos - vec3f(0, 0, d->eyeheight);
        // A bad spot stops the dropping but not the tracking: the player can still be placed on a
        // waypoint that already exists.
        if(badwaypointspot(feet)) drop = false;
        float reach = drop || d->botmindpointer ? waypointradius : 64;
        // `prev` is kept because `lastwaypoint` is overwritten before the bot is told which
        // waypoint it has just left.
        int cur = closestwaypoint(feet, reach, false), prev = d->lastwaypoint;
        if(!validwaypoint(cur) && drop)
        {
            if(waypointlist.empty()) seedwaypoints();
            cur = addwaypoint(feet);
        }
        if(validwaypoint(cur))
        {
            if(drop && d->lastwaypoint != cur && validwaypoint(d->lastwaypoint))
            {
                linkwaypoint(waypointlist[d->lastwaypoint], cur);
                // A jump or a fall leaves a one-way link.
                if(!d->airtime) linkwaypoint(waypointlist[cur], d->lastwaypoint);
            }
            d->lastwaypoint = cur;
            if(d->botmindpointer && validwaypoint(prev) && cur != prev) d->botmindpointer->noterecent(prev);
        }
        else if(!validwaypoint(d->lastwaypoint) || waypointlist[d->lastwaypoint].o.squareddist(feet) > 64 * 64)
            d->lastwaypoint = closestwaypoint(feet, 1024, false);
    }

    void bridgewaypoints(gameplayer *d, const vec3f &from, const vec3f &to)
    {
        if(!waypointsneeded()) return;
        if(!dropsforplayer(d))
        {
            // Someone who doesn't drop is only placed anew near the exit, so the old position
            // before the teleport is not carried over.
            d->lastwaypoint = closestwaypoint(to, 32, false);
            return;
        }
        if(waypointlist.empty()) seedwaypoints();
        int a = closestwaypoint(from, waypointradius, false), b = closestwaypoint(to, waypointradius, false);
        if(!validwaypoint(a)) a = addwaypoint(from);
        if(!validwaypoint(b)) b = addwaypoint(to);
        // The trail walked so far is joined to the entrance first, then the entrance to the exit.
        if(d->lastwaypoint != a && validwaypoint(d->lastwaypoint) && validwaypoint(a))
            linkwaypoint(waypointlist[d->lastwaypoint], a);
        if(validwaypoint(b))
        {
            // No link back: teleports are one-way.
            if(a != b && validwaypoint(a)) linkwaypoint(waypointlist[a], b);
            d->lastwaypoint = b;
        }
    }

    void trailallplayers()
    {
        if(waypointsneeded()) for(gameplayer *d : playerlist) trailwaypoints(d);
        // This stands outside the check above and after the loop, so all drops of one frame share
        // one rebuild, and a change made elsewhere is picked up too.
        if(wpcachedirty) rebuildwpcache(false);
    }
}
