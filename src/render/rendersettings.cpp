// pending: these move to the geometry builder and the shadow map when they are
// built; `filltjoints` then gets its change handler (a geometry rebuild).
#include "render/rendersettings.h"

#include "script/script.h"

VARP(filltjoints, 0, 1, 1);
VARP(shadowmap, 0, 0, 1);
VARFULL(smoothshadowmappeel, "smoothshadowmappeel", 0, 1, 0, 0, nullptr);
vec3f shadowdir(0, 0.7071068f, 1);
