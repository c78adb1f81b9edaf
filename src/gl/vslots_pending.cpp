// pending: the texture slots own variant slots and compact them by use; until
// then every slot is kept.
#include "gl/vslots_pending.h"

#define PENDING __attribute__((weak))

PENDING growarray<vslot *> vslots;

PENDING void initvslot(vslot &vs, texslot *owner, int index)
{
    vs.slot = owner;
    vs.next = nullptr;
    vs.index = index;
    vs.changed = 0;
    vs.params.shrink(0);
    vs.scale = 1;
    vs.rotation = 0;
    vs.offset[0] = vs.offset[1] = 0;
    vs.scroll[0] = vs.scroll[1] = 0;
    vs.layer = 0;
    vs.alphafront = 0.5f;
    vs.alphaback = 0;
    vs.colorscale = vec3f(1, 1, 1);
    vs.glowcolor = vec3f(1, 1, 1);
}

PENDING int docompactvslots() { return vslots.length; }
