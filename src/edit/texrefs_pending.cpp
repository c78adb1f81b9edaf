// pending: the editing subsystem keeps no texture references yet besides the
// recent-texture list that map files carry; only that list is renumbered.
#include "edit/texrefs_pending.h"

#include "gl/slots.h"
#include "world/worldops.h"

#define PENDING __attribute__((weak))

PENDING void remapedittextures() {}

PENDING void remaprecenttextures()
{
    int kept = 0;
    for(ushort t : recenttextures)
    {
        if(!vslots.inrange(t) || vslots[t]->index < 0) continue;
        recenttextures[kept++] = ushort(vslots[t]->index);
    }
    recenttextures.shrink(kept);
}
