// The bots' debug display: text over each hosted bot's head with its
// state stack, its route and targets as lines, the waypoints obstacles
// block, and the waypoint links. All of it is particles of one frame.
#include "game/bots.h"

#include "effects/particles/particles.h"
#include "game/players.h"
#include "game/tables.h"
#include "game/waypoints.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "script/script.h"
#include "shared/strings.h"
#include "shared/runtime.h"

namespace game
{
    // Draws what each living bot is thinking, in growing detail as aidebug rises, and the waypoint
    // graph on request. renderbotdebug is the entry: it stacks text over the heads through
    // botlabel, which in turn draws the routes, then marks the obstacles' waypoints and last the
    // links. Everything ends in short-lived particles, so it has to be called again for each frame
    // that should show it.
    VAR(showwaypoints, 0, 0, 1);
    VAR(showwaypointsradius, 0, 200, 10000);

    namespace
    {
        enum { parttape = 8, partglow = 13 };

        // A player's position is at eye height, so the lines are lowered to start at the ground.
        vec3f feetof(const gameplayer *d) { return d->pos - vec3f(0, 0, d->eyeheight); }

        void tape(const vec3f &from, const vec3f &to, int colour)
        {
            newparticle(from, to, 1, parttape, colour, 0.28f, 0);
        }

        // Moves the caller's position up by 2, so successive lines stack upwards. botlabel reuses
        // one buffer for its lines, hence the copying call.
        void textline(vec3f &at, const char *text)
        {
            particletextcopy(at, text, 1, 0xFFFFFF, 2.0f, 0);
            at.z += 2;
        }

        void drawlinks(int n)
        {
            const waypoint &w = waypointlist[n];
            // A link of 0 ends the list. Each link is drawn from its own end, so a two-way
            // connection is drawn twice.
            for(int k = 0; k < maxwaypointlinks && w.links[k]; k++)
                if(validwaypoint(w.links[k])) tape(w.o, waypointlist[w.links[k]].o, 0x0000FF);
        }

        void drawwaypointlinks()
        {
            // Radius 0 means the whole graph and needs no camera. Counting starts at 1 because
            // index 0 stands for no link.
            if(showwaypointsradius == 0)
            {
                for(int n = 1; n < waypointlist.length; n++) drawlinks(n);
                return;
            }
            if(!curcamera) return;
            growarray<int> near;
            waypointswithin(curcamera->pos, 0, float(showwaypointsradius), near);
            for(int n : near)
                if(validwaypoint(n)) drawlinks(n);
        }

        void botlabel(gameplayer *d, int n, int count)
        {
            const botmind *m = d->botmindpointer;
            // Each bot's route gets its own height so that overlapping ones stay apart: four
            // living bots draw at 1, 2, 3 and 4 units. The float factor comes first, which avoids
            // integer division.
            if(aidebug >= 4) renderbotroute(d, 4.0f * n / count);
            vec3f at = d->pos + vec3f(0, 0, d->headroom + 7);
            fixedstring line;
            if(aidebug >= 3)
            {
                // The first number after "route:" is the destination, or -1 without a route; the
                // one in brackets is the route's length.
                formatbounded(line, sizeof(line), "node: %d route: %d (%d)", d->lastwaypoint, m->route.empty() ? -1 : m->route[0],
                             m->route.length);
                textline(at, line);
            }
            // Starts at the top of the stack, the current state, which therefore ends up lowest.
            // Below aidebug 3 it is the only one shown.
            for(int i = m->states.length - 1; i >= 0; i--)
            {
                const botstate &b = m->states[i];
                const char *state = b.state >= 0 && b.state < numbotstates ? botstatenames[b.state] : "?";
                // A target type of -1 is valid, so the name table is shifted by one.
                const char *kind = b.targtype >= -1 && b.targtype < numbottargets ? bottargetnames[b.targtype + 1] : "?";
                formatbounded(line, sizeof(line), "%s%s (%d ms) %s:%d", i == m->states.length - 1 ? "\fg" : "\fy", state,
                             gamemillis - b.millis, kind, b.target);
                textline(at, line);
                if(aidebug < 3) break;
            }
            if(aidebug < 3) return;
            if(m->preferredgun >= 0 && m->preferredgun < numguns) textline(at, guntable[m->preferredgun].name);
            // The enemy's number may no longer belong to a player, so the lookup can give null.
            gameplayer *e = m->enemy >= 0 ? playerbynum(m->enemy) : nullptr;
            if(e && e->name[0]) textline(at, colorname(e));
        }
    }

    void renderbotroute(gameplayer *d, float h)
    {
        const botmind *m = d->botmindpointer;
        if(!m) return;
        vec3f up(0, 0, h);
        // The route is stored destination first; it is drawn from the start.
        for(int i = m->route.length - 1; i > 0; i--)
        {
            // A route of 9, 5, 2 draws 2 to 5, then 5 to 9. Fewer than two entries draw nothing.
            int from = m->route[i], to = m->route[i - 1];
            if(validwaypoint(from) && validwaypoint(to)) tape(waypointlist[from].o + up, waypointlist[to].o + up, 0xFFFFFF);
        }
        if(aidebug < 5) return;
        vec3f feet = feetof(d);
        if(!m->movetarget.iszero()) tape(feet, m->movetarget, 0x00FFFF);
        if(validwaypoint(m->targetwaypoint)) tape(feet, waypointlist[m->targetwaypoint].o, 0xFF00FF);
        if(validwaypoint(d->lastwaypoint)) tape(feet, waypointlist[d->lastwaypoint].o, 0xFFFF00);
        // Chains the recent waypoints from the feet in list order; an invalid one is skipped and
        // the line runs on to the next valid one.
        vec3f last = feet;
        for(int n : m->recentwaypoints)
        {
            if(!validwaypoint(n)) continue;
            tape(last, waypointlist[n].o, 0x884400);
            last = waypointlist[n].o;
        }
    }

    void renderbotdebug()
    {
        if(aidebug > 1)
        {
            // Counted in a pass of its own because botlabel needs the total for its heights. Dead
            // bots count here but get no number below, so a height never exceeds 4.
            int count = 0;
            for(gameplayer *d : playerlist)
                if(d->botmindpointer) count++;
            int n = 0;
            for(gameplayer *d : playerlist)
            {
                if(d->botmindpointer && d->state == statealive) botlabel(d, ++n, count);
            }
            if(aidebug >= 4)
            {
                for(int n : obstacleset.waypoints)
                    if(validwaypoint(n)) particlesplash(partglow, 0xFF6600, 150, 2, 40, waypointlist[n].o, 1.5f, 2);
            }
        }
        // Level 6 shows the links even with showwaypoints off, still within showwaypointsradius.
        if(showwaypoints || aidebug >= 6) drawwaypointlinks();
    }
}
