// pending: the physics subsystem traces rays through the model's triangles;
// this placeholder hits the model's turned collision box instead.
#include "physics/collide_pending.h"

#include "model/mapmodels_pending.h"
#include "shared/geom.h"
#include "world/entities.h"
#include "world/raycast.h"

#include <cmath>

#define PENDING __attribute__((weak))

PENDING void rotateboxyaw(vec3f &centre, vec3f &radius, int yaw)
{
    const vec2f &sc = sincosdeg[sincosindex(yaw)];
    float c = sc.x, s = sc.y;
    centre = vec3f(centre.x * c - centre.y * s, centre.x * s + centre.y * c, centre.z);
    radius = vec3f(std::fabs(radius.x * c) + std::fabs(radius.y * s), std::fabs(radius.x * s) + std::fabs(radius.y * c), radius.z);
}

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
