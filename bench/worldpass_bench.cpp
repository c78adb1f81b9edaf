// World pass triangle throughput against a bare GL program, in one run, on
// two maps: the shipped arena havnhall and a generated map of 36,000 cubes
// (40 x 30 x 30, 8 units apart, nine palette textures in turn).
//
// "worldpass" draws a map at 800 x 600 through the world pass: its batches
// and the lightmap shader, default settings but no occlusion queries, so
// that every triangle is drawn, from above with the whole map in view.
// "reference" draws the very same triangles with the same diffuse and
// lightmap textures the way a plain program would: every vertex in one
// static buffer, the triangles sorted by texture pair into one index buffer,
// one draw per pair, with a shader that multiplies the two textures.
// "compare" draws a frame of each in turn, timing each alone, so that both
// meet the same load on the machine; "worldpassratio" is the reference's
// median frame time over the world pass's, and should be at least 0.7
// ("bestratio" the same of the fastest frames).
// Needs a display (run under xvfb-run from the source folder, where data/
// and packages/ are).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>
#include <vector>

#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "gl/texture.h"
#include "lighting/light.h"
#include "lighting/lightmaps.h"
#include "lighting/maplighting.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "script/script.h"
#include "shell/window.h"
#include "world/mapfile.h"
#include "world/world.h"

#include "benchgl.h"
#include "../tests/world/solidcube.h"

namespace
{
    enum { width = 800, height = 600 };
    enum { mapshipped = 0, mapcubes = 1 };
    const char *const mapnames[2] = {"havnhall", "36000 cubes"};

    physobj camera;
    int loadedmap = -1;

    bool startgl()
    {
        static int state = 0;
        if(state) return state > 0;
        state = -1;
        if(!openbenchwindow("world pass bench", width, height)) return false;
        initargidents();
        notexture = loadtexture("packages/textures/notexture.png", 0, true, false);
        loadshaders();
        if(!shadersloaded || !notexture) return false;
        state = 1;
        return true;
    }

    // The cubes apart from each other: six faces, twelve triangles each.
    void makecubes()
    {
        clearmapstate();
        freecubeoctet(worldroot);
        mapscale = 10;
        mapsize = 1 << mapscale;
        worldroot = newcubeoctet(facesempty, matair);
        int flags = identflags;
        identflags |= identoverridden;
        runscriptfile("data/default_map_settings.cfg", false);
        identflags = flags;
        for(int x = 0; x < 40; x++)
            for(int y = 0; y < 30; y++)
                for(int z = 0; z < 30; z++)
                    placesolidcube(ivec3(200 + x * 16, 250 + y * 16, 200 + z * 16), 8, 2 + (x + y + z) % 9);
        resetcubeplanecache();
        applylightmaps();
        rebuildgeometry(true);
    }

    // The map and a camera that sees all of it; false when it cannot be made.
    bool usemap(int which)
    {
        if(!startgl()) return false;
        if(loadedmap == which) return true;
        loadedmap = -1;
        if(which == mapshipped)
        {
            if(!readmapfile("havnhall")) return false;
        }
        else makecubes();
        // Above the middle of the world, looking down on all of it.
        camera.pos = vec3f(mapsize / 2, mapsize / 2, which == mapshipped ? 1900 : 1600);
        camera.yaw = 0;
        camera.pitch = -90;
        camera.roll = 0;
        curcamera = &camera;
        oqfrags = 0;
        loadedmap = which;
        return worldtricount > 0;
    }

    void beginframe()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        projmatrix.perspective(60, float(width) / height, 0.54f, 4096);
        setcameramatrices(true, false);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
    }

    void drawworld()
    {
        beginframe();
        drawcalls = 0;
        findvisiblearrays(true);
        drawworldgeometry(0, false);
        glFinish();
    }

    void worldpass(benchmark::State &state)
    {
        int which = int(state.range(0));
        if(!usemap(which)) { state.SkipWithError("no GL context, shaders or map"); return; }
        state.SetLabel(mapnames[which]);
        drawworld();   // slots load on first use
        long long tris = 0;
        for(auto _ : state)
        {
            drawworld();
            tris += worldtrisdrawn;
        }
        state.counters["worldtris"] = worldtricount;
        state.counters["trisperframe"] = double(tris) / double(state.iterations());
        state.counters["trispersec"] = benchmark::Counter(double(tris), benchmark::Counter::kIsRate);
        state.counters["drawcalls"] = drawcalls;   // of the last frame
    }

    // The reference's own program: diffuse times lightmap, nothing else.
    GLuint compile(GLenum kind, const char *source)
    {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &source, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if(ok) return s;
        glDeleteShader(s);
        return 0;
    }

    GLuint referenceprogram()
    {
        const char *vs =
            "#version 150\n"
            "in vec3 pos; in vec2 tc; in vec2 lm;\n"
            "uniform mat4 camproj;\n"
            "out vec2 t0, t1;\n"
            "void main() { gl_Position = camproj * vec4(pos, 1.0); t0 = tc; t1 = lm * (1.0 / 32767.0); }\n";
        const char *fs =
            "#version 150\n"
            "uniform sampler2D diffuse, light;\n"
            "in vec2 t0, t1;\n"
            "out vec4 colour;\n"
            "void main() { colour = texture(diffuse, t0) * vec4(texture(light, t1).rgb, 1.0); }\n";
        GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
        if(!v || !f) return 0;
        GLuint p = glCreateProgram();
        glAttachShader(p, v);
        glAttachShader(p, f);
        glBindAttribLocation(p, 0, "pos");
        glBindAttribLocation(p, 1, "tc");
        glBindAttribLocation(p, 2, "lm");
        glBindFragDataLocation(p, 0, "colour");
        glLinkProgram(p);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if(ok) return p;
        glDeleteProgram(p);
        return 0;
    }

    struct refvertex
    {
        float pos[3], tc[2];
        short lm[2];
    };

    // The same triangles, read back from the world's arrays: the ranges the
    // world pass draws (opaque and blended layers), grouped by texture pair
    // into one index buffer over one vertex buffer.
    struct referencescene
    {
        struct drawgroup
        {
            GLuint diffuse, light;
            int first, count;
        };
        std::vector<drawgroup> draws;
        GLuint program = 0, vao = 0, vbo = 0, ibo = 0;
        GLint camproj = -1;
        int tris = 0;

        bool build()
        {
            std::vector<refvertex> vertices;
            std::map<std::pair<GLuint, GLuint>, std::vector<GLuint>> groups;
            for(const vertexarray *va : allvertexarrays)
            {
                growarray<ushort> indices;
                growarray<worldvertex> arrayverts;
                if(!readvertexarray(va, indices, arrayverts)) continue;
                GLuint base = GLuint(vertices.size());
                for(const worldvertex &v : arrayverts)
                    vertices.push_back({{v.pos.x, v.pos.y, v.pos.z}, {v.tc.x, v.tc.y}, {v.lm[0], v.lm[1]}});
                int start = 0;
                for(int r = 0; r < va->opaqueranges + va->layerranges; r++)
                {
                    const elementrange &es = va->ranges[r];
                    const texslot *slot = lookupvslot(es.slotindex, true).slot;
                    const gltexture *t =
                        slot && slot->textures.length && slot->textures[0].texture ? slot->textures[0].texture : notexture;
                    // The lightmap the world binds: the reserved ones stand
                    // for the flat light until the map is lit.
                    int lmid = nolightmaps && es.lightmapid < reservedlightmaps ? 2 : es.lightmapid;
                    GLuint lm = lightmaptextures.inrange(lmid) ? GLuint(lightmaptextures[lmid].id) : 0;
                    std::vector<GLuint> &out = groups[{t->id, lm}];
                    for(int i = start; i < start + es.counts[1]; i++) out.push_back(base + indices[i] - va->firstvertex);
                    start += es.counts[1];
                }
            }
            std::vector<GLuint> allindices;
            for(const auto &g : groups)
            {
                draws.push_back({g.first.first, g.first.second, int(allindices.size()), int(g.second.size())});
                allindices.insert(allindices.end(), g.second.begin(), g.second.end());
            }
            tris = int(allindices.size() / 3);
            program = referenceprogram();
            if(!program) return false;
            glGenVertexArrays(1, &vao);
            glBindVertexArray(vao);
            glGenBuffers(1, &vbo);
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(refvertex)), vertices.data(), GL_STATIC_DRAW);
            glGenBuffers(1, &ibo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(allindices.size() * sizeof(GLuint)), allindices.data(), GL_STATIC_DRAW);
            const GLsizei stride = sizeof(refvertex);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void *>(offsetof(refvertex, pos)));
            glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void *>(offsetof(refvertex, tc)));
            glVertexAttribPointer(2, 2, GL_SHORT, GL_FALSE, stride, reinterpret_cast<const void *>(offsetof(refvertex, lm)));
            for(int a = 0; a < 3; a++) glEnableVertexAttribArray(a);
            glUseProgram(program);
            glUniform1i(glGetUniformLocation(program, "diffuse"), 0);
            glUniform1i(glGetUniformLocation(program, "light"), 1);
            camproj = glGetUniformLocation(program, "camproj");
            leave();
            return true;
        }

        void draw()
        {
            glBindVertexArray(vao);
            glUseProgram(program);
            beginframe();
            glUniformMatrix4fv(camproj, 1, GL_FALSE, &camprojmatrix.a.x);
            for(const drawgroup &d : draws)
            {
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, d.light);
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, d.diffuse);
                glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_INT, reinterpret_cast<const void *>(size_t(d.first) * sizeof(GLuint)));
            }
            glFinish();
            leave();
        }

        // The engine's vertex array object, program and texture bindings
        // are its own again (it binds what it needs anew).
        void leave()
        {
            glUseProgram(0);
            setupimmediate();
            boundshader = nullptr;
            for(int unit : {1, 0})
            {
                glActiveTexture(GL_TEXTURE0 + unit);
                glBindTexture(GL_TEXTURE_2D, 0);
            }
        }

        ~referencescene()
        {
            glDeleteBuffers(1, &vbo);
            glDeleteBuffers(1, &ibo);
            glDeleteProgram(program);
            glDeleteVertexArrays(1, &vao);
        }
    };

    void reference(benchmark::State &state)
    {
        int which = int(state.range(0));
        if(!usemap(which)) { state.SkipWithError("no GL context, shaders or map"); return; }
        state.SetLabel(mapnames[which]);
        referencescene ref;
        if(!ref.build()) { state.SkipWithError("reference shader did not compile"); return; }
        ref.draw();
        for(auto _ : state) ref.draw();
        state.counters["trisperframe"] = ref.tris;
        state.counters["drawcalls"] = double(ref.draws.size());
        state.counters["trispersec"] = benchmark::Counter(double(ref.tris) * double(state.iterations()), benchmark::Counter::kIsRate);
    }

    double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }

    // Frames of the world pass and of the reference in turn, each timed
    // alone, so that both see the same load on the machine: the medians'
    // ratio is "worldpassratio".
    void compare(benchmark::State &state)
    {
        int which = int(state.range(0));
        if(!usemap(which)) { state.SkipWithError("no GL context, shaders or map"); return; }
        state.SetLabel(mapnames[which]);
        referencescene ref;
        if(!ref.build()) { state.SkipWithError("reference shader did not compile"); return; }
        drawworld();
        ref.draw();
        std::vector<double> world, bare;
        int tris = 0;
        for(auto _ : state)
        {
            auto t0 = std::chrono::steady_clock::now();
            drawworld();
            auto t1 = std::chrono::steady_clock::now();
            ref.draw();
            auto t2 = std::chrono::steady_clock::now();
            world.push_back(std::chrono::duration<double>(t1 - t0).count());
            bare.push_back(std::chrono::duration<double>(t2 - t1).count());
            tris = worldtrisdrawn;
        }
        if(world.empty()) return;
        double w = median(world), b = median(bare);
        state.counters["worldtris"] = tris;
        state.counters["referencetris"] = ref.tris;
        state.counters["worldms"] = w * 1000;
        state.counters["referencems"] = b * 1000;
        state.counters["worldpassratio"] = w > 0 ? b / w : 0;
        // The fastest frames, least touched by other work on the machine.
        double wbest = *std::min_element(world.begin(), world.end()), bbest = *std::min_element(bare.begin(), bare.end());
        state.counters["bestratio"] = wbest > 0 ? bbest / wbest : 0;
    }

    // Each map's two programs one after the other, so that both see the
    // same load on the machine.
    const bool registered = [] {
        for(int which : {mapshipped, mapcubes})
        {
            benchmark::RegisterBenchmark("worldpass", worldpass)->Arg(which)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark("reference", reference)->Arg(which)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark("compare", compare)->Arg(which)->MinTime(which == mapcubes ? 8 : 2)->Unit(benchmark::kMillisecond)->UseRealTime();
        }
        return true;
    }();
}
