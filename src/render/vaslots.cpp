// What the vertex-array builder reads of variant slots and their texture
// slots. Variant slots here carry only what a map file stores; until texture
// slots exist every face draws with the fallback texture and no shader.
#include "gl/texture.h"
#include "gl/vslots_pending.h"
#include "render/va_local.h"

const vslot &facevslot(int index)
{
    if(vslots.inrange(index) && vslots[index]) return *vslots[index];
    static vslot fallback;
    static bool made = false;
    if(!made)
    {
        initvslot(fallback, nullptr, -1);
        made = true;
    }
    return fallback;
}

void slottexsize(const vslot &vs, int &w, int &h)
{
    (void)vs;
    w = notexture ? notexture->w : 1;
    h = notexture ? notexture->h : 1;
    if(w <= 0) w = 1;
    if(h <= 0) h = 1;
}

int slotshadertype(const vslot &vs)
{
    (void)vs;
    return 0;
}

int slottexmask(const vslot &vs)
{
    (void)vs;
    return 0;
}

bool slothasgrass(const vslot &vs)
{
    (void)vs;
    return false;
}

const char *slotshadername(const vslot &vs)
{
    (void)vs;
    return "";
}

int slotparamcount(const vslot &vs)
{
    (void)vs;
    return 0;
}
