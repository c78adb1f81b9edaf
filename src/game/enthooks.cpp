// The game's answers to the world and the editor about its entities: the
// list itself, where a new entity drops, the attribute fix-up of a newly
// placed one, its HUD icon, the trigger animation of a map model and its
// edit-mode markers.
#include "game/life.h"

#include <cmath>

#include "edit/entmarkers.h"
#include "game/players.h"
#include "game/tables.h"
#include "world/entities.h"

namespace game
{
    growarray<worldent *> &getents() { return worldents; }

    float dropheight(const worldent &e) { return e.type == entbase || e.type == entflag ? 0.0f : 4.0f; }

    // Frees attr1 for the direction the local player faces by moving the typed attributes up one
    // place. A box placed with 5, 10, 15, 20 at yaw 90 ends as 90, 5, 10, 15, 20. The copies run
    // from the highest attribute down, since the other order would spread the first value over all
    // of them.
    void fixentity(worldent &e)
    {
        switch(e.type)
        {
            case entteledest:
                // The value typed first lands in attr2, which is where drawentedithelpers looks
                // for the number matching a teleport's attr1.
                e.attr3 = e.attr2;
                e.attr2 = e.attr1;
                break;
            case entmonster: e.attr2 = e.attr1; break;
            case entbox:
            case entbarrel:
            case entplatform:
            case entelevator:
            case entflag:
                e.attr5 = e.attr4;
                e.attr4 = e.attr3;
                e.attr3 = e.attr2;
                e.attr2 = e.attr1;
                break;
            case entrespawnpoint: break;
            // Other types return at once, so their attr1 is not overwritten with the yaw.
            default: return;
        }
        // The yaw is cut to whole degrees, 123.7 becoming 123. Without a local player attr1 keeps
        // the value it had.
        if(localgameplayer) e.attr1 = short(int(localgameplayer->yaw));
    }

    int entityicon(int i)
    {
        // The range test comes first because the type is read through the index. The item table
        // begins at `firstitemtype`, hence the subtraction below.
        if(!worldents.inrange(i) || !isitemtype(worldents[i]->type)) return -1;
        return itemtable[worldents[i]->type - firstitemtype].icon;
    }

    void animatemapmodel(const worldent &e, int &anim, int &basetime)
    {
        enum { animtrigger = 37 };
        // A model without a trigger keeps the animation and base time the caller passed in.
        if(triggerbits(e) < 0) return;
        // States 1 and 3 run their animation from the moment of the trigger, so they also set the
        // base time; states 0 and 2 leave it alone.
        switch(e.triggerstate)
        {
            case 0: anim = animtrigger | 0x100; break;
            case 1:
                anim = animtrigger;
                basetime = e.triggertime;
                break;
            case 2: anim = animtrigger | 0x200; break;
            case 3:
                anim = animtrigger | 0x400;
                basetime = e.triggertime;
                break;
        }
    }

    namespace
    {
        // The yaw of an entity's attr1 as a horizontal direction.
        vec3f yawdirection(int yaw)
        {
            float a = float(yaw) * float(M_PI) / 180.0f;
            // Yaw 0 gives (0, 1, 0) and yaw 90 gives (-1, 0, 0).
            return vec3f(-std::sin(a), std::cos(a), 0);
        }
    }

    void drawentedithelpers(const worldent &e)
    {
        switch(e.type)
        {
            case entmapmodel:
            {
                int bits = triggerbits(e);
                if(bits >= 0) drawaxisring(e, bits & 0x1 ? 20.0f : 12.0f, 2);
                break;
            }
            case entteleport:
                for(const worldent *d : worldents)
                {
                    // Only the first matching destination gets an arrow, because the loop stops
                    // there.
                    if(d->type != entteledest || d->attr2 != e.attr1) continue;
                    vec3f to = d->o - e.o;
                    float len = to.magnitude();
                    // A destination at the teleport's own position has length 0 and no direction,
                    // and dividing by it must be avoided.
                    if(len > 0) drawentarrow(e, to / len, len);
                    break;
                }
                break;
            case entteledest:
            case entmonster:
            case entrespawnpoint:
            case entbox:
            case entbarrel:
            case entplatform:
            case entelevator:
            // These are the types for which fixentity stores the yaw in attr1.
            case entflag: drawentarrow(e, yawdirection(e.attr1), 4); break;
            case entjumppad:
            {
                vec3f push = jumppadpush(e);
                float len = push.magnitude();
                // The arrow shows only the direction of the push; its length is 4 however strong
                // the push is.
                if(len > 0) drawentarrow(e, push / len, 4);
                break;
            }
        }
    }
}
