// Flying projectiles and explosions: the flight to the target, the first
// body in the way, splash damage with its fall-off, debris, and the
// explosions the server reports for other players' shots.
#include "game/projectiles.h"

#include <cmath>

#include "effects/decals.h"
#include "effects/dynlights.h"
#include "effects/particles/particles.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/session.h"
#include "game/shotfx.h"
#include "game/tables.h"
#include "game/weapons.h"
#include "lighting/light.h"
#include "net/messages.h"
#include "shared/geom.h"
#include "shared/random.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "world/raycast.h"

namespace game
{
    namespace
    {
        // Flies every shot in projectilelist towards its target and turns its end into effects,
        // and for local shots into damage. Each frame moveprojectiles steps the shots; one marked
        // local also tests the bodies in its way, deals direct and splash damage, and reports
        // through sendexplosion. The others fly for show and do no harm, and explodeeffects ends
        // them when an explosion is reported for their owner and id. The shared list shothits is
        // emptied before each shot is handled and sent right after it explodes, so that order must
        // stay.
        enum { soundexplosion = 7, soundgrenadeexplosion = 26 };
        const int sparkcolour = 0xB49B4B, smokecolour = 0x404040;
        // Retargeting rays stop where shots stop.
        const int shotraymode = rayents | raymodels | rayalpha | rayglass;

        vec3f directionof(const vec3f &from, const vec3f &to)
        {
            vec3f dir = to - from;
            // Two equal points give a zero direction, since a zero vector cannot be normalised.
            if(!dir.iszero()) dir.normalize();
            return dir;
        }

        // The middle of a body's collision box, where splash is measured to.
        vec3f middleof(const dynent &o)
        {
            // The position is at eye level: the box reaches from eyeheight below it to headroom
            // above it, so the middle lies half their difference away.
            return vec3f(o.pos.x, o.pos.y, o.pos.z + (o.headroom - o.eyeheight) / 2);
        }

        int projectiledamage(const liveprojectile &p)
        {
            // Worked out anew on every step, so the owner's quad damage counts as it stands at
            // impact. A base of 120 becomes 480 with quad, and 30 for a monster without it.
            int damage = guntable[p.gun].damage * (p.owner->quadmillis ? 4 : 1);
            if(p.owner->kind == physmonster) damage /= 4;
            return damage;
        }

        // The trail of one step at the drawn position.
        void trail(const liveprojectile &p, const vec3f &v)
        {
            // The drawn path starts at the gun muzzle and merges with the real one: 500 ms times
            // 0.002 is the full offset, which shrinks to nothing as offsetmillis runs out.
            vec3f at = v + p.offset * (float(p.offsetmillis) * 0.002f);
            int part = guntable[p.gun].part;
            if(part)
            {
                if(canemitparticles()) particlesplash(partsmoke, smokecolour, 150, 2, 300, at, 0.6f, -20);
                if(particlesallowed())
                    particlesplash(part, part == partfireball1 ? 0xFFC8C8 : 0xFFFFFF, 150, 1, 1, at, 4.8f, 20);
            }
            else if(canemitparticles()) particlesplash(partsmoke, smokecolour, 50, 2, 300, at, 2.4f, -20);
        }

        // The first living body (players, monsters, movables) other than the
        // owner that the step from p.pos by dv crosses.
        dynent *firstbodyhit(const liveprojectile &p, const vec3f &dv)
        {
            vec3f mid = p.pos + dv * 0.5f, v = p.pos + dv;
            // Half the longer side of the step plus a margin. Together with the body's radius it
            // makes a cheap square test that spares most bodies the cylinder test.
            float reach = maximum(std::fabs(dv.x), std::fabs(dv.y)) / 2 + 1;
            for(int i = 0, n = numdynents(); i < n; i++)
            {
                dynent *o = dynentbyindex(i);
                if(!o || o == p.owner || o->state != statealive) continue;
                float r = o->radius + reach;
                if(std::fabs(o->pos.x - mid.x) > r || std::fabs(o->pos.y - mid.y) > r) continue;
                vec3f bottom(o->pos.x, o->pos.y, o->pos.z - o->eyeheight), top(o->pos.x, o->pos.y, o->pos.z + o->headroom);
                float t;
                // The first match in dynent order wins, so players come before monsters and
                // monsters before movables.
                if(segmentcylinderhit(p.pos, v, bottom, top, o->radius, t)) return o;
            }
            return nullptr;
        }

        void debris(gameplayer &owner, const vec3f &pos, int gun)
        {
            int n = gun == gunbarrel ? randombelow(maximum(maxbarreldebris - 5, 1)) + 5 : randombelow(maxdebris - 5) + 5;
            if(n <= 0) return;
            vec3f dir = directionof(pos, owner.pos), origin = pos;
            // A rocket's debris starts 8 units back towards the shooter, clear of the surface it
            // struck.
            if(gun == gunrocket) origin += dir * 8;
            entitylight light;
            // The light is sampled once at the origin and shared by all the pieces.
            computelightat(origin, light.color, light.dir, false, nullptr, 0.4f);
            for(int i = 0; i < n; i++)
                throwbouncer(origin, owner, gun == gunbarrel ? bouncebarreldebris : bouncedebris, &light);
        }

        void splashdamage(gameplayer &owner, const vec3f &pos, const dynent *safe, int damage, int gun)
        {
            float radius = float(guntable[gun].exprad);
            // Also keeps the fall-off below from dividing by zero.
            if(radius <= 0) return;
            for(int i = 0, n = numdynents(); i < n; i++)
            {
                dynent *o = dynentbyindex(i);
                // The safe body is the one struck directly; it takes its full hit separately and
                // must not be hurt twice.
                if(!o || o == safe || o->state != statealive) continue;
                float reach = radius + o->radius;
                if(std::fabs(o->pos.x - pos.x) > reach || std::fabs(o->pos.y - pos.y) > reach) continue;
                vec3f dir = middleof(*o) - pos;
                float d = dir.magnitude();
                if(d >= radius) continue;
                if(d > 0) dir *= 1 / d;
                // Damage falls in a line from full at the centre to a third at the edge. With
                // damage 120, radius 40 and distance 15 the factor is 1 - 0.25, so the hit is 90,
                // or 45 for the shooter.
                int hit = int((1 - d * 2 / 3 / radius) * float(damage));
                if(o == &owner) hit /= 2;
                applyhit(hit, *o, owner, dir, gun, d, 1);
            }
        }
    }

    growarray<liveprojectile> projectilelist;

    void addprojectile(const vec3f &from, const vec3f &to, float speed, bool local, int id, gameplayer &owner, int gun)
    {
        // A reference into the list, good until the list next changes.
        liveprojectile &p = projectilelist.add();
        p.dir = directionof(from, to);
        p.pos = from;
        p.target = to;
        // The gap between the path used for hits and the muzzle the shot is drawn from.
        p.offset = gunorigin(gun, from, to, owner) - from;
        p.speed = speed;
        p.owner = &owner;
        p.gun = gun;
        p.local = local;
        p.offsetmillis = 500;
        // A local shot is named by its firing time; a remote one keeps the id it came with, by
        // which explodeeffects finds it again.
        p.id = local ? gamemillis : id;
        p.light = entitylight();
    }

    void moveprojectiles(int millis)
    {
        for(int i = 0; i < projectilelist.length; i++)
        {
            // A copy: what an explosion sets off may add to the list.
            liveprojectile p = projectilelist[i];
            p.offsetmillis = maximum(p.offsetmillis - millis, 0);
            int qdam = projectiledamage(p);
            // Emptied for each projectile, so that an explosion message carries the hits of that
            // projectile alone.
            shothits.shrink(0);
            vec3f dv = p.target - p.pos;
            float dist = dv.magnitude();
            float flight = p.speed > 0 ? dist * 1000 / p.speed : 0;
            // The share of the remaining way covered in this frame. At distance 100 and speed 200
            // the flight takes 500 ms, so 20 ms move it 4 units. When less time is left than the
            // frame lasts, the factor is 1 and the step ends exactly on the target.
            dv *= float(millis) / maximum(flight, float(millis));
            vec3f v = p.pos + dv;
            bool exploded = false;
            if(p.local)
                if(dynent *o = firstbodyhit(p, dv))
                {
                    // The body struck is passed as the safe one, so the splash skips it and the
                    // next line deals it the full damage.
                    p.splash(v, o, qdam);
                    applyhit(qdam, *o, *p.owner, directionof(v, middleof(*o)), p.gun, 0, 1);
                    exploded = true;
                }
            if(!exploded)
            {
                // This is the distance before the step, so a shot that has just reached its target
                // is still drawn there and explodes on the next pass.
                if(dist >= 4)
                {
                    trail(p, v);
                    p.pos = v;
                }
                else
                {
                    // The aim may have been on something that moved on.
                    bool goeson = false;
                    if(p.target != p.pos)
                    {
                        vec3f hit;
                        // Looks on along the original direction. With 4 or more free units ahead
                        // the shot takes the new point as its target and flies on; otherwise it
                        // explodes here.
                        float len = rayhitpos(p.pos, p.dir, hit, 0, shotraymode);
                        p.target = hit;
                        goeson = len >= 4;
                    }
                    if(!goeson)
                    {
                        p.splash(v, nullptr, qdam);
                        exploded = true;
                    }
                }
            }
            if(!exploded)
            {
                // The work was done on a copy, so the new position and target must be stored back.
                if(projectilelist.inrange(i)) projectilelist[i] = p;
                continue;
            }
            // Sent before the next projectile clears the collected hits.
            if(p.local) sendexplosion(*p.owner, p.gun, p.id);
            // Another projectile takes this slot, so the index steps back to visit it too.
            if(projectilelist.inrange(i)) projectilelist.remove(i--);
        }
    }

    void explode(bool local, gameplayer &owner, const vec3f &pos, const dynent *safe, int damage, int gun)
    {
        const gunspec &g = guntable[gun];
        bool grenade = gun == gungrenade;
        if(particlesallowed()) particlesplash(partsparks, sparkcolour, 150, 200, 300, pos, 0.24f, 2);
        playsound(grenade ? soundgrenadeexplosion : soundexplosion, &pos);
        if(grenade) particlefireball(pos, float(g.exprad), partexplosionblue, 615, 0x80FFFF, 4);
        else particlefireball(pos, float(g.exprad), partexplosion, -1, 0xFF8080, 4);
        float radius = 1.15f * float(g.exprad);
        int fade = grenade ? 600 : 700;
        if(gun == gunrocket)
            adddynlight(pos, radius, vec3f(2, 1.5f, 1), fade, 100, 0, float(g.exprad / 2), vec3f(1, 0.75f, 0.5f), nullptr);
        else if(grenade) adddynlight(pos, radius, vec3f(0.5f, 1.5f, 2), fade, 100, 0, 8, vec3f(0.25f, 1, 1), nullptr);
        else adddynlight(pos, radius, vec3f(2, 1.5f, 1), fade, 100, 0, 0, vec3f(0, 0, 0), nullptr);
        debris(owner, pos, gun);
        // Every client shows the explosion, but damage is dealt just where the shot is local.
        if(local) splashdamage(owner, pos, safe, damage, gun);
    }

    void explodeeffects(int gun, gameplayer &owner, int id)
    {
        if(gun == gunrocket)
        {
            for(int i = 0; i < projectilelist.length; i++)
            {
                // A copy, because the entry is removed before its position and direction are used.
                liveprojectile p = projectilelist[i];
                // Local shots are passed over, since moveprojectiles ends those itself. If nothing
                // matches, nothing is shown.
                if(p.gun != gunrocket || p.owner != &owner || p.id != id || p.local) continue;
                projectilelist.remove(i);
                vec3f at = p.displaypos();
                explode(false, owner, at, nullptr, 0, gunrocket);
                decalnearcamera(decalscorch, at, -p.dir, 20);
                return;
            }
        }
        else if(gun == gungrenade)
        {
            for(int i = 0; i < bouncerlist.length; i++)
            {
                bounceobject *b = bouncerlist[i];
                if(b->bouncekind != bouncegrenade || b->owner != &owner || b->id != id || b->local) continue;
                // The list holds pointers, so this drops the entry while the grenade itself lives
                // until the delete below.
                bouncerlist.remove(i);
                vec3f at = b->displaypos();
                explode(false, owner, at, nullptr, 0, gungrenade);
                decalnearcamera(decalscorch, at, vec3f(0, 0, 1), 22);
                delete b;
                return;
            }
        }
    }

    // Packs both lists in place: entries to keep slide down over those dropped, and the write
    // position never passes the one being read. Bouncers are deleted, while projectiles are plain
    // values. It must run before the owner's record is freed, as clientdisconnected does.
    void removeshotsby(const gameplayer &owner)
    {
        int kept = 0;
        for(bounceobject *b : bouncerlist)
            if(b->owner == &owner) delete b;
            else bouncerlist[kept++] = b;
        bouncerlist.shrink(kept);
        kept = 0;
        for(const liveprojectile &p : projectilelist)
            if(p.owner != &owner) projectilelist[kept++] = p;
        projectilelist.shrink(kept);
    }

    void sendexplosion(gameplayer &owner, int gun, int id)
    {
        // Times go out relative to the start of the map. The hits are sent as raw integers, seven
        // to a hit, so two hits make 14; the hit record must stay exactly seven ints in the order
        // the message expects.
        composemessage(msgexplode, "rci3iv", &owner, gamemillis - maptime, gun, id - maptime, shothits.length,
                       shothits.length * 7, reinterpret_cast<const int *>(shothits.buf));
    }

    void clearprojectiles() { projectilelist.shrink(0); }
}

void liveprojectile::splash(const vec3f &at, const dynent *safe, int damage) const
{
    const gunspec &g = guntable[gun];
    if(g.part)
    {
        // Fireball-type balls only burst: no splash, no scorch.
        if(particlesallowed()) particlesplash(partsparks, game::sparkcolour, 150, 100, 200, at, 0.24f, 2);
        playsound(game::soundgrenadeexplosion, &at);
        return;
    }
    game::explode(local, *owner, at, safe, damage, gun);
    // The mark faces back along the flight, towards where the shot came from.
    game::decalnearcamera(decalscorch, at, -dir, float(g.exprad / 2));
}
