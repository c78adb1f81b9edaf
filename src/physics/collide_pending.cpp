// pending: the physics subsystem traces rays through the model's triangles;
// this placeholder hits the model's turned collision box instead.
#include "physics/collide_pending.h"
#include "physics/physics.h"

#include "models/mapmodels_pending.h"
#include "shared/geom.h"
#include "world/entities.h"
#include "world/raycast.h"
#include "world/octree.h"

#include <cmath>

// Answers collision queries with boxes and whole octree leaves instead of exact geometry. For a
// model, raymapmodel filters by the collide or shadow settings, has rotateboxyaw turn the
// collision box and tests the ray against the upright box around it. The definitions are weak, so
// a strong definition of the same function takes precedence at link time.
#define PENDING __attribute__((weak))

PENDING void rotateboxyaw(vec3f &centre, vec3f &radius, int yaw)
{
    const vec2f &sc = sincosdeg[sincosindex(yaw)];
    float c = sc.x, s = sc.y;
    centre = vec3f(centre.x * c - centre.y * s, centre.x * s + centre.y * c, centre.z);
    // The half-extents grow to the axis-aligned box around the turned one: (4, 1) becomes (1, 4)
    // at 90 degrees and about (3.5, 3.5) at 45.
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
    // A hit at or behind the origin counts as a miss, and a miss leaves dist untouched.
    if(!rayboxhit(centre - radius, radius * 2, o, ray, d, face) || d <= 0 || d >= limit) return false;
    dist = d;
    return true;
}

// The placeholder collides with entirely solid leaves only.
PENDING bool collideworld(physobj *d, const vec3f &dir, const ivec3 &bbmin, const ivec3 &bbmax)
{
    (void)d;
    (void)dir;
    for(int x = bbmin.x; x < bbmax.x; x++)
        for(int y = bbmin.y; y < bbmax.y; y++)
            for(int z = bbmin.z; z < bbmax.z; z++)
            {
                ivec3 p(x, y, z);
                // A negative coordinate becomes a huge unsigned one, so one comparison per axis
                // makes everything outside the map solid.
                if(uint(x) >= uint(mapsize) || uint(y) >= uint(mapsize) || uint(z) >= uint(mapsize)) return true;
                ivec3 o;
                int size;
                const diza &c = findcubeat(p, -1, o, size);
                if(!isempty(c)) return true;
                // Skip the rest of this leaf along z.
                z = o.z + size - 1;
            }
    return false;
}

PENDING bool collidedynobjs(physobj *d, const vec3f &dir)
{
    (void)d;
    (void)dir;
    return false;
}

PENDING bool dropbox(worldent &e, float radius, float height)
{
    (void)radius;
    (void)height;
    float d = castray(e.o, vec3f(0, 0, -1), 0, rayglass);
    if(d < 0) return false;
    e.o.z -= d;
    return true;
}
