// Bouncing objects: grenades that explode when their time runs out or they
// hit a body, and the gibs and debris that fly from deaths and explosions.
#include "game/projectiles.h"

#include <cmath>

#include "effects/decals.h"
#include "effects/particles/particles.h"
#include "game/players.h"
#include "game/session.h"
#include "game/shotfx.h"
#include "game/spectating.h"
#include "game/tables.h"
#include "game/weapons.h"
#include "render/camera.h"
#include "shared/random.h"
#include "shell/clock.h"
#include "world/raycast.h"

// Flies grenades, gibs and debris, all held in bouncerlist, which owns them. addbouncer creates
// each one, throwbouncer and spawngibs feed it random throws, and movebouncers advances the list
// every call and deletes what has stopped, with an explosion first if it was a grenade. Each
// object has a simulated position and a drawn one, which starts at the gun and slides onto the
// simulated path. Blood stains arrive by another way: the physics code calls back through a hook,
// which looks the object up in the list.
vec3f bounceobject::displaypos() const
{
    // The factor is 1 at 500 ms, 0.5 at 250 and 0 at the end, so the start value set in addbouncer
    // and this scale must change together.
    vec3f p = pos + offset * (float(offsetmillis) * 0.002f);
    // Keeps the drawn grenade from sinking into the floor. With a floor 4 below and an eye height
    // of 1.5, it is drawn at most 2.5 under pos.
    if(offsetheight >= 0) p.z = maximum(p.z, pos.z - maximum(offsetheight - eyeheight, 0.0f));
    return p;
}

namespace game
{
    namespace
    {
        // Gibs and debris move in slices of at most this many milliseconds.
        enum { bounceslicemillis = 30 };

        float measureoffsetheight(const bounceobject &b)
        {
            // -1 means no floor limit, which displaypos tests for. A limit matters just when the
            // drawn position lies below the simulated one; the ray reaches no further than that
            // drop.
            if(b.bouncekind != bouncegrenade || b.offset.z >= 0) return -1;
            vec3f from(b.pos.x + b.offset.x, b.pos.y + b.offset.y, b.pos.z);
            return castray(from, vec3f(0, 0, -1), -b.offset.z, rayglass);
        }

        // The owner sees through its own eyes: the camera is its body.
        bool infirstperson(const gameplayer &owner)
        {
            return &owner == viewedplayer() && curcamera == localgameplayer && !detachedcamera && !inreflection;
        }

        // Searching the list yields the full type without a cast, and gives null for a bouncer
        // that is not in it.
        bounceobject *asbouncer(physobj &obj)
        {
            if(obj.kind != physbouncer) return nullptr;
            for(bounceobject *b : bouncerlist)
                if(b == &obj) return b;
            return nullptr;
        }

        // A gib leaves blood on the first two surfaces it meets.
        void gibbounce(physobj &obj, const vec3f &old, const vec3f &n)
        {
            bounceobject *b = asbouncer(obj);
            if(!b || b->bouncekind != bouncegib || b->bounces >= 2) return;
            // Counted before the division below, so the first stain is 2.96 in size and the second
            // 1.48.
            b->bounces++;
            decalnearcamera(decalblood, old - n * b->radius, n, 2.96f / float(b->bounces), 0x60FFFF, randombelow(4));
        }
        // The initializer installs the hook at program start; the variable exists just to run it.
        bool hooked = (physgame.gibbounce = gibbounce, true);

        // One frame of a bouncer's flight; true when it stops.
        bool flight(bounceobject &b, int millis)
        {
            if(b.bouncekind == bouncegrenade)
            {
                bool hit = stepbouncer(b);
                // The grenade moves before its time is checked, so it still flies in its last
                // frame. Gibs and debris below check first and skip the slice in which they
                // expire.
                b.lifetime -= millis;
                return hit || b.lifetime < 0;
            }
            // A frame of 70 ms is split into 30, 30 and 10, so a long frame does not become one
            // long jump.
            for(int left = millis; left > 0;)
            {
                int slice = minimum(int(bounceslicemillis), left);
                left -= slice;
                b.lifetime -= slice;
                if(b.lifetime < 0 || bouncemove(b, float(slice) / 1000, 1)) return true;
            }
            return false;
        }
    }

    growarray<bounceobject *> bouncerlist;

    void addbouncer(const vec3f &from, const vec3f &to, bool local, int id, gameplayer &owner, int kind, int lifetime,
                    int speed, const entitylight *light)
    {
        bounceobject *b = new bounceobject;
        b->kind = physbouncer;
        float size = kind == bouncedebris ? 0.5f : 1.5f;
        b->radius = b->eyeheight = b->headroom = b->xradius = b->yradius = size;
        b->lifetime = lifetime;
        b->local = local;
        // Kept as a pointer, so the player must outlive the object or have its bouncers removed
        // first.
        b->owner = &owner;
        b->bouncekind = kind;
        // A local throw ignores the id passed in and uses the game time, which sendexplosion later
        // reports.
        b->id = local ? gamemillis : id;
        if(light) b->light = *light;
        if(kind == bouncegrenade) b->collidetype = collidepreciseellipse;
        else if(kind == bouncegib) b->variant = randombelow(3);
        else b->variant = int(nextrandom() & 3);
        bouncerlist.add(b);

        b->pos = from;
        vec3f dir = to - from;
        // Equal points leave a zero direction, which cannot be normalized; the object then starts
        // with no speed.
        if(!dir.iszero()) dir.normalize();
        b->vel = dir * float(speed);
        // Out of the thrower's own box first, along the throw.
        escapebox(*b, dir, owner);

        vec3f drawnfrom = from;
        if(kind == bouncegrenade)
        {
            drawnfrom = gunorigin(gungrenade, from, to, owner);
            if(infirstperson(owner))
            {
                vec3f v = drawnfrom - owner.pos;
                // In first person the drawn start keeps its direction from the eye but is set 16
                // units away.
                drawnfrom = owner.pos + setveclength(v, 16);
            }
        }
        // Taken after escapebox, which may have moved pos. The floor measurement below needs this
        // offset.
        b->offset = drawnfrom - b->pos;
        b->offsetmillis = 500;
        b->offsetheight = measureoffsetheight(*b);
        b->simpos = b->pos;
        b->interpoffset = vec3f(0, 0, 0);
    }

    void throwbouncer(const vec3f &pos, gameplayer &owner, int kind, const entitylight *light)
    {
        vec3f dir;
        dir.z = float(randombelow(100) - 50);
        dir.y = float(randombelow(100) - 50);
        dir.x = float(randombelow(100) - 50);
        // Each component lies in -50 to 49, so all three can be zero; up is then used.
        if(dir.iszero()) dir.z = 1;
        dir.normalize();
        int speed = randombelow(100) + 20;
        int lifetime = randombelow(1000) + 1000;
        addbouncer(pos, pos + dir, true, 0, owner, kind, lifetime, speed, light);
    }

    void spawngibs(int damage, gameplayer &d)
    {
        if(!blood || damage <= 0) return;
        // 24 damage gives one gib, 100 gives 5 and 999 gives 40; from 1000 on it stays at 41.
        int n = damage >= 1000 ? 41 : damage / 25 + 1;
        vec3f from(d.pos.x, d.pos.y, d.pos.z + d.headroom + 4);
        for(int i = 0; i < n; i++) throwbouncer(from, d, bouncegib, nullptr);
    }

    void movebouncers(int millis)
    {
        // The length is read anew on each pass, so debris added by an explosion also moves in this
        // call.
        for(int i = 0; i < bouncerlist.length; i++)
        {
            bounceobject *b = bouncerlist[i];
            // The squared speed is compared, so smoke trails grenades faster than 50.
            if(b->bouncekind == bouncegrenade && b->vel.squaredlen() > 2500 && canemitparticles())
                particlesplash(partsmoke, 0x404040, 50, 1, 150, b->displaypos(), 2.4f, -20);
            vec3f old = b->pos;
            if(!flight(*b, millis))
            {
                b->tumble += old.dist(b->pos) * 14.323945f;
                b->offsetmillis = maximum(b->offsetmillis - millis, 0);
                // Measured again because the floor under the new position may differ; once the
                // slide is over, the ray is spared.
                b->offsetheight = b->offsetmillis > 0 ? measureoffsetheight(*b) : -1;
                continue;
            }
            if(b->bouncekind == bouncegrenade)
            {
                // Emptied so that hits from an earlier shot are not mixed with those of this
                // blast.
                shothits.shrink(0);
                // Quad damage counts if the owner has it at the moment of explosion, not at the
                // throw.
                explode(b->local, *b->owner, b->pos, nullptr, guntable[gungrenade].damage * (b->owner->quadmillis ? 4 : 1),
                        gungrenade);
                decalnearcamera(decalscorch, b->pos, vec3f(0, 0, 1), 22);
                // Grenades thrown elsewhere explode here too, but just the local ones are
                // reported.
                if(b->local) sendexplosion(*b->owner, gungrenade, b->id);
            }
            // The explosion's debris went to the end of the list; b stays at i.
            bouncerlist.remove(i--);
            delete b;
        }
    }

    void clearbouncers()
    {
        for(bounceobject *b : bouncerlist) delete b;
        bouncerlist.shrink(0);
    }

    namespace
    {
        // The list owns its bouncers: what is still flying goes at exit.
        struct bouncersatexit
        {
            // Static objects are destroyed in reverse order and this one is defined after
            // bouncerlist, so the list still exists when it runs.
            ~bouncersatexit() { clearbouncers(); }
        } freebouncers;
    }
}
