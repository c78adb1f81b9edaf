// pending: each setting moves next to the effect that reads it when the
// effects subsystem is built; limits and defaults are already the final ones.
#include "effects/effects.h"

#include "script/script.h"

VARP(grass, 0, 0, 1);
VARP(waterfallrefract, 0, 0, 1);
VARP(glare, 0, 0, 1);
VARP(maxdynlights, 0, 3, 5);
VARP(depthfxsize, 6, 7, 12);
VARP(blurdepthfx, 0, 1, 7);
VARP(fpdepthfx, 0, 0, 1);
VARP(reflectdist, 0, 2000, 10000);
SVARM(skybox, "");
VARP(blobs, 0, 1, 1);
VARP(blobheight, 1, 32, 128);
VARP(blobfadelow, 1, 8, 32);
VARP(blobmargin, 0, 1, 16);
