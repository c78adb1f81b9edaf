// A solid cube placed into the current world for tests and benchmarks: the
// cube of `size` at p, its children dropped, every face on texture slot tex.
#pragma once

#include "world/world.h"

inline diza &placesolidcube(const ivec3 &p, int size, int tex)
{
    ivec3 o;
    int s;
    diza &c = findcubeat(p, size, o, s);
    if(c.children) dropchildren(c);
    solidfaces(c);
    for(int n = 0; n < 6; n++) c.texture[n] = ushort(tex);
    return c;
}
