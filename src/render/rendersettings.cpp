// pending: these move to the shadow map when it is built.
#include "render/rendersettings.h"

#include "script/script.h"

VARP(shadowmap, 0, 0, 1);
VARFULL(smoothshadowmappeel, "smoothshadowmappeel", 0, 1, 0, 0, nullptr);
vec3f shadowdir(0, 0.7071068f, 1);
__attribute__((weak)) void guessshadowdir() {}
