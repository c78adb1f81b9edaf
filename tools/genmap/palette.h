// The palette textures the generated maps use, and small shapes built from
// them. Each map loads the palette after `startmap`.
#pragma once

#include <initializer_list>

#include "mapbuilder.h"

namespace genmap
{
    struct palette
    {
        int sky, stone, brick, tiles, metal, wood, concrete, grass, rock, grid, lightpanel;

        // False (with a report) when the default palette lacks one of them.
        bool load()
        {
            sky = palettetexture("sky");
            stone = palettetexture("stone");
            brick = palettetexture("brick");
            tiles = palettetexture("tiles");
            metal = palettetexture("metal");
            wood = palettetexture("wood");
            concrete = palettetexture("concrete");
            grass = palettetexture("grass");
            rock = palettetexture("rock");
            grid = palettetexture("grid");
            lightpanel = palettetexture("lightpanel");
            for(int t : {sky, stone, brick, tiles, metal, wood, concrete, grass, rock, grid, lightpanel})
                if(t < 0) return false;
            return true;
        }
    };

    // A solid block standing in a room: its top and its sides.
    inline void block(const box &b, int top, int side)
    {
        fill(b);
        paint(box(b.lo.x, b.lo.y, b.hi.z, b.hi.x, b.hi.y, b.hi.z + 1), facingup, top);
        paint(box(b.lo.x - 1, b.lo.y - 1, b.lo.z, b.hi.x + 1, b.hi.y + 1, b.hi.z), facingwalls, side);
    }
}
