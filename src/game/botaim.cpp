// The bots' gun choice, aiming and fire decision.
#include "game/bots.h"

#include <cmath>

#include "game/players.h"
#include "game/tables.h"
#include "game/weapons.h"
#include "physics/physics.h"
#include "shared/random.h"
#include "shared/runtime.h"

namespace game
{
    namespace
    {
        // Decides each step whom a bot aims at, how fast it turns there and whether it shoots, and
        // separately which gun it holds. botenemystep picks a target, turns the view and hands
        // over to botfire, which checks range, ammunition, reload and aim before raising the
        // attack flag. Gun choice and firing share the same squared distance band. The enemy and
        // the times it was engaged and seen live in the bot's mind and carry over between calls.
        // When the preferred gun will not do, this list is tried from front to back.
        const int gunpreference[] = {gunchaingun, gunrocket, gunshotgun, gunrifle, gungrenade, gunpistol, gunfist};

        bool hasammo(const gameplayer *d, int gun) { return gun >= 0 && gun < numguns && d->ammo[gun] > 0; }

        gameplayer *enemyof(const gameplayer *d)
        {
            int cn = d->botmindpointer->enemy;
            return cn >= 0 ? playerbynum(cn) : nullptr;
        }

        // The squared distances within which a gun is worth firing.
        void gunband(int gun, float &low, float &high)
        {
            // The lower bound is the blast radius, but at least 2, so a bot does not fire with its
            // target inside the blast. An exprad of 0 and a range of 100 give 4 to 10816 (2 and
            // 104 squared).
            const gunspec &g = guntable[gun];
            low = float(maximum(g.exprad, 2));
            low *= low;
            high = float(g.range + 4);
            high *= high;
        }

        // Brings an angle difference into -180..180: 350 becomes -10 and -190 becomes 170.
        float foldangle(float a)
        {
            a = std::fmod(a, 360.0f);
            if(a > 180) a -= 360;
            else if(a < -180) a += 360;
            return a;
        }

        // Clearing the times with the enemy keeps a later one from inheriting them; enemyseen 0
        // reads as never seen.
        void forgetenemy(botmind *m)
        {
            m->enemy = -1;
            m->enemysince = m->enemyseen = 0;
        }
    }

    bool botgunusable(gameplayer *d, const gameplayer *e, int gun)
    {
        // Without an enemy there is no distance to judge, so ammunition alone decides.
        if(!e) return true;
        if(!bottargetable(d, e) || gun < 0 || gun >= numguns) return false;
        float low, high, dist = d->pos.squareddist(botaimpoint(d, e));
        gunband(gun, low, high);
        return dist >= low && dist <= high;
    }

    bool botchoosegun(gameplayer *d, botstate &b)
    {
        botmind *m = d->botmindpointer;
        gameplayer *e = enemyof(d);
        int cur = d->gunselect, pref = m->preferredgun;
        bool prefvalid = pref >= 0 && pref < numguns;
        // The held gun stays if it is loaded, in range and either preferred or in the shotgun to
        // grenade run while the preferred one is missing or empty. This avoids needless switching.
        bool keep = hasammo(d, cur) && botgunusable(d, e, cur) &&
                    (cur == pref || (cur >= gunshotgun && cur <= gungrenade && (!prefvalid || !hasammo(d, pref))));
        if(!keep)
        {
            // Stays -1 when no gun qualifies, and the bot then keeps what it holds.
            int pick = -1;
            if(prefvalid && hasammo(d, pref) && botgunusable(d, e, pref)) pick = pref;
            else
                for(int g : gunpreference)
                    if(hasammo(d, g) && botgunusable(d, e, g))
                    {
                        pick = g;
                        break;
                    }
            if(pick >= 0 && pick != cur) switchgun(pick, *d);
        }
        return botcombat(d, b) >= 2;
    }

    int botfire(gameplayer *d, const gameplayer *e, const vec3f &aim, float aimyaw, float aimpitch)
    {
        botmind *m = d->botmindpointer;
        int gun = d->gunselect;
        if(gun < 0 || gun >= numguns) return 2;
        const gunspec &g = guntable[gun];
        float low, high;
        gunband(gun, low, high);
        float dist = d->pos.squareddist(e->pos);
        if(dist < low || dist > high || !bottargetable(d, e) || d->ammo[gun] <= 0 || gamemillis - d->lastaction < d->gunwait)
            return 2;
        float aimdist = d->pos.squareddist(aim);
        if(aimdist < low || aimdist > high)
        {
            // The target is in range but the aim point is not. Skill above 100 holds fire;
            // otherwise the shot goes on only when the draw is 0, and then without the angle test.
            if(d->skill > 100 || randombelow(maximum(d->skill, 1))) return 2;
        }
        else if(gun != gunfist)
        {
            // The allowed aim error grows with the time since the enemy was engaged, and more
            // slowly for higher skill. With attackdelay 100 and skill 50 it is 0.04 per
            // millisecond, so 20 after 500 ms, but projectile guns stop at 0.25.
            float f = 200.0f / float(maximum(g.attackdelay * d->skill, 1)) * float(gamemillis - m->enemysince);
            f = clampvalue(f, 0.0f, g.projspeed ? 0.25f : 1e16f);
            // Yaw wraps, so 359 against 1 must count as 2 degrees apart.
            if(std::fabs(foldangle(aimyaw - d->yaw)) > f * m->wideangle || std::fabs(aimpitch - d->pitch) > f * m->narrowangle)
                return 2;
        }
        d->attacking = true;
        return 3;
    }

    int botenemystep(gameplayer *d, botstate &b, float &speed, bool idle)
    {
        botmind *m = d->botmindpointer;
        int now = gamemillis, level = d->gunselect == gunfist ? 1 : 0;
        gameplayer *e = enemyof(d);
        if(e && !bottargetable(d, e)) e = nullptr;
        gameplayer *target = nullptr;
        // Below skill 50 the bot sticks to its enemy. Others take whoever stands on the line to
        // their look point, and a hit on something that is no valid target leaves none, so the
        // enemy is forgotten below.
        if(e && d->skill < 50) target = e;
        else
        {
            float fraction;
            dynent *hit = raynearestdynent(d->pos, m->lookpoint, d, fraction);
            if(hit)
            {
                gameplayer *p = asplayer(*hit);
                if(p && bottargetable(d, p))
                {
                    target = p;
                    if(!e) botengage(d, b, p, level);
                }
            }
            else if(e) target = e;
            else if(botseekenemy(d, b, level, false, 64)) target = enemyof(d);
        }
        if(!target)
        {
            forgetenemy(m);
            return 0;
        }

        vec3f aim = botaimpoint(d, target);
        float aimyaw, aimpitch;
        anglesfromdir(aim - d->pos, aimyaw, aimpitch);
        botfixangles(aimyaw, aimpitch);
        bool seen = botcansee(d, d->pos, aim);
        int skill = d->skill, since = now - m->enemyseen;
        // At skill 60 recent lasts 3600 ms, while justlost lasts 71 ms, or 330 with the chaingun.
        bool recent = m->enemyseen && since <= 10 * skill + 3000;
        bool justlost = m->enemyseen && since <= 30 + (d->gunselect == gunchaingun ? 300 : 101 - skill);
        if(seen)
        {
            m->enemyseen = now;
            if(d->gunselect == gunfist && !d->blocked && d->physstate >= physslope)
            {
                // A fist charge needs firm footing, little height difference and a short gap.
                // Radii of 4 each give r = 64, so the squared flat distance must be 68 to 320,
                // about 8 to 18 units.
                float r = d->radius + target->radius;
                r *= r;
                float dz = d->pos.z - target->pos.z, dx = d->pos.x - target->pos.x, dy = d->pos.y - target->pos.y;
                float flat = dx * dx + dy * dy;
                if(dz * dz <= r && flat >= r + 4 && flat <= r + 256)
                {
                    m->goalyaw = aimyaw;
                    m->goalpitch = aimpitch;
                    if(!idle) speed *= 2;
                }
            }
            botturn(d->yaw, d->pitch, aimyaw, aimpitch, speed, 1.5f);
            return botfire(d, target, aim, aimyaw, aimpitch);
        }
        if(!idle && !recent && !justlost)
        {
            // Between the end of recent and this limit the enemy is kept but not tracked: at skill
            // 60, from 3600 to 6000 ms.
            if(!m->enemyseen || since > 50 * (skill + 60)) forgetenemy(m);
            return 0;
        }
        botturn(d->yaw, d->pitch, aimyaw, aimpitch, speed, skill > 100 ? 1.5f : recent ? 1.0f : 0.5f);
        return justlost ? botfire(d, target, aim, aimyaw, aimpitch) : 1;
    }
}
