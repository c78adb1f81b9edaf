// Frame-animated mesh groups generated for the vertex-model tests, filled the
// way the readers of frame-animated files fill them.
#pragma once

#include <string>
#include <vector>

#include "models/vertmodel.h"
#include "shared/strings.h"

namespace vertfixture {

// The box of the model fixtures: x and y in -1..1, z from 0 to its top,
// every face its own four corners (24 vertices, 12 triangles) with the face's
// texture square; frame f raises the top by f.
inline vertmodel::vertmesh *box(vertmodel::vertmeshgroup *g, int frames, const char *name = "box")
{
    static const int faces[6][4][3] = {
        {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}},   {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, 0}, {1, -1, 0}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, 0}, {-1, 1, 0}, {-1, 1, 1}, {1, 1, 1}},
        {{-1, 1, 0}, {-1, -1, 0}, {-1, -1, 1}, {-1, 1, 1}}, {{1, -1, 0}, {1, 1, 0}, {1, 1, 1}, {1, -1, 1}},
    };
    static const float square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    vertmodel::vertmesh *m = new vertmodel::vertmesh();
    m->group = g;
    m->name = dupstring(name);
    m->numverts = 24;
    m->numtris = 12;
    m->verts = new vertmodel::vert[size_t(frames) * 24];
    m->texcoords = new vec2f[24];
    m->tris = new vertmodel::tri[12];
    for(int f = 0; f < frames; f++)
        for(int i = 0; i < 6; i++)
            for(int k = 0; k < 4; k++)
            {
                const int *c = faces[i][k];
                m->verts[f * 24 + i * 4 + k].pos = vec3f(float(c[0]), float(c[1]), c[2] ? 4.0f + f : 0.0f);
            }
    for(int i = 0; i < 6; i++)
    {
        for(int k = 0; k < 4; k++) m->texcoords[i * 4 + k] = vec2f(square[k][0], square[k][1]);
        m->tris[2 * i] = {{ushort(4 * i), ushort(4 * i + 1), ushort(4 * i + 2)}};
        m->tris[2 * i + 1] = {{ushort(4 * i), ushort(4 * i + 2), ushort(4 * i + 3)}};
    }
    return m;
}

// The same box with every triangle corner a vertex of its own (36), as a
// reader that copies corners lists it.
inline vertmodel::vertmesh *boxcorners(vertmodel::vertmeshgroup *g, int frames, const char *name = "corners")
{
    vertmodel::vertmesh *b = box(g, frames);
    vertmodel::vertmesh *m = new vertmodel::vertmesh();
    m->group = g;
    m->name = dupstring(name);
    m->numverts = 36;
    m->numtris = 12;
    m->verts = new vertmodel::vert[size_t(frames) * 36];
    m->texcoords = new vec2f[36];
    m->tris = new vertmodel::tri[12];
    for(int t = 0; t < 12; t++)
        for(int k = 0; k < 3; k++)
        {
            int from = b->tris[t].vert[k], to = 3 * t + k;
            for(int f = 0; f < frames; f++) m->verts[f * 36 + to] = b->verts[f * 24 + from];
            m->texcoords[to] = b->texcoords[from];
            m->tris[t].vert[k] = ushort(to);
        }
    delete b;
    return m;
}

// A group of the given meshes' kinds ("box", "corners") with normals built
// from the faces, and tags given per frame as (name, position in frame 0);
// each tag climbs by f in frame f and turns a quarter about z per frame.
inline vertmodel::vertmeshgroup *group(const char *name, int frames, const std::vector<std::string> &meshes,
                                       const std::vector<std::pair<std::string, vec3f>> &tags = {})
{
    vertmodel::vertmeshgroup *g = new vertmodel::vertmeshgroup();
    g->name = dupstring(name);
    g->framecount = frames;
    for(const std::string &kind : meshes)
    {
        vertmodel::vertmesh *m = kind == "corners" ? boxcorners(g, frames, kind.c_str()) : box(g, frames, kind.c_str());
        m->buildnormals();
        g->meshes.add(m);
    }
    g->tagcount = int(tags.size());
    if(g->tagcount)
    {
        g->tags = new vertmodel::frametag[size_t(frames) * g->tagcount];
        for(int f = 0; f < frames; f++)
            for(int i = 0; i < g->tagcount; i++)
            {
                vertmodel::frametag &t = g->tags[f * g->tagcount + i];
                if(!f) t.name = dupstring(tags[i].first.c_str());
                static const vec3f axes[4][2] = {{{1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {-1, 0, 0}}, {{-1, 0, 0}, {0, -1, 0}}, {{0, -1, 0}, {1, 0, 0}}};
                t.transform = mat3x4f(axes[f % 4][0], axes[f % 4][1], vec3f(0, 0, 1), tags[i].second + vec3f(0, 0, float(f)));
            }
    }
    return g;
}

} // namespace vertfixture
