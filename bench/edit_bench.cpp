// A delete of 32 x 32 x 32 cubes at grid 8 out of a solid floor, committed:
// the local edit (with its undo entry) and the same edit received from
// another player (no undo entry), so the undo bookkeeping's share shows.
// Also the undo of that delete. With a display (run under xvfb-run) the
// commit rebuilds vertex arrays; without one only the cubes change.
#include <benchmark/benchmark.h>

#include "edit/dizaops.h"
#include "edit/editmode.h"
#include "edit/editop.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "world/world.h"

#include "benchgl.h"

namespace
{
    void startgl()
    {
        static bool tried = false;
        if(tried) return;
        tried = true;
        openbenchwindow("edit bench", 320, 240);
    }

    // The lower half of a world of 1024 solid, its geometry built.
    void makefloor()
    {
        if(worldroot) freecubeoctet(worldroot);
        mapscale = 10;
        mapsize = 1 << mapscale;
        worldroot = newcubeoctet(facesempty, matair);
        for(int i = 0; i < 4; i++) solidfaces(worldroot[i]);
        resetcubeplanecache();
        trimundos(0);
        forceundostep();
        commitedit(true);
    }

    editsel block()
    {
        editsel s;
        s.origin = ivec3(384, 384, 256);
        s.size = ivec3(32, 32, 32);
        s.grid = 8;
        s.orient = 5;
        s.facexsize = s.faceysize = 64;
        return s;
    }

    void deleteblock(benchmark::State &state)
    {
        startgl();
        bool local = state.range(0) != 0;
        for(auto _ : state)
        {
            state.PauseTiming();
            makefloor();
            editsel s = block();
            state.ResumeTiming();
            delcubeop(s, local);
            commitedit();
        }
        state.SetLabel(local ? "local, with undo" : "received, no undo");
    }
    BENCHMARK(deleteblock)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

    void undodelete(benchmark::State &state)
    {
        startgl();
        editmode = true;
        editinview = 0;
        for(auto _ : state)
        {
            state.PauseTiming();
            makefloor();
            cursel = block();
            delcubeop(cursel, true);
            state.ResumeTiming();
            undostep(undolist, redolist, 11);
        }
        editmode = false;
    }
    BENCHMARK(undodelete)->Unit(benchmark::kMillisecond);
}
