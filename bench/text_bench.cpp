// Text throughput: measuring and wrapping console-sized text, and drawing
// thousands of glyphs a frame with the default font. Needs a display (run
// under xvfb-run) and is run from the source folder, where data/font.cfg is.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <string>

#include "gl/gl.h"
#include "gl/texture.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "script/script.h"
#include "shell/window.h"
#include "ui/font.h"

#include "benchgl.h"

namespace
{
    // Words of mixed length with colour codes, about `chars` characters.
    std::string sampletext(int chars)
    {
        static const char *const words[] = {"the", "\f3quick", "brown", "fox", "\f7jumps", "over", "a", "lazy", "dog", "0123456789"};
        std::string s;
        for(int i = 0; int(s.size()) < chars; i++) s += std::string(words[i % 10]) + " ";
        return s;
    }

    // A hidden window with a GL context and the default font, once.
    bool startgl()
    {
        static int state = 0;
        if(state) return state > 0;
        state = -1;
        if(!openbenchwindow("text bench", 1280, 720)) return false;
        initargidents();
        if(!runscriptfile("data/font.cfg") || !setfont("default")) return false;
        state = 1;
        return true;
    }

    void textbounds_wrapped(benchmark::State &state)
    {
        if(!startgl()) { state.SkipWithError("no GL context or font"); return; }
        std::string text = sampletext(int(state.range(0)));
        for(auto _ : state)
        {
            float w, h;
            textbounds(text.c_str(), w, h, 3000);
            benchmark::DoNotOptimize(h);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    }
    BENCHMARK(textbounds_wrapped)->Arg(500)->Arg(5000);

    // One frame of text: `range` glyphs in 100-character lines, then glFinish.
    void drawtext_frame(benchmark::State &state)
    {
        if(!startgl()) { state.SkipWithError("no GL context or font"); return; }
        std::string line = sampletext(100);
        int lines = int(state.range(0)) / 100;
        hudmatrix.ortho(0, 1280 / 0.33f, 720 / 0.33f, 0, -1, 1);
        resethudmatrix();
        glEnable(GL_BLEND);
        bindshader(hudshader);
        int vertices = 0;
        for(auto _ : state)
        {
            glClear(GL_COLOR_BUFFER_BIT);
            int before = othertris;
            for(int i = 0; i < lines; i++) drawtext(line.c_str(), 0, float((i % 32) * FONTH), 255, 255, 255);
            glFinish();
            vertices = othertris - before;
        }
        state.counters["quads"] = vertices / 4;
        state.SetItemsProcessed(state.iterations() * int64_t(lines) * 100);
    }
    BENCHMARK(drawtext_frame)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
}
