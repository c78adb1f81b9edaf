// Marks the faces of every leaf that show, as the renderer does, so that
// collision's solid sides and clip planes see them.
#pragma once

#include "world/world.h"

inline void markvisible(diza *octet, const ivec3 &o, int size)
{
    for(int i = 0; i < 8; i++)
    {
        diza &c = octet[i];
        ivec3 co(i, o, size);
        if(c.children)
        {
            markvisible(c.children, co, size / 2);
            continue;
        }
        c.visible = 0;
        if(isempty(c)) continue;
        for(int n = 0; n < 6; n++)
            if(facevisibleparts(c, n, co, size)) c.visible |= uchar(1 << n);
        if(c.visible) c.visible |= 0x40;
    }
}
