// Boxes, barrels, platforms and elevators.
#include "game/movables.h"

#include <cmath>

#include "game/monsters.h"
#include "game/projectiles.h"
#include "game/shotfx.h"
#include "game/tables.h"
#include "effects/decals.h"
#include "models/model.h"
#include "models/rendermodel.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shell/clock.h"
#include "world/entities.h"
#include "world/worldops.h"

namespace
{
    enum { animmapmodelloop = 164 };
    // Platforms move in slices of at most this many milliseconds.
    enum { platformslicemillis = 20 };
    const float degtorad = float(M_PI / 180);

    bool isboxorbarrel(int type) { return type == entbox || type == entbarrel; }

    // At yaw 0 the way forward is +y and at yaw 90 it is -x, so sign -1 with maxspeed 8 at yaw 0
    // gives 8 units a second along -y. An elevator ignores yaw.
    vec3f platformvelocity(const movableent &m, int sign)
    {
        float speed = float(sign) * m.maxspeed;
        if(m.entitytype == entelevator) return vec3f(0, 0, speed);
        return vec3f(-std::sin(m.yaw * degtorad), std::cos(m.yaw * degtorad), 0) * speed;
    }

    // The map model a movable is drawn and sized with, or null.
    const char *modelname(const movableent &m)
    {
        const mapmodelentry *mmi = getmminfo(m.mapmodel);
        return mmi && mmi->name[0] ? mmi->name : nullptr;
    }
}

// The attributes change meaning with the type: attr3 is the weight of a box or barrel but the tag
// of a platform or elevator, and attr4 is a barrel's health or a platform's signed speed. Zero
// picks a default for weight, health and speed, while a zero tag means untagged.
movableent::movableent(const storedent &e)
{
    kind = physmovable;
    entitytype = e.type;
    mapmodel = e.attr2;
    bool platform = isplatform();
    health = entitytype == entbarrel ? (e.attr4 ? e.attr4 : 50) : 0;
    weight = platform ? 1000 : (e.attr3 ? e.attr3 : 25);
    tag = platform ? e.attr3 : 0;
    direction = platform ? (e.attr4 < 0 ? -1 : 1) : 0;
    state = statealive;
    yaw = float(e.attr1);
    if(platform)
    {
        // The sign already went into direction, so this keeps the size alone: attr4 of -12 gives
        // direction -1 and maxspeed 12, and 0 gives 1 and 8.
        maxspeed = e.attr4 ? float(std::abs(int(e.attr4))) : 8;
        // Needs entitytype, yaw and maxspeed set first. An untagged platform sets off at once, a
        // tagged one waits for triggerplatform.
        vel = tag ? vec3f(0, 0, 0) : platformvelocity(*this, direction);
    }
    const char *name = modelname(*this);
    model *m = name ? loadmodel(name) : nullptr;
    if(!m) return;
    vec3f c, r;
    m->collisionbounds(c, r);
    if(!m->ellipsecollide) collidetype = collideorientedbox;
    // The extents are measured from the origin, so an off-centre model is still covered: centre 2
    // with half width 10 gives 12.
    xradius = std::fabs(c.x) + r.x;
    yradius = std::fabs(c.y) + r.y;
    // An oriented box takes its half diagonal, which holds at every yaw: 30 by 40 gives 50.
    radius = collidetype == collideorientedbox ? std::sqrt(xradius * xradius + yradius * yradius) : maximum(xradius, yradius);
    float f = m->eyeheight;
    // Together eyeheight and headroom come to c.z + r.z, the model's top above its origin; f only
    // decides the split. With c.z and r.z 8 and f 0.9 they are 14.4 and 1.6.
    eyeheight = 2 * r.z * f + (c.z - r.z);
    headroom = (1 - f) * 2 * r.z;
    float height = eyeheight + headroom;
    if(height <= 0.5f)
    {
        float grow = (0.5f - height) / 2;
        eyeheight += grow;
        headroom += grow;
    }
}

bool movableent::isplatform() const { return entitytype == entplatform || entitytype == entelevator; }

void movableent::standon(dynent &other)
{
    standingon = &other;
    standpos = other.pos;
}

void movableent::applyhit(int damage, const vec3f &dir, gameplayer &actor, int gun)
{
    if(!isboxorbarrel(entitytype)) return;
    // A movable's weight is never 0: boxes and barrels default to 25.
    vel += dir * float(damage * 80 / weight);
    // The push above applies even to a barrel whose fuse is burning, but such a barrel loses no
    // more health and its fuse is not restarted.
    if(entitytype != entbarrel || state != statealive || exploding) return;
    health -= damage;
    if(health > 0) return;
    // Caught in another barrel's blast: it goes off a moment later, so a
    // row of barrels explodes one after another.
    if(gun == gunbarrel)
    {
        exploding = gamemillis + 200;
        return;
    }
    // Set before the blast, so that a hit coming back from it stops at the state test above
    // instead of exploding the barrel again.
    state = statedead;
    exploding = 0;
    game::explode(true, actor, pos, this, 120, gunbarrel);
}

void movableent::destroy()
{
    state = statedead;
    if(entitytype != entbarrel) return;
    exploding = 0;
    game::explode(true, *game::localgameplayer, pos, this, 120, gunbarrel);
}

namespace game
{
    growarray<movableent *> movablelist;

    namespace
    {
        void deletemovables()
        {
            for(movableent *m : movablelist)
            {
                removeshotsby(*m);
                delete m;
            }
            movablelist.shrink(0);
        }

        // The list owns its movables: they go at exit.
        struct movablesatexit
        {
            // This object is defined after movablelist in the same file, so it is destroyed first
            // and still finds the list intact.
            ~movablesatexit() { deletemovables(); }
        } freemovables;
    }

    void resetmovables()
    {
        if(!movablelist.empty())
        {
            cleardynobjgrid();
            deletemovables();
        }
        if(!m_sp(activemode)) return;
        for(const worldent *e : worldents)
        {
            // Relies on the movable types being numbered in one run from entbox to entelevator.
            if(e->type < entbox || e->type > entelevator) continue;
            movableent *m = new movableent(*e);
            movablelist.add(m);
            m->pos = e->o;
            findfreespot(m, false);
            // Copied only now because findfreespot may have shifted pos; the grid entry likewise
            // needs the final place.
            m->simpos = m->pos;
            griddynobj(*m);
        }
    }

    namespace
    {
        void moveboxorbarrel(movableent &m)
        {
            // Tested ahead of the rest check, or a barrel lying still would return early and never
            // go off.
            if(m.entitytype == entbarrel && m.exploding && gamemillis >= m.exploding)
            {
                m.state = statedead;
                m.exploding = 0;
                // The barrel stands as its own actor, since applyhit stored the time of the blast
                // but not who caused it.
                explode(true, m, m.pos, &m, 120, gunbarrel);
                decalnearcamera(decalscorch, m.pos, vec3f(0, 0, 1), 20);
                return;
            }
            // The squared limits amount to a speed and an offset of 0.01. A resting body skips
            // physics unless what it stands on has died or moved from the recorded position.
            bool rests = !m.airtime && m.physstate >= physfloor && m.vel.squaredlen() <= 1e-4f && m.interpoffset.squaredlen() <= 1e-4f;
            if(rests && (!m.standingon || (m.standingon->state == statealive && m.standingon->pos == m.standpos))) return;
            // The physics steps record the support anew through standon. In a frame without steps,
            // clearing it would lose the support, and the box would then count as resting while
            // its platform moved away.
            if(physstepcount > 0) m.standingon = nullptr;
            stepphysobj(m, 1, true);
        }

        void moveplatform(movableent &m, int millis)
        {
            if(m.vel.iszero()) return;
            for(int left = millis; left > 0;)
            {
                // A frame of 50 ms runs as 20, 20 and 10. The slice is taken off before the move
                // is tried, so the loop ends even when the platform is blocked both ways.
                int slice = minimum(int(platformslicemillis), left);
                left -= slice;
                if(pushcarrymove(m, m.vel * (float(slice) / 1000))) continue;
                if(m.tag)
                {
                    m.vel = vec3f(0, 0, 0);
                    break;
                }
                // The blocked slice is spent without moving; what is left of the frame already
                // goes the other way.
                m.vel = -m.vel;
            }
        }
    }

    void updatemovables(int millis)
    {
        if(!millis) return;
        for(int i = 0; i < movablelist.length; i++)
        {
            movableent &m = *movablelist[i];
            if(m.state != statealive) continue;
            if(isboxorbarrel(m.entitytype)) moveboxorbarrel(m);
            else moveplatform(m, millis);
        }
    }

    // The direction is relative to the one the map gave: a platform with direction -1 moves with
    // sign -1 on 1 and with sign 1 on -1. Larger values are clamped, so 5 acts as 1.
    void triggerplatform(int tag, int newdirection)
    {
        newdirection = clampvalue(newdirection, -1, 1);
        for(movableent *m : movablelist)
        {
            if(m->state != statealive || !m->isplatform() || m->tag != tag) continue;
            if(!newdirection)
            {
                // Tag 0 matches the untagged platforms, which turn round here instead of stopping.
                if(m->tag) m->vel = vec3f(0, 0, 0);
                else m->vel = -m->vel;
            }
            else m->vel = platformvelocity(*m, newdirection * m->direction);
        }
    }

    void rendermovables()
    {
        for(movableent *m : movablelist)
        {
            if(m->state != statealive) continue;
            const char *name = modelname(*m);
            if(!name) continue;
            vec3f feet(m->pos.x, m->pos.y, m->pos.z - m->eyeheight);
            rendermodel(nullptr, name, animmapmodelloop, feet, m->yaw, 0, 0x57, m, nullptr, 0, 0, 1);
        }
    }
}

ICOMMAND(platform, "ii", (int *tag, int *newdirection), game::triggerplatform(*tag, *newdirection));
