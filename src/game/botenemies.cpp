// Bot enemies, sight, guarding spots, wandering, routing and the defend and
// pursue states.
#include "game/bots.h"

#include <cmath>
#include <cstring>

#include "game/modeinterface.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "game/waypoints.h"
#include "physics/physics.h"
#include "shared/random.h"
#include "shared/runtime.h"
#include "world/entities.h"
#include "world/raycast.h"

namespace game
{
    // Also the hurt reaction's list of defenders (the goal search shares it).
    growarray<int> botbusy;

    namespace
    {
        // How far a gun's aim strays, per gun, times the target's radius.
        const int aimerrorscale[numguns] = {1, 10, 50, 5, 20, 1, 100, 10, 10, 10, 1, 1};

        // A player's pos lies at eye height, so the feet are eyeheight below it; spots and
        // waypoints are measured from the feet.
        vec3f feetof(const gameplayer *d) { return d->pos - vec3f(0, 0, d->eyeheight); }

        bool teammates(const gameplayer *a, const gameplayer *b)
        {
            // Equal team names count only in a team mode; elsewhere two players with the same name
            // in team are still enemies.
            return m_teammode(activemode) && !strcmp(a->team, b->team);
        }

        // The angle between two directions in degrees, 0..180.
        float angledifference(float a, float b)
        {
            // The two headings may lie on either side of north: 350 and 10 differ by 340, which
            // folds to 20.
            float diff = std::fmod(std::fabs(a - b), 360.0f);
            return diff > 180 ? 360 - diff : diff;
        }

        bool modecheck(gameplayer *d, botstate &b)
        {
            // Gives the active mode first say over a state. True means the mode dealt with it, and
            // botdefend and botpursue then return 1 without looking at the target themselves.
            return activeclientmode && activeclientmode->botcheckstate(d, b);
        }

        // The entry's place in the stack, so that it can be found again after
        // a push moved the stack.
        int stackindex(const botmind *m, const botstate &b) { return int(&b - m->states.buf); }
    }

    bool bottargetable(const gameplayer *d, const gameplayer *e)
    {
        // e may be null, and the test must stay first because the later ones read through it. d
        // has to be non-null.
        return e && e != d && d->state != statedead && !inintermission && e->state == statealive && !teammates(d, e);
    }

    // Runs from the cheap tests to the ray: distance, then pitch, then yaw, then sightline. The
    // angles are allowed to each side of the view, pitch by wideangle and yaw by narrowangle. With
    // a wideangle of 90 and a narrowangle of 67.5, a point 80 degrees to the side is refused while
    // one 80 degrees up passes.
    bool botcansee(const gameplayer *d, const vec3f &from, const vec3f &point)
    {
        const botmind *m = d->botmindpointer;
        if(!m || d->state == statedead || inintermission) return false;
        // A bot whose top state is wait sees nothing, so a search that depends on sight finds it
        // no enemy.
        if(!m->states.empty() && m->states.last().state == botstatewait) return false;
        float dist = from.dist(point);
        if(dist > m->viewdistance) return false;
        // Rounding can push the quotient just past 1, where asin gives no number, hence the clamp.
        // Two equal points have no direction and count as level.
        float pitch = dist > 0 ? std::asin(clampvalue((point.z - from.z) / dist, -1.0f, 1.0f)) * float(180 / M_PI) : 0;
        if(angledifference(pitch, d->pitch) > m->wideangle) return false;
        float yaw, unused;
        anglesfromdir(point - from, yaw, unused);
        if(angledifference(yaw, d->yaw) > m->narrowangle) return false;
        vec3f hit;
        return sightline(from, point, hit);
    }

    // Starts from the target's eye position, shifts the height to suit the gun in hand and adds
    // the mind's current aim error. The error is kept in the mind and shared by calls until it
    // expires, so the aim drifts in steps instead of shaking on each call.
    vec3f botaimpoint(gameplayer *d, const gameplayer *e)
    {
        vec3f p = e->pos;
        int gun = d->gunselect;
        // Rockets are aimed low on the body. Grenades keep the eye position, and the other guns
        // take the middle between feet and top of the head: with an eyeheight of 14 and a headroom
        // of 2 that is 6 below the eyes.
        if(gun == gunrocket) p.z += 0.2f * e->headroom - 0.8f * d->eyeheight;
        else if(gun != gungrenade) p.z += 0.5f * (e->headroom - e->eyeheight);
        botmind *m = d->botmindpointer;
        // A skill above 100 aims without error, as does a player with no mind.
        if(m && d->skill <= 100)
        {
            if(gamemillis >= m->nextaimerror)
            {
                // Each axis gets an error between -s and s divided by the skill. A scale of 10 and
                // a radius of 4 give s = 40, so the draw runs from 0 to 80, becomes -40 to 40, and
                // at skill 50 ends as -0.8 to 0.8. A gun outside the table uses the first entry.
                float s = aimerrorscale[gun >= 0 && gun < numguns ? gun : 0] * e->radius;
                for(int k = 0; k < 3; k++)
                    m->aimerror[k] = (float(randombelow(int(std::floor(2 * s)) + 1)) - s) / maximum(d->skill, 1);
                // At skill 50 the span is 600, so an error lasts from 600 to 1199 ms.
                int span = 10 * (d->skill + 10);
                m->nextaimerror = gamemillis + span + randombelow(span);
            }
            p += m->aimerror;
        }
        return p;
    }

    // Routes are stored goal first, so route[0] is where the bot is heading and the last entry is
    // where it started. A failed search is repeated with the next level up to 2; a call with level
    // 0 thus searches up to three times. Without a valid last waypoint there is no start and the
    // result is false.
    bool botroutetowaypoint(gameplayer *d, botstate &b, int n, bool acceptcurrent, int level)
    {
        botmind *m = d->botmindpointer;
        if(!validwaypoint(n)) return false;
        while(validwaypoint(d->lastwaypoint))
        {
            // Keeps a route that already leads to n instead of searching again, and leaves
            // override as it is. A route of one node is not accepted this way.
            if(acceptcurrent && m->route.length > 1 && m->route[0] == n) return true;
            if(routewaypoints(d, d->lastwaypoint, n, m->route, level))
            {
                b.override = false;
                return true;
            }
            if(level >= 2) break;
            level++;
            // From the second pass on, success needs a fresh search, not whatever the failed one
            // left in the route.
            acceptcurrent = false;
        }
        return false;
    }

    bool botroutetopoint(gameplayer *d, botstate &b, const vec3f &pos)
    {
        // When no usable waypoint is found near pos, the validity check in botroutetowaypoint
        // turns that into false.
        return botroutetowaypoint(d, b, closestwaypoint(pos, 64, true), true, 0);
    }

    // Level 0 just records the enemy. Higher levels also try to route to the enemy's last waypoint
    // and switch to pursuit, and from level 3 a missing route makes the call fail. An odd level
    // leaves a bot with an affinity target on its task, so level 1 records the enemy without a
    // chase while level 4 does chase.
    bool botengage(gameplayer *d, botstate &b, gameplayer *e, int level)
    {
        botmind *m = d->botmindpointer;
        if(!m || !bottargetable(d, e)) return false;
        if(level > 0)
        {
            bool routed = false;
            if(!(b.targtype == bottargetaffinity && (level & 1)) && validwaypoint(e->lastwaypoint) &&
               botroutetowaypoint(d, b, e->lastwaypoint, true, 0))
            {
                routed = true;
                // This may push a state and move the stack, after which b no longer refers to an
                // entry. The code below therefore uses the mind alone.
                m->switchstate(b, botstatepursue, bottargetplayer, e->clientnum);
            }
            if(!routed && level >= 3) return false;
        }
        if(e->clientnum != m->enemy)
        {
            // Both times restart only on a change of enemy; engaging the same one again leaves
            // them alone.
            m->enemysince = m->enemyseen = gamemillis;
            m->enemy = e->clientnum;
        }
        return true;
    }

    // Tries enemies from the nearest outwards until one can be engaged. The limit is a squared
    // distance, with 0 for none. An enemy that botengage refuses goes into tried, so each pass has
    // one candidate fewer and the loop ends.
    bool botseekenemy(gameplayer *d, botstate &b, int level, bool ignoresight, float limit)
    {
        if(!d->botmindpointer || d->state == statedead || inintermission) return false;
        botmind *m = d->botmindpointer;
        int at = stackindex(m, b);
        growarray<gameplayer *> tried;
        for(;;)
        {
            gameplayer *best = nullptr;
            float bestdist = 0;
            for(gameplayer *e : playerlist)
            {
                if(e == d || tried.find(e) >= 0 || e->state != statealive || teammates(d, e)) continue;
                vec3f p = botaimpoint(d, e);
                float dist = d->pos.squareddist(p);
                // The sight test comes last because it may cast a ray; enemies farther than the
                // best so far skip it.
                if((!best || dist < bestdist) && (limit == 0 || dist <= limit) && (ignoresight || botcansee(d, d->pos, p)))
                {
                    best = e;
                    bestdist = dist;
                }
            }
            if(!best) return false;
            if(botengage(d, m->states[at], best, level)) return true;
            tried.add(best);
        }
    }

    // Looks for the nearest enemy that is within radius or in sight, engages it, and then sees to
    // the bot's place around the spot. The engagement does not decide the result; that says
    // whether the bot holds its place or has somewhere to go.
    bool botfindenemy(gameplayer *d, botstate &b, const vec3f &spot, float guard, float radius, int walk)
    {
        botmind *m = d->botmindpointer;
        int at = stackindex(m, b);
        gameplayer *best = nullptr;
        float bestdist = 0;
        for(gameplayer *e : playerlist)
        {
            if(e == d || e->state != statealive || teammates(d, e)) continue;
            vec3f p = botaimpoint(d, e);
            float dist = d->pos.squareddist(p);
            // The distance is squared, so radius is squared too; at 1024 an enemy inside it counts
            // even behind a wall.
            if((!best || dist < bestdist) && (dist <= radius * radius || botcansee(d, d->pos, p)))
            {
                best = e;
                bestdist = dist;
            }
        }
        // An idle value of 1 means nothing to fight and makes botcombat stand still; 2 means an
        // enemy was engaged, and botcombat goes on moving.
        int idle = 1;
        // With the fist the bot has to come close, so it engages at level 1, which chases; with a
        // gun it just notes the enemy. The entry is looked up by index because the chase may push
        // a state.
        if(best && botengage(d, m->states[at], best, d->gunselect == gunfist ? 1 : 0)) idle = 2;
        if(walk == 0 && feetof(d).squareddist(spot) <= guard * guard)
        {
            m->states[at].idle = idle;
            return true;
        }
        return botguardplace(d, m->states[at], spot, guard, radius, 1, false);
    }

    // Alternates between walking to the spot and wandering around it. With walk 0 the bot heads
    // for the spot even from inside guard, with 1 only from outside, and with 2 it just wanders.
    // The override flag marks a wander route: the next call skips both choices, keeps the route
    // and clears the flag, and the call after that chooses afresh.
    bool botguardplace(gameplayer *d, botstate &b, const vec3f &spot, float guard, float radius, int walk, bool retried)
    {
        botmind *m = d->botmindpointer;
        for(;;)
        {
            if(walk != 2 && !b.override && (walk == 0 || feetof(d).squareddist(spot) > guard * guard) &&
               botroutetowaypoint(d, b, closestwaypoint(spot, 64, true), true, 0))
            {
                b.override = false;
                return true;
            }
            if(!b.override && botwander(d, b, spot, guard, radius))
            {
                // Has to follow botwander, since a new route found by botroutetowaypoint clears
                // the flag.
                b.override = true;
                return true;
            }
            // If nothing was chosen but a route remains, the bot walks on along it. With no route
            // left, one more pass runs with the flag cleared; a caller passing retried as true
            // gets no second pass.
            bool routed = !m->route.empty();
            b.override = false;
            if(routed) return true;
            if(retried) return false;
            retried = true;
        }
    }

    // Draws waypoints between inner and outer in random order until one can be routed to. False
    // means that none was left or the bot has no valid last waypoint.
    bool botwander(gameplayer *d, botstate &b, const vec3f &point, float inner, float outer)
    {
        botmind *m = d->botmindpointer;
        growarray<int> candidates;
        waypointswithin(point, inner, outer, candidates);
        while(!candidates.empty())
        {
            int i = randombelow(candidates.length), n = candidates[i];
            // The last candidate fills the gap, so removal needs no shifting; the order does not
            // matter because the draw is random.
            candidates[i] = candidates.last();
            candidates.pop();
            if(n == d->lastwaypoint || m->isrecent(n) || obstacleset.covers(n, d) || !validwaypoint(d->lastwaypoint))
                continue;
            if(botroutetowaypoint(d, b, n, true, 0)) return true;
        }
        return false;
    }

    // The outer bound is so large that it sets no practical limit, and even its square, 1e32, fits
    // in a float.
    bool botstartwander(gameplayer *d, botstate &b) { return botwander(d, b, feetof(d), 64, 1e16f); }

    // Turns the target into a spot and leaves the rest to botfindenemy. It returns 0 when the
    // target is gone, dead or out of range, so stored indices are checked on each call.
    int botdefend(gameplayer *d, botstate &b)
    {
        if(d->state != statealive) return 0;
        vec3f spot;
        switch(b.targtype)
        {
            case bottargetnode:
                if(modecheck(d, b)) return 1;
                if(!validwaypoint(b.target)) return 0;
                spot = waypointlist[b.target].o;
                break;
            case bottargetplayer:
            {
                if(modecheck(d, b)) return 1;
                gameplayer *e = b.target >= 0 ? playerbynum(b.target) : nullptr;
                if(!e || e->state != statealive) return 0;
                spot = feetof(e);
                break;
            }
            case bottargetaffinity: return activeclientmode && activeclientmode->botdefend(d, b) ? 1 : 0;
            case bottargetentity:
                if(modecheck(d, b)) return 1;
                if(!worldents.inrange(b.target)) return 0;
                spot = worldents[b.target]->o;
                break;
            default: return 0;
        }
        return botfindenemy(d, b, spot, 64, 1024, 1) ? 1 : 0;
    }

    // Nodes are handled as in botdefend. For a player the bot closes in to the guard distance,
    // then wanders within its gun's range of the enemy.
    int botpursue(gameplayer *d, botstate &b)
    {
        if(d->state != statealive) return 0;
        botmind *m = d->botmindpointer;
        switch(b.targtype)
        {
            case bottargetnode:
                if(modecheck(d, b)) return 1;
                if(!validwaypoint(b.target)) return 0;
                return botfindenemy(d, b, waypointlist[b.target].o, 64, 1024, 1) ? 1 : 0;
            case bottargetplayer:
            {
                gameplayer *e = b.target >= 0 ? playerbynum(b.target) : nullptr;
                if(!e || e->state != statealive) return 0;
                // A guard of 0 sends a bot with the fist right up to the enemy, where one with a
                // gun stops closing in at 64.
                float guard = d->gunselect == gunfist ? 0 : 64;
                float range = d->gunselect >= 0 && d->gunselect < numguns ? float(guntable[d->gunselect].range) : 0;
                vec3f spot = feetof(e);
                if(!b.override)
                {
                    if(feetof(d).squareddist(spot) > guard * guard &&
                       botroutetowaypoint(d, b, closestwaypoint(spot, 64, true), true, 0))
                    {
                        b.override = false;
                        return 1;
                    }
                    if(botwander(d, b, spot, guard, range))
                    {
                        b.override = true;
                        return 1;
                    }
                }
                bool routed = !m->route.empty();
                b.override = false;
                if(routed) return 1;
                // The first pass of botguardplace has in effect been made above, so retried is
                // true and it gets a single attempt.
                return botguardplace(d, b, spot, guard, range, 1, true) ? 1 : 0;
            }
            case bottargetaffinity: return activeclientmode && activeclientmode->botpursue(d, b) ? 1 : 0;
            default: return 0;
        }
    }

    // The victim answers first; if it engages, nobody else is asked. Otherwise the bots guarding
    // it are tried in turn, and the first that engages the attacker ends the search.
    void botonhurt(gameplayer *victim, gameplayer *attacker)
    {
        if(!victim || !victim->botmindpointer || victim->state == statedead || inintermission) return;
        if(!attacker || attacker == victim || attacker->state != statealive) return;
        int level = victim->gunselect == gunfist ? 1 : 0;
        if(!teammates(victim, attacker))
        {
            botstate *top = topbotstate(victim);
            if(top && botengage(victim, *top, attacker, level)) return;
        }
        // The list is shared with botfindgoals, which also clears it, so its contents last only
        // for this call.
        botbusy.shrink(0);
        for(gameplayer *p : playerlist)
        {
            if(p == victim || !p->botmindpointer || p->state != statealive || !teammates(p, victim)) continue;
            const botstate *top = topbotstate(p);
            if(top && top->state == botstatedefend && top->targtype == bottargetplayer && top->target == victim->clientnum &&
               p->clientnum >= 0 && botbusy.find(p->clientnum) < 0)
                botbusy.add(p->clientnum);
        }
        for(int i = 0; i < botbusy.length; i++)
        {
            gameplayer *p = playerbynum(botbusy[i]);
            if(!p || teammates(p, attacker)) continue;
            botstate *top = topbotstate(p);
            if(top && botengage(p, *top, attacker, level)) return;
        }
    }
}
