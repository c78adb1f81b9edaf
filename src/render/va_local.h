// Inside the vertex-array builder: the collector that gathers one array's
// faces, and what the builder reads of texture and variant slots.
#pragma once

#include "effects/matsurfs.h"
#include "render/va.h"
#include "world/merge.h"
#include "world/octree.h"

struct vslot;

// The batch a triangle goes to. alphakind: 0 none, 1 back, 2 front.
struct batchkey
{
    ushort slotindex, lightmapid, envmapid;
    uchar texgenaxis, layerkind, alphakind;

    bool operator==(const batchkey &o) const
    {
        return slotindex == o.slotindex && lightmapid == o.lightmapid && envmapid == o.envmapid &&
               texgenaxis == o.texgenaxis && layerkind == o.layerkind && alphakind == o.alphakind;
    }
};

struct batchkeyhash
{
    uint operator()(const batchkey &k) const { return uint(k.lightmapid) * 9741u + k.slotindex; }
};
struct batchkeyequal
{
    bool operator()(const batchkey &a, const batchkey &b) const { return a == b; }
};

// A batch's two index lists (not facing / facing the shadow-map light) and
// the lightmap texture to use in place of the key's: -1 the key is already
// listed, 0 none.
struct batchlists
{
    batchkey key;
    int replacement = 0;
    growarray<ushort> indices[2];
};

enum { maxworldvertices = 0xffff, maxworldindices = 0xffff, vertexhashsize = 8192, nochain = 0xffff };

// One array's worth of faces; a single global reused for every array.
struct vertexcollector
{
    // Vertex lookup: bucket heads, and per vertex the next one of its
    // bucket with its own hash, which most mismatches fail on. Vertex
    // numbers fit 16 bits (0xffff ends a chain), which keeps the heads in
    // the nearest cache.
    struct vertexlink
    {
        uint hash;
        ushort next;
    };
    ushort vhash[vertexhashsize];
    growarray<worldvertex> verts;
    growarray<vertexlink> chain;
    ivec3 origin;
    int size = 0;
    chainedhash<batchlists, batchkey, batchkeyhash, batchkeyequal> batches{1024};
    growarray<batchkey> keys;
    growarray<grassface> grassfaces;
    growarray<materialsurface> matsurfs;
    growarray<cubeentlinks *> modellinks;
    growarray<ushort> edgeskyindices, skytexindices;
    growarray<mergerun> edgeskybounds[6];
    int worldindices = 0, skyindices = 0;
    int skysides = 0, skyfloor = 0x7fffffff, skyarea = 0;
    vec3f castermin, castermax;

    // Index buffers of the last array's batches, handed to the next array's
    // new batches so that their lists do not grow from nothing again.
    struct sparelist
    {
        ushort *buf;
        int capacity;
    };
    growarray<sparelist> sparelists;

    vertexcollector() { clear(); }
    ~vertexcollector()
    {
        for(const sparelist &s : sparelists) free(s.buf);
    }
    // Back to empty for the next array.
    void clear();
    // The key's lists, created empty on first use.
    batchlists &batch(const batchkey &k)
    {
        if(batchlists *b = batches.find(k)) return *b;
        return newbatch(k);
    }
    batchlists &newbatch(const batchkey &k);
};
extern vertexcollector vc;

// Room for a polygon's corners, left uninitialised: the vector types zero
// themselves on construction, which for sixteen corners per face costs more
// than filling the few a face has.
template<class T, int N> struct cornerbuffer
{
    union
    {
        T at[N];
    };
    cornerbuffer() {}
    T &operator[](int i) { return at[i]; }
    const T &operator[](int i) const { return at[i]; }
    operator T *() { return at; }
    operator const T *() const { return at; }
};

// The index of an equal vertex in the collector or of v appended; -1 when
// full. A vertex with lightmap coordinates (0, 0) matches one that differs
// only there. hash: worldvertexhash(v), which a polygon works out for all
// its corners before it adds them.
int addworldvertex(const worldvertex &v, uint hash);
uint worldvertexhash(const worldvertex &v);
inline int addworldvertex(const worldvertex &v) { return addworldvertex(v, worldvertexhash(v)); }
// The fan triangles of one polygon (corner vertices and their indices) into
// the key's batch or the sky list, with the t-joint points from `tjoints`
// inserted on its edges; bit k of shadowmask puts fan triangle k in the
// shadow-casting list. Ends quietly when the collector is full.
void emittriangles(const batchkey &key, int orient, const worldvertex *corners, const int *idx, int n, int tjoints,
                   int shadowmask);

// Faces of a leaf into the collector. knownvis: the leaf's face visibility
// as `tjointleafvis` holds it, or -1 to work it out.
void emitcubefaces(diza &c, const ivec3 &o, int size, int knownvis = -1);
// One face polygon of n corners into the collector. faceverts: the stored
// vertices (lightmap coordinates, normals) or null; tjoints: the face's first
// t-joint point or -1; layer: 0x20, or 0x60 for the top layer of a blend.
void emitfacepolygon(const vslot &vs, int orient, const vec3f *pos, int slotindex, int lmid, const facevert *faceverts,
                     int n, int tjoints, int envmap, int grass, bool alpha, int layer);
// Unsigned build form to the signed bytes of the vertex buffer.
inline void signvertex(worldvertex &v)
{
    for(int k = 0; k < 4; k++)
    {
        v.norm[k] ^= 0x80;
        v.tangent[k] ^= 0x80;
    }
}

// Slots as the builder sees them.
// The variant of a face's index, its slot loaded.
const vslot &facevslot(int index);
// Drops what facevslot remembers; the collector's clear calls it, so that
// nothing is kept from one array to the next.
void forgetfacevslots();
// Size of the slot's first texture (the fallback texture when it has none).
void slottexsize(const vslot &vs, int &w, int &h);
// The slot's shader type bits (0 without a shader).
int slotshadertype(const vslot &vs);
// Bit (1 << type) for each texture type the slot has.
int slottexmask(const vslot &vs);
// The slot has a grass texture.
bool slothasgrass(const vslot &vs);
// What groups batches by shader: the name of the slot's shader ("" without
// one) and its parameter count.
const char *slotshadername(const vslot &vs);
int slotparamcount(const vslot &vs);

enum { shaderenvmapped = 0x2, slotenvmapbit = 1 << 7 };
