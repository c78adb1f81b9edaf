// Ring and arrow markers of entities in edit mode.
#include "edit/entmarkers.h"

#include <algorithm>
#include <cmath>

#include "gl/gl.h"
#include "render/geometry.h"
#include "shared/vec.h"
#include "world/entities.h"

void drawaxisring(const worldent &e, float radius, int axis)
{
    if(radius <= 0) return;
    int a = axis >= 2 ? 1 : 0, b = axis >= 1 ? 2 : 1;
    defvertex();
    beginprim(GL_LINE_LOOP);
    for(int i = 0; i < 15; i++)
    {
        const vec2f &sc = sincosdeg[i * 24];
        vec3f p = e.o;
        p[a] += radius * sc.x;
        p[b] += radius * sc.y;
        attribf(p.x, p.y, p.z);
    }
    extraverts += endimmediate();
}

void drawentarrow(const worldent &e, const vec3f &u, float length)
{
    if(length <= 0) return;
    float h = std::min(length / 8, 0.5f);
    vec3f tip = e.o + u * length, base = e.o + u * (length - h);
    defvertex();
    beginprim(GL_LINES);
    attribf(e.o.x, e.o.y, e.o.z);
    attribf(tip.x, tip.y, tip.z);
    extraverts += endimmediate();
    vec3f side = std::fabs(u.x) > std::fabs(u.z) ? vec3f(-u.y, u.x, 0) : vec3f(0, -u.z, u.y);
    side.normalize();
    side *= h;
    // Four turns of a quarter about u close the fan.
    vec3f up = u.cross(side);
    beginprim(GL_TRIANGLE_FAN);
    attribf(tip.x, tip.y, tip.z);
    for(int i = 0; i <= 4; i++)
    {
        const vec2f &sc = sincosdeg[(i * 90) % 360];
        vec3f p = base + side * sc.x + up * sc.y;
        attribf(p.x, p.y, p.z);
    }
    extraverts += endimmediate();
}
