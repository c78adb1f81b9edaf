// pending: the lighting subsystem; lightmap pages are only stored.
#include "lighting/maplighting_pending.h"

#include "lighting/light_pending.h"
#include "lighting/lightmaps_pending.h"
#include "world/worldops.h"

#include <cstdlib>

// A weak definition gives way at link time to an ordinary one of the same name, so these
// placeholders can be linked beside real implementations without clashing.
#define PENDING __attribute__((weak))

PENDING bool nolightmaps = true, entlightingdirty = false;
PENDING int fullbright = 0;
PENDING int lightmapcount() { return lightmaps.length; }
PENDING void cleanuplighting(bool workers)
{
    (void)workers;
    // The page data must go first: shrink drops the records that hold the pointers to it.
    for(lightmap &lm : lightmaps) free(lm.data);
    lightmaps.shrink(0);
}
PENDING void clearpvs() {}

static void clearmaplighting() { cleanuplighting(true); }
static bool lightingcleared = addmapreset(mapresetlighting, clearmaplighting);
static bool pvscleared = addmapreset(mapresetpvs, clearpvs);

PENDING void resetlighting() { applylightmaps(); }
PENDING void resetlightcache() {}
PENDING void uploadlightmaps(int group) { (void)group; }
