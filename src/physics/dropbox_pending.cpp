// pending: the drop physics moves a box down with collision; this
// placeholder drops the point along a ray.
#include "physics/dropbox_pending.h"

#include "world/entities.h"
#include "world/raycast.h"

#define PENDING __attribute__((weak))

PENDING bool dropbox(worldent &e, float radius, float height)
{
    (void)radius;
    (void)height;
    float d = castray(e.o, vec3f(0, 0, -1), 0, rayglass);
    if(d < 0) return false;
    e.o.z -= d;
    return true;
}
