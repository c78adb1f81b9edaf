// Reading OBJ text: a grid of 100 K and 1 M triangles as quads with texture
// coordinates and normals. Welding costs one table probe per face corner, so
// the time per face should stay flat as the file grows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "models/obj.h"

namespace
{
    // A side x side grid of positions fanned into quads, two triangles each;
    // meshes of at most 60 K vertices, as 16-bit indices allow.
    std::string gridtext(int triangles)
    {
        int quads = triangles / 2, side = 240;
        std::string s;
        char line[128];
        for(int y = 0; y <= side; y++)
            for(int x = 0; x <= side; x++)
            {
                snprintf(line, sizeof(line), "v %.4f %.4f %.4f\nvt %.4f %.4f\nvn 0 0 1\n", x * 0.37, y * 0.41,
                         (x * y % 7) * 0.13, x / float(side), y / float(side));
                s += line;
            }
        int row = side + 1;
        for(int q = 0; q < quads; q++)
        {
            if(q % (side * side) == 0) s += "g part\n";
            int cell = q % (side * side), x = cell % side, y = cell / side;
            int a = y * row + x + 1, b = a + 1, c = a + row + 1, d = a + row;
            snprintf(line, sizeof(line), "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c, d, d, d);
            s += line;
        }
        return s;
    }

    void BM_objload(benchmark::State &state)
    {
        std::string text = gridtext(int(state.range(0)));
        for(auto _ : state)
        {
            vertmodel::vertmeshgroup g;
            benchmark::DoNotOptimize(parseobj(text.data(), text.size(), &g, 2));
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    BENCHMARK(BM_objload)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}
