// Firing, hit-scan and hits.
#include "game/weapons.h"

#include <climits>
#include <cstdlib>
#include <strings.h>

#include "game/life.h"
#include "game/messagequeue.h"
#include "game/monsters.h"
#include "game/movables.h"
#include "game/players.h"
#include "game/session.h"
#include "game/shotfx.h"
#include "game/tables.h"
#include "net/messages.h"
#include "physics/physics.h"
#include "render/hud.h"
#include "shared/geom.h"
#include "shared/random.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "world/raycast.h"

namespace game
{
    namespace
    {
        enum
        {
            soundgunchange = 8, soundempty = 15, soundpainfirst = 17, soundpaincount = 5, soundpainlocal = 22,
            soundchainsawattack = 66, soundchainsawidle = 67, soundhitconfirm = 68
        };
        // Rays stop at map models, their alpha-tested faces and glass.
        const int shotraymode = rayents | raymodels | rayalpha | rayglass;

        // The low 31 bits divided by their largest value give 0 to 1, both ends included.
        float random01() { return float(double(nextrandom() & 0x7FFFFFFF) / 2147483647.0); }

        // A point inside the ball of radius 0.5, drawn a, b, c in that order.
        void balloffset(float &a, float &b, float &c)
        {
            // Points are drawn in a cube and those outside the ball are drawn again: 0.4, 0.4, 0
            // gives 0.32, above 0.25, and is rejected. The count of random numbers used therefore
            // varies from call to call.
            do
            {
                a = random01() - 0.5f;
                b = random01() - 0.5f;
                c = random01() - 0.5f;
            } while(a * a + b * b + c * c > 0.25f);
        }

        // The spread end of one ray; false when it falls on the origin.
        bool spreadend(const vec3f &from, const vec3f &to, int spread, float range, vec3f &end)
        {
            float a, b, c;
            balloffset(a, b, c);
            // The offset grows with the distance, so the angle of the spread stays the same at any
            // range. With spread 400 at distance 1024, `s` is 400: up to 200 sideways, but only
            // 100 up or down because of the half.
            float s = to.dist(from) / 1024 * spread;
            end = vec3f(to.x + c * s, to.y + b * s, to.z + a * s * 0.5f);
            if(end == from) return false;
            vec3f dir = (end - from).normalized();
            float d = castray(from, dir, range, shotraymode);
            // A range of 0 means no limit. The ray runs on past the point aimed at, until it meets
            // the world or its range ends.
            if(range > 0) d = minimum(d, range);
            end = from + dir * d;
            return true;
        }

        vec3f directionof(const vec3f &from, const vec3f &to)
        {
            vec3f dir = to - from;
            // A shot at its own origin keeps a zero direction, since a zero vector has no length
            // to divide by.
            if(!dir.iszero()) dir.normalize();
            return dir;
        }

        // These are the shooters that need a pressed trigger in `fireshot` and whose shots are
        // sent out from here.
        bool isours(const gameplayer &d) { return &d == localgameplayer || d.botmindpointer; }

        bool localdamage()
        {
            // An unknown mode counts as local, so its damage is applied here.
            return !validmode(activemode) || (modeflags(activemode) & modeflaglocal);
        }

        // The empty click of the local player, also for the others to hear.
        void emptysound(gameplayer &d)
        {
            playsound(soundempty);
            composemessage(msgsound, "ci", &d, int(soundempty));
        }
    }

    growarray<shothit> shothits;
    vec3f shotrays[maxshotrays];

    void spreadshot(const vec3f &from, vec3f &to, int spread, float range)
    {
        vec3f end;
        if(spreadend(from, to, spread, range, end)) to = end;
        else to = from;
    }

    void spreadrays(int gun, const vec3f &from, const vec3f &to)
    {
        const gunspec &g = guntable[gun];
        // The ray count is cut to the size of `shotrays`; `hitscandamage` makes the same cut, so
        // both walk the same entries.
        int rays = minimum(g.rays, int(maxshotrays));
        for(int i = 0; i < rays; i++)
            if(!spreadend(from, to, g.spread, g.range, shotrays[i])) shotrays[i] = from;
    }

    dynent *raynearestdynent(const vec3f &from, const vec3f &to, const dynent *exclude, float &fraction)
    {
        dynent *best = nullptr;
        fraction = 1e16f;
        for(int i = 0, n = numdynents(); i < n; i++)
        {
            dynent *o = dynentbyindex(i);
            if(!o || o == exclude || o->state != statealive) continue;
            // `pos` is at eye level, so the cylinder runs from the feet, `eyeheight` below it, to
            // `headroom` above it.
            vec3f bottom(o->pos.x, o->pos.y, o->pos.z - o->eyeheight), top(o->pos.x, o->pos.y, o->pos.z + o->headroom);
            float t;
            if(segmentcylinderhit(from, to, bottom, top, o->radius, t) && t < fraction)
            {
                fraction = t;
                best = o;
            }
        }
        return best;
    }

    void hitscandamage(const vec3f &from, vec3f &to, gameplayer &shooter)
    {
        int gun = shooter.gunselect;
        const gunspec &g = guntable[gun];
        int qdam = g.damage * (shooter.quadmillis ? 4 : 1);
        // The division is between integers and comes after the quad factor: a monster's damage of
        // 10 becomes 2, and with quad 40 becomes 10.
        if(shooter.kind == physmonster) qdam /= 4;
        if(g.rays <= 1)
        {
            float f;
            dynent *t = raynearestdynent(from, to, &shooter, f);
            if(t)
            {
                // `to` is shortened before the hit is applied because the hit's distance is
                // measured from it. The caller then uses the same end for the effects and the
                // message.
                to = from + (to - from) * minimum(f, 1.0f);
                applyrayhit(qdam, *t, shooter, from, to, gun, 1);
            }
            else if(gun != gunfist && gun != gunbite) bullethole(from, to, gun == gunrifle ? 3 : 2);
            return;
        }
        int rays = minimum(g.rays, int(maxshotrays));
        dynent *hits[maxshotrays];
        // All targets are found before any damage is dealt. Otherwise a body killed by an early
        // ray would no longer count as alive, and later rays would pass through it.
        for(int i = 0; i < rays; i++)
        {
            float f;
            hits[i] = raynearestdynent(from, shotrays[i], &shooter, f);
            if(hits[i]) shotrays[i] = from + (shotrays[i] - from) * minimum(f, 1.0f);
            else bullethole(from, shotrays[i], 2);
        }
        // One hit per body and shot, however many rays met it.
        for(int i = 0; i < rays; i++)
        {
            dynent *t = hits[i];
            if(!t) continue;
            // `k` counts the rays that met this body, and the matches are cleared so that they are
            // not counted again. Hits of A, B, A, none with `qdam` 10 give A one hit of 20 and B
            // one of 10.
            int k = 1;
            for(int j = i + 1; j < rays; j++)
                if(hits[j] == t)
                {
                    hits[j] = nullptr;
                    k++;
                }
            applyrayhit(k * qdam, *t, shooter, from, to, gun, k);
        }
    }

    void applyrayhit(int damage, dynent &target, gameplayer &shooter, const vec3f &from, const vec3f &to, int gun, int rays)
    {
        applyhit(damage, target, shooter, directionof(from, to), gun, from.dist(to), rays);
    }

    void applyhitpush(gameplayer &target, int damage, const vec3f &dir, const gameplayer &actor, int gun)
    {
        const gunspec &g = guntable[gun];
        float m = &target == &actor && g.exprad ? 2.5f : 1.0f;
        // The weight is taken as at least 1 to avoid dividing by zero. A `hitpush` of 80 with
        // damage 50 and weight 100 adds a speed of 40, or 100 for one's own blast.
        float f = float(g.hitpush) * m * float(damage) / float(maximum(target.weight, 1));
        target.vel += dir * f;
    }

    void applyhit(int damage, dynent &target, gameplayer &actor, const vec3f &dir, int gun, float distance, int rays)
    {
        if(&actor == localgameplayer && &target != &actor)
        {
            // `lasthit` holds the time of the last hit, so several bodies hit in the same frame
            // give one sound.
            if(hitsound && gamemillis != lasthit) playsound(soundhitconfirm);
            lasthit = gamemillis;
        }
        // Movables must leave here: the cast to `gameplayer` below does not hold for them.
        if(target.kind == physmovable)
        {
            static_cast<movableent &>(target).applyhit(damage, dir, actor, gun);
            return;
        }
        gameplayer &t = static_cast<gameplayer &>(target);
        t.lastpain = gamemillis;
        // In a team mode, damage to one's own team, oneself included, adds nothing to the total.
        if(actor.kind == physplayer && (!m_teammode(activemode) || strcmp(t.team, actor.team))) actor.totaldamage += damage;
        bool local = localdamage();
        // In a network game another player is not pushed here; only monsters and the shooter
        // himself are.
        if(target.kind == physmonster || local || &t == &actor) applyhitpush(t, damage, dir, actor, gun);
        if(target.kind == physmonster)
        {
            static_cast<monsterent &>(target).takedamage(damage, actor);
            return;
        }
        if(local)
        {
            damaged(damage, &t, &actor, true);
            return;
        }
        shothit &h = shothits.add();
        h.target = t.clientnum;
        h.lifesequence = t.lifesequence;
        // The casts drop the fraction: a distance of 100.5 is stored as 1608, and a direction part
        // of -0.5 as -50.
        h.distance = int(distance * 16);
        h.rays = rays;
        if(&t == &actor) h.dx = h.dy = h.dz = 0;
        else
        {
            h.dx = int(dir.x * 100);
            h.dy = int(dir.y * 100);
            h.dz = int(dir.z * 100);
        }
        // Hits by bots are recorded like the local player's, but only his own show numbers and
        // make sounds here.
        if(&actor != localgameplayer) return;
        showdamage(damage, &t, &actor, true);
        if(&t == localgameplayer)
        {
            damageblend(damage);
            adddamagecompass(damage, actor.pos);
            playsound(soundpainlocal);
        }
        else playsound(soundpainfirst + randombelow(soundpaincount), &t.pos);
    }

    void fireshot(gameplayer &d, const vec3f &target)
    {
        // `gunwait` counts from `lastaction`. Returning here leaves `attackclicked` untouched, so
        // a click made during the wait can still fire once it is over.
        if(gamemillis - d.lastaction < d.gunwait) return;
        d.gunwait = 0;
        if(isours(d) && !d.attacking && !d.attackclicked) return;
        d.attackclicked = false;
        // `lastaction` is overwritten next, and the effects need the time of the action before
        // this one.
        int prevaction = d.lastaction;
        d.lastaction = gamemillis;
        int gun = d.gunselect;
        if(gun < 0 || gun >= numguns) return;
        d.lastattackgun = gun;
        if(!d.ammo[gun])
        {
            if(&d == localgameplayer)
            {
                emptysound(d);
                // The wait starts at the `lastaction` set above, so an empty gun clicks at most
                // once in 600 ms. Bots and monsters just return without a sound or a switch.
                d.gunwait = 600;
                d.lastattackgun = -1;
                autoswitchgun(d);
            }
            return;
        }
        const gunspec &g = guntable[gun];
        if(gun != gunfist) d.ammo[gun]--;
        vec3f from = d.pos, to = target, dir = directionof(from, to);
        d.vel += dir * (-2.5f * g.kickback);
        // A `shorten` of 0 means the shot is not cut. With range 1024, an aim point 3000 away and
        // a wall at 700, it is first 1024 and then 700.
        float dist = to.dist(from), shorten = g.range && dist > g.range ? float(g.range) : 0;
        float barrier = castray(d.pos, dir, dist, shotraymode);
        if(barrier > 0 && barrier < dist && (shorten == 0 || barrier < shorten)) shorten = barrier;
        if(shorten != 0) to = from + dir * shorten;
        if(g.rays > 1) spreadrays(gun, from, to);
        else if(g.spread) spreadshot(from, to, g.spread, g.range);
        // The list is emptied for projectile guns as well, so their message does not carry the
        // hits of an earlier shot.
        shothits.shrink(0);
        // This must run before the effects and the message, because it moves `to` and `shotrays`
        // back to the bodies hit and fills `shothits`.
        if(!g.projspeed) hitscandamage(from, to, d);
        shoteffects(gun, from, to, d, true, 0, prevaction);
        if(isours(d))
        {
            // The list is sent as a plain run of ints, so the struct may hold nothing else. Three
            // hits go out as a count of 3 followed by 21 ints.
            static_assert(sizeof(shothit) == 7 * sizeof(int), "hits go out as seven ints each");
            composemessage(msgfire, "rci2i6iv", &d, gamemillis - maptime, gun, int(from.x * 16), int(from.y * 16),
                           int(from.z * 16), int(to.x * 16), int(to.y * 16), int(to.z * 16), shothits.length,
                           shothits.length * 7, reinterpret_cast<const int *>(shothits.buf));
        }
        d.gunwait = g.attackdelay;
        // Bots fire the pistol more slowly, and less skill means a longer wait. At skill 100 with
        // a delay of 500, 1 to 11 percent is added, which is 5 to 55 ms.
        if(gun == gunpistol && d.botmindpointer)
            d.gunwait += int(float(d.gunwait) * float(101 - d.skill + randombelow(maximum(111 - d.skill, 1))) / 100);
        // This adds the most damage the shot could do, not a count of shots, so it can be set
        // against `totaldamage`.
        d.totalshots += g.damage * g.rays * (d.quadmillis ? 4 : 1);
    }
}
