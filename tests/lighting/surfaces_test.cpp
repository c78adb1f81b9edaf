// Face surfaces in a diza's extension: runs reuse the room between their
// neighbours, are packed when they do not fit, and old maps' partly hidden
// lit quads with a repeated lightmap corner become triangles.
#include <gtest/gtest.h>

#include <vector>

#include "lighting/surfaces.h"
#include "world/testworld.h"
#include "world/world.h"

namespace
{
    // Vertex k of face f is told apart by its x (100 f + k) and u.
    facevert mark(int face, int k) { return {ushort(100 * face + k), 0, 0, ushort(1000 * face + k), 0, 0}; }

    std::vector<facevert> run(int face, int count)
    {
        std::vector<facevert> v;
        for(int k = 0; k < count; k++) v.push_back(mark(face, k));
        return v;
    }

    facesurf litsurface(int count) { return {{6, 0}, 0, uchar(0x20 | count)}; }

    // Every face's run holds its own vertices and no two runs overlap.
    void expectruns(const diza &c, const int *counts)
    {
        std::vector<int> owner(c.ext->maxverts, -1);
        for(int f = 0; f < 6; f++)
        {
            const facesurf &s = c.ext->surfaces[f];
            ASSERT_EQ(s.numverts & 0x0f, counts[f]) << "face " << f;
            for(int k = 0; k < counts[f]; k++)
            {
                int at = s.verts + k;
                ASSERT_LT(at, c.ext->maxverts) << "face " << f;
                EXPECT_EQ(owner[at], -1) << "face " << f << " overlaps face " << owner[at];
                owner[at] = f;
                EXPECT_EQ(c.ext->verts()[at].x, 100 * f + k) << "face " << f << " vertex " << k;
                EXPECT_EQ(c.ext->verts()[at].u, 1000 * f + k) << "face " << f << " vertex " << k;
            }
        }
    }

    // A diza whose extension holds exactly `capacity` slots with the given
    // faces' runs at the given starts.
    void layout(diza &c, int capacity, std::initializer_list<std::pair<int, int>> faces, int count = 4)
    {
        freecubeextra(c);
        cubeextra *e = growcubeextra(c, capacity);
        for(facesurf &s : e->surfaces) s = defaultfacesurf;
        for(const auto &f : faces)
        {
            e->surfaces[f.first] = litsurface(count);
            e->surfaces[f.first].verts = uchar(f.second);
            for(int k = 0; k < count; k++) e->verts()[f.second + k] = mark(f.first, k);
        }
    }
}

class surface_store : public TestWorld
{
};

TEST_F(surface_store, runsstaypackedandintact)
{
    struct
    {
        const char *name;
        int capacity;
        std::initializer_list<std::pair<int, int>> before;
        int face;
        int start, capacityafter;
        bool moved;   // the extension was replaced
        int laterstart;   // where the next face with vertices starts after
    } cases[] = {
        // room between faces 0 and 2: used in place
        {"gap", 12, {{0, 0}, {2, 8}}, 1, 4, 12, false, 8},
        // no room in a full array: faces 0, 1 stay, face 2 at 8, face 3 after it
        {"face 2 between full faces", 12, {{0, 0}, {1, 4}, {3, 8}}, 2, 8, 16, true, 12},
        // room at the end after the last face
        {"after the last face", 16, {{0, 0}, {1, 4}}, 5, 8, 16, false, -1},
        // earlier faces scattered: packed from 0 before the new run
        {"earlier faces packed", 20, {{0, 8}, {1, 16}, {4, 0}}, 2, 8, 20, false, 12},
        // a later face stored below an earlier one must not be overwritten
        {"later face below earlier ones", 8, {{0, 4}, {5, 0}}, 1, 4, 12, true, 8},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        diza &d = worldroot[0];
        layout(d, c.capacity, c.before);
        const cubeextra *old = d.ext;
        std::vector<facevert> v = run(c.face, 4);
        setcubesurface(d, c.face, litsurface(4), v.data(), 4);
        int counts[6] = {};
        for(const auto &f : c.before) counts[f.first] = 4;
        counts[c.face] = 4;
        expectruns(d, counts);
        EXPECT_EQ(d.ext->surfaces[c.face].verts, c.start);
        EXPECT_EQ(d.ext->maxverts, c.capacityafter);
        EXPECT_EQ(d.ext != old, c.moved);
        if(c.laterstart >= 0)
            for(int f = c.face + 1; f < 6; f++)
                if(counts[f])
                {
                    EXPECT_EQ(d.ext->surfaces[f].verts, c.laterstart);
                    break;
                }
    }
}

TEST_F(surface_store, twolayerfacescounttwice)
{
    diza &d = worldroot[0];
    layout(d, 8, {{0, 0}});
    // face 1 with 3 vertices on two layers: 6 slots
    std::vector<facevert> v = run(1, 6);
    facesurf s = {{6, 7}, 0, uchar(0x80 | 0x60 | 3)};
    setcubesurface(d, 1, s, v.data(), 6);
    EXPECT_EQ(d.ext->surfaces[1].verts, 4);
    // storing face 0 again with 5 vertices moves face 1's whole 6-slot run
    std::vector<facevert> w = run(0, 5);
    setcubesurface(d, 0, litsurface(5), w.data(), 5);
    const cubeextra &e = *d.ext;
    EXPECT_EQ(e.surfaces[0].verts, 0);
    EXPECT_EQ(e.surfaces[1].verts, 5);
    for(int k = 0; k < 6; k++) EXPECT_EQ(e.verts()[5 + k].x, 100 + k);
}

TEST_F(surface_store, freshextensionsreadthedefaultsurface)
{
    diza &d = worldroot[1];
    ASSERT_EQ(d.ext, nullptr);
    resetcubesurfaces(d);
    ASSERT_NE(d.ext, nullptr);
    for(const facesurf &s : d.ext->surfaces)
    {
        EXPECT_EQ(s.lmid[0], 2);
        EXPECT_EQ(s.lmid[1], 0);
        EXPECT_EQ(s.numverts, 0x20);
    }
    // A face stored into a diza without extension: the others default.
    diza &e = worldroot[2];
    std::vector<facevert> v = run(3, 4);
    setcubesurface(e, 3, litsurface(4), v.data(), 4);
    for(int f = 0; f < 6; f++)
    {
        if(f == 3) continue;
        EXPECT_EQ(e.ext->surfaces[f].numverts, 0x20) << f;
    }
    EXPECT_EQ(e.ext->surfaces[3].verts, 0);
    EXPECT_EQ(e.ext->verts()[2].x, 302);
}

// After a map's lightmap block, surfaces naming pages the map lacks turn
// unlit, and a run past its extension's end is dropped.
TEST_F(surface_store, loadedsurfacesarechecked)
{
    diza &d = worldroot[0];
    layout(d, 8, {{0, 0}, {1, 4}});
    d.ext->surfaces[0].lmid[0] = 6 + 3;   // page 3
    d.ext->surfaces[0].lmid[1] = 6 + 2;   // page 2
    d.ext->surfaces[1].verts = 6;         // 6..9 passes the 8 slots
    d.ext->surfaces[2].lmid[0] = 5;       // reserved ids stay
    checkloadedsurfaces(worldroot, 3);
    EXPECT_EQ(d.ext->surfaces[0].lmid[0], 0);
    EXPECT_EQ(d.ext->surfaces[0].lmid[1], 8);
    EXPECT_EQ(d.ext->surfaces[1].numverts, defaultfacesurf.numverts);
    EXPECT_EQ(d.ext->surfaces[1].lmid[0], defaultfacesurf.lmid[0]);
    EXPECT_EQ(d.ext->surfaces[2].lmid[0], 5);
}

namespace
{
    // The ramp of the faces tests: its +z face has one corner lowered, and
    // a solid diza above hides the triangle lying on the top plane, so only
    // the second triangle (vis 2) shows.
    class fixquad_surfaces : public TestWorld
    {
    protected:
        diza &place(const ivec3 &p, int size, uint face = facessolid)
        {
            ivec3 o;
            int s;
            diza &c = findcubeat(p, size, o, s);
            if(c.children) dropchildren(c);
            setfaces(c, face);
            return c;
        }
    };
}

TEST_F(fixquad_surfaces, partlyhiddenlitquadsbecometriangles)
{
    struct
    {
        const char *name;
        bool hidden;       // the neighbour above hides one triangle
        int lmid;
        bool repeated;     // vertices 1 and 2 share lightmap coordinates
        bool layers;
        int count;         // vertices after the fix-up
        int order[6];      // marks of the vertices left, by place
    } cases[] = {
        {"one triangle shows", true, 6, true, false, 3, {0, 2, 3}},
        {"two layers", true, 6, true, true, 3, {0, 2, 3, 4, 6, 7}},
        {"both triangles show", false, 6, true, false, 4, {0, 1, 2, 3}},
        {"no repeated corner", true, 6, false, false, 4, {0, 1, 2, 3}},
        {"unlit", true, 2, true, false, 4, {0, 1, 2, 3}},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        makeworld(10, facesempty);
        diza &d = place(ivec3(256, 64, 64), 64);
        d.edges[8] = 0x40;
        place(ivec3(256, 64, 128), 64, c.hidden ? facessolid : facesempty);
        ASSERT_EQ(facevisibleparts(d, 5, ivec3(256, 64, 64), 64), c.hidden ? 2 : 3);
        int n = c.layers ? 8 : 4;
        std::vector<facevert> v = run(5, n);
        for(facevert &fv : v) fv.v = 0;
        for(int k = 0; k < n; k++) v[k].u = ushort(10 * k);
        if(c.repeated) v[2].u = v[1].u;
        facesurf s = {{uchar(c.lmid), 0}, 0, uchar((c.layers ? 0xe0 : 0x20) | 4)};
        setcubesurface(d, 5, s, v.data(), n);
        fixquadsurfaces(worldroot, ivec3(0, 0, 0), mapsize / 2);
        const facesurf &after = d.ext->surfaces[5];
        EXPECT_EQ(after.numverts & 0x0f, c.count);
        EXPECT_EQ(after.numverts & 0xf0, s.numverts & 0xf0);
        int total = c.count * (c.layers ? 2 : 1);
        for(int k = 0; k < total; k++) EXPECT_EQ(d.ext->verts()[after.verts + k].x, 500 + c.order[k]) << "place " << k;
    }
}
