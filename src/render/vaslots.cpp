// What the vertex-array builder reads of variant slots and their texture
// slots.
#include "gl/slots.h"
#include "render/va_local.h"

const vslot &facevslot(int index)
{
    return lookupvslot(index, true);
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
