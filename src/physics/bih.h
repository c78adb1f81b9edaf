// Bounding interval hierarchies: rays against the triangles of a model, so
// that shots and lightmap shadows follow a map model's shape, not its box.
//
// A `bihtree` holds one `bihmesh` record per collision mesh. The model code
// fills the records (transform, triangles, vertices, texture, flags) and
// hands them to the constructor once; the tree copies the records, keeps
// pointers to the vertex and index data (which must outlive it) and builds,
// per mesh, quantised triangle boxes, each triangle's corner and edges, and
// a tree of 24-byte nodes that bound their subtrees. Every coordinate of the
// tree is in the model's own space ("tree space"); each mesh's vertices stay
// in their own space and are never transformed again.
//
// Tree-space coordinates are stored as signed 16-bit whole units: a model
// reaching beyond +-32767 gets an empty tree (rays miss it) and a warning.
//
// Threads: build on the main thread (never while several light workers
// run); a finished tree is read-only, so any number of threads may cast
// rays through it at once.
#pragma once

#include "shared/containers.h"
#include "shared/matrix.h"
#include "shared/vec.h"

struct gltexture;

// Triangles one mesh record may hold: child links carry 14-bit indices.
enum { bihmaxtris = 16384 };

// A triangle's box in whole tree-space units: lowest then highest corner.
struct bihtribox
{
    short lo[3], hi[3];
};
static_assert(sizeof(bihtribox) == 12, "triangle boxes are 12 bytes");

// A triangle as a ray test wants it, in mesh space: its first corner and
// the two edges from it, one fetch where the indices and vertices are four.
struct bihleaf
{
    vec3f a, e1, e2;   // corner 0, corner 1 - corner 0, corner 2 - corner 0
};

// One node: two children and the planes that bound them along one axis.
struct bihnode
{
    enum
    {
        indexmask = 0x3FFF, // triangle index or forward node offset
        axisshift = 14,     // child[0]: axis in bits 14..15
        leftleaf = 0x4000,  // child[1]: the left child is a triangle
        rightleaf = 0x8000  // child[1]: the right child is a triangle
    };
    short lo[3], hi[3];   // the box of every triangle box below; first, as the box test reads 16 bytes
    // Left child's largest, right child's smallest coordinate: whole units,
    // kept as floats so that the walk does not convert them.
    float split[2];
    ushort child[2];

    int axis() const { return child[0] >> axisshift; }
    int childindex(int i) const { return child[i] & indexmask; }
    bool isleaf(int i) const { return (child[1] & (leftleaf << i)) != 0; }
};
static_assert(sizeof(bihnode) == 24, "nodes are 24 bytes");

// One collision mesh. The model code fills xform, the triangle and vertex
// pointers and counts, tex and flags; the tree's build fills the rest.
struct bihmesh
{
    enum
    {
        noclip = 0x1,    // only shadow rays test this mesh
        alphatest = 0x2, // hits honour the texture's alpha mask
        cullface = 0x4   // non-shadow rays hit only triangles facing them
    };
    // Mesh to tree space: axes orthogonal and uniformly scaled.
    mat3x4f xform;
    mat3x4f invxform;
    mat3f xformnorm, invxformnorm;   // the axes of xform and invxform, normalised
    float scale = 1, invscale = 1;   // length of xform's first axis, its inverse
    const bihnode *nodes = nullptr;  // this mesh's run, root first
    int numnodes = 0;
    const ushort *tris = nullptr;    // three vertex indices per triangle
    const bihtribox *tribbs = nullptr;
    const bihleaf *leaves = nullptr;
    int numtris = 0;
    const uchar *pos = nullptr;      // 3 floats at the start of each vertex
    const uchar *tc = nullptr;       // 2 floats at the start of each vertex
    int posstride = 0, tcstride = 0;
    gltexture *tex = nullptr;        // alpha mask source for alphatest
    int flags = 0;
    vec3f bbmin{1e16f}, bbmax{-1e16f};  // tree-space box, at least 0.125 thick

    // Vertex i of triangle t, in mesh space.
    vec3f vertex(int t, int i) const
    {
        vec3f v;
        memcpy(&v, pos + size_t(tris[3 * t + i]) * posstride, sizeof(v));
        return v;
    }
};

struct bihtree
{
    bihmesh *meshes = nullptr;     // owned copies; meshes without triangles are dropped
    int nummeshes = 0;
    bihnode *nodes = nullptr;      // every mesh's run, owned
    int numnodes = 0;
    bihtribox *tribbs = nullptr;   // every mesh's triangle boxes in order, and one spare; owned
    bihleaf *leaves = nullptr;     // the same triangles' leaf records, owned
    int numtris = 0;
    vec3f bbmin{1e16f}, bbmax{-1e16f};
    vec3f centre;
    float radius = 0;     // half the box diagonal
    float rayradius = 0;  // larger squared length of bbmin and bbmax: a sphere about the origin

    // Builds the tree of the meshes. A mesh over `bihmaxtris` triangles is
    // cut into several records.
    explicit bihtree(const growarray<bihmesh> &list);
    ~bihtree();
    bihtree(const bihtree &) = delete;
    bihtree &operator=(const bihtree &) = delete;

    // A ray in tree space (origin, unit direction) up to maxdist; true on the
    // first triangle hit found, with its distance (dist untouched on a miss).
    // The first hit is usually, not always, the nearest. mode: ray flags;
    // `rayshadow` rays also see no-clip meshes and both sides of one-sided ones.
    bool traceray(const vec3f &o, const vec3f &ray, float maxdist, float &dist, int mode) const;
    // The near-to-far walk of one mesh's nodes from node over [tmin, tmax];
    // o, ray and invray in tree space.
    bool traversenodes(const bihmesh &m, const vec3f &o, const vec3f &ray, const vec3f &invray, float maxdist, float &dist, int mode, const bihnode *node, float tmin, float tmax) const;
    // Triangle tri of m against a ray in mesh space; dist in tree space.
    bool triintersect(const bihmesh &m, int tri, const vec3f &mo, const vec3f &mray, float maxdist, float &dist, int mode) const;

private:
    void build(bihmesh &m, ushort *indices, int numindices, const ivec3 &lo, const ivec3 &hi);
    bihnode *nextnode = nullptr;  // build only: the next free node
};

struct worldent;

// A ray (origin, unit direction) against one map-model entity's model up to
// maxdist (0: unlimited), honouring the model's collide or shadow setting and
// the entity's no-collision or no-shadow flag; builds the model's tree on
// first need. True with the distance when hit.
bool raymapmodel(const worldent &e, const vec3f &o, const vec3f &ray, float maxdist, float &dist, int mode);
