// The large generated map the map benchmarks share: about 1.5M leaves of
// random sizes in a world of 2048, lit the way a saved map stores its faces.
#pragma once

#include <cstring>
#include <random>

#include "world/world.h"

// A leaf as a lit map has it: solid or deformed, with a merged face
// stored as a rectangle, a face lit on two layers and a face with one
// normal, or empty.
inline void largemapleaf(diza &c, std::mt19937 &rng)
{
    for(int n = 0; n < 6; n++) c.texture[n] = ushort(1 + rng() % 40);
    if(rng() % 10 < 3) return;
    if(rng() % 2) solidfaces(c);
    else
        do
            for(uchar &e : c.edges) e = uchar(rng() % 4 | (5 + rng() % 4) << 4);
        while(!validcubeshape(c));
    c.merged = 1;
    growcubeextra(c, 15);
    memset(c.ext->surfaces, 0, sizeof(c.ext->surfaces));
    facevert *v = c.ext->verts();
    memset(v, 0, 15 * sizeof(facevert));
    c.ext->surfaces[0] = {{3, 0}, 0, 4 | 0x20};
    int c0 = int(rng() % 100), r0 = int(rng() % 100);
    const int rect[4][2] = {{c0, r0}, {c0, r0 + 16}, {c0 + 8, r0 + 16}, {c0 + 8, r0}};
    for(int j = 0; j < 4; j++)
    {
        v[j].z = ushort(rect[j][0]);
        v[j].y = ushort(rect[j][1]);
        v[j].u = ushort(rng() % 1000);
        v[j].v = ushort(rng() % 1000);
    }
    c.ext->surfaces[3] = {{4, 7}, 4, 4 | 0x80 | 0x60};
    for(int j = 4; j < 12; j++)
    {
        v[j].u = ushort(1 + rng() % 500);
        v[j].v = ushort(1 + rng() % 500);
    }
    c.ext->surfaces[5] = {{9, 0}, 12, 3 | 0x20};
    for(int j = 12; j < 15; j++) v[j].norm = 77;
}

inline int largemapsplit(diza *octet, int size, std::mt19937 &rng)
{
    int leaves = 0;
    for(int i = 0; i < 8; i++)
    {
        diza &c = octet[i];
        if(size > 8 && rng() % 100 < 71)
        {
            c.children = newcubeoctet(facesempty, matair);
            leaves += largemapsplit(c.children, size / 2, rng);
        }
        else
        {
            largemapleaf(c, rng);
            leaves++;
        }
    }
    return leaves;
}

// Replaces the world with the large map; the number of leaves.
inline int buildlargeworld()
{
    clearmapstate();
    freecubeoctet(worldroot);
    mapscale = 11;
    mapsize = 1 << mapscale;
    worldroot = newcubeoctet(facesempty, matair);
    std::mt19937 rng(7);
    return largemapsplit(worldroot, mapsize / 2, rng);
}
