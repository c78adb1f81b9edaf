// The bots' action step: following a route, jumping, turning, the move
// inputs, the physics and the remedies for a stuck bot.
#include "game/bots.h"

#include <cmath>

#include "game/life.h"
#include "game/modeinterface.h"
#include "game/playermodels.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "game/waypoints.h"
#include "game/weapons.h"
#include "physics/physics.h"
#include "shared/random.h"
#include "shared/runtime.h"
#include "shell/clock.h"
#include "world/entities.h"
#include "world/octree.h"
#include "world/raycast.h"

namespace game
{
    namespace
    {
        vec3f feetof(const gameplayer *d) { return d->pos - vec3f(0, 0, d->eyeheight); }

        void clearinputs(gameplayer *d)
        {
            d->jumping = false;
            d->move = d->strafe = 0;
            d->keyleft = d->keyright = d->keyforward = d->keybackward = false;
        }

        // The remedy of a stage of being stuck; true when the bot killed
        // itself and the checks end.
        bool stuckremedy(gameplayer *d, int stage)
        {
            botmind *m = d->botmindpointer;
            // Stages 1 to 3 mark the target as recent and drop the route, so the next choice
            // avoids it. Stage 4 restarts the mind but keeps standstill, stage 5 restarts it
            // fully, and stage 6 ends in suicide.
            if(stage <= 3)
            {
                if(validwaypoint(m->targetwaypoint)) m->noterecent(m->targetwaypoint);
                m->route.shrink(0);
                return false;
            }
            if(stage <= 5)
            {
                m->restart(stage == 4);
                return false;
            }
            dosuicide(d);
            return true;
        }

        // Forgets the override and walks a random route.
        void randomroute(gameplayer *d, botstate &b)
        {
            b.override = false;
            botrandomroute(d);
        }
    }

    // Pitch stops short of straight up or down, and yaw ends in 0 up to but not including 360.
    void botfixangles(float &yaw, float &pitch)
    {
        pitch = clampvalue(pitch, -89.9f, 89.9f);
        yaw = std::fmod(yaw, 360.0f);
        if(yaw < 0) yaw += 360;
        // Adding 360 to a tiny negative yaw can round to exactly 360, which this brings back to 0.
        if(yaw >= 360) yaw -= 360;
    }

    void botturn(float &yaw, float &pitch, float goalyaw, float goalpitch, float speed, float pitchscale)
    {
        // Brings yaw within half a turn of the goal so that the bot turns the short way: from 350
        // to 10 it becomes -10 and rises by 20.
        if(yaw < goalyaw - 180) yaw += 360;
        else if(yaw > goalyaw + 180) yaw -= 360;
        // The step is a share of the remaining angle, so the turn slows down near the goal. The
        // minimum and maximum below stop it from overshooting when speed is above 1.
        float step = std::fabs(goalyaw - yaw) * speed;
        yaw = yaw < goalyaw ? minimum(goalyaw, yaw + step) : maximum(goalyaw, yaw - step);
        step = std::fabs(goalpitch - pitch) * speed * pitchscale;
        pitch = pitch < goalpitch ? minimum(goalpitch, pitch + step) : maximum(goalpitch, pitch - step);
        botfixangles(yaw, pitch);
    }

    // Turns the angle between the wanted and the faced direction into one of eight key
    // combinations, so a bot can walk one way while looking another.
    void botmoveinputs(float relyaw, int &move, int &strafe)
    {
        static const signed char sectors[8][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        float angle = std::fmod(relyaw, 360.0f);
        if(angle < 0) angle += 360;
        // Each sector is centred on its direction. An angle of 30 gives 1.17 and so sector 1,
        // forward with strafe -1; 350 gives 8.28, and the remainder takes it back to sector 0,
        // straight ahead.
        int sector = int(std::floor(angle / 45 + 0.5f)) % 8;
        move = sectors[sector][0];
        strafe = sectors[sector][1];
    }

    void botlookpoint(gameplayer *d, const vec3f &pos, float yaw, float pitch)
    {
        vec3f dir;
        dirfromangles(yaw, pitch, 1, 0, dir);
        if(dir.iszero()) dir = vec3f(0, 1, 0);
        else dir.normalize();
        float dist = castray(pos, dir, 0, rayglass | rayskipstart);
        // A negative distance means the ray met nothing; the point is then put twice the map's
        // size away. botact fires at this point.
        d->botmindpointer->lookpoint = pos + dir * (dist < 0 ? 2.0f * mapsize : dist);
    }

    // Jumps when the bot is blocked or stuck on one target, when the target lies at least 4 above
    // its feet, or when a random jump is due. The jump flag lasts until the end of botact.
    void botjump(gameplayer *d, botstate &b, const vec3f &target)
    {
        botmind *m = d->botmindpointer;
        if((d->physstate == physfall && !d->inliquid) || gamemillis < m->nextjumpcheck) return;
        bool stuck = d->blocked || m->sametargetstage > 0;
        if(!stuck && target.z - feetof(d).z < 4 && gamemillis < m->nextrandomjump) return;
        // The bot must fit where it jumps to.
        vec3f old = d->pos;
        // The bot is moved to the target for the collision test and must be put back before
        // anything returns.
        d->pos = target + vec3f(0, 0, d->eyeheight);
        bool blocked = collideobj(*d, vec3f(0, 0, 0), 0, true, false);
        d->pos = old;
        if(blocked) return;
        // Within 18 units of a jump pad (324 is 18 squared) the bot does not jump by itself.
        for(const worldent *e : worldents)
            if(e->type == entjumppad && target.squareddist(e->o) <= 324) return;
        d->jumping = true;
        // At skill 50 on land the base is 305, so the next check comes after 305 to 609 ms and the
        // next random jump after 7625 to 15249 ms, twice that when idle. High skills make the base
        // zero or negative, so the random range is held at 1 or more.
        int base = (d->inliquid ? 3 : 5) * (111 - d->skill);
        m->nextjumpcheck = gamemillis + base + randombelow(maximum(base, 1));
        int wait = base * (b.idle ? 50 : 25);
        m->nextrandomjump = gamemillis + wait + randombelow(maximum(wait, 1));
    }

    // Runs three separate clocks: blocked by something, heading for the same waypoint, and having
    // nowhere to go. Each full second raises the clock's stage and applies a stronger remedy. The
    // time is measured from lastthink, so that must still hold the previous step's time here.
    void botcheckstuck(gameplayer *d)
    {
        botmind *m = d->botmindpointer;
        int elapsed = gamemillis - m->lastthink;
        if(d->blocked)
        {
            m->blockedtime += elapsed;
            if(m->blockedtime > (m->blockedstage + 1) * 1000 && stuckremedy(d, ++m->blockedstage)) return;
        }
        else m->blockedtime = m->blockedstage = 0;
        if(m->targetwaypoint == m->lasttargetwaypoint)
        {
            m->sametargettime += elapsed;
            if(m->sametargettime > (m->sametargetstage + 1) * 1000 && stuckremedy(d, ++m->sametargetstage)) return;
        }
        else
        {
            m->sametargettime = m->sametargetstage = 0;
            m->lasttargetwaypoint = m->targetwaypoint;
        }
        // botcombat renews lastmovetime both when idle and when it has a target, so this counts
        // the time without either. Two restarts come first, and after more than three seconds
        // suicide. A time of 0 means not yet set.
        if(m->lastmovetime)
        {
            int since = gamemillis - m->lastmovetime;
            if(since <= 1000) m->nomovestage = 0;
            else if(since > (m->nomovestage + 1) * 1000)
            {
                int stage = ++m->nomovestage;
                if(stage <= 2) m->restart(stage == 1);
                else dosuicide(d);
            }
        }
    }

    // Returns an index into the route, not a waypoint, or -1. Nodes that obstacles allow go first,
    // measured to the detour point; the nearest refused one is the fallback.
    int botclosestroutenode(gameplayer *d)
    {
        botmind *m = d->botmindpointer;
        vec3f feet = feetof(d);
        float acceptedbest = 1024, refusedbest = 1024;
        int accepted = -1, refused = -1;
        for(int i = 0; i < m->route.length; i++)
        {
            int n = m->route[i];
            if(!validwaypoint(n)) continue;
            float dist = feet.squareddist(waypointlist[n].o);
            // A node up to 128 units away is still examined, since its detour point may lie within
            // the 32 units that acceptance requires.
            if(dist > 16384) continue;
            vec3f pos = waypointlist[n].o;
            if(obstacleset.detour(d, n, pos, false) >= 0)
            {
                float to = feet.squareddist(pos);
                if(to < acceptedbest)
                {
                    acceptedbest = to;
                    accepted = i;
                }
            }
            else if(dist < refusedbest)
            {
                refusedbest = dist;
                refused = i;
            }
        }
        return accepted >= 0 ? accepted : refused;
    }

    // Sets the point to walk to, going around obstacles. It returns 0 if there is none and leaves
    // the mind's target alone, 2 if arrival was asked for and the feet are within 4 units, and 1
    // otherwise.
    int botroutetarget(gameplayer *d, int n, bool checkarrival)
    {
        if(!validwaypoint(n)) return 0;
        botmind *m = d->botmindpointer;
        vec3f pos = waypointlist[n].o;
        int to = obstacleset.detour(d, n, pos, false);
        if(!validwaypoint(to))
        {
            // The first call may have moved pos, so the second starts again from the waypoint.
            pos = waypointlist[n].o;
            to = obstacleset.detour(d, n, pos, true);
        }
        if(!validwaypoint(to)) return 0;
        m->movetarget = pos;
        m->targetwaypoint = to;
        return checkarrival && feetof(d).squareddist(pos) <= 16 ? 2 : 1;
    }

    // Picks evenly among the links that are neither recent nor already in the route, which keeps a
    // random route from crossing itself. The list of links ends at the first zero.
    int botrandomlink(gameplayer *d, int n)
    {
        if(!validwaypoint(n)) return -1;
        botmind *m = d->botmindpointer;
        int choices[maxwaypointlinks], count = 0;
        const waypoint &w = waypointlist[n];
        for(int k = 0; k < maxwaypointlinks && w.links[k]; k++)
        {
            int l = w.links[k];
            if(validwaypoint(l) && !m->isrecent(l) && m->route.find(l) < 0) choices[count++] = l;
        }
        return count ? choices[randombelow(count)] : -1;
    }

    bool botrandomroute(gameplayer *d)
    {
        botmind *m = d->botmindpointer;
        if(!validwaypoint(d->lastwaypoint)) return false;
        for(int tries = 0; tries < 2; tries++)
        {
            // The second try forgets the recent waypoints, since they may have ruled out every way
            // on.
            if(tries) for(int &r : m->recentwaypoints) r = -1;
            m->route.shrink(0);
            int l = botrandomlink(d, d->lastwaypoint);
            if(l < 0 || !botroutetarget(d, l, false)) continue;
            m->route.add(l);
            // The start goes last and later nodes are inserted in front, which keeps the
            // goal-first order: from 5 by 9 to 12 the route reads 12, 9, 5. With six extra steps
            // it holds at most eight nodes.
            m->route.add(d->lastwaypoint);
            for(int k = 0; k < 6; k++)
            {
                int next = botrandomlink(d, m->route[0]);
                if(next < 0) break;
                m->route.insert(0, next);
            }
            return true;
        }
        return false;
    }

    // Looks up to six nodes ahead of the bot for a blocked one and replaces the stretch around it.
    // Ahead means towards lower indices. True tells the caller that its index into the route is
    // out of date.
    bool botcheckroute(gameplayer *d, int index)
    {
        botmind *m = d->botmindpointer;
        if(m->route.empty() || !m->route.inrange(index) || index < 3) return false;
        // A check at time 0 counts as none yet, so the first one runs.
        if(m->lastroutecheck && gamemillis - m->lastroutecheck < 500) return false;
        m->lastroutecheck = gamemillis;
        auto blocked = [&](int n) { return m->isrecent(n) || obstacleset.covers(n, d); };
        for(int j = index - 1; j >= maximum(index - 6, 1); j--)
        {
            if(!blocked(m->route[j])) continue;
            int goal = -1;
            // Finds the first free node beyond the blocked one. In a route g, a, b, c, d with the
            // bot at d and c blocked, that is b at index 2.
            for(int k = j - 1; k >= 0; k--)
                if(!blocked(m->route[k]))
                {
                    goal = k;
                    break;
                }
            if(goal < 0) return false;
            int start = validwaypoint(d->lastwaypoint) ? d->lastwaypoint : m->route[index];
            // Built in a separate list, so a failed search leaves the old route whole.
            growarray<int> detour;
            if(!routewaypoints(d, start, m->route[goal], detour, 0)) return false;
            // Keeps the nodes before the rejoining one, here g and a; the detour brings b itself
            // as its first entry.
            m->route.shrink(goal);
            for(int n : detour) m->route.add(n);
            return true;
        }
        return false;
    }

    // One step of movement: picks the next point, aims at it, lets botenemystep act, then turns
    // and sets the inputs. The inputs depend on the yaw, so they are worked out after the turn,
    // and the look point comes last.
    int botcombat(gameplayer *d, botstate &b)
    {
        botmind *m = d->botmindpointer;
        int now = gamemillis;
        // Turning speed grows with skill and the time since the last step: 20 ms at skill 50 give
        // 20 / 510, about 0.04.
        float speed = d->skill <= 100 ? float(now - m->lastthink) / (10.0f * maximum(1, 101 - d->skill)) : 1.0f;
        bool idle = b.idle == 1;
        // Bots of low skill sometimes pause: at skill 10, 91 of 10000 draws do so. Above skill 24
        // this cannot happen.
        if(d->skill <= 10 + randombelow(15))
        {
            int h = randombelow(maximum(1000 * d->skill, 1));
            if(h && h <= 101 - d->skill) idle = true;
        }
        m->standstill = false;
        if(idle)
        {
            m->lastmovetime = now;
            m->standstill = true;
            m->movetarget = vec3f(0, 0, 0);
        }
        else
        {
            // A zero vector stands for no target. If none of the branches below sets one, the bot
            // stands still for this step.
            m->movetarget = vec3f(0, 0, 0);
            if(m->route.empty()) randomroute(d, b);
            else
            {
                int i = botclosestroutenode(d);
                // A repaired route has new indices, so the bot's place in it is looked up again.
                if(i >= 0 && botcheckroute(d, i)) i = botclosestroutenode(d);
                if(i < 0) randomroute(d, b);
                else if(i == 0)
                {
                    int r = botroutetarget(d, m->route[0], true);
                    if(r == 2) m->route.shrink(0);
                    else if(r == 0) randomroute(d, b);
                }
                else
                {
                    // Drops the nodes already passed and heads for the one after the nearest,
                    // which is one index lower.
                    m->route.shrink(i + 1);
                    if(!botroutetarget(d, m->route[i - 1], false)) randomroute(d, b);
                }
            }
            if(!m->movetarget.iszero())
            {
                // The target lies at foot height, so it is raised to eye height to match pos.
                anglesfromdir(m->movetarget + vec3f(0, 0, d->eyeheight) - d->pos, m->goalyaw, m->goalpitch);
                m->lastmovetime = now;
            }
            else
            {
                m->standstill = true;
                idle = true;
            }
        }
        if(!m->standstill) botjump(d, b, m->movetarget);
        int result = botenemystep(d, b, speed, idle);
        botfixangles(m->goalyaw, m->goalpitch);
        // A nonzero result from botenemystep skips this turn towards the goal.
        if(!result) botturn(d->yaw, d->pitch, m->goalyaw, m->goalpitch, speed * 0.25f, 1);
        if(m->standstill) d->move = d->strafe = 0;
        else
        {
            int move, strafe;
            botmoveinputs(m->goalyaw - d->yaw, move, strafe);
            d->move = static_cast<signed char>(move);
            d->strafe = static_cast<signed char>(strafe);
        }
        botlookpoint(d, d->pos, d->yaw, d->pitch);
        return result;
    }

    void botact(gameplayer *d, botstate &b)
    {
        botmind *m = d->botmindpointer;
        // Choosing a gun or seeking an enemy may change the stack, so the entry is reached by
        // index and checked from here on.
        int at = int(&b - m->states.buf);
        bool canmove = d->state != statedead && !inintermission && b.state != botstatewait;
        if(d->state == statealive && canmove)
        {
            // Enemies are sought only if botchoosegun returned false, and an idle bot seeks them
            // without needing sight.
            if(!botchoosegun(d, b) && m->states.inrange(at))
                botseekenemy(d, m->states[at], d->gunselect == gunfist ? 1 : 0, m->states[at].idle != 0, 0);
            fireshot(*d, m->lookpoint);
        }
        else clearinputs(d);
        if(d->state == statedead)
        {
            if(hasragdoll(d))
            {
                // A dead bot's ragdoll moves on; without one, the body keeps its physics for two
                // seconds after the last pain.
                if(framestep) moveragdoll(d);
            }
            else if(gamemillis - d->lastpain < 2000)
            {
                d->move = d->strafe = 0;
                stepphysobj(*d, 10, true);
            }
        }
        else if(d->state == statealive && !inintermission)
        {
            if(hasragdoll(d)) deleteragdoll(d);
            stepphysobj(*d, 10, true);
            // An idle bot stands still on purpose, so the checks for being stuck are skipped.
            if(canmove && m->states.inrange(at) && !m->states[at].idle) botcheckstuck(d);
            if(d->quadmillis) tickquad(framestep, d);
            touchentities(d);
            // The steps above may have killed the bot, so its state is tested again.
            if(d->state == statealive && activeclientmode) activeclientmode->checkplayertouch(d);
        }
        // Both flags last for one step and have to be set again for the next.
        d->jumping = false;
        d->attacking = false;
    }
}
