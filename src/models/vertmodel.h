// Vertex-animated models: the base of the md2, md3 and obj formats.
//
// Such a file gives each mesh's vertex positions and normals anew for every
// animation frame, and its tags (named attachment frames) for every frame.
// A `vertmodel::vertmesh` holds one mesh's frames; a
// `vertmodel::vertmeshgroup` holds a file's meshes and tags and owns the GL
// buffers. A static group (one frame) welds equal vertices into one vertex
// buffer built once. An animated group interpolates positions and normals
// (or tangent frames) on the processor for each distinct animation state and
// keeps up to `maxvertbufs` such buffers, so instances in the same state
// share one upload. All buffers of a group share one element buffer and one
// layout: with a normal (32 bytes) or, while a skin of the drawing part has
// a normal map and `bumpmodels` is on, with a packed tangent frame (28).
//
// Readers fill a group made by their `newmeshes` (frame and tag counts,
// tags, meshes with verts, texcoords, tris and their counts) and may build
// or smooth normals for meshes their file gave none (models/modelgeom.h).
// Everything here trusts what they filled: a reader refuses a file whose
// triangles name a vertex at or beyond its mesh's count. Only the total
// beyond 16-bit indices is caught here, when the buffers are built.
//
// Main thread only.
#pragma once

#include "models/animmodel.h"
#include "models/modelgeom.h"

// Cached vertex buffers of one animated group.
enum { maxvertbufs = 16 };

struct vertmodel : animmodel
{
    typedef vertmeshvert vert;
    typedef meshtri tri;

    // One tag in one frame; only frame 0's entries carry names.
    struct frametag
    {
        char *name = nullptr;   // owned
        mat3x4f transform;
    };

    // One cached vertex buffer and the animation state it holds; a fresh or
    // cleaned entry holds no state (cur.frame1 -1).
    struct vertbufentry
    {
        uint vertbuf = 0;       // GL buffer name, 0 when none
        partanimstate as;
        int millis = 0;         // gamemillis of its last use
        vertbufentry() { as.cur.frame1 = as.prev.frame1 = -1; }
    };

    struct vertmesh;
    struct vertmeshgroup;

    explicit vertmodel(const char *name) : animmodel(name) {}
    // These formats mirror the y axis.
    bool flipy() const override { return true; }
};

struct vertmodel::vertmesh : animmodel::mesh
{
    vert *verts = nullptr;           // framecount x numverts; frame f at f x numverts
    vec2f *texcoords = nullptr;      // numverts, the same in every frame
    quatf *tangentframes = nullptr;  // framecount x numverts; built on first need
    tri *tris = nullptr;             // numtris
    int numverts = 0, numtris = 0;
    // Where the mesh lies in the group's buffers.
    int firstvert = 0, firstindex = 0, indexcount = 0;
    ushort lowvert = 0, highvert = 0;  // the range of vertex indices its indices use

    // Frees the arrays (owned, allocated with new[]).
    ~vertmesh() override;

    // Frame 0's vertices under m widen the box.
    void calcbb(vec3f &bbmin, vec3f &bbmax, const mat3x4f &m) const override;
    // Frame 0's positions, the texture coordinates and the triangles.
    void genbih(bihmesh &m) const override;
    int vertexcount() const override { return numverts; }
    int trianglecount() const override { return numtris; }

    // Normals from the faces for every frame of its group (files without
    // normals).
    void buildnormals();
    // Tangent frames for every frame of its group, unless they exist.
    void calctangents();

    // Welds the mesh's corners into a static buffer's vertex and index lists
    // (normal or tangent layout), sharing table with the group's earlier
    // meshes; offset is the list's length before. Returns the vertices added.
    int genvbo(growarray<ushort> &indices, int offset, growarray<vertlayoutnormal> &vertices, int *table, int tablesize);
    int genvbo(growarray<ushort> &indices, int offset, growarray<vertlayouttangent> &vertices, int *table, int tablesize);

    // Writes the mesh's vertices for an animation state into dst (a buffer of
    // stride-byte records, at the mesh's first vertex): positions at 0, the
    // normal or the packed tangent frame at 20; texture coordinates stay.
    void blendframes(const partanimstate &as, bool tangents, uchar *dst, int stride) const;
};

struct vertmodel::vertmeshgroup : animmodel::meshgroup
{
    int framecount = 0;            // frames in the file
    frametag *tags = nullptr;      // framecount x tagcount; tag i of frame f at f x tagcount + i
    int tagcount = 0;              // tags per frame
    vertbufentry vertbufs[maxvertbufs];  // a static group uses entry 0 only
    uint indexbuf = 0;             // shared by every entry; 0: the buffers must be (re)built
    bool hastangents = false;      // the layout the buffers were built for
    int vertcount = 0;             // vertices in a vertex buffer
    int vertstride = 0;            // 28 or 32
    uchar *stagedverts = nullptr;  // animated groups: vertcount x vertstride interpolated bytes
    bool toolarge = false;         // refused: more vertices than 16-bit indices reach

    vertmeshgroup() {}
    // Frees the tags, the GL buffers and the staging bytes, then the meshes.
    ~vertmeshgroup() override;

    int lookuptag(const char *name) const override;
    void tagtransform(const part *p, int tag, const mat3x4f &m, mat3x4f &out) const override;
    int numframes() const override { return framecount; }
    void cleanup() override;
    void preload(part *p) override;
    void render(const partanimstate *as, float pitch, const vec3f &axis, const vec3f &forward, dynent *d, part *p) override;
    int numtags() const override { return tagcount; }
    const char *tagname(int i) const override { return i >= 0 && i < tagcount && tags ? tags[i].name : nullptr; }

    // The tag's transform for an animation state, in world units for part p.
    void calctagmatrix(const part *p, int tag, const partanimstate &as, mat4f &out) const;
    // Builds the element buffer, layout and (static groups) the welded vertex
    // buffer into entry e; with a built element buffer only e gets a name.
    void genvbo(bool tangents, vertbufentry &e);
    // The cache entry an animation state draws from (render's choice).
    vertbufentry &findvertbuf(const partanimstate &as);
    // The buffers a state draws from, built and uploaded as needed; null
    // when the group cannot be drawn. tangents: the layout wanted.
    vertbufentry *updatevertbuf(const partanimstate &as, bool tangents);
    // Binds an entry's buffers with the attributes of the group's layout
    // (only positions for shape-only passes); bone attributes off.
    void bindattribs(const vertbufentry &e, bool shapeonly) const;
    // One mesh's triangles from the bound buffers, counted in the frame's
    // statistics.
    void drawmesh(const vertmesh &m) const;
};

// Whether a cached state may be drawn for another: the same frames (and
// weight, when they differ) and the same blend from the previous frames.
bool samevertanimstate(const partanimstate &cached, const partanimstate &as);
