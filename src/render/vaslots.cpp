// What the vertex-array builder reads of variant slots and their texture
// slots.
#include "gl/slots.h"
#include "render/va_local.h"

namespace
{
    // The variants the array being built has asked for: its faces repeat a
    // few, and only a variant's first lookup loads and links it.
    struct knownvslot
    {
        int index;
        const vslot *vs;
    };
    knownvslot knownvslots[256];
}

const vslot &facevslot(int index)
{
    knownvslot &k = knownvslots[index & 255];
    if(k.vs && k.index == index) return *k.vs;
    k.index = index;
    k.vs = &lookupvslot(index, true);
    return *k.vs;
}

void forgetfacevslots()
{
    for(knownvslot &k : knownvslots) k.vs = nullptr;
}

void slottexsize(const vslot &vs, int &w, int &h)
{
    const texslot &s = *vs.slot;
    const gltexture *t = s.textures.empty() || !s.textures[0].texture ? notexture : s.textures[0].texture;
    w = t ? t->w : 1;
    h = t ? t->h : 1;
    if(w <= 0) w = 1;
    if(h <= 0) h = 1;
}

int slotshadertype(const vslot &vs)
{
    return vs.slot->shader ? vs.slot->shader->type & shadertypemask : 0;
}

int slottexmask(const vslot &vs)
{
    return vs.slot->texmask;
}

bool slothasgrass(const vslot &vs)
{
    return vs.slot->autograss != nullptr;
}

const char *slotshadername(const vslot &vs)
{
    return vs.slot->shader ? vs.slot->shader->name : "";
}

int slotparamcount(const vslot &vs)
{
    return vs.slot->params.length;
}
