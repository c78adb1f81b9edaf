// Variant slots: the records, their defaults and how a base variant passes
// its settings on to the variants of its chain.
#include "gl/slots.h"

// Per-map: every variant by index; the map reset deletes them.
growarray<vslot *> vslots;
int madevslots = 0;

void clearvslot(vslot &vs)
{
    vs.params.shrink(0);
    vs.linked = false;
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

void initvslot(vslot &vs, texslot *owner, int index)
{
    clearvslot(vs);
    vs.slot = owner;
    vs.next = nullptr;
    vs.index = index;
    vs.changed = 0;
    if(!owner) return;
    vslot **tail = &owner->variants;
    while(*tail)
    {
        if(*tail == &vs) return;   // already in the chain
        tail = &(*tail)->next;
    }
    *tail = &vs;
}

void spreadvslot(vslot &base, int mask)
{
    for(vslot *vs = base.next; vs; vs = vs->next)
    {
        int diff = mask & ~vs->changed;
        if(diff & vslotshparam) for(const slotparam &p : base.params) vs->params.add(p);
        if(diff & vslotscale) vs->scale = base.scale;
        if(diff & vslotrotation) vs->rotation = base.rotation;
        if(diff & vslotoffset)
        {
            vs->offset[0] = base.offset[0];
            vs->offset[1] = base.offset[1];
        }
        if(diff & vslotscroll)
        {
            vs->scroll[0] = base.scroll[0];
            vs->scroll[1] = base.scroll[1];
        }
        if(diff & vslotlayer) vs->layer = base.layer;
        if(diff & vslotalpha)
        {
            vs->alphafront = base.alphafront;
            vs->alphaback = base.alphaback;
        }
        if(diff & vslotcolor) vs->colorscale = base.colorscale;
    }
}
