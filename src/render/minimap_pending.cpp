// pending: the minimap; weak so that the real definitions take precedence.
#include "render/minimap_pending.h"

__attribute__((weak)) void drawminimap() {}
__attribute__((weak)) void cleanupminimap() {}
