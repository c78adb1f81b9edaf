// The models of the map's items, teleports, carrots and respawn points:
// drawn turning and bobbing in the scene pass, queued before a map starts.
#include <cmath>

#include "game/gamescene.h"
#include "game/tables.h"
#include "models/model.h"
#include "models/rendermodel.h"
#include "physics/dynent.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "world/entities.h"

namespace game
{
    namespace
    {
        // By entity type 0..30.
        const char *const entitymodels[entflag + 1] = {
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            "ammo/shells", "ammo/bullets", "ammo/rockets", "ammo/rrounds", "ammo/grenades", "ammo/cartridges",
            "health", "boost", "armor/green", "armor/yellow", "quad",
            "teleporter", nullptr, nullptr, "carrot", nullptr, nullptr, "checkpoint",
            nullptr, nullptr, nullptr, nullptr, nullptr,
        };

        // Items turn and bob: their "mapmodel" animation looping, the model
        // culled by view, distance and hidden nodes, with a static shadow.
        const int entityanim = 0xA4, entityflags = modelcullvfc | modelculldist | modelcullocclude | modelshadow;

        bool isitem(int type) { return type >= firstitemtype && type <= lastitemtype; }
        bool isammo(int type) { return type >= entshells && type <= entcartridges; }
    }

    const char *entitymodel(const worldent &e)
    {
        // A teleport's attr2 decides: above 0 it is the index of a map model, below 0 the teleport
        // has no model, and 0 falls through to the table's "teleporter".
        if(e.type == entteleport)
        {
            if(e.attr2 > 0)
            {
                const mapmodelentry *mm = getmminfo(e.attr2);
                return mm ? mm->name : nullptr;
            }
            if(e.attr2 < 0) return nullptr;
        }
        // A type past the end of the table is answered with null, as are the types whose entry is
        // null; callers must test for it.
        return e.type <= entflag ? entitymodels[e.type] : nullptr;
    }

    void renderentities()
    {
        for(worldent *e : worldents)
        {
            bool marker = e->type == entcarrot || e->type == entrespawnpoint;
            // Teleports and markers are drawn at all times, items only while their spawned flag is
            // set.
            if(!(e->type == entteleport || marker || (isitem(e->type) && e->flags & entflagspawned))) continue;
            const char *name = entitymodel(*e);
            if(!name) continue;
            vec3f pos = e->o;
            // The height swings between 0.95 and 1.05 above the entity, once in about 628 ms.
            // Adding the position to the phase keeps neighbouring entities from bobbing in step.
            pos.z += 1 + std::sin(gamemillis * 0.01f + e->o.x + e->o.y) * 0.05f;
            // A marker with a nonzero attr2 turns ten times as fast as the rest: in 100 ms its yaw
            // grows by 100 instead of 10.
            float yaw = marker && e->attr2 ? float(gamemillis) : gamemillis / 10.0f;
            entitylight light;
            // The lighting is kept on the entity between frames. It is copied in here, rendermodel
            // may refresh it, and the result is stored back below for the next frame.
            light.color = e->lightcolor;
            light.dir = e->lightdir;
            light.millis = e->lighttime;
            rendermodel(&light, name, entityanim, pos, yaw, 0, entityflags, nullptr, nullptr, 0, 0, 1);
            e->lightcolor = light.color;
            e->lightdir = light.dir;
            e->lighttime = light.millis;
        }
    }

    void preloadentities()
    {
        int mode = activemode;
        for(int type = 0; type <= entflag; type++)
        {
            const char *name = entitymodels[type];
            if(!name) continue;
            // Ammunition and the other items are ruled out by separate mode tests, so a mode can
            // lack one group and still load the other.
            if(isammo(type) && m_noammo(mode)) continue;
            if(isitem(type) && !isammo(type) && m_noitems(mode)) continue;
            if((type == entcarrot || type == entrespawnpoint) && !m_classicsp(mode)) continue;
            preloadmodel(name);
        }
        // Models chosen by a teleport's attr2 are not in the table and can only be found by going
        // through the map's entities. The same pass loads the sounds that teleports and jump pads
        // name in attr4, where values below 1 mean none.
        for(const worldent *e : worldents)
        {
            if(e->type == entteleport && e->attr2 > 0)
                if(const mapmodelentry *mm = getmminfo(e->attr2)) preloadmodel(mm->name);
            if(!nosound && (e->type == entteleport || e->type == entjumppad) && e->attr4 >= 1) preloadmapsound(e->attr4);
        }
    }
}
