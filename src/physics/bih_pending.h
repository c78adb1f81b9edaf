// Bounding interval hierarchies of models: the triangles of a model's
// collision meshes, for rays that must follow the model's shape.
//
// pending: physics builds the real hierarchy (nodes, triangle boxes and the
// ray walk); this interim one keeps the meshes it is given and their bounds,
// and no ray hits it.
#pragma once

#include "shared/containers.h"
#include "shared/matrix.h"
#include "shared/vec.h"

struct gltexture;

// One collision mesh, filled by the model code: its transform into the
// model's space, its triangles (three vertex indices each) and the vertices
// they index, and how rays treat it.
struct bihmesh
{
    enum
    {
        noclip = 0x1,    // only shadow rays test this mesh
        alphatest = 0x2, // hits honour the texture's alpha mask
        cullface = 0x4   // non-shadow rays hit only front faces
    };
    mat3x4f xform;
    gltexture *tex = nullptr;
    int flags = 0;
    const ushort *tris = nullptr;
    int numtris = 0;
    const uchar *pos = nullptr;  // 3 floats at the start of each vertex
    int posstride = 0;
    const uchar *tc = nullptr;   // 2 floats at the start of each vertex
    int tcstride = 0;
};

struct bihtree
{
    growarray<bihmesh> meshes;
    vec3f bbmin{1e16f, 1e16f, 1e16f}, bbmax{-1e16f, -1e16f, -1e16f};
    // The larger squared length of bbmin and bbmax: a sphere about the
    // model's origin that a ray must meet before the tree is walked.
    float radius = 0;

    bihtree() {}
    // Builds the hierarchy of the meshes (copied; their vertices must stay).
    explicit bihtree(const growarray<bihmesh> &meshes);

    // A ray in model space (origin, unit direction) up to limit; true with the
    // distance of the nearest triangle hit. Meshes marked not to collide are
    // skipped unless the ray is a shadow ray (rayflags).
    bool traceray(const vec3f &o, const vec3f &ray, float limit, float &dist, int mode) const;
};
