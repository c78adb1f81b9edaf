// Face merging: visible leaf faces that share a plane, orientation, texture
// and alpha flag are joined into convex polygons of at most 15 vertices and
// stored as the merged surface of one of their cubes (its `merged` bit set,
// the polygon's vertices in its extension); the others get an empty merged
// surface. Faces merge only within one block of size 2^`maxmerge`, so every
// coordinate stays inside one 4096-unit block and fits 16 bits. Large faces
// partly covered by their neighbour are trimmed to the uncovered rectangle.
//
// Runs as the last step of a whole-world remip. Main thread only.
#pragma once

#include "world/octree.h"

// Faces of cubes this large (2^maxmerge) or larger never merge; 0 merges
// nothing. Faces of cubes of 2^minface or larger are trimmed; 0 trims nothing.
extern int maxmerge, minface;

// A polygon vertex in eighths within the 4096 block: u on the face's second
// other axis, v on its first.
struct mergevert
{
    ushort u, v;
    bool operator==(const mergevert &o) const { return u == o.u && v == o.v; }
};

// One face's polygon while merging; numverts 0 once merged into another.
struct mergepoly
{
    diza *c;
    int numverts;
    bool merged;   // must be stored as a merged surface
    mergevert verts[16];
};

// A rectangle of the vertex-array builder's edge runs.
struct mergerun
{
    ushort ustart, uend, vstart, vend;
};

// A rectangle of a face plane, in the eighths of `mergevert`; empty when a
// minimum is not below its maximum.
struct facerect
{
    int umin, umax, vmin, vmax;
    bool empty() const { return umin >= umax || vmin >= vmax; }
};

// Merges the faces of the whole world.
void mergeworldfaces();
// The polygon of face n (visibility bits vis) with its reduced plane normal
// and offset; false when the face is not planar or not convex.
bool facemergepoly(diza &c, int n, const ivec3 &origin, int size, int vis, ivec3 &normal, int &offset, mergepoly &p);
// Stores p as face n's merged surface, keeping an identical stored outline
// (and its lighting) as it is.
void storemergedface(diza &c, int n, const ivec3 &normal, int offset, const mergepoly &p);
// Forgets face n's merged surface.
void clearmergedface(diza &c, int n);
// Clips p to the rectangle; false (p unchanged) unless 3..15 vertices remain.
bool clippolyrect(mergepoly &p, int umin, int umax, int vmin, int vmax);
// Forgets the merged surfaces of a subtree and the vertex arrays built from
// them. Callers show "invalidating merged surfaces..." first.
void dropmerges(diza &c);
// log2 of the smallest aligned cube (up to 4096) around the diza at origin
// that holds all the vertices.
int mergedfacegrid(const ivec3 &origin, int size, const facevert *verts, int count);
// How far the fourth vertex leaves the plane of the first three (scaled down
// for large cubes); 0 below four vertices.
int quadtwist(const facevert *verts, int count, int size);
// Grows `uncovered` (start it inverted, minimum above maximum) by the parts of
// `bounds` that the faces of orientation m in the subtree o leave open; leaves
// whose alpha bit (0x400) equals a non-zero nmat cover nothing.
void facecoverbounds(const diza &o, int m, const ivec3 &origin, int size, const facerect &bounds, facerect &uncovered, int nmat);
// Sorts the rectangles and joins touching ones in place; the new count.
int mergeedgeruns(mergerun *runs, int count);
