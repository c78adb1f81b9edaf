// Entity links: which octree nodes list which entities.
#include "world/entities.h"

#include "effects/emitters.h"
#include "lighting/light.h"
#include "models/model.h"
#include "render/va.h"
#include "world/octree.h"

// Map models whose model loads go into the map-model lists; every other
// entity, map models without a model included, into the others lists.
static bool linksasmapmodel(const worldent &e)
{
    // The answer picks the list both when adding and when removing, so it has to be the same at
    // both times for the number to be found again.
    return e.type == entmapmodel && loadmodel(nullptr, e.attr2);
}

static cubeentlinks *newentlinks(const ivec3 &o, int size)
{
    cubeentlinks *oe = new cubeentlinks();
    oe->query = nullptr;
    oe->next = oe->rnext = nullptr;
    oe->distance = -1;
    oe->o = o;
    oe->size = size;
    // The box starts inside out, so the first model sets it outright. In a node at 0 of size 64 it
    // starts as 64 to 0, and a model from 10 to 30 makes it 10 to 30.
    oe->bbmin = o + ivec3(size, size, size);
    oe->bbmax = o;
    return oe;
}

static void growmodelbox(cubeentlinks &oe, const ivec3 &bo, const ivec3 &br)
{
    // Each model box is cut to the node before it is merged: -5 to 100 counts as 0 to 64 in a node
    // at 0 of size 64.
    for(int d = 0; d < 3; d++)
    {
        oe.bbmin[d] = minimum(oe.bbmin[d], maximum(oe.o[d], bo[d]));
        oe.bbmax[d] = maximum(oe.bbmax[d], minimum(oe.o[d] + oe.size, br[d]));
    }
}

static void addlink(diza &c, const ivec3 &o, int size, int id, const worldent &e, const ivec3 &bo, const ivec3 &br, vertexarray *va)
{
    if(!c.ext) growcubeextra(c, 0, true);
    if(!c.ext->ents) c.ext->ents = newentlinks(o, size);
    cubeentlinks &oe = *c.ext->ents;
    if(linksasmapmodel(e))
    {
        if(va)
        {
            // A negative boundsmin.x marks the vertex array's bounds as out of date; `modifylinks`
            // tests for it on the way back up.
            va->boundsmin.x = -1;
            // Tested before the number is added, so the record enters the vertex array's list
            // once, with its first map model.
            if(oe.mapmodels.empty()) va->modellinks.add(&oe);
        }
        oe.mapmodels.add(id);
        growmodelbox(oe, bo, br);
    }
    else oe.other.add(id);
    oe.query = nullptr;
}

static void removelink(diza &c, int id, const worldent &e, vertexarray *va)
{
    if(!c.ext || !c.ext->ents) return;
    cubeentlinks &oe = *c.ext->ents;
    if(linksasmapmodel(e))
    {
        oe.mapmodels.removevalue(id);
        if(va)
        {
            va->boundsmin.x = -1;
            // Tested after the removal. The record must leave this list before it is deleted
            // below, or the vertex array would keep a dangling pointer.
            if(oe.mapmodels.empty()) va->modellinks.removevalue(&oe);
        }
        // A merged box cannot be shrunk by one member, so it is reset to inside out and grown
        // again from the map models that remain.
        oe.bbmin = oe.o + ivec3(oe.size, oe.size, oe.size);
        oe.bbmax = oe.o;
        for(int other : oe.mapmodels)
        {
            ivec3 bo, br;
            if(worldents.inrange(other) && entlinkbox(*worldents[other], bo, br)) growmodelbox(oe, bo, br);
        }
    }
    else oe.other.removevalue(id);
    oe.query = nullptr;
    if(oe.mapmodels.empty() && oe.other.empty())
    {
        delete c.ext->ents;
        c.ext->ents = nullptr;
    }
}

struct linkchange
{
    int flags, id;
    const worldent *e;
    ivec3 bo, br;   // half-open link box
    int leafsize;
};

static void modifylinks(const linkchange &lc, diza *c, const ivec3 &o, int size, vertexarray *lastva)
{
    for(int i = 0; i < 8; i++)
    {
        ivec3 co(i, o, size);
        bool overlaps = true;
        // Both boxes exclude their maximum, so a link box starting at 64 does not touch a node
        // covering 0 to 64.
        for(int d = 0; d < 3; d++) if(lc.bo[d] >= co[d] + size || lc.br[d] <= co[d]) overlaps = false;
        if(!overlaps) continue;
        diza &ch = c[i];
        // A node without its own vertex array uses that of the nearest node above it; null means
        // there is none so far.
        vertexarray *va = ch.ext && ch.ext->va ? ch.ext->va : lastva;
        // The descent ends at leafsize or at a node without children, whichever comes first, so a
        // link can sit on a leaf larger than leafsize. Adding and removing take the same path,
        // which is how removal finds the links again.
        if(ch.children && size > lc.leafsize) modifylinks(lc, ch.children, co, size / 2, va);
        else if(lc.flags & 1) addlink(ch, co, size, lc.id, *lc.e, lc.bo, lc.br, va);
        else removelink(ch, lc.id, *lc.e, va);
        if(ch.ext && ch.ext->va && ch.ext->va != lastva)
        {
            // The mark for outdated bounds is passed outwards from array to array as the recursion
            // returns. `updatevabb` is then called here for the outermost array alone, once
            // everything below it has been changed.
            if(lastva)
            {
                if(ch.ext->va->boundsmin.x < 0) lastva->boundsmin.x = -1;
            }
            else if(lc.flags & 2) updatevabb(ch.ext->va);
        }
    }
}

static bool outsideworld(const vec3f &o)
{
    // Written as a negated range test so that a coordinate that is not a number counts as outside.
    for(int d = 0; d < 3; d++) if(!(o[d] >= 0 && o[d] < float(mapsize))) return true;
    return false;
}

bool updateentlinks(int flags, int id, worldent &e)
{
    bool add = flags & 1;
    // Asking for the state the entity is already in does nothing, which makes linking and
    // unlinking repeatable and lets the flag be toggled further down.
    if(add == bool(e.flags & entflaglinked)) return false;
    if(e.type == entnone) return false;
    linkchange lc;
    lc.flags = flags;
    lc.id = id;
    lc.e = &e;
    // Outside the world no box is needed: a position that is not a number
    // or lies far out never reaches the integer box.
    if(outsideworld(e.o) || !worldroot)
    {
        int at = outsideents.find(id);
        if(add)
        {
            if(at < 0) outsideents.add(id);
        }
        else if(at >= 0)
        {
            // The last number fills the gap, so the order of the list is not kept.
            outsideents[at] = outsideents.last();
            outsideents.pop();
        }
    }
    else
    {
        // The box is worked out afresh for removal too, so it must match the one used for adding;
        // this is why position, type and attributes may change only while unlinked.
        entlinkbox(e, lc.bo, lc.br);
        // The smallest node size that holds the box; one more doubling when
        // the box straddles a boundary of that size, unless it is small and
        // lies close enough to link into both neighbours.
        int limit = maximum(lc.br.x - lc.bo.x, maximum(lc.br.y - lc.bo.y, lc.br.z - lc.bo.z));
        // At least 1, since doubling 0 would never reach limit.
        lc.leafsize = maximum(octaentsize, 1);
        while(lc.leafsize < limit) lc.leafsize *= 2;
        // diff holds the node-sized bits in which the ends differ. With leafsize 64, a box from 60
        // to 70 gives 64, so one node of 128 holds it and leafsize doubles. A box from 250 to 260
        // gives 448: no node of 128 would hold it either, so being small it stays at 64 and is
        // listed in both neighbours.
        int diff = ~(lc.leafsize - 1) & ((lc.bo.x ^ lc.br.x) | (lc.bo.y ^ lc.br.y) | (lc.bo.z ^ lc.br.z));
        if(diff && (limit > octaentsize / 2 || diff < lc.leafsize * 2)) lc.leafsize *= 2;
        // The descent starts at the root's eight children, so an entity with a larger leafsize is
        // still linked there.
        modifylinks(lc, worldroot, ivec3(0, 0, 0), mapsize / 2, nullptr);
    }
    e.flags ^= entflaglinked;
    switch(e.type)
    {
        case entlight: clearlightcache(id); break;
        case entparticles: clearemitters(); break;
        default:
            // Lights and particle emitters drop cached data on both adding and removing; other
            // types are relit, and just when added with flag 4.
            if(add && flags & 4) lightoneentity(e);
            break;
    }
    return true;
}

bool updateentlinksat(int flags, int id)
{
    return worldents.inrange(id) && updateentlinks(flags, id, *worldents[id]);
}

void unlinkent(int id)
{
    if(worldents.inrange(id)) updateentlinks(2, id, *worldents[id]);
}

void relinkent(int id)
{
    if(worldents.inrange(id)) updateentlinks(1 | 2 | 4, id, *worldents[id]);
}

void relinkents()
{
    // Neither bounds nor lighting are refreshed here, as flags 2 and 4 are left out. Free slots
    // are turned away by `updateentlinks`.
    for(int i = 0; i < worldents.length; i++)
    {
        worldent &e = *worldents[i];
        if(!(e.flags & entflaglinked)) updateentlinks(1, i, e);
    }
}

void freecubeentlinks(diza &c)
{
    if(!c.ext || !c.ext->ents) return;
    // With the entity list already empty the numbers lead nowhere, so the record is simply
    // deleted.
    if(!worldents.empty())
    {
        // Each unlink may delete the record once both lists are empty.
        while(c.ext->ents && !c.ext->ents->mapmodels.empty()) unlinkent(c.ext->ents->mapmodels.pop());
        while(c.ext->ents && !c.ext->ents->other.empty()) unlinkent(c.ext->ents->other.pop());
    }
    delete c.ext->ents;
    c.ext->ents = nullptr;
}
