// pending: the editing subsystem creates entities with its own rules and
// attaches spotlights to lights; these placeholders create plain entities
// and attach nothing, and a bare "newent" makes one.
#include "edit/entedit_pending.h"

#include <cstring>

#include "edit/editmode_pending.h"
#include "game/life.h"
#include "game/players.h"
#include "script/script.h"
#include "ui/console.h"
#include "world/entities.h"

#define PENDING __attribute__((weak))

PENDING int gridstep = 8;

PENDING worldent *allocentity(bool local, const vec3f &o, int type, int a1, int a2, int a3, int a4, int a5, int &idx)
{
    if(local)
    {
        idx = -1;
        for(int i = 0; i < worldents.length; i++) if(worldents[i]->type == entnone) { idx = i; break; }
        if(idx < 0)
        {
            if(worldents.length >= maxentities)
            {
                conprintf(conmsgerror, "too many entities");
                return nullptr;
            }
            idx = worldents.length;
            worldents.add(new worldent());
        }
    }
    else
    {
        if(idx < 0 || idx >= maxentities) return nullptr;
        while(worldents.length <= idx) worldents.add(new worldent());
    }
    worldent &e = *worldents[idx];
    e = worldent();
    e.o = o;
    e.type = uchar(type);
    e.attr1 = short(a1);
    e.attr2 = short(a2);
    e.attr3 = short(a3);
    e.attr4 = short(a4);
    e.attr5 = short(a5);
    return &e;
}

PENDING void linkspotlight(worldent &e) { (void)e; }
PENDING void linkspotlights() {}

// Until entity editing exists: a new entity of the named type at the local
// player's position, linked and mirrored to the other editors, without
// undo, selection or dropping to the floor.
PENDING void newentity(const char *type, int a1, int a2, int a3, int a4, int a5)
{
    if(!editmode)
    {
        conprintf(conmsgerror, "operation only allowed in edit mode");
        return;
    }
    int t = 0;
    for(int i = 1; i < 31 && !t; i++) if(!strcmp(enttypename(i), type)) t = i;
    if(!t || !game::localgameplayer) return;
    int idx = -1;
    if(!allocentity(true, game::localgameplayer->pos, t, a1, a2, a3, a4, a5, idx)) return;
    relinkent(idx);
    game::sendentedit(idx, true);
}
ICOMMAND(newent, "siiiii", (char *type, int *a1, int *a2, int *a3, int *a4, int *a5),
         newentity(type, *a1, *a2, *a3, *a4, *a5));
