// World pass triangle throughput against a bare GL reference, in one run.
//
// A generated map of about 210,000 world triangles (a block of 8-unit
// cubes, 26 per axis) is drawn at 800 x 600 through the world pass
// (batches, lightmap shader, default settings but no occlusion queries, so
// every triangle is drawn). The reference draws the very same triangles
// from one static vertex buffer with a trivial shader, the least any
// renderer must do. Compare "trispersec" of the two; the world pass should
// reach at least half of the reference. Needs a display (run under xvfb-run
// from the source folder, where data/glsl.cfg is).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <vector>

#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "lighting/lightmaps_pending.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "script/script.h"
#include "shell/window.h"
#include "world/world.h"

#include "benchgl.h"
#include "../tests/world/solidcube.h"

namespace
{
    enum { width = 800, height = 600, perside = 26 };

    physobj camera;
    GLuint brightlightmap = 0;

    diza &solidat(const ivec3 &p, int size, int tex) { return placesolidcube(p, size, tex); }

    bool startgl()
    {
        static int state = 0;
        if(state) return state > 0;
        state = -1;
        if(!openbenchwindow("world pass bench", width, height)) return false;
        initargidents();
        loadshaders();
        if(!shadersloaded) return false;
        int flags = identflags;
        identflags |= identoverridden;
        runscript("texture c textures/sky.png; texture c textures/default.png");
        identflags = flags;

        // Every cube apart from its neighbours: six faces, twelve triangles.
        mapscale = 10;
        mapsize = 1 << mapscale;
        worldroot = newcubeoctet(facesempty, matair);
        for(int x = 0; x < perside; x++)
            for(int y = 0; y < perside; y++)
                for(int z = 0; z < perside; z++) solidat(ivec3(300 + x * 16, 300 + y * 16, 100 + z * 16), 8, 1);
        resetcubeplanecache();
        rebuildgeometry(false);

        const unsigned char grey[4] = {128, 128, 128, 255};
        glGenTextures(1, &brightlightmap);
        glBindTexture(GL_TEXTURE_2D, brightlightmap);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        for(int i = 0; i < reservedlightmaps && i < lightmaptextures.length; i++) lightmaptextures[i].id = brightlightmap;

        // Outside the block, looking at its middle, the whole block in view.
        camera.pos = vec3f(508, -300, 308);
        camera.yaw = 0;
        camera.pitch = 0;
        camera.roll = 0;
        curcamera = &camera;
        state = 1;
        return true;
    }

    void beginframe()
    {
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        projmatrix.perspective(60, float(width) / height, 0.54f, 2048);
        setcameramatrices(true, false);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
    }

    void worldpass(benchmark::State &state)
    {
        if(!startgl()) { state.SkipWithError("no GL context or shaders"); return; }
        oqfrags = 0;
        long long tris = 0;
        for(auto _ : state)
        {
            beginframe();
            findvisiblearrays(true);
            drawworldgeometry(0, false);
            glFinish();
            tris += worldtrisdrawn;
        }
        state.counters["worldtris"] = worldtricount;
        state.counters["trisperframe"] = double(tris) / double(state.iterations());
        state.counters["trispersec"] = benchmark::Counter(double(tris), benchmark::Counter::kIsRate);
    }
    BENCHMARK(worldpass)->Unit(benchmark::kMillisecond)->UseRealTime();

    // The same triangles, read back from the world's arrays, in one buffer.
    void reference(benchmark::State &state)
    {
        if(!startgl()) { state.SkipWithError("no GL context or shaders"); return; }
        std::vector<float> positions;
        for(const vertexarray *va : allvertexarrays)
        {
            growarray<ushort> indices;
            growarray<worldvertex> vertices;
            if(!readvertexarray(va, indices, vertices)) continue;
            for(ushort i : indices)
            {
                const worldvertex &v = vertices[i - va->firstvertex];
                positions.insert(positions.end(), {v.pos.x, v.pos.y, v.pos.z});
            }
        }
        int count = int(positions.size() / 3);
        GLuint vbo = 0, vao = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * sizeof(float)), positions.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glEnableVertexAttribArray(0);
        shaderprogram *trivial = lookupvalidshader("notexture");
        for(auto _ : state)
        {
            beginframe();
            bindshader(trivial);
            glVertexAttrib4f(1, 1, 1, 1, 1);
            glDrawArrays(GL_TRIANGLES, 0, count);
            glFinish();
        }
        glDisableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteBuffers(1, &vbo);
        setupimmediate();
        glDeleteVertexArrays(1, &vao);
        state.counters["trisperframe"] = count / 3;
        state.counters["trispersec"] = benchmark::Counter(double(count / 3) * double(state.iterations()), benchmark::Counter::kIsRate);
    }
    BENCHMARK(reference)->Unit(benchmark::kMillisecond)->UseRealTime();
}
