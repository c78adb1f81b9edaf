// pending: the planes of the visible non-flat faces are added here once face
// visibility exists; until then the record holds the box and the corners only.
#include "world/faces.h"

void buildclipplanes(const diza &c, const ivec3 &o, int size, cubeplanes &p, bool collide)
{
    (void)collide;
    vec3f lo(1e16f), hi(-1e16f);
    for(int k = 0; k < 8; k++)
    {
        p.corners[k] = vec3f(cornerpos(c, k)) * (size * 0.125f) + vec3f(o);
        lo = lo.minimize(p.corners[k]);
        hi = hi.maximize(p.corners[k]);
    }
    p.halfsize = (hi - lo) * 0.5f;
    p.centre = lo + p.halfsize;
    p.count = 0;
    p.flatmask = 0;
}
