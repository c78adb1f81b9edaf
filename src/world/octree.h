// The octree of cubes that is the world's geometry.
//
// The world is one cube of edge `mapsize` = 2^`mapscale` with its minimum corner
// at the origin. Every node of its octree is a `diza`: either a leaf or the
// owner of exactly eight children, allocated together as an octet. Child i of a
// diza at origin o with size s sits at o + (s/2) (i bit 0, i bit 1, i bit 2),
// so the child index is x bit + 2 y bit + 4 z bit. `worldroot` is the root's
// octet; there is no record for the root itself.
//
// A leaf's shape is twelve edge bytes, four per axis. Edge 4d + a + 2b runs
// along axis d at position a on the first other axis ((d + 1) mod 3) and b on
// the second ((d + 2) mod 3). Its low nibble is where the edge starts, its high
// nibble where it ends, both in eighths of the diza (0..8): 0x80 is a full edge.
// The same bytes read as three 32-bit face words (word d = edges 4d..4d+3, edge
// 4d lowest) make whole-diza tests cheap: all three 0x80808080 is solid, word 0
// equal to 0 is empty.
//
// Face orientations are 0..5: axis n / 2, side n % 2 (0 -x, 1 +x, 2 -y, 3 +y,
// 4 -z, 5 +z). Corners are numbered either by coordinate bits like children, or
// in the corner order of `cornerbits` that face corner lists use.
//
// Main thread only. Lighting workers read the tree while the main thread waits.
#pragma once

#include "shared/containers.h"
#include "shared/geom.h"

struct vertexarray;
struct cubeentlinks;

// Material word: volume field 0x1c (variant in the low two bits), clip field
// 0x60 (tested as material & 0xe0), and flags.
enum
{
    matair = 0,
    matwater = 0x04, matlava = 0x08, matglass = 0x0c,
    matnoclip = 0x20, matclip = 0x40, matgameclip = 0x60,
    matdeath = 0x100, matalpha = 0x400,
    matvolume = 0x1c, matclipfield = 0xe0
};

enum : uint { facesempty = 0, facessolid = 0x80808080u };

// One face's lighting surface: lightmap ids of both layers, the index of its
// first `facevert` (the file stores a vertex mask here instead), and the
// vertex count in bits 0..3 with layer flags in bits 4..7 (0x80: the vertices
// are stored twice, once per layer).
struct facesurf
{
    uchar lmid[2];
    uchar verts;
    uchar numverts;
};

// The default surface (first layer lightmap 2, no vertices, flag 0x20) given
// wherever surfaces are reset.
const facesurf defaultfacesurf = {{2, 0}, 0, 0x20};

// A face vertex: position in eighths within the 4096-unit block holding the
// diza, lightmap coordinates and an encoded normal.
struct facevert
{
    ushort x, y, z;
    ushort u, v;
    ushort norm;
};

// Per-diza render data, allocated only where needed. `maxverts` vertex slots
// follow the record in the same allocation.
struct cubeextra
{
    vertexarray *va;
    cubeentlinks *ents;
    facesurf surfaces[6];
    int tjoints;     // first t-joint record of the renderer, -1 for none
    int maxverts;

    facevert *verts() { return reinterpret_cast<facevert *>(this + 1); }
    const facevert *verts() const { return reinterpret_cast<const facevert *>(this + 1); }
};

struct diza
{
    diza *children;   // octet of children, null for a leaf
    cubeextra *ext;   // render data or null
    union
    {
        uchar edges[12];
        uint faces[3];
    };
    ushort texture[6];   // variant slot per orientation; 1 when fresh
    ushort material;
    uchar merged;        // bit n: face n is covered by a merged polygon
    uchar visible;       // bits 0..5 faces; 0x40 planes from those faces, 0x80 from a fresh test
};

// The world. `worldroot` is replaced by map loads, new maps and enlargements.
extern diza *worldroot;
extern int mapsize, mapscale;
// Octets allocated now, the root octet included; the progress total of
// whole-tree passes.
extern int cubeoctetcount;

// Coordinate bits (bit 0 x, bit 1 y, bit 2 z) of corner number k in the
// corner order.
extern const uchar cornerbits[8];
// The four corners (corner order) of each orientation, as a face polygon
// lists them.
extern const uchar facecorners[6][4];
// The four edges bounding each orientation: the two along the first other
// axis (low, high end of the second), then the two along the second.
extern const uchar faceedges[6][4];

// ---------------------------------------------------------------------------
// Shape predicates and edge access

inline int edgestart(uchar edge) { return edge & 0xf; }
inline int edgeend(uchar edge) { return edge >> 4; }
inline int edgeget(uchar edge, int end) { return end ? edge >> 4 : edge & 0xf; }
inline void edgeset(uchar &edge, int end, int value)
{
    edge = end ? uchar((edge & 0x0f) | (value << 4)) : uchar((edge & 0xf0) | value);
}

// Only word 0 is tested: everything that empties a diza clears all three.
inline bool isempty(const diza &c) { return c.faces[0] == 0; }
inline bool isentirelysolid(const diza &c)
{
    return c.faces[0] == facessolid && c.faces[1] == facessolid && c.faces[2] == facessolid;
}
inline void setfaces(diza &c, uint face) { c.faces[0] = c.faces[1] = c.faces[2] = face; }
inline void emptyfaces(diza &c) { setfaces(c, facesempty); }
inline void solidfaces(diza &c) { setfaces(c, facessolid); }

// Face n is flat and perpendicular to its axis.
inline bool flatface(const diza &c, int n)
{
    uint v = (c.faces[n >> 1] >> ((n & 1) * 4)) & 0x0f0f0f0fu;
    return v == (v & 0x0f) * 0x01010101u;
}
// Face n lies on the diza's own boundary plane.
inline bool faceatboundary(const diza &c, int n)
{
    uint w = c.faces[n >> 1];
    return n & 1 ? (w & 0xf0f0f0f0u) == 0x80808080u : (w & 0x0f0f0f0fu) == 0;
}
inline bool edgecollapsed(uchar edge) { return edgestart(edge) == edgeend(edge); }
// A face with area: not flat, or flat with neither pair of bounding edges
// collapsed.
inline bool facehasarea(const diza &c, int n)
{
    if(!flatface(c, n)) return true;
    const uchar *e = faceedges[n];
    if(edgecollapsed(c.edges[e[0]]) && edgecollapsed(c.edges[e[1]])) return false;
    if(edgecollapsed(c.edges[e[2]]) && edgecollapsed(c.edges[e[3]])) return false;
    return true;
}
// All four edges of axis d have length zero.
inline bool axiscollapsed(const diza &c, int d)
{
    uint w = c.faces[d];
    return ((w >> 4) ^ w) & 0x0f0f0f0fu ? false : true;
}
// Empties a diza that has no volume on some axis.
inline void checkcollapsed(diza &c)
{
    for(int d = 0; d < 3; d++) if(axiscollapsed(c, d)) { emptyfaces(c); return; }
}
// The shape rule of a leaf: on every axis each edge ends at or after its start,
// no end above 8, not all four edges of zero length.
inline bool validcubeshape(const diza &c)
{
    for(int d = 0; d < 3; d++)
    {
        if(axiscollapsed(c, d)) return false;
        for(int k = 0; k < 4; k++)
        {
            uchar e = c.edges[4 * d + k];
            if(edgeend(e) < edgestart(e) || edgeend(e) > 8) return false;
        }
    }
    return true;
}

// Nibble of the axis-d edge at corner i (coordinate bits).
inline int cornernibble(const diza &c, int i, int d)
{
    int a = (i >> ((d + 1) % 3)) & 1, b = (i >> ((d + 2) % 3)) & 1;
    return edgeget(c.edges[4 * d + a + 2 * b], (i >> d) & 1);
}
// Corner i (coordinate bits) in eighths.
inline ivec3 getcubecorner(const diza &c, int i)
{
    return ivec3(cornernibble(c, i, 0), cornernibble(c, i, 1), cornernibble(c, i, 2));
}
// Writes the three nibbles meeting at corner i; each value 0..8.
inline void setcubecorner(diza &c, int i, const ivec3 &v)
{
    for(int d = 0; d < 3; d++)
    {
        int a = (i >> ((d + 1) % 3)) & 1, b = (i >> ((d + 2) % 3)) & 1;
        edgeset(c.edges[4 * d + a + 2 * b], (i >> d) & 1, v[d]);
    }
}
// Coordinate-bit index of the corner at (a on the first other axis of d, b on
// the second, side on d), each 0 or 1.
inline int cornerindex(int d, int a, int b, int side)
{
    return (side << d) | (a << ((d + 1) % 3)) | (b << ((d + 2) % 3));
}
// As get/setcubecorner for a corner given relative to face axis d; the values
// are the (x, y, z) nibbles.
inline ivec3 cornervalues(const diza &c, int d, int a, int b, int side) { return getcubecorner(c, cornerindex(d, a, b, side)); }
inline void setcornervalues(diza &c, int d, int a, int b, int side, const ivec3 &v) { setcubecorner(c, cornerindex(d, a, b, side), v); }
// The nibble of the axis-d edge at a corner given in eighths (0 or 8 per axis).
inline int edgevalue(const diza &c, int d, const ivec3 &p)
{
    return edgeget(c.edges[4 * d + p[(d + 1) % 3] / 8 + 2 * (p[(d + 2) % 3] / 8)], p[d] / 8);
}
// The four edge bytes bounding orientation n, `faceedges` entry k in bits 8k.
inline uint faceedgebytes(const diza &c, int n)
{
    const uchar *e = faceedges[n];
    return uint(c.edges[e[0]]) | uint(c.edges[e[1]]) << 8 | uint(c.edges[e[2]]) << 16 | uint(c.edges[e[3]]) << 24;
}
inline void getfaceedges(const diza &c, int n, uchar out[4])
{
    for(int k = 0; k < 4; k++) out[k] = c.edges[faceedges[n][k]];
}

// Child index of the position at a child scale (diza size 2^scale).
inline int octastep(int x, int y, int z, int scale)
{
    return ((x >> scale) & 1) | (((y >> scale) & 1) << 1) | (((z >> scale) & 1) << 2);
}
inline int octastep(const ivec3 &p, int scale) { return octastep(p.x, p.y, p.z, scale); }

// ---------------------------------------------------------------------------
// Octets and extensions

// A new octet of eight leaves with `face` in all three words, textures 1 and
// the given material. Counts in `cubeoctetcount`. Never fails.
diza *newcubeoctet(uint face = facessolid, int material = matair);
// Frees an octet with every subtree, extension, vertex array and entity link
// below it; null is ignored.
void freecubeoctet(diza *c);
// Makes c a leaf: clears material, merged and visible, releases its extension
// and frees its children. With fixtex the textures are mipped from the
// children first, and below depth 0 a diza with any geometry under it turns
// its first word solid so its parent's mipping sees it. c's own faces are
// never changed at depth 0.
void dropchildren(diza &c, bool fixtex = false, int depth = 0);
// 1 for a leaf, else 1 plus the children's counts.
int countcubes(const diza &c);

// The diza's extension with room for at least n vertices. A new record takes
// over the old one's vertex array, entity links and t-joints; with keep the old
// surfaces and vertices are copied (zero surfaces when there was none),
// without it surfaces and vertices are left for the caller to fill.
cubeextra *growcubeextra(diza &c, int n, bool keep = false);
// A record with exactly n vertex slots whose links come from old (or none);
// not installed.
cubeextra *newcubeextra(const cubeextra *old, int n);
// Installs e as c's extension, freeing the previous record unless it is e.
void setcubeextra(diza &c, cubeextra *e);
// Frees the extension's memory only and clears the pointer.
void freecubeextra(diza &c);
// Gives a leaf without an extension an empty one and resets all six surfaces
// to the default surface.
void brightencube(diza &c);

// The face that really shows when face n is selected for texturing: a face at
// its boundary whose two opposite bounding edges are both collapsed onto one
// side shows that side's face of their axis instead.
int shownorient(const diza &c, int n);

// ---------------------------------------------------------------------------
// Lookups

// The diza of the given size containing pos (clamped into the world): size 0
// gives the leaf, a negative size stops at |size| without splitting, a positive
// size splits leaves down to it. Reports the diza's origin and size.
diza &findcubeat(const ivec3 &pos, int size, ivec3 &origin, int &dizasize);
// `findcubeat` reporting into `lookuporigin` and `lookupsize`, the diza that
// editing and `printcube` address.
diza &lookupcube(const ivec3 &pos, int size);
extern ivec3 lookuporigin;
extern int lookupsize;

// Octets of the walk in progress, for fast neighbour lookups: a recursive
// traversal stores each octet at `pathdepth` + 1 before visiting its cubes and
// steps back after. Entry k has cubes of size `mapsize` >> (k + 1); -1 means
// no traversal registered. One traversal at a time.
enum { maxpathdepth = 32 };
extern diza *pathstack[maxpathdepth];
extern int pathdepth;

// The diza across face n of c (at origin o with size): the neighbour leaf,
// possibly larger, or one of equal size when that is subdivided. Returns c
// itself when the neighbour would lie outside the world.
diza &adjacentcube(diza &c, int n, const ivec3 &o, int size, ivec3 &norigin, int &nsize);
// Material word of the leaf holding p; air outside the world.
int materialat(const ivec3 &p);

// ---------------------------------------------------------------------------
// Reshaping

// Gives a leaf eight children that keep its shape; true when they reproduce it
// exactly. fullcheck empties children that are not convex (and clears the
// exact result); brighten gives every non-empty child default surfaces. A diza
// with children is left alone (true).
bool splitcube(diza &c, bool fullcheck = false, bool brighten = false);
// Recomputes a parent's edges (and with withtex its textures) from its
// children.
void edgesfromchildren(diza &c, bool withtex = true);
// The texture face n of a parent shows, taken from its children.
int mipfacetexture(const diza &c, int n);
// Repairs a loaded octree: invalid leaves become empty, leaves larger than
// 4096 are split, children below size 1 are dropped. Call on `worldroot` with
// `mapsize` / 2.
void validateoctree(diza *c, int size);
// False when some corner of c's shape pokes out of its own clip planes.
bool cubeconvex(const diza &c);
// Collapses the children of c (at origin o, children of size h) back into one
// diza wherever nothing visible changes; true when the whole subtree became
// one diza. Leaves larger than 4096 are split first.
bool remipcube(diza &c, const ivec3 &o, int h);
// Remips the whole world and merges its faces. local: this player asked (in
// cooperative editing the others are told; the caller rebuilds the
// geometry); otherwise a remip received from another player, and the
// geometry is rebuilt here.
void remipall(bool local);
// When 1, remip keeps children whose faces on one side of the parent are
// partly visible and partly hidden.
extern int mipvis;

// The `printcube` command: four debug lines with the address, origin and size
// of the leaf at `lookuporigin` and its three face words.
void printcube();

// Services of the entity links this code calls.
// Releases a diza's entity-link record (unlinking its entities) and clears
// the pointer; c has an extension.
void freecubeentlinks(diza &c);
