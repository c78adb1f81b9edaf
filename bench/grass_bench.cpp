// Grass generation per frame on the big_open test world, whose field floor
// is given a grass texture here: "grass/256" and "grass/1024" run
// `generategrass` (rows, clipping, vertices and the upload) at that
// `grassdist` from a fixed camera over the field, with the visible arrays
// found once. Counters: blade quads a frame and the time per quad (seconds, SI prefixed).
// Needs a display (run under xvfb-run from the source folder).
#include <benchmark/benchmark.h>

#include <cstring>

#include "effects/grass.h"
#include "gl/gl.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "gl/texture.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/files.h"
#include "shared/strings.h"
#include "world/mapfile.h"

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
        if(!openbenchmap("grass bench", width, height, "big_open")) return false;
        // The palette's grass slot grows blades, as a map's `autograss` line
        // would make it; the arrays are rebuilt to keep its faces.
        bool found = false;
        for(texslot *s : slots)
        {
            if(s->textures.empty() || strcmp(s->textures[0].name, "textures/grass.jpg")) continue;
            deletearray(s->autograss);
            s->autograss = dupstring(joindirpath("packages", "textures/grass_blades.png", "<premul>"));
            found = true;
        }
        if(!found) return false;
        rebuildgeometry(true);
        // Over the field, among the blocks, looking along it.
        camera.pos = vec3f(2048, 2048, 300);
        camera.yaw = 30;
        camera.pitch = -20;
        camera.roll = 0;
        curcamera = &camera;
        grass = 1;
        state = 1;
        return true;
    }

    void grassframe(benchmark::State &state)
    {
        if(!usemap()) { state.SkipWithError("no GL context, shaders or map"); return; }
        grassdist = int(state.range(0));
        projmatrix.perspective(90, float(width) / height, 0.54f, 8192);
        setcameramatrices(true, false);
        findvisiblearrays(true);
        generategrass();   // the slot's texture loaded on first use
        for(auto _ : state) generategrass();
        int quads = grassvertices().length / 4;
        state.counters["quads"] = quads;
        state.counters["timeperquad"] =
            benchmark::Counter(double(quads) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    BENCHMARK(grassframe)->Name("grass")->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}
