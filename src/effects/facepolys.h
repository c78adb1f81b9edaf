// The world's faces inside a box as polygons, for the effects that lay
// geometry over them (decals, blob shadows).
#pragma once

#include "shared/vec.h"

struct diza;
struct materialsurface;
struct vertexarray;

// Corners of one face polygon: 15 stored vertices and two slab clips.
enum { maxfacecorners = 15 + 4 };

// A face's corners and its planes: one plane with all corners, or two (the
// triangles 0 1 2 and 0 2 3) when a four-cornered face bends. flat: all
// corners lie in one plane of the face's axis.
struct facepoly
{
    vec3f pos[maxfacecorners];
    int numverts = 0;
    vec3f planes[2];
    int numplanes = 0;
    bool flat = false;
};

// The polygon of face `orient` of a leaf at o, or of a material rectangle
// (mat, moved 0.1 off the face); vis is the leaf's visibility byte when its
// faces must be tested, else -1. False when the face adds nothing: the sky
// slot, merged away, hidden, or degenerate. Planes are normalised.
bool facepolygon(const diza &c, int orient, const ivec3 &o, int size, const materialsurface *mat, int vis, facepoly &out);

// The corners of the polygon in that lie in below <= dot(dir, p) <= above,
// at most two more than in had; out holds maxfacecorners.
int slabclip(const vec3f *in, int n, const vec3f &dir, float below, float above, vec3f *out);

// Visits the faces of every diza the integer box reaches: the glass
// surfaces of vertex arrays, the visible faces of leaves and the merged
// faces that escape their dizas.
struct boxfacewalker
{
    ivec3 bbmin, bbmax;
    virtual ~boxfacewalker() = default;
    virtual void glass(const vertexarray &va) = 0;
    virtual void face(const diza &c, int orient, const ivec3 &o, int size, int vis) = 0;
    void walk();

private:
    void walk(const diza *octet, const ivec3 &o, int size, int escaped);
    void walkescaped(const diza &c, const ivec3 &o, int size);
};
