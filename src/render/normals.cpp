// Normal codes and integer directions.
#include "render/normals.h"

#include <cmath>
#include <cstdlib>

// cos (p - 90) = sin p and sin (p - 90) = -cos p, so the pitch table comes
// straight from the whole-degree table and is exact at 0, 90 and 180.
constexpr pitchsincos::pitchsincos() : v()
{
    for(int p = 0; p <= 180; p++) v[p] = vec2f(sincosdeg[p].y, -sincosdeg[p].x);
}
constexpr pitchsincos normalpitchtable;

namespace
{
    // The reciprocal of the single-precision value of pi / 180, in double
    // precision: slightly below 180 / pi, which is what places whole-degree
    // directions one degree lower once truncated. Stored indices rely on it.
    const double degreefactor = 57.29577791868204;
}

ushort encodenormal(const vec3f &n)
{
    if(n.iszero()) return 0;
    int yaw = int(-std::atan2(double(n.x), double(n.y)) * degreefactor);
    if(yaw < 0) yaw += 360;
    int pitch = 90 + int(std::asin(clampvalue(double(n.z), -1.0, 1.0)) * degreefactor);
    pitch = clampvalue(pitch, 0, 180);
    return ushort(1 + yaw + 360 * pitch);
}

vec3f unpacknormalindex(ushort index)
{
    if(!index) return vec3f(0, 0, 1);
    int yaw = (index - 1) % 360, pitch = minimum((index - 1) / 360, 180);
    const vec2f &p = normalpitchtable[pitch], &y = sincosdeg[yaw];
    return vec3f(-p.x * y.y, p.x * y.x, p.y);
}

void calcfacenormals(const vec3f *p, int count, vec3f *out)
{
    // A zero cross product stays zero rather than turning into NaN.
    auto unit = [](const vec3f &v) { return v.iszero() ? v : v.normalized(); };
    vec3f a = (p[1] - p[0]).cross(p[2] - p[0]);
    if(count != 4)
    {
        for(int k = 0; k < count; k++) out[k] = unit(a);
        return;
    }
    vec3f b = (p[2] - p[0]).cross(p[3] - p[0]);
    if(a.iszero()) a = b;
    else if(b.iszero()) b = a;
    a = unit(a);
    b = unit(b);
    out[0] = out[2] = unit(a + b);
    out[1] = a;
    out[3] = b;
}

void reduceslope(ivec3 &n)
{
    int mindim = -1, minval = 0;
    for(int i = 0; i < 3; i++)
    {
        int v = std::abs(n[i]);
        if(v && (mindim < 0 || v < minval))
        {
            mindim = i;
            minval = v;
        }
    }
    if(mindim < 0) return;
    if(!(n[(mindim + 1) % 3] % minval) && !(n[(mindim + 2) % 3] % minval)) n = n / minval;
    while(!(n.x & 1) && !(n.y & 1) && !(n.z & 1)) n = n >> 1;
}
