// Material surfaces: the faces of water, lava, glass and the edit-only
// materials (clip kinds, death, alpha) that the vertex-array builder collects
// per array and merges into larger rectangles; the table of material names.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct diza;
struct worldent;

// One axis-aligned rectangle of material face. For orientation `orient`
// (dimension d = orient / 2) the rectangle lies in the plane origin[d] and
// extends usize along the u axis (d + 1) mod 3 and vsize along the v axis
// (d + 2) mod 3 from origin.
struct materialsurface
{
    ivec3 origin;
    ushort vsize, usize;
    ushort material;    // the diza's material under the mask that made it
    ushort skipcount;   // directly following surfaces of the same material and orient
    uchar orient;
    uchar visibility;   // 0 hidden, 1 visible, 2 drawn only in edit mode
    union
    {
        short waterindex;   // water tops, while the surfaces are being set up
        short waterdepth;   // water tops afterwards: mean depth of the body
    };
    union
    {
        const worldent *lightsource;   // water tops: the light chosen for them
        ushort envmapindex;            // glass: closest environment map
        uchar liquidends;              // liquid sides: bit 0 liquid below, bit 1 surface on the top edge
    };
};

// A node of the quadtree that joins the squares of large liquid tops: its
// corner and size, bit i of `filled` quadrant i wholly covered (bit 0 of i
// the upper half in x, bit 1 in y), its children.
struct matquadnode
{
    int x, y, size;
    uchar filled;
    matquadnode *child[4];

    matquadnode(int x, int y, int size) : x(x), y(y), size(size), filled(0), child{nullptr, nullptr, nullptr, nullptr} {}
    ~matquadnode();
    matquadnode(const matquadnode &) = delete;
    matquadnode &operator=(const matquadnode &) = delete;
};

// Merge material surfaces (rebuilds the world's geometry when changed).
extern int optmats;

// The names of the material values, first name first for each value.
struct materialname
{
    const char *name;
    int value;
};
extern const materialname materialnames[21];

// Whether face `orient` of a leaf at o shows for the material under mask:
// 0 hidden, 1 visible, 2 visible only while editing.
int matsurfvisible(const diza &c, int orient, const ivec3 &o, int size, int mask);
// Appends the surfaces of a leaf's visible material faces (at most one a face).
void genmatsurfs(const diza &c, const ivec3 &o, int size, growarray<materialsurface> &surfs);
// Sorts and (with `optmats`) joins the surfaces in place; the new count.
int optimizematsurfs(materialsurface *surfs, int count);
// The material value of a name (case matters), -1 when unknown.
int findmaterial(const char *name);
// The HUD text for a material: ": water, clip, death", empty for 0.
const char *materialdesc(int material);
