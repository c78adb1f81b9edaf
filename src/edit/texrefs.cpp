// Keeping the editor's texture references through variant compaction.
#include "edit/texrefs.h"

#include "edit/copybuffers.h"
#include "edit/cubeblock.h"
#include "edit/undo.h"
#include "edit/vslotedit.h"
#include "gl/slots.h"
#include "world/octree.h"

namespace
{
    growarray<int *> refs;

    // A block's cubes, as compaction treats the world's.
    void markblock(cubeblock &b)
    {
        diza *cubes = b.cubes();
        for(long long i = 0, n = b.count(); i < n; i++)
        {
            diza &c = cubes[i];
            if(c.children)
            {
                markusedvslots(c.children, ivec3(0, 0, 0), 1);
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
}

void texrefs::add(int &ref) { refs.add(&ref); }
void texrefs::droplast()
{
    if(refs.length) refs.pop();
}

void remapedittextures()
{
    for(int *ref : refs)
    {
        if(*ref <= 0 || !vslots.inrange(*ref)) continue;
        vslot &vs = *vslots[*ref];
        if(vs.index < 0) renumbervslotchain(vs);
        if(!markingvslots) *ref = vs.index;
    }
    keepremapcachevslots();
    // Each block once: a copy buffer may be listed and be the local one too,
    // and a second pass over a renumbered block would renumber it again.
    growarray<cubeblock *> done;
    auto mark = [&](cubeblock *b) {
        if(!b || done.find(b) >= 0) return;
        done.add(b);
        markblock(*b);
    };
    for(copybufferholder *h : copybuffers) if(h) mark(h->copy);
    mark(localcopybuffer.copy);
    for(undolistinfo *l : {&undolist, &redolist})
        for(undoentry *e = l->head; e; e = e->next) mark(e->block);
}
