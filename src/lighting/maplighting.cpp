// Switching between the lit and the unlit view, and the lighting's part of a
// map change.
#include "lighting/maplighting.h"

#include "edit/editmode.h"
#include "lighting/light.h"
#include "lighting/lightbake.h"
#include "script/script.h"
#include "world/entities.h"
#include "world/worldops.h"

bool nolightmaps = true, entlightingdirty = false;

// Before any lightmap texture exists, a change only stores the value; applylightmaps reads it when
// it next runs.
VARF(fullbright, 0, 0, 1, {
    if(lightmaptextures.length)
    {
        applylightmaps();
        updateentitylighting();
    }
});

int lightmapcount() { return lightmaps.length; }

void resetlighting()
{
    resetlightcache();
    for(worldent *e : worldents)
    {
        e->lightcolor = vec3f(1, 1, 1);
        e->lightdir = vec3f(0, 0, 1);
    }
    entlightingdirty = false;
    uploadlightmaps(0);
    uploadlightmaps(0x10);
    nolightmaps = true;
}

void applylightmaps()
{
    // Full-bright counts only in edit mode, so a value left at 1 does not unlight the map outside
    // it.
    if((fullbright && editmode) || lightmaps.empty())
    {
        resetlighting();
        return;
    }
    resetlightcache();
    uploadlightmaps(0);
    uploadlightmaps(0x10);
    nolightmaps = false;
    // Only marks entity light as stale; the fullbright hook recomputes it itself right after this
    // call.
    entlightingdirty = true;
}

void cleanuplighting(bool workers)
{
    deletelightmaptextures();
    freelightmaps();
    resetlightcache();
    if(workers) freelightworkers();
}

static void clearmaplighting()
{
    cleanuplighting(true);
    // cleanuplighting does not touch this flag, and with the pages freed there is nothing lit to
    // show.
    nolightmaps = true;
}
static bool lightingcleared = addmapreset(mapresetlighting, clearmaplighting);
