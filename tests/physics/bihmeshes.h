// Meshes for the bounding-interval-hierarchy tests, and the reference they are
// checked against: a plain Möller-Trumbore test of every triangle.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "physics/bih.h"

// Vertices and triangles that `bihmesh` records point into.
struct testmesh
{
    std::vector<vec3f> verts;
    std::vector<ushort> tris;
    mat3x4f xform;
    int flags = 0;

    int numtris() const { return int(tris.size() / 3); }
    bihmesh record() const
    {
        bihmesh m;
        m.xform = xform;
        m.tris = tris.data();
        m.numtris = numtris();
        m.pos = reinterpret_cast<const uchar *>(verts.data());
        m.posstride = sizeof(vec3f);
        m.flags = flags;
        return m;
    }
    // Triangle t's corners in tree space.
    void corners(int t, vec3f c[3]) const
    {
        for(int i = 0; i < 3; i++) c[i] = xform.transform(verts[tris[3 * t + i]]);
    }
};

// n triangles of random size and orientation in a cube of side `extent`;
// each triangle's corners lie within `size` of its first.
inline testmesh trianglesoup(int n, float extent, float size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-extent / 2, extent / 2), off(-size, size);
    testmesh m;
    for(int t = 0; t < n; t++)
    {
        vec3f a(pos(rng), pos(rng), pos(rng));
        m.verts.push_back(a);
        m.verts.push_back(a + vec3f(off(rng), off(rng), off(rng)));
        m.verts.push_back(a + vec3f(off(rng), off(rng), off(rng)));
        for(int i = 0; i < 3; i++) m.tris.push_back(ushort(m.verts.size() - 3 + i));
    }
    return m;
}

// A sphere of the given radius in rings × segments quads, two triangles each
// (the ones at the poles are degenerate), facing outwards.
inline testmesh tessellatedsphere(int rings, int segments, float radius)
{
    testmesh m;
    for(int r = 0; r <= rings; r++)
    {
        float phi = float(M_PI) * r / rings;
        for(int s = 0; s < segments; s++)
        {
            float theta = 2 * float(M_PI) * s / segments;
            m.verts.push_back(vec3f(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)) * radius);
        }
    }
    for(int r = 0; r < rings; r++)
        for(int s = 0; s < segments; s++)
        {
            ushort a = ushort(r * segments + s), b = ushort(r * segments + (s + 1) % segments),
                   c = ushort(a + segments), d = ushort(b + segments);
            for(ushort i : {a, c, b, b, c, d}) m.tris.push_back(i);
        }
    return m;
}

// Every distance in [0, maxdist] at which the ray meets a triangle of the
// meshes, by Möller-Trumbore on the tree-space corners, both sides counted.
inline std::vector<float> bruteforcehits(const std::vector<const testmesh *> &meshes, const vec3f &o, const vec3f &d, float maxdist)
{
    std::vector<float> hits;
    for(const testmesh *m : meshes)
        for(int t = 0; t < m->numtris(); t++)
        {
            vec3f c[3];
            m->corners(t, c);
            vec3f e1 = c[1] - c[0], e2 = c[2] - c[0], p = d.cross(e2);
            double det = e1.dot(p);
            if(std::fabs(det) < 1e-12) continue;
            vec3f s = o - c[0], q = s.cross(e1);
            double u = s.dot(p) / det, v = d.dot(q) / det, dist = e2.dot(q) / det;
            if(u < 0 || v < 0 || u + v > 1 || dist < 0 || dist > maxdist) continue;
            hits.push_back(float(dist));
        }
    return hits;
}
