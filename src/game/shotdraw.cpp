// How flying projectiles and bouncers are shown: their models, the lights
// they carry, the dangers the bots avoid and the models loaded before a map.
#include "game/projectiles.h"

#include <cmath>
#include <cstdio>

#include "effects/dynlights.h"
#include "game/waypoints.h"
#include "game/tables.h"
#include "models/model.h"
#include "models/rendermodel.h"

namespace game
{
    namespace
    {
        // The map-model animation, looping.
        enum { animmapmodelloop = 164 };
        // The grenade's explosion radius, for the bots.
        enum { grenaderadius = 45 };

        // The table sizes are tied to the `% 3` and `& 3` in renderbouncers; a longer table needs
        // its index changed too.
        const char *const gibmodels[3] = {"gibs/gib01", "gibs/gib02", "gibs/gib03"};
        const char *const debrismodels[4] = {"debris/debris01", "debris/debris02", "debris/debris03", "debris/debris04"};
        const char *const barreldebrismodels[4] = {"barreldebris/debris01", "barreldebris/debris02", "barreldebris/debris03",
                                                   "barreldebris/debris04"};
        const char *const grenademodel = "projectiles/grenade", *const rocketmodel = "projectiles/rocket";

        float degrees(float radians) { return radians * float(180 / M_PI); }

        // Heading of a direction in the models' convention.
        float headingof(const vec3f &v) { return v.iszero() ? 90 : -degrees(std::atan2(v.x, v.y)) + 90; }
    }

    void renderbouncers()
    {
        for(bounceobject *b : bouncerlist)
        {
            vec3f at = b->displaypos();
            // 625 is 25 squared, which saves a root. At a speed of 25 or less the last heading
            // stays, so a bouncer coming to rest does not swing about.
            if(b->vel.squaredlen() > 625) b->lastyaw = headingof(b->vel);
            float pitch = -b->tumble;
            const char *name = grenademodel;
            // Flags and model start out as the grenade's; the cases below replace them for the
            // other kinds.
            int flags = 0x465;
            switch(b->bouncekind)
            {
                case bouncegib: name = gibmodels[b->variant % 3]; flags = 0x467; break;
                case bouncedebris: name = debrismodels[b->variant & 3]; flags = 0x7; break;
                case bouncebarreldebris: name = barreldebrismodels[b->variant & 3]; flags = 0x7; break;
            }
            // Gibs and debris fade over their last quarter second.
            float fade = b->bouncekind != bouncegrenade && b->lifetime < 250 ? float(b->lifetime) / 250 : 1;
            // With 125 ms left a gib is drawn at fade 0.5, while a grenade stays at 1 to the end.
            rendermodel(&b->light, name, animmapmodelloop, at, b->lastyaw, pitch, flags, nullptr, nullptr, 0, 0, fade);
        }
    }

    void renderprojectiles()
    {
        for(liveprojectile &p : projectilelist)
        {
            // The fireball-type balls are particles only.
            if(p.gun != gunrocket) continue;
            // k is 1 from 32 units outward and shrinks to 0 at the target, so the sideways offset
            // closes as the rocket arrives: at 16 units only half of it is left.
            float k = minimum(p.pos.dist(p.target) / 32, 1.0f);
            vec3f q = p.pos + p.offset * (float(p.offsetmillis) * k * 0.002f);
            // The flight direction serves when the rocket is practically at its target, where the
            // difference would give no usable heading.
            vec3f v = p.dir;
            if(k >= 1e-6f)
            {
                // Aimed from the drawn position, not the real one, so that the nose points along
                // the path the viewer sees.
                v = p.target - q;
                if(!v.iszero()) v.normalize();
            }
            float yaw = 90, pitch = 0;
            if(!v.iszero())
            {
                yaw = headingof(v);
                // Rounding can push the ratio just past 1, for which asin gives no number; the
                // clamp prevents that.
                pitch = degrees(std::asin(clampvalue(v.z / v.magnitude(), -1.0f, 1.0f)));
            }
            rendermodel(&p.light, rocketmodel, animmapmodelloop, q + v * 3, yaw, pitch, 0x445, nullptr, nullptr, 0, 0, 1);
        }
    }

    // Installed as the frame-lights hook in shotfx.cpp. Rockets get a radius of 20 and grenades 8,
    // both without an owner, so the muzzle hook leaves them alone.
    void adddynlights()
    {
        for(const liveprojectile &p : projectilelist)
            if(p.gun == gunrocket)
                adddynlight(p.displaypos(), 20, vec3f(1, 0.75f, 0.5f), 0, 0, 0, 0, vec3f(0, 0, 0), nullptr);
        for(const bounceobject *b : bouncerlist)
            if(b->bouncekind == bouncegrenade)
                adddynlight(b->displaypos(), 8, vec3f(0.25f, 1, 1), 0, 0, 0, 0, vec3f(0, 0, 0), nullptr);
    }

    void shotobstacles(avoidset &set, float guessradius)
    {
        for(const liveprojectile &p : projectilelist)
        {
            // Fireball-type balls count here too, although renderprojectiles skips them.
            float radius = float(guntable[p.gun].exprad);
            // The blast is widened by the caller's margin: a radius of 40 with a margin of 10
            // keeps bots 50 away. The height passed is 1 above the top of the blast.
            set.addobstacle(nullptr, p.pos.z + radius + 1, p.pos, radius + guessradius);
        }
        // Gibs and debris share this list but are no obstacle.
        for(const bounceobject *b : bouncerlist)
            if(b->bouncekind == bouncegrenade)
                set.addobstacle(nullptr, b->pos.z + grenaderadius + 1, b->pos, grenaderadius + guessradius);
    }

    // Walks the same tables that renderbouncers picks from, so a model put into one of them is
    // also loaded ahead.
    void preloadshotmodels()
    {
        preloadmodel(grenademodel);
        preloadmodel(rocketmodel);
        for(const char *name : gibmodels) preloadmodel(name);
        for(const char *name : debrismodels) preloadmodel(name);
        for(const char *name : barreldebrismodels) preloadmodel(name);
    }
}
