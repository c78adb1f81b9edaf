// pending: rays are traced through the model's triangles once models have
// bounding interval hierarchies; this placeholder hits the model's turned
// collision box instead.
#include "physics/maprays_pending.h"

#include "models/model.h"
#include "physics/physics.h"
#include "shared/geom.h"
#include "world/entities.h"
#include "world/raycast.h"

#define PENDING __attribute__((weak))

PENDING bool raymapmodel(const worldent &e, const vec3f &o, const vec3f &ray, float limit, float &dist, int mode)
{
    model *m = loadmodel(nullptr, e.attr2);
    if(!m) return false;
    if(mode & rayshadow)
    {
        if(!m->shadow || e.flags & entflagnoshadow) return false;
    }
    else if(!m->collide || e.flags & entflagnocollide) return false;
    vec3f centre, radius;
    m->collisionbounds(centre, radius);
    rotateboxyaw(centre, radius, e.attr1);
    centre += e.o;
    float d;
    int face;
    if(!rayboxhit(centre - radius, radius * 2, o, ray, d, face) || d <= 0 || d >= limit) return false;
    dist = d;
    return true;
}
