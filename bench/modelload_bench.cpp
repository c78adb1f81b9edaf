// Loading a model of many meshes: an OBJ of N one-triangle groups becomes N
// meshes with one skin each, loaded through loadmodel as the game does (the
// file read, the meshes, the skins and their shaders resolved) and freed
// again. Every step is linear in the meshes, so the time per group
// ("per_group", seconds) should stay flat from 1 K to 100 K groups.
// No window: textures are the model inspector's plain records.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "models/models.h"
#include "nullgl.h"
#include "script/script.h"
#include "shared/files.h"

namespace
{
    // A package folder of its own, with one model per group count.
    const std::string &packagefolder()
    {
        static std::string folder;
        if(!folder.empty()) return folder;
        char tmpl[] = "/tmp/modelloadbenchXXXXXX";
        if(!mkdtemp(tmpl)) abort();
        folder = tmpl;
        initargidents();
        usenullgl();
        registerpackagefolder(folder.c_str());
        return folder;
    }

    std::string groupsmodel(int groups)
    {
        std::string folder = packagefolder(), name = "groups" + std::to_string(groups);
        std::string dir = folder + "/packages/models/" + name;
        std::string cmd = "mkdir -p '" + dir + "'";
        if(system(cmd.c_str())) abort();
        FILE *f = fopen((dir + "/tris.obj").c_str(), "wb");
        if(!f) abort();
        fputs("v 0 0 0\nv 1 0 0\nv 0 1 0\n", f);
        for(int i = 0; i < groups; i++) fprintf(f, "g g%d\nf 1 2 3\n", i);
        fclose(f);
        return name;
    }

    void BM_modelload_groups(benchmark::State &state)
    {
        int groups = int(state.range(0));
        std::string name = groupsmodel(groups);
        for(auto _ : state)
        {
            model *m = loadmodel(name.c_str());
            if(!m)
            {
                state.SkipWithError("the model did not load");
                break;
            }
            benchmark::DoNotOptimize(m);
            clearmodels();
        }
        state.SetItemsProcessed(state.iterations() * groups);
        state.counters["per_group"] = benchmark::Counter(double(groups), benchmark::Counter::kIsIterationInvariantRate |
                                                                             benchmark::Counter::kInvert);
    }
    BENCHMARK(BM_modelload_groups)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
}
