// Variant-slot compaction: the variants in use get consecutive indices (slot
// base variants first, in slot order), the others are dropped, and every
// face and texture reference follows the new numbering.
#include "gl/slots.h"

#include "edit/texrefs.h"
#include "shared/runtime.h"
#include "world/octree.h"

// Compaction's work state: the next new index, whether this is the marking
// pass that only numbers (faces keep their indices until the second pass),
// and the arrays of cubes visited for the progress screen.
static int nextvslotindex = 0, compactprogress = 0;
bool markingvslots = false;

void renumbervslotchain(vslot &vs)
{
    // The variant first, then along its layers until one is numbered; a
    // layer loop ends there too.
    vslot *v = &vs;
    if(v->index < 0) v->index = nextvslotindex++;
    while(v->layer && vslots.inrange(v->layer))
    {
        v = vslots[v->layer];
        if(v->index >= 0) break;
        v->index = nextvslotindex++;
    }
}

void markusedvslots(diza *octet, const ivec3 &origin, int size)
{
    if(compactprogress++ % 4096 == 0)
        showprogress(minimum(float(compactprogress) / maximum(cubeoctetcount, 1), 1.0f),
                     markingvslots ? "marking slots..." : "compacting slots...");
    for(int i = 0; i < 8; i++)
    {
        diza &c = octet[i];
        ivec3 o(i, origin, size);
        if(c.children)
        {
            markusedvslots(c.children, o, size / 2);
            continue;
        }
        for(ushort &t : c.texture)
        {
            if(t >= vslots.length) continue;
            vslot &vs = *vslots[t];
            if(vs.index < 0) renumbervslotchain(vs);
            if(!markingvslots) t = ushort(vs.index);
        }
    }
}

static void markworld()
{
    compactprogress = 0;
    if(worldroot) markusedvslots(worldroot, ivec3(0, 0, 0), mapsize / 2);
    remapedittextures();
}

// Cuts the dropped variants out of every chain (chains start at base variants).
static void unlinkdropped()
{
    for(vslot *base : vslots)
    {
        if(base->changed) continue;
        for(vslot *v = base; v->next;)
        {
            if(v->next->index < 0) v->next = v->next->next;
            else v = v->next;
        }
    }
}

int docompactvslots()
{
    madevslots = 0;
    markingvslots = false;
    nextvslotindex = 0;
    compactprogress = 0;
    for(vslot *vs : vslots) vs->index = -1;
    for(int i = 0; i < slots.length; i++) if(slots[i]->variants) slots[i]->variants->index = i;
    nextvslotindex = slots.length;
    for(texslot *s : slots) if(s->variants) renumbervslotchain(*s->variants);
    for(vslot *vs : vslots)
    {
        if(!vs->changed && vs->index < 0)
        {
            // An unowned base variant: it may have to keep its place, which
            // only a pass over the whole world can tell.
            markingvslots = true;
            break;
        }
    }
    markworld();
    unlinkdropped();
    if(markingvslots)
    {
        markingvslots = false;
        nextvslotindex = 0;
        // Base variants in use or with a chain are kept, and so is every
        // base variant before them, so that later `texture` lines find
        // theirs at the same places; variants with changes are numbered by
        // the second walk.
        int lastkept = -1;
        for(int i = 0; i < vslots.length; i++)
            if(!vslots[i]->changed && (vslots[i]->index >= 0 || vslots[i]->next)) lastkept = i;
        for(int i = 0; i < vslots.length; i++)
        {
            vslot &vs = *vslots[i];
            vs.index = !vs.changed && i <= lastkept ? nextvslotindex++ : -1;
        }
        markworld();
        unlinkdropped();
    }
    remaprecenttextures();
    for(vslot *vs : vslots)
    {
        if(vs->index < 0 || !vs->layer) continue;
        // A layer that names a dropped variant names none.
        vs->layer = vslots.inrange(vs->layer) && vslots[vs->layer]->index >= 0 ? vslots[vs->layer]->index : 0;
    }
    growarray<vslot *> kept;
    while(kept.length < nextvslotindex) kept.add(nullptr);
    for(vslot *vs : vslots)
    {
        if(vs->index >= 0 && vs->index < nextvslotindex) kept[vs->index] = vs;
        else delete vs;
    }
    vslots = kept;
    return vslots.length;
}
