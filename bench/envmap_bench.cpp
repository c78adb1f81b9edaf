// One environment map rendered into a cube map (six faces drawn, read back,
// scaled, blurred and uploaded with their mip chains) in a 640 x 480 window,
// by face size exponent and supersampling exponent. Heavy on a software
// renderer: compare the sizes with each other, not with the frame time.
// Needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "gl/envmaps.h"
#include "gl/gl.h"
#include "shell/window.h"

#include "benchgl.h"

namespace
{
    bool startgl()
    {
        static int state = 0;
        if(state) return state > 0;
        state = -1;
        if(!openbenchwindow("envmap bench", 640, 480)) return false;
        state = 1;
        return true;
    }

    void renderenvmap(benchmark::State &state)
    {
        if(!startgl())
        {
            state.SkipWithError("no GL context");
            return;
        }
        int size = int(state.range(0)), blur = int(state.range(2));
        aaenvmap = int(state.range(1));
        for(auto _ : state)
        {
            GLuint tex = genenvmap(vec3f(512, 512, 512), size, blur);
            glDeleteTextures(1, &tex);
        }
    }
}

BENCHMARK(renderenvmap)
    ->ArgNames({"size", "aa", "blur"})
    ->Args({7, 0, 0})
    ->Args({7, 2, 0})
    ->Args({9, 0, 0})
    ->Args({9, 2, 0})
    ->Args({9, 2, 2})
    ->Unit(benchmark::kMillisecond);
