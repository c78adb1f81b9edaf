// The visible faces of a generated world, counted as the geometry builder
// sees them: the size the benchmarks of world geometry report per face.
#pragma once

#include "world/world.h"

inline int countfaces(diza *octet, const ivec3 &o, int size)
{
    int n = 0;
    pathstack[++pathdepth] = octet;
    for(int i = 0; i < 8; i++)
    {
        diza &c = octet[i];
        ivec3 co(i, o, size);
        if(c.children) n += countfaces(c.children, co, size / 2);
        else if(!isempty(c))
        {
            for(int f = 0; f < 6; f++) if(facevisibleparts(c, f, co, size, matalpha, matalpha)) n++;
        }
    }
    pathdepth--;
    return n;
}
