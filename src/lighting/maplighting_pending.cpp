// pending: the lighting subsystem; no lightmaps exist yet.
#include "lighting/maplighting_pending.h"

#define PENDING __attribute__((weak))

PENDING bool nolightmaps = true, entlightingdirty = false;
PENDING int fullbright = 0;
PENDING int lightmapcount() { return 0; }
PENDING void cleanuplighting(bool workers) { (void)workers; }
PENDING void clearpvs() {}
PENDING void resetlighting() {}
PENDING void resetlightcache() {}
PENDING void uploadlightmaps(int group) { (void)group; }
