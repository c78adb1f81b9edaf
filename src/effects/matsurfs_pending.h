// Material surfaces (water, lava, glass and the edit-mode materials) of the
// world's vertex arrays.
//
// pending: the effects subsystem's material surfaces replace this interim
// header and its placeholders; until then no diza yields a surface.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct diza;

// One axis-aligned rectangle of material face: its lowest corner in the face
// plane, its extents along the face's v axis ((d + 1) mod 3) and u axis
// ((d + 2) mod 3), the material and the orientation.
struct materialsurface
{
    ivec3 origin;
    ushort vsize, usize;
    ushort material;
    ushort skipcount;
    uchar orient;
    uchar visibility;
};

// Appends the surfaces of a leaf's visible material faces.
void genmatsurfs(const diza &c, const ivec3 &o, int size, growarray<materialsurface> &surfs);
// Sorts and joins the surfaces in place; the new count.
int optimizematsurfs(materialsurface *surfs, int count);
// Prepares the surfaces of `count` arrays from `first` for drawing, (0, 0)
// all of them; after every full geometry rebuild.
void setupmaterials(int first = 0, int count = 0);
// When the world's geometry last changed (milliseconds); blob shadows
// compare their own stamps with it.
extern int geometrystamp;
