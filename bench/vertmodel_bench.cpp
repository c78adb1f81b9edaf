// Vertex-model geometry: welding 100 K and 1 M triangle corners into a static
// buffer (the cost per corner should stay flat: the open table stays under
// three quarters full) and interpolating a 1533-vertex animated mesh for 16
// distinct animation states, as a crowd in one frame asks.
#include <benchmark/benchmark.h>

#include <vector>

#include "models/vertmodel.h"

namespace
{
    // A bent grid of 240 x 250 positions (60000 vertices, each listed with one of
    // two texture coordinates) in triangles picked spread over the grid.
    struct corners
    {
        std::vector<vertmeshvert> verts;
        std::vector<vec2f> tcs;
        std::vector<meshtri> tris;
    };

    corners makecorners(int numcorners)
    {
        corners c;
        for(int y = 0; y < 250; y++)
            for(int x = 0; x < 240; x++)
            {
                vertmeshvert v;
                // Positions as a model file gives them: not whole numbers,
                // whose float bits would all fall in a few table slots.
                v.pos = vec3f(x * 0.137f + 0.01f, y * 0.241f - 3.3f, ((x * y) % 7) * 0.173f + 0.5f);
                v.norm = vec3f(0, 0, 1);
                c.verts.push_back(v);
                c.tcs.push_back(vec2f(x / 240.0f + ((x + y) % 2) * 0.5f, y / 250.0f));
            }
        unsigned r = 12345;
        for(int i = 0; i < numcorners / 3; i++)
        {
            r = r * 1103515245u + 12345u;
            int base = int((r >> 8) % (239u * 249u)), x = base % 239, y = base / 239;
            int a = y * 240 + x;
            c.tris.push_back({{ushort(a), ushort(a + 1), ushort(a + 240)}});
        }
        return c;
    }

    void BM_weld(benchmark::State &state)
    {
        corners c = makecorners(int(state.range(0)));
        int total = int(c.verts.size()), size = 128;
        while(size < total) size *= 2;
        if(size * 3 < total * 4) size *= 2;
        std::vector<int> table(size);
        auto record = [&c](int i) {
            vertlayoutnormal v;
            v.pos = c.verts[i].pos;
            v.tc = c.tcs[i];
            v.norm = c.verts[i].norm;
            return v;
        };
        for(auto _ : state)
        {
            std::fill(table.begin(), table.end(), -1);
            growarray<ushort> indices;
            growarray<vertlayoutnormal> vertices;
            modelgeom::weldrange range;
            benchmark::DoNotOptimize(modelgeom::weldmesh(c.tris.data(), int(c.tris.size()), record, 0, indices,
                                                         vertices, table.data(), size, range));
        }
        state.SetItemsProcessed(state.iterations() * int64_t(c.tris.size()) * 3);
        state.SetComplexityN(state.range(0));
    }
    BENCHMARK(BM_weld)->Arg(100000)->Arg(1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

    void BM_blendframes(benchmark::State &state)
    {
        const int numverts = 1533, frames = 40;
        bool tangents = state.range(0) != 0;
        vertmodel::vertmeshgroup g;
        g.framecount = frames;
        vertmodel::vertmesh &m = *new vertmodel::vertmesh();
        m.group = &g;
        g.meshes.add(&m);
        m.numverts = numverts;
        m.verts = new vertmodel::vert[size_t(numverts) * frames];
        m.tangentframes = new quatf[size_t(numverts) * frames];
        for(int f = 0; f < frames; f++)
            for(int j = 0; j < numverts; j++)
            {
                m.verts[f * numverts + j].pos = vec3f(float(j % 37), float(j / 37), float(f));
                m.verts[f * numverts + j].norm = vec3f(0, 0, 1);
            }
        std::vector<unsigned char> staged(size_t(numverts) * 32);
        int stride = tangents ? 28 : 32;
        for(auto _ : state)
            for(int s = 0; s < 16; s++)
            {
                partanimstate as;
                as.cur.frame1 = s;
                as.cur.frame2 = s + 1;
                as.cur.t = 0.3f;
                as.prev.frame1 = s + 20;
                as.prev.frame2 = s + 21;
                as.prev.t = 0.6f;
                as.blend = 0.5f;
                m.blendframes(as, tangents, staged.data(), stride);
                benchmark::ClobberMemory();
            }
        state.SetItemsProcessed(state.iterations() * 16 * numverts);
    }
    BENCHMARK(BM_blendframes)->Arg(0)->Arg(1);
}
