// Normals, tangent frames and welding of model meshes: face-summed and
// smoothed normals, the sign rule of tangent frames and their 16-bit form,
// and welded vertex counts checked against counts made here without the
// welding table and against assimp's reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "models/modelgeom.h"
#include "testfiles.h"

namespace {

// A skeletal-style record: position, normal and texture coordinate in one
// 40-byte record, with blend data after them.
struct skelrecord
{
    vec3f pos, norm;
    vec2f tc;
    int blend = 0, interpslot = 0;
};
static_assert(sizeof(skelrecord) == 40, "the skeletal record is 40 bytes");

void expectnear(const vec3f &v, const vec3f &want, float eps = 1e-5f)
{
    EXPECT_NEAR(v.x, want.x, eps);
    EXPECT_NEAR(v.y, want.y, eps);
    EXPECT_NEAR(v.z, want.z, eps);
}

void expectnear(const quatf &q, const quatf &want, float eps = 1e-5f)
{
    for(int i = 0; i < 4; i++) EXPECT_NEAR(q[i], want[i], eps) << "component " << i;
}

// The axes a tangent frame rotates x, y and z onto.
void frameaxes(const quatf &q, vec3f &t, vec3f &b, vec3f &n)
{
    t = q.rotate(vec3f(1, 0, 0));
    b = q.rotate(vec3f(0, 1, 0));
    n = q.rotate(vec3f(0, 0, 1));
}

} // namespace

TEST(ModelGeometry, TangentPacking)
{
    struct
    {
        float c;
        short want;
    } cases[] = {{1.0f, 32767}, {-1.0f, -32768}, {0.0f, 0}, {0.5f, 16383}, {-0.5f, -16384}, {mirroredtangentw, -1}};
    for(const auto &k : cases) EXPECT_EQ(packtangentcomponent(k.c), k.want) << k.c;
}

TEST(ModelGeometry, TangentSignRule)
{
    // (w in, handedness, w out); x, y, z follow any negation.
    struct
    {
        float w, handedness, want;
        bool negated;
    } cases[] = {
        {0.5f, 1, 0.5f, false},   {-0.5f, 1, 0.5f, true},     {0.0f, 0, 0.0f, false},
        {0.5f, -1, -0.5f, true},  {-0.5f, -1, -0.5f, false},  {0.0f, -1, mirroredtangentw, true},
        {-1e-7f, -1, mirroredtangentw, false},
    };
    for(const auto &k : cases)
    {
        quatf q(0.1f, 0.2f, 0.3f, k.w);
        fixtangentsign(q, k.handedness);
        EXPECT_FLOAT_EQ(q.w, k.want) << k.w << " " << k.handedness;
        EXPECT_FLOAT_EQ(q.x, k.negated ? -0.1f : 0.1f) << k.w << " " << k.handedness;
        EXPECT_FLOAT_EQ(q.z, k.negated ? -0.3f : 0.3f) << k.w << " " << k.handedness;
    }
}

TEST(ModelGeometry, TangentFrames)
{
    // A unit quad in the xy plane facing +z, split in two triangles, with u
    // along x and v along y; then with u mirrored, then turned a quarter
    // about z (u along y, v along -x).
    const vec3f pos[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const meshtri tris[2] = {{{0, 1, 2}}, {{0, 2, 3}}};
    struct
    {
        const char *what;
        vec2f tc[4];
        vec3f tangent, bitangent;
        bool mirrored;
    } cases[] = {
        {"u along x", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {1, 0, 0}, {0, 1, 0}, false},
        {"u mirrored", {{1, 0}, {0, 0}, {0, 1}, {1, 1}}, {-1, 0, 0}, {0, -1, 0}, true},
        {"u along y", {{0, 1}, {0, 0}, {1, 0}, {1, 1}}, {0, 1, 0}, {-1, 0, 0}, false},
    };
    for(const auto &k : cases)
    {
        SCOPED_TRACE(k.what);
        vertmeshvert verts[4];
        skelrecord skel[4];
        for(int i = 0; i < 4; i++)
        {
            verts[i].pos = skel[i].pos = pos[i];
            skel[i].tc = k.tc[i];
        }
        buildvertnormals(verts, 4, tris, 2);
        buildskelnormals(skel, 4, tris, 2);
        quatf frames[4], skelframes[4];
        calcverttangents(frames, verts, k.tc, 4, tris, 2);
        calcskeltangents(skelframes, skel, 4, tris, 2);
        for(int i = 0; i < 4; i++)
        {
            expectnear(verts[i].norm, vec3f(0, 0, 1));
            expectnear(skelframes[i], frames[i], 0);
            vec3f t, b, n;
            frameaxes(frames[i], t, b, n);
            // The rotation keeps the tangent and the normal; the stored
            // bitangent is normal x tangent and the sign of w says whether the
            // texture's own bitangent points the other way.
            // (A mirrored frame's w is moved off 0, which turns its axes by
            // a few parts in 100000.)
            expectnear(t, k.tangent, 1e-4f);
            expectnear(n, vec3f(0, 0, 1), 1e-4f);
            expectnear(b, vec3f(0, 0, 1).cross(k.tangent), 1e-4f);
            EXPECT_EQ(frames[i].w < 0, k.mirrored);
            if(k.mirrored)
            {
                EXPECT_LE(frames[i].w, mirroredtangentw);
                EXPECT_LT(packtangentcomponent(frames[i].w), 0);
            }
        }
        if(!k.mirrored && k.tangent.x == 1) expectnear(frames[0], quatf(0, 0, 0, 1));
    }
}

TEST(ModelGeometry, FaceNormals)
{
    // Two triangles of a tent (a 1 x 1 floor triangle facing +z and a 2 x 2
    // one facing +x) share vertex 0: its normal leans toward the larger one.
    // Vertex 5 lies only on a triangle of no area and keeps a zero normal.
    vertmeshvert verts[7] = {};
    const vec3f pos[7] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 0, 2}, {5, 5, 5}, {6, 6, 6}};
    for(int i = 0; i < 7; i++) verts[i].pos = pos[i];
    const meshtri tris[3] = {{{0, 1, 2}}, {{0, 3, 4}}, {{5, 6, 6}}};
    buildvertnormals(verts, 7, tris, 3);
    expectnear(verts[1].norm, vec3f(0, 0, 1));
    expectnear(verts[3].norm, vec3f(1, 0, 0));
    expectnear(verts[0].norm, vec3f(4, 0, 1) * (1 / std::sqrt(17.0f)));
    EXPECT_TRUE(verts[5].norm.iszero());
    EXPECT_TRUE(verts[6].norm.iszero());

    // A tangent frame of a vertex with no normal and no tangent is a finite
    // quaternion.
    vec2f tcs[7] = {};
    quatf frames[7];
    calcverttangents(frames, verts, tcs, 7, tris, 3);
    for(int k = 0; k < 4; k++) EXPECT_TRUE(std::isfinite(frames[5][k]));
}

TEST(ModelGeometry, SmoothedNormals)
{
    // Two triangles meeting at a right angle along the edge (0,0,0)-(0,1,0),
    // each with its own copies of the edge's vertices: one faces +z, the
    // other -x. A third triangle elsewhere shares nothing.
    const vec3f pos[9] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, -1},
                          {9, 9, 9}, {10, 9, 9}, {9, 10, 9}};
    const meshtri tris[3] = {{{0, 1, 2}}, {{3, 4, 5}}, {{6, 7, 8}}};
    const vec3f up(0, 0, 1), side(-1, 0, 0), shared = vec3f(-1, 0, 1) * (1 / std::sqrt(2.0f));
    struct
    {
        const char *what;
        float cutoff;
        bool smoothed;
    } cases[] = {
        {"cutoff cos 60", std::cos(60 * float(M_PI) / 180), false},
        {"cutoff cos 100", std::cos(100 * float(M_PI) / 180), true},
        {"cutoff 2", 2, false},
    };
    for(const auto &k : cases)
    {
        SCOPED_TRACE(k.what);
        vertmeshvert verts[9] = {};
        skelrecord skel[9];
        for(int i = 0; i < 9; i++) verts[i].pos = skel[i].pos = pos[i];
        smoothvertnormals(verts, 9, tris, 3, k.cutoff);
        smoothskelnormals(skel, 9, tris, 3, k.cutoff);
        // The edge's vertices of either triangle.
        for(int i : {0, 2}) expectnear(verts[i].norm, k.smoothed ? shared : up);
        for(int i : {3, 4}) expectnear(verts[i].norm, k.smoothed ? shared : side);
        // Corners off the shared edge keep their own face's normal.
        expectnear(verts[1].norm, up);
        expectnear(verts[5].norm, side);
        for(int i = 6; i < 9; i++) expectnear(verts[i].norm, up);
        for(int i = 0; i < 9; i++) expectnear(skel[i].norm, verts[i].norm, 0);
    }
}

namespace {

// A generated mesh as a reader lists it: triangle corners over a grid of
// positions with texture coordinates and normals from small sets, so that
// many corners repeat exactly and some share a position but not the rest.
struct soup
{
    std::vector<vertmeshvert> verts;
    std::vector<vec2f> tcs;
    std::vector<meshtri> tris;
};

soup makesoup(int numtris, unsigned seed)
{
    soup s;
    unsigned r = seed;
    auto next = [&r](int n) {
        r = r * 1103515245u + 12345u;
        return int((r >> 16) % unsigned(n));
    };
    // Half a grid cell each, so that no triangle is degenerate.
    static const int halves[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {1, 1}, {0, 1}}};
    for(int i = 0; i < numtris; i++)
    {
        int x = next(4), y = next(3), z = next(2), half = next(2), offset = next(2);
        meshtri t;
        for(int k = 0; k < 3; k++)
        {
            vertmeshvert v;
            v.pos = vec3f((x + halves[half][k][0]) * 0.25f, (y + halves[half][k][1]) * 0.5f, float(z));
            v.norm = vec3f(0, 0, next(2) ? 1.0f : -1.0f);
            s.verts.push_back(v);
            // One mapping with two offsets, one per triangle: every triangle
            // has the same tangent directions, which assimp's reader
            // compares as well.
            s.tcs.push_back(vec2f(v.pos.x + offset * 0.5f, v.pos.y));
            t.vert[k] = ushort(s.verts.size() - 1);
        }
        s.tris.push_back(t);
    }
    return s;
}

typedef std::tuple<float, float, float, float, float, float, float, float> cornerkey;

cornerkey keyof(const soup &s, int i)
{
    const vertmeshvert &v = s.verts[i];
    return cornerkey(v.pos.x, v.pos.y, v.pos.z, s.tcs[i].x, s.tcs[i].y, v.norm.x, v.norm.y, v.norm.z);
}

// Welds a list of meshes into one normal-layout buffer as a static group does.
struct weldresult
{
    growarray<vertlayoutnormal> verts;
    growarray<ushort> indices;
    std::vector<modelgeom::weldrange> ranges;
    std::vector<int> added;
};

void weldall(const std::vector<const soup *> &meshes, weldresult &out)
{
    int total = 0;
    for(const soup *s : meshes) total += int(s->verts.size());
    int size = 128;
    while(size < total) size *= 2;
    if(size * 3 < total * 4) size *= 2;
    std::vector<int> table(size, -1);
    for(const soup *s : meshes)
    {
        auto record = [s](int i) {
            vertlayoutnormal v;
            v.pos = s->verts[i].pos;
            v.tc = s->tcs[i];
            v.norm = s->verts[i].norm;
            return v;
        };
        modelgeom::weldrange r;
        out.added.push_back(modelgeom::weldmesh(s->tris.data(), int(s->tris.size()), record, out.verts.length,
                                                out.indices, out.verts, table.data(), size, r));
        out.ranges.push_back(r);
    }
}

} // namespace

TEST(ModelGeometry, WeldingSmallCases)
{
    // Corner lists of one triangle pair: (position, texture coordinate) per
    // corner, and the vertices and indices welding must give.
    struct
    {
        const char *what;
        std::vector<std::pair<vec3f, vec2f>> corners;
        int wantverts;
        std::vector<int> wantindices;
    } cases[] = {
        {"identical corners share a vertex",
         {{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{0, 1, 0}, {0, 1}}, {{0, 0, 0}, {0, 0}}, {{0, 1, 0}, {0, 1}}, {{1, 1, 0}, {1, 1}}},
         4, {0, 1, 2, 0, 2, 3}},
        {"one position, two texture coordinates",
         {{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{0, 1, 0}, {0, 1}}, {{0, 0, 0}, {0.5f, 0}}, {{0, 1, 0}, {0, 1}}, {{1, 1, 0}, {1, 1}}},
         5, {0, 1, 2, 3, 2, 4}},
        {"a repeated triangle",
         {{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{0, 1, 0}, {0, 1}}, {{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{0, 1, 0}, {0, 1}}},
         3, {0, 1, 2, 0, 1, 2}},
    };
    for(const auto &k : cases)
    {
        SCOPED_TRACE(k.what);
        soup s;
        for(size_t i = 0; i < k.corners.size(); i++)
        {
            vertmeshvert v;
            v.pos = k.corners[i].first;
            v.norm = vec3f(0, 0, 1);
            s.verts.push_back(v);
            s.tcs.push_back(k.corners[i].second);
        }
        s.tris = {{{0, 1, 2}}, {{3, 4, 5}}};
        weldresult w;
        weldall({&s}, w);
        EXPECT_EQ(w.added[0], k.wantverts);
        ASSERT_EQ(w.indices.length, 6);
        for(int i = 0; i < 6; i++) EXPECT_EQ(w.indices[i], k.wantindices[i]) << i;
        EXPECT_EQ(w.ranges[0].lowvert, 0);
        EXPECT_EQ(w.ranges[0].highvert, k.wantverts - 1);
        EXPECT_EQ(w.ranges[0].indexcount, 6);
    }
}

TEST(ModelGeometry, WeldingAcrossMeshes)
{
    // Three generated meshes, the second a copy of the first: the copy adds
    // no vertex and draws from the first mesh's range.
    soup a = makesoup(300, 1), b = a, c = makesoup(200, 2);
    weldresult w;
    weldall({&a, &b, &c}, w);

    std::set<cornerkey> distinct[3];
    for(int i = 0; i < int(a.verts.size()); i++) distinct[0].insert(keyof(a, i));
    distinct[1] = distinct[0];
    for(int i = 0; i < int(c.verts.size()); i++) distinct[2].insert(keyof(c, i));
    std::set<cornerkey> firsttwo = distinct[0], all = distinct[0];
    all.insert(distinct[2].begin(), distinct[2].end());

    EXPECT_EQ(w.added[0], int(distinct[0].size()));
    EXPECT_EQ(w.added[1], 0);
    EXPECT_EQ(w.added[2], int(all.size() - firsttwo.size()));
    EXPECT_EQ(w.verts.length, int(all.size()));
    EXPECT_EQ(w.ranges[1].firstvert, w.added[0]);
    EXPECT_LT(w.ranges[1].lowvert, w.ranges[1].firstvert);
    EXPECT_EQ(w.ranges[1].firstindex, 900);
    EXPECT_EQ(w.ranges[2].firstvert, w.added[0]);

    // Every index names a record equal to its corner, and each mesh's range
    // holds its indices.
    const soup *meshes[3] = {&a, &b, &c};
    for(int m = 0; m < 3; m++)
    {
        const soup &s = *meshes[m];
        const modelgeom::weldrange &r = w.ranges[m];
        for(size_t t = 0; t < s.tris.size(); t++)
            for(int k = 0; k < 3; k++)
            {
                int index = w.indices[r.firstindex + int(t) * 3 + k];
                ASSERT_GE(index, r.lowvert);
                ASSERT_LE(index, r.highvert);
                const vertlayoutnormal &v = w.verts[index];
                int corner = s.tris[t].vert[k];
                ASSERT_EQ(cornerkey(v.pos.x, v.pos.y, v.pos.z, v.tc.x, v.tc.y, v.norm.x, v.norm.y, v.norm.z), keyof(s, corner));
            }
    }
}

TEST(ModelGeometry, WeldedCountMatchesAssimp)
{
    if(!havetool("assimp")) SKIP_MISSING("assimp-utils is not installed");
    // The generated mesh as an OBJ file with one position, texture
    // coordinate and normal per corner: assimp's reader joins identical
    // vertices, which is what welding does.
    soup s = makesoup(500, 7);
    weldresult w;
    weldall({&s}, w);
    std::string path = std::string(testing::TempDir()) + "ghmodels_weld_" + std::to_string(getpid()) + ".obj";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for(const vertmeshvert &v : s.verts) fprintf(f, "v %.9g %.9g %.9g\n", v.pos.x, v.pos.y, v.pos.z);
    for(const vec2f &t : s.tcs) fprintf(f, "vt %.9g %.9g\n", t.x, t.y);
    for(const vertmeshvert &v : s.verts) fprintf(f, "vn %.9g %.9g %.9g\n", v.norm.x, v.norm.y, v.norm.z);
    for(const meshtri &t : s.tris)
    {
        fprintf(f, "f");
        for(int k = 0; k < 3; k++) fprintf(f, " %d/%d/%d", t.vert[k] + 1, t.vert[k] + 1, t.vert[k] + 1);
        fprintf(f, "\n");
    }
    fclose(f);
    std::string info = commandoutput("assimp info '" + path + "' 2>&1");
    remove(path.c_str());
    int vertices = -1;
    size_t at = info.find("Vertices:");
    ASSERT_NE(at, std::string::npos) << info;
    sscanf(info.c_str() + at, "Vertices: %d", &vertices);
    EXPECT_EQ(w.verts.length, vertices);
    EXPECT_LT(w.verts.length, int(s.verts.size()));
}
