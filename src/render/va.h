// The world's vertex arrays: static world geometry on the GPU.
//
// A vertex array belongs to the octree diza that starts a subtree; it holds
// that subtree's visible faces as 16-bit indexed triangles over its own
// vertices, sorted into element ranges that each draw with one variant slot,
// lightmap texture and environment map. Arrays nest: an array's children are
// the arrays of subtrees inside its own. The vertices, world indices and sky
// indices of many arrays are packed into shared GL buffers; each buffer keeps
// a count of the arrays that use it and is deleted when the last one goes.
//
// Every vertex is a 32-byte `worldvertex`. While an array is being built its
// normal and tangent bytes are unsigned (value + 128, so 128 is zero); the
// copy into the pending vertex buffer turns them into signed bytes.
//
// The full rebuild (`rebuildgeometry`) throws every array away and builds the
// world again; editing destroys the arrays of changed cubes and rebuilds only
// those (`buildvas` keeps the rest). Main thread only, with the GL context
// current for anything that touches buffers.
#pragma once

// The octree's face merging and map reading take the normal codes from here.
#include "gl/glfuncs.h"
#include "render/normals.h"
#include "shared/containers.h"
#include "shared/geom.h"

struct cubeentlinks;
struct diza;
struct materialsurface;
struct occlusionquery;

// The layout of every world vertex buffer (all attributes stride 32):
// position (slot 0), normal (slot 4, 3 signed normalised bytes and a pad),
// texture coordinate (slot 2), lightmap coordinate (slot 3, shorts not
// normalised: 0..32767 spans the lightmap texture), tangent with the
// bitangent's sign in w (slot 5, 4 signed normalised bytes).
struct worldvertex
{
    vec3f pos;
    uchar norm[4];
    vec2f tc;
    short lm[2];
    uchar tangent[4];
};
static_assert(sizeof(worldvertex) == 32, "world vertices are 32 bytes");

// One texture batch of an array. Its indices lie together in the index
// buffer, first list then second list; the first holds the triangles that do
// not face the shadow-map light, the second those that do (alpha faces are
// all in the first). Range k starts 2 x (counts[1] of ranges 0..k-1) bytes
// after the array's indexoffset.
struct elementrange
{
    ushort slotindex;    // variant slot; 0 is the sky slot
    ushort lightmapid;   // lightmap texture: 0..5 the reserved one-colour ones
    ushort envmapid;     // 0 none, 1 the slot's own, 2 the sky's, n >= 3 map n - 3
    uchar texgenaxis;    // 0..2 the faces' axis when the variant scrolls, else 3
    uchar layerkind;     // 0x20 ordinary, 0x60 the top layer of a blended face
    ushort counts[2];    // indices of the first list; of both lists together
    ushort lowvertex[2], highvertex[2];   // per list; 0xffff / 0 when empty
};

// A triangle or quad of an upward-facing face whose slot has a grass texture.
struct grassface
{
    vec3f corners[4];        // a triangle repeats its third corner
    int cornercount;
    vec4f lmuplane, lmvplane;   // lightmap u and v (0..1) as planes over x, y, z
    vec4f plane;             // unit normal and offset
    vec3f centre;
    float radius;
    float lowz, highz;
    ushort slotindex, lightmapid;
};

struct vertexarray
{
    vertexarray *parent = nullptr;       // the nearest enclosing array; null for a root
    growarray<vertexarray *> children;
    vertexarray *next = nullptr, *reflectnext = nullptr;   // this frame's visible lists
    ushort firstvertex = 0;              // the array's first vertex within its vertex buffer
    size_t indexoffset = 0, skyindexoffset = 0;   // byte offsets into the index buffers
    GLuint vertexbuffer = 0, indexbuffer = 0, skyindexbuffer = 0;   // 0 until uploaded
    ushort lowvertex = 0, highvertex = 0;   // in buffer numbering
    elementrange *ranges = nullptr;      // opaque, layer, back alpha, front alpha; owned
    materialsurface *materials = nullptr;   // owned
    int vertexcount = 0;
    int opaquetris = 0, opaqueranges = 0;
    int layertris = 0, layerranges = 0;
    int backalphatris = 0, backalpharanges = 0;
    int frontalphatris = 0, frontalpharanges = 0;
    int texturetypes = 0;     // bit n: a slot texture of type n; bit 7: an environment-mapped shader
    int edgeskyindices = 0;   // sky indices of the faces made at the world's edge
    int skytexindices = 0;    // sky indices of faces textured with slot 0
    int skysides = 0;         // bits 0..5 sides the sky faces face; bit 7 the box spans the diza
    int skyfloor = 0x7fffffff;   // lowest z of the sky faces
    int materialcount = 0;
    int viewdistance = 0;
    double edgeskyarea = 0;
    ivec3 origin;
    int size = 0;
    ivec3 vertexmin, vertexmax;     // own vertices
    ivec3 castermin, castermax;     // triangles facing the shadow-map light; inverted when none
    ivec3 materialmin, materialmax; // water, lava and glass surfaces
    ivec3 boundsmin = ivec3(-1, -1, -1), boundsmax = ivec3(-1, -1, -1);   // the subtree; stale while boundsmin.x < 0
    uchar frustumclass = 3, occlusionstate = 0;
    occlusionquery *query = nullptr;
    growarray<cubeentlinks *> modellinks;   // link records of cubes below that hold map models
    growarray<grassface> grassfaces;
    int mergeflags = 0;       // bit 0 merged faces were queued, bit 1 one had no vertices, bit 2 queued ones emitted here
    int highestmerge = 0;
    int nearlights = 0;
    uchar shadowreceiver = 0;

    int totaltris() const { return opaquetris + layertris + backalphatris + frontalphatris; }
};

// Every array in creation order; the top-level arrays in the order the
// partition finished them.
extern growarray<vertexarray *> allvertexarrays, rootvertexarrays;
// Totals over all arrays (vertices, triangles of every range kind, arrays).
extern int worldvertcount, worldtricount, vertexarraycount;
// When the world's geometry was last rebuilt in full (`totalmillis`).
extern int geometrystamp;

// Script settings: the most vertices per shared vertex buffer, and a debug
// message per uploaded buffer. The split of the world into arrays: an array
// is made for a subtree with more than `vafacemax` faces, or with at least
// `vafacemin` when its diza is `vacubesize` or larger. Persistent: add
// vertices where t-joints are. Changes (but for printvbo) rebuild.
extern int vbosize, printvbo, vafacemax, vafacemin, vacubesize, filltjoints;

// Pending buffer kinds: vertices, world indices, sky indices.
enum { pendingvertices = 0, pendingindices = 1, pendingskyindices = 2 };

// Uses of each shared GL buffer by name: the arrays whose data it holds.
struct vbouse
{
    int key;    // GL buffer name
    int uses;
};
extern chainedhash<vbouse, int, intkeyhash, intkeyequal> vbouses;

// Adds count elements of elemsize bytes to the pending buffer of that kind for
// the array; returns where the caller writes them (valid until the next call).
uchar *reservepending(vertexarray *va, int kind, int count, int elemsize);
// Elements of a kind reserved since its last upload.
int pendingcount(int kind);
// True when an array with that many vertices, world indices and sky indices
// does not fit the buffers being filled, which must then be uploaded first.
bool pendingoverflow(int vertices, int indices, int skyindices);
// Uploads the pending bytes of a kind (-1: all three in order) as one new GL
// buffer shared by the arrays waiting on it.
void uploadpending(int kind = -1);
// Drops one use of a buffer; the GL buffer goes with the last use. Unknown
// names are ignored.
void releasebuffer(GLuint name);

// Frees an array with its buffer uses, ranges, surfaces and list places.
// With reparent its children move up to its parent; the caller clears the
// diza's pointer.
void destroyva(vertexarray *va, bool reparent = true);
// Destroys the arrays of a whole octet's subtrees (no reparenting) and
// forgets their t-joint chains.
void clearvas(diza *octet);
// Recomputes an array's bounds from its own geometry, its children and its
// map models (without force only when stale), clamped to its diza.
void updatevabb(vertexarray *va, bool force = false);
// Copies the indices of all an array's ranges (buffer numbering, in range
// order: opaque, layer, back alpha, front alpha) and its vertices back from
// GL; false, reading nothing, when it has no vertex or index buffer.
bool readvertexarray(const vertexarray *va, growarray<ushort> &indices, growarray<worldvertex> &vertices);

// Writes the faces of every array's texture batches as "<name>.obj" with the
// material file "<name>.mtl", both below the home folder: shared positions and
// texture coordinates, one group and material per variant slot. Silent when a
// file cannot be opened. Script: `writeobj`.
void writeobj(const char *name);

// GL reset and shut-down: every world array and the renderer's query pools
// and world buffers.
void cleanupva();
// Throws every array away and builds the world again; with full also the
// environment maps, slot loading and emitter seeding. Script: `recalc`.
void rebuildgeometry(bool full);
// Partitions the octree and builds arrays for every subtree without one;
// the edit commit calls it after destroying the arrays of changed cubes.
void buildvas();
