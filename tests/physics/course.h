// A small movement course in a 256 world, shared by the movement tests and
// the benchmarks: a floor of 16-unit cubes with its top at z 16 (a standing
// player's eyes at z 30) and lanes along +x, each starting at x 96:
//   y 20: a 4-unit step (top 20) from x 96 to 160
//   y 60: a 5-unit ledge (top 21) from x 96 to 160
//   y 100: stairs of eight 4-unit steps, 8 units deep (tops 20 .. 48), and
//          a landing at 48 to x 192
//   y 144: a 45-degree ramp from z 16 at x 96 to z 32 at x 112, then a
//          plateau at 32 to x 176
// A pool of water fills x 192..256, y 0..64, z 16..80; x 192..208,
// y 96..112, z 16..32 is death material; the floor has a hole at x 224..240,
// y 224..240.
#pragma once

#include "visiblefaces.h"
#include "world/raycast.h"

namespace course
{
    const float standz = 30;
    const float steplane = 20, ledgelane = 60, stairslane = 100, slopelane = 144, start = 96;

    // 8-unit columns over x0..x0+8, y0..y1 from the floor up to top; the last
    // cube is cut flat at top.
    inline void column(int x0, int y0, int y1, int top)
    {
        ivec3 o;
        int s;
        for(int y = y0; y < y1; y += 8)
            for(int z = 16; z < top; z += 8)
            {
                diza &c = findcubeat(ivec3(x0, y, z), 8, o, s);
                solidfaces(c);
                if(top - z < 8)
                    for(int i = 0; i < 4; i++) edgeset(c.edges[8 + i], 1, top - z);
            }
    }

    inline void fillmaterial(const ivec3 &lo, const ivec3 &hi, int material)
    {
        ivec3 o;
        int s;
        for(int x = lo.x; x < hi.x; x += 16)
            for(int y = lo.y; y < hi.y; y += 16)
                for(int z = lo.z; z < hi.z; z += 16) findcubeat(ivec3(x, y, z), 16, o, s).material = ushort(material);
    }

    // Builds the course into the current world, which must be an empty one of
    // size 256.
    inline void build()
    {
        ivec3 o;
        int s;
        for(int x = 0; x < 256; x += 16)
            for(int y = 0; y < 256; y += 16)
                if(x != 224 || y != 224) solidfaces(findcubeat(ivec3(x, y, 0), 16, o, s));
        for(int x = 96; x < 160; x += 8)
        {
            column(x, 8, 32, 20);
            column(x, 48, 72, 21);
        }
        for(int k = 0; k < 12; k++) column(96 + 8 * k, 88, 112, 20 + 4 * minimum(k, 7));
        for(int y = 128; y < 160; y += 16)
        {
            diza &ramp = findcubeat(ivec3(96, y, 16), 16, o, s);
            solidfaces(ramp);
            edgeset(ramp.edges[8 + 0], 1, 0);
            edgeset(ramp.edges[8 + 2], 1, 0);
            for(int x = 112; x < 176; x += 16) solidfaces(findcubeat(ivec3(x, y, 16), 16, o, s));
        }
        fillmaterial(ivec3(192, 0, 16), ivec3(256, 64, 80), matwater);
        fillmaterial(ivec3(192, 96, 16), ivec3(208, 112, 32), matdeath);
        markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
        resetcubeplanecache();
    }
}
