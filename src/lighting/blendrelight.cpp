// Relighting blended surfaces after the blend map changed: blend-only tiles
// for the two-layer faces of a box, placed into the existing pages at once.
#include "lighting/blendrelight.h"

#include <cstring>

#include "gl/slots.h"
#include "lighting/lightbake.h"
#include "render/va.h"
#include "shared/runtime.h"
#include "world/faces.h"
#include "world/merge.h"

namespace
{
    // Empties the worker's ring: each diza's tiles are placed before the
    // next is lit.
    void emptyring(lightworker &w)
    {
        w.head = w.tail = w.current = nullptr;
        w.ringstart = w.ringused = 0;
    }

    // A zero texture and the 0x400 material are ruled out first, and the range check makes a
    // texture number with no variant slot count as unlayered instead of indexing past the list.
    bool haslayer(const diza &c, int f)
    {
        if(!c.texture[f] || (c.material & 0x400)) return false;
        const vslot *vs = vslots.inrange(c.texture[f]) ? vslots[c.texture[f]] : nullptr;
        return vs && vs->layer;
    }

    int lastprogress = -1;
}

bool relightblendcube(lightworker &w, diza &c, const ivec3 &o, int size)
{
    if(isempty(c) || (c.material & 0x400)) return false;
    // Each face takes four bits, so visible parts 0x3 on face 2 become 0x300; zero at the end
    // means no blended face can be seen and nothing needs lighting.
    int usefaces = 0;
    for(int f = 0; f < 6; f++)
        if(haslayer(c, f)) usefaces |= facevisibleparts(c, f, o, size, 0x400, 0x400) << (4 * f);
    if(!usefaces) return false;

    if(!lightblendregion || !lightblendregion(o, size))
    {
        // Nothing blends here: every bottom-layer surface shows the top
        // layer alone, on the full-bright texture.
        if(!c.ext) return false;
        bool changed = false;
        for(facesurf &s : c.ext->surfaces)
            if(s.numverts & 0x40)
            {
                // The low four bits, the vertex count, are kept and the layer bits are replaced by
                // the top-layer bit alone: 0x44 becomes 0x24.
                s.numverts = uchar((s.numverts & 0x0f) | 0x20);
                s.lmid[0] = 2;
                s.lmid[1] = 0;
                changed = true;
            }
        return changed;
    }

    emptyring(w);
    lighttask t = {o, size, usefaces, 0, &c, nullptr, nullptr, &w};
    t.blendonly = true;
    lightcube(w, t);
    if(!t.newext)
    {
        emptyring(w);
        return false;
    }
    for(lightmapresult *r = w.head; r; r = r->next)
    {
        // A result whose orient is still -1 was never attached to a surface, so it has no place to
        // write its id.
        if(r->cube != &c || r->orient < 0) continue;
        lmplacement p;
        if(!r->pack(p)) continue;
        // The id and coordinates go into the new extension, which the diza receives only after
        // every result has been walked.
        attachlightresult(*t.newext, *r, p);
        uploadlightmaptile(p, r->width, r->height);
    }
    emptyring(w);
    if(t.newext != c.ext) setcubeextra(c, t.newext);
    return true;
}

bool relightblendcubes(lightworker &w, diza *c, const ivec3 &o, int s, const ivec3 &min, const ivec3 &max)
{
    // Bit i stands for child i, whose bits 0, 1 and 2 choose the upper half in x, y and z. With
    // o.z 0, s 512 and min.z 600 the mask becomes 0xf0, the four upper children; a box across the
    // middle keeps both halves.
    int mask = 0xff;
    if(min.z >= o.z + s) mask &= 0xf0;
    else if(o.z + s >= max.z) mask &= 0x0f;
    if(min.y >= o.y + s) mask &= 0xcc;
    else if(o.y + s >= max.y) mask &= 0x33;
    if(min.x >= o.x + s) mask &= 0xaa;
    else if(o.x + s >= max.x) mask &= 0x55;

    bool changed = false;
    for(int i = 0; i < 8; i++)
    {
        if(!(mask & (1 << i))) continue;
        diza &d = c[i];
        ivec3 co(o.x + s * (i & 1), o.y + s * ((i >> 1) & 1), o.z + s * ((i >> 2) & 1));
        // Merged faces go before the descent, so the dizas below are relit without them.
        if(d.ext && d.ext->va && (d.ext->va->mergeflags & 1))
        {
            destroyva(d.ext->va);
            d.ext->va = nullptr;
            dropmerges(d);
            changed = true;
            if(lastprogress != totalmillis)
            {
                lastprogress = totalmillis;
                showprogress(0, "invalidating merged surfaces...");
            }
        }
        bool sub = d.children ? relightblendcubes(w, d.children, co, s / 2, min, max)
                              : relightblendcube(w, d, co, s);
        // The result travels up the recursion, so each ancestor holding a vertex array drops it
        // too. The extension is read again here because relighting a leaf may have replaced it.
        if(sub)
        {
            if(d.ext && d.ext->va)
            {
                destroyva(d.ext->va);
                d.ext->va = nullptr;
            }
            changed = true;
        }
    }
    return changed;
}

bool relightblendregion(const ivec3 &min, const ivec3 &max)
{
    if(!worldroot) return false;
    loadlayermasks();
    if(lightworkers.empty()) lightworkers.add(new lightworker);
    lightworker &w = *lightworkers[0];
    emptyring(w);
    return relightblendcubes(w, worldroot, ivec3(0, 0, 0), mapsize / 2, min, max);
}
