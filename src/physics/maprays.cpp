// Rays against map-model entities: the world's ray casts call this for each
// map model linked to the cells along a ray.
#include "models/model.h"
#include "physics/bih.h"
#include "world/entities.h"
#include "world/raycast.h"

bool raymapmodel(const worldent &e, const vec3f &o, const vec3f &ray, float maxdist, float &dist, int mode)
{
    model *m = loadmodel(nullptr, e.attr2);
    if(!m) return false;
    if(mode & rayshadow)
    {
        if(!m->shadow || e.flags & entflagnoshadow) return false;
    }
    else if(!((mode & rayents) && (mode & rayentboxes)) && (!m->collide || e.flags & entflagnocollide)) return false;
    // Never build a tree while several light workers share the models.
    if(!m->bih && (lightworkercount > 1 || !m->setbih())) return false;
    vec3f v = o - e.o, d = ray;
    float inside = m->bih->rayradius - v.squaredlen(), along = v.dot(ray);
    if((inside < 0 && along > 0) || along * along + inside < 0) return false;
    if(e.attr1)
    {
        const vec2f &sc = sincosdeg[sincosindex(-e.attr1)];
        v = vec3f(v.x * sc.x - v.y * sc.y, v.x * sc.y + v.y * sc.x, v.z);
        d = vec3f(d.x * sc.x - d.y * sc.y, d.x * sc.y + d.y * sc.x, d.z);
    }
    return m->bih->traceray(v, d, maxdist > 0 ? maxdist : 1e16f, dist, mode);
}
