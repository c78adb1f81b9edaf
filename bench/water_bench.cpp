// Frame time of water_room's pools with reflections and refractions against
// the same frame without them. "water/1" renders the pools' textures (at
// most `maxreflect` planes a frame) and draws the water with them; "water/0"
// draws the same view with `waterreflect` and `waterrefract` off. Only
// comparable within one run under Xvfb (Mesa's software renderer).
// Needs a display (run under xvfb-run from the source folder).
#include <benchmark/benchmark.h>

#include "effects/liquids.h"
#include "gl/gl.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "script/script.h"
#include "shared/files.h"
#include "world/mapfile.h"
#include "world/world.h"

#include "benchgl.h"

namespace
{
    enum { width = 640, height = 480 };
    physobj camera;

    bool usemap()
    {
        static int state = 0;
        if(state) return state > 0;
        state = -1;
        if(!openbenchmap("water bench", width, height, "water_room")) return false;
        // On the walkway between the pools, looking down along it.
        camera.pos = vec3f(256, 240, 78);
        camera.yaw = 180;
        camera.pitch = -40;
        camera.roll = 0;
        curcamera = &camera;
        state = 1;
        return true;
    }

    void drawframe()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        projmatrix.perspective(90, float(width) / height, 0.54f, 2048);
        setcameramatrices(true, false);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        flipquerypools();
        findvisiblearrays(true);
        drawworldgeometry(0, false);
        queryreflections();
        drawreflections();
        renderwater();
        glFinish();
    }

    void water(benchmark::State &state)
    {
        if(!usemap()) { state.SkipWithError("no GL context, shaders or map"); return; }
        int on = int(state.range(0));
        waterreflect = waterrefract = on;
        cleanreflections();
        drawframe();   // textures and slots made on first use
        int passes = 0;
        for(auto _ : state)
        {
            drawframe();
            passes += reflectionpasses();
        }
        state.counters["passesperframe"] = double(passes) / double(state.iterations());
        state.counters["reflections"] = nreflections;
    }
    BENCHMARK(water)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

