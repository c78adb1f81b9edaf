// The waypoint walk: a player walks every reachable floor of a saved map
// with the game's own physics and waypoint trails, and the trail becomes
// the map's waypoint file. Walks start at the map's starts, items, flags
// and bases, and from every spot reached go a short way in each of eight
// headings, walking and jumping, through teleports and jump pads as a
// player goes; a spot reached for the first time is walked from in turn. The
// random numbers are reseeded first, so the same map gives the same file.
#include "waypointwalk.h"

#include <cstdio>
#include <deque>
#include <set>
#include <tuple>

#include "game/life.h"
#include "game/players.h"
#include "game/waypoints.h"
#include "physics/physics.h"
#include "shared/random.h"
#include "shared/runtime.h"
#include "world/entities.h"
#include "world/mapfile.h"
#include "world/raycast.h"
#include "world/world.h"

namespace genmap
{
    namespace
    {
        enum { cellsize = 24, cellheight = 16, steplength = 32, maxwalksteps = 200, maxsettlesteps = 300 };

        // Collision needs each face's "shows" mark, which only the renderer
        // sets; without a window they are set here the same way.
        void markvisible(diza *octet, const ivec3 &o, int size)
        {
            for(int i = 0; i < 8; i++)
            {
                diza &c = octet[i];
                ivec3 co(i, o, size);
                if(c.children)
                {
                    markvisible(c.children, co, size / 2);
                    continue;
                }
                c.visible = 0;
                if(isempty(c)) continue;
                for(int n = 0; n < 6; n++)
                    if(facevisibleparts(c, n, co, size)) c.visible |= uchar(1 << n);
                if(c.visible) c.visible |= 0x40;
            }
        }

        struct walker
        {
            gameplayer &d;

            vec3f feet() const { return d.pos - vec3f(0, 0, d.eyeheight); }

            void place(const vec3f &feet, float yaw)
            {
                d.pos = feet + vec3f(0, 0, d.eyeheight);
                d.vel = d.fallvel = vec3f(0, 0, 0);
                d.yaw = yaw;
                d.pitch = 0;
                d.move = d.strafe = 0;
                d.jumping = false;
                d.airtime = 0;
                d.physstate = physfall;
            }

            void step()
            {
                gamemillis += physstepmillis;
                movephysobj(d, 10);
                game::trailwaypoints(&d);
                // Teleports and jump pads carry the walk on as they carry
                // players (items are left lying).
                vec3f f = feet();
                for(int i = 0; i < worldents.length; i++)
                {
                    const worldent &e = *worldents[i];
                    float radius = e.type == entteleport ? 16 : 12;
                    if((e.type == entteleport || e.type == entjumppad) && e.o.dist(f) < radius) game::trypickup(i, &d);
                }
            }

            // Until the player has stood for a few steps; false when it never does.
            bool settle()
            {
                int standing = 0;
                for(int i = 0; i < maxsettlesteps; i++)
                {
                    step();
                    standing = d.physstate >= physfloor ? standing + 1 : 0;
                    if(standing >= 4) return true;
                    if(!insideworld(d.pos)) return false;
                }
                return false;
            }
        };

        typedef std::tuple<int, int, int> cell;

        cell cellof(const vec3f &feet)
        {
            return cell(int(feet.x) / cellsize, int(feet.y) / cellsize, int(feet.z) / cellheight);
        }

        bool seedspot(int type)
        {
            return type == entplayerstart || type == entflag || type == entbase || isitemtype(type);
        }
    }

    bool walkwaypoints(const char *name)
    {
        if(!readmapfile(name)) return false;
        markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
        resetcubeplanecache();
        seedrandom(5489);
        physstepmillis = 5;
        gamemillis = 100000;
        game::resetwaypoints(true);
        game::dropwaypoints = 1;

        gameplayer *d = new gameplayer;
        d->state = statealive;
        walker w{*d};
        std::set<cell> seen;
        std::deque<vec3f> open;
        auto reached = [&](const vec3f &feet)
        {
            if(game::badwaypointspot(feet)) return;
            if(seen.insert(cellof(feet)).second) open.push_back(feet);
        };
        for(const worldent *e : worldents)
        {
            if(!seedspot(e->type)) continue;
            d->lastwaypoint = -1;
            w.place(e->o, 0);
            if(w.settle()) reached(w.feet());
        }
        while(!open.empty())
        {
            vec3f from = open.front();
            open.pop_front();
            for(int leg = 0; leg < 16; leg++)
            {
                d->lastwaypoint = -1;
                w.place(from, (leg / 2) * 45.0f);
                d->physstate = physfloor;
                game::trailwaypoints(d);
                d->move = 1;
                d->jumping = leg % 2 != 0;
                for(int i = 0; i < maxwalksteps; i++)
                {
                    w.step();
                    vec3f moved = w.feet() - from;
                    moved.z = 0;
                    if(moved.magnitude() >= steplength || !insideworld(d->pos)) break;
                }
                d->move = 0;
                if(insideworld(d->pos) && w.settle()) reached(w.feet());
            }
        }
        delete d;
        game::dropbadwaypoints();
        game::writewaypointfile(true, name);
        game::dropwaypoints = 0;
        printf("walked %d spots of %s: %d waypoints\n", int(seen.size()), name, game::waypointlist.length - 1);
        return true;
    }
}
