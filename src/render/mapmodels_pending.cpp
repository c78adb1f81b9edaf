// pending: the map-model pass; weak so that the real definition takes precedence.
#include "render/mapmodels_pending.h"

__attribute__((weak)) void drawmapmodels() {}
