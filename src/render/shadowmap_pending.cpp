// pending: the shadow map; weak so that the real definitions take precedence.
#include "render/shadowmap_pending.h"

#define PENDING __attribute__((weak))

PENDING void rendershadowmap() {}
PENDING void bindshadowmap() {}
PENDING bool receivesshadow(const vertexarray *va)
{
    (void)va;
    return false;
}
PENDING void cleanshadowmap() {}
PENDING bool inshadowmap = false;
PENDING mat4f shadowmatrix;
