// Faces of the octree's cubes: their corners, visibility against neighbours
// and the clip planes that describe a diza's solid shape.
//
// A face is drawn as two triangles split along a diagonal of its four corners
// q0..q3 (the order of `facecorners`): with order 0 they are (q0, q1, q2) and
// (q0, q2, q3), with order 1 (q1, q2, q3) and (q1, q3, q0). Visibility results
// are small bit sets: bit 0 the first triangle shows, bit 1 the second, bit 2
// use order 1; 0 means hidden.
//
// Outlines are a face's corners projected into its plane, in eighths of a
// unit: u along the second other axis ((d + 2) mod 3), v along the first
// ((d + 1) mod 3), from origins reduced to their low 12 bits so every
// coordinate fits 16 bits.
//
// Pure queries on the octree: nothing here changes it or allocates. Lighting
// workers call them while the main thread leaves the tree alone.
#pragma once

#include "world/octree.h"

// The clip record of one diza, for collision and ray casts: the box around its
// eight corners, the corners themselves (corner order), up to 12 planes
// (a point x is in front when normal . x + offset > 0), the face each plane
// came from, and the flat faces that the box alone covers.
struct cubeplanes
{
    vec3f centre, halfsize;
    vec3f corners[8];
    vec4f planes[12];
    uchar sides[12];
    uchar count;
    uchar flatmask;
};

// One point of a face outline.
struct facepoint
{
    int u, v;
    bool operator==(const facepoint &o) const { return u == o.u && v == o.v; }
    bool operator!=(const facepoint &o) const { return !(*this == o); }
};

enum { maxclippoints = 8 };

// Corner number k (corner order) of c, in eighths.
inline ivec3 cornerpos(const diza &c, int k) { return getcubecorner(c, cornerbits[k]); }
// The four corners of face n in `facecorners` order, in eighths.
void cubefacecorners(const diza &c, int n, ivec3 q[4]);
// ((p1 - p0) x (p2 - p0)) . (p0 - p3): 0 when the four points are coplanar,
// positive when they bend convex along p0-p2.
int quadbend(const ivec3 &p0, const ivec3 &p1, const ivec3 &p2, const ivec3 &p3);
// The bend of face n; 0 for a flat axis face. The second form takes the
// face's corners (`cubefacecorners`) where the caller has them already.
int facebend(const diza &c, int n);
int facebend(const diza &c, int n, const ivec3 q[4]);
// No corner of face n lies on the diza's boundary plane.
bool faceoffboundary(const diza &c, int n);
// The four corners of face n lie on one line.
bool degenerateface(const diza &c, int n);
// The bend of four points when non-zero; when zero, sets kind to 1 when the
// last point lies on the diagonal (unless all is degenerate) or to 2 when the
// first three are collinear, and returns 0.
int quadflatness(const ivec3 p[4], int &kind);

// The outline of face n of c at origin o (reduced) with the given size: the
// corners on the boundary plane, 0..4 points. full gives the whole square.
// corners may pass the face corners already built, or be null.
int faceoutline(const diza &c, int n, const ivec3 &o, int size, bool full, facepoint out[4], const ivec3 *corners = nullptr);
// The part of an outline inside the square at (ou, ov) (units) with the given
// size; a point set of at most `maxclippoints`.
int clipoutline(const facepoint *outline, int count, int ou, int ov, int size, facepoint out[maxclippoints]);
// Every point of a lies inside b (edges included); b needs 3 or more points.
bool outlineinside(const facepoint *a, int na, const facepoint *b, int nb);
// The subtree o (at reduced origin, size) covers the outline from the side of
// its face m. vmat: the material surface being tested (0 none); neighbours
// whose material under matmask is nmat count as see-through.
bool coveredby(const diza &o, int m, const ivec3 &origin, int size, int vmat, int nmat, int matmask, const facepoint *outline, int count);

// Which triangles of face n of c (origin in world units) show past the
// neighbour; neighbours whose material under matmask equals mat do not hide
// it (unless c has that material itself).
int facevisibleparts(const diza &c, int n, const ivec3 &origin, int size, int mat = 0, int matmask = 0);
// 1 when face n shows for material surfaces (vmat) and see-through
// neighbours (nmat under matmask), else 0.
int facevismat(const diza &c, int n, const ivec3 &origin, int size, int vmat = 0, int nmat = 0, int matmask = 0);
// Alpha and noclip faces: bit 0 visible past alpha neighbours, bit 1 past
// noclip ones.
int facealphavis(const diza &c, int n, const ivec3 &origin, int size);

// Builds c's clip record at origin o with the given size. With collide, or
// when `visible` says so, the planes come from the faces selected in
// `visible`; with bit 0x80 from a fresh test of all six.
void buildclipplanes(const diza &c, const ivec3 &o, int size, cubeplanes &p, bool collide);
// The planes of all six faces of c's own shape at size 256, whatever its
// neighbours and visibility bits: the shape tests use them.
void buildshapeplanes(const diza &c, cubeplanes &p);
// Recomputes the corners of a diza from very old maps, whose shapes were
// stored as face planes.
void cornersfromplanes(diza &c);
