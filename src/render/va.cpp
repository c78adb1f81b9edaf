// pending: the renderer's vertex-array builder destroys the array's GL
// buffers, surfaces and list places here; nothing creates arrays yet, so
// there is nothing to free. reduceslope moves with it.
#include "render/va.h"

#include <cmath>
#include <cstdlib>

void destroyva(vertexarray *va, int flag)
{
    (void)va;
    (void)flag;
}

void updatevabb(vertexarray *va, bool force)
{
    (void)va;
    (void)force;
}

int encodenormal(const vec3f &n)
{
    if(n.iszero()) return 0;
    int yaw = int(-std::atan2(n.x, n.y) * 180 / 3.14159265f), pitch = int(std::asin(clampvalue(n.z, -1.0f, 1.0f)) * 180 / 3.14159265f);
    return 1 + (yaw < 0 ? yaw + 360 : yaw) % 360 + (pitch + 90) * 360;
}

void reduceslope(ivec3 &n)
{
    int mindim = -1, minval = 0;
    for(int i = 0; i < 3; i++)
    {
        int v = abs(n[i]);
        if(v && (mindim < 0 || v < minval))
        {
            mindim = i;
            minval = v;
        }
    }
    if(mindim < 0) return;
    if(!(n[(mindim + 1) % 3] % minval) && !(n[(mindim + 2) % 3] % minval)) n = n / minval;
    while(!(n.x & 1) && !(n.y & 1) && !(n.z & 1) && !n.iszero()) n = n >> 1;
}
