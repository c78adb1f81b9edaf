// pending: physics builds the real hierarchy; this one keeps the meshes and
// their bounds and no ray hits it. Weak, so a real definition takes precedence.
#include "physics/bih_pending.h"

#define PENDING __attribute__((weak))

PENDING bihtree::bihtree(const growarray<bihmesh> &list) : meshes(list)
{
    for(const bihmesh &m : meshes)
        for(int i = 0; i < 3 * m.numtris; i++)
        {
            vec3f v;
            memcpy(&v, m.pos + size_t(m.tris[i]) * m.posstride, sizeof(v));
            v = m.xform.transform(v);
            bbmin = vec3f(minimum(bbmin.x, v.x), minimum(bbmin.y, v.y), minimum(bbmin.z, v.z));
            bbmax = vec3f(maximum(bbmax.x, v.x), maximum(bbmax.y, v.y), maximum(bbmax.z, v.z));
        }
    if(bbmin.x <= bbmax.x) radius = maximum(bbmin.squaredlen(), bbmax.squaredlen());
}

PENDING bool bihtree::traceray(const vec3f &o, const vec3f &ray, float limit, float &dist, int mode) const
{
    (void)o;
    (void)ray;
    (void)limit;
    (void)dist;
    (void)mode;
    return false;
}
