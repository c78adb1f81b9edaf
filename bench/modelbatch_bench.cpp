// Many instances of one skeletal model in one frame.
//
// 200 instances of the generated "humanoid" (skinned on the GPU, walking,
// each at its own point of the walk) stand in a 20 x 10 grid in front of the
// camera and are drawn at 800 x 600 through rendermodel, lit and culled as
// map models and characters are. "batched" queues them and draws them with
// renderbatchedmodels, "immediate" draws each at once as previews do.
// Reported per frame: frames per second, model draw calls and vertex buffer
// binds; batched, the instances sharing a model and skin bind its buffers
// and set its GL state once. Needs a display (run under xvfb-run from the
// source folder, where data/ and packages/ are).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <vector>

#include "gl/gl.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "models/animmodel.h"
#include "models/rendermodel.h"
#include "physics/dynent.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/window.h"

#include "benchgl.h"

namespace
{
    enum { width = 800, height = 600, columns = 20, rows = 10 };

    physobj camera;
    entitylight lights[columns * rows];
    int arraybinds = 0;
    decltype(glBindBuffer_) realbindbuffer = nullptr;

    void APIENTRY countingbindbuffer(GLenum target, GLuint buffer)
    {
        if(target == GL_ARRAY_BUFFER && buffer) arraybinds++;
        realbindbuffer(target, buffer);
    }

    bool startgl()
    {
        static int state = 0;
        if(state) return state > 0;
        state = -1;
        if(!openbenchwindow("model batch bench", width, height)) return false;
        initargidents();
        loadshaders();
        if(!shadersloaded) return false;
        notexture = loadtexture("packages/textures/notexture.png", 0, true, false);
        if(!loadmodel("humanoid")) return false;
        realbindbuffer = glBindBuffer_;
        glBindBuffer_ = countingbindbuffer;
        // Behind the grid's middle, a little above, looking along +y: all 200 in view.
        camera.pos = vec3f(0, -45, 16);
        camera.yaw = 0;
        camera.pitch = -10;
        camera.roll = 0;
        curcamera = &camera;
        gamemillis = 1000;
        state = 1;
        return true;
    }

    void drawgrid(bool batched)
    {
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        projmatrix.perspective(70, float(width) / height, 0.54f, 2048);
        setcameramatrices(true, false);
        calcfrustumplanes();
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        gamemillis += 16;
        if(batched) resetmodelbatches();
        const int walk = 3 | animloop;
        for(int i = 0; i < columns * rows; i++)
        {
            vec3f o(float(i % columns - columns / 2) * 5, float(i / columns) * 6 + 10, 0);
            rendermodel(&lights[i], "humanoid", walk, o, 180, 0, modelcullvfc | modelculldist | modellight, nullptr, nullptr,
                        -i * 37, 0, 1);
        }
        if(batched) renderbatchedmodels();
        glFinish();
    }

    void draw(benchmark::State &state, bool batched)
    {
        if(!startgl())
        {
            state.SkipWithError("no GL context, shaders or model");
            return;
        }
        long long calls = 0, binds = 0;
        for(auto _ : state)
        {
            drawcalls = 0;
            arraybinds = 0;
            drawgrid(batched);
            calls += drawcalls;
            binds += arraybinds;
        }
        double frames = double(state.iterations());
        state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
        state.counters["drawcalls"] = double(calls) / frames;
        state.counters["bufferbinds"] = double(binds) / frames;
    }

    void batched(benchmark::State &state) { draw(state, true); }
    void immediate(benchmark::State &state) { draw(state, false); }
    BENCHMARK(batched)->Unit(benchmark::kMillisecond)->UseRealTime();
    BENCHMARK(immediate)->Unit(benchmark::kMillisecond)->UseRealTime();
}
