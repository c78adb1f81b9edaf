// One 64 x 64 blend-brush stroke and the relight of the faces under it, as
// one repeat of the paint key does, on a floor of 16-unit dizas showing a
// two-layer texture: the stroke alternates between clearing a soft disc to
// the bottom layer and restoring it, so every repeat changes the blend.
// With a display (run under xvfb-run) the relit tiles go into the lightmap
// textures and the commit rebuilds the vertex arrays; without one only the
// tiles and surfaces change. The repeat comes every 30 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "edit/blendmap.h"
#include "edit/editop.h"
#include "gl/glfuncs.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "lighting/lightbake.h"
#include "lighting/lightmaps.h"
#include "world/world.h"

#include "benchgl.h"

namespace
{
    shaderprogram plain;
    texslot top{1}, bottom{2};
    vslot topvs, bottomvs;

    void makefloor()
    {
        static bool done = false;
        if(done) return;
        done = true;
        openbenchwindow("blend paint bench", 320, 240);
        while(slots.length < 3) slots.add(&top);
        while(vslots.length < 3) vslots.add(&topvs);
        slots[1] = &top;
        slots[2] = &bottom;
        vslots[1] = &topvs;
        vslots[2] = &bottomvs;
        top.loaded = bottom.loaded = true;
        top.shader = bottom.shader = &plain;
        topvs.slot = &top;
        bottomvs.slot = &bottom;
        top.variants = &topvs;
        bottom.variants = &bottomvs;
        topvs.layer = 2;
        plain.name = "stdworld";

        if(worldroot) freecubeoctet(worldroot);
        mapscale = 10;
        mapsize = 1 << mapscale;
        worldroot = newcubeoctet(facesempty, matair);
        for(int y = 0; y < 1024; y += 16)
            for(int x = 0; x < 1024; x += 16)
            {
                diza &c = lookupcube(ivec3(x, y, 496), 16);
                solidfaces(c);
                for(int f = 0; f < 6; f++) c.texture[f] = 1;
            }
        resetcubeplanecache();
        commitedit(true);
    }

    std::vector<uchar> softdisc()
    {
        std::vector<uchar> b(64 * 64);
        for(int y = 0; y < 64; y++)
            for(int x = 0; x < 64; x++)
            {
                float d = std::sqrt(float((x - 31.5f) * (x - 31.5f) + (y - 31.5f) * (y - 31.5f))) / 32;
                b[y * 64 + x] = uchar(d >= 1 ? 0 : 255 * (1 - d));
            }
        return b;
    }

    void paintstroke(benchmark::State &state)
    {
        makefloor();
        std::vector<uchar> brush = softdisc();
        freelightmaps();
        resetblendmap();
        int x = 200, y = 200, strokes = 0, relit = 0;
        for(auto _ : state)
        {
            // What one paint step does: stamp, then relight the brush's box.
            paintblendrect(brush.data(), x, y, 64, 64, strokes & 1 ? 3 : 4);
            relightblend(ivec3(2 * x - 2, 2 * y - 2, 0), ivec3(2 * x + 128 + 2, 2 * y + 128 + 2, mapsize));
            if(lightmaps.length) relit++;
            strokes++;
            // Fresh pages now and then, as a bake would leave them.
            if(lightmaps.length > 100)
            {
                state.PauseTiming();
                freelightmaps();
                state.ResumeTiming();
            }
        }
        // Strokes after which pages held relit tiles: all of them.
        state.counters["relit"] = double(relit) / std::max(strokes, 1);
        state.SetLabel(glversion ? "with GL" : "no GL");
    }
    BENCHMARK(paintstroke)->Unit(benchmark::kMillisecond);
}
