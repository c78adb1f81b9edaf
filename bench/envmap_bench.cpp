// One environment map rendered into a cube map (six faces drawn, read back,
// scaled, blurred and uploaded with their mip chains), by face size exponent
// and supersampling exponent. Faces are drawn in the window, which bounds the
// render size, so the window is as large as the largest row draws; a row whose
// render size the context still caps is reported as an error rather than
// timed as something it is not. Heavy on a software renderer: compare the
// sizes with each other, not with the frame time. Needs a display (run under
// xvfb-run).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <string>

#include "gl/envmaps.h"
#include "gl/gl.h"
#include "gl/gl_local.h"
#include "shell/window.h"

#include "benchgl.h"

namespace
{
    bool startgl()
    {
        static int state = 0;
        if(state) return state > 0;
        state = -1;
        // Size 9 supersampled twice draws 2048 x 2048 faces.
        if(!openbenchwindow("envmap bench", 2048, 2048)) return false;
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
        int rendersize = 0, texsize = 0;
        envmaprendersize(size, rendersize, texsize);
        if(rendersize != 1 << (size + aaenvmap) || texsize != 1 << size)
        {
            state.SkipWithError(("faces capped at " + std::to_string(rendersize) + " by the window or the context").c_str());
            return;
        }
        state.counters["rendersize"] = rendersize;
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
