// Map models on a real GL: a row of models in front of the camera and one
// behind a wall, each a box that the model renderer draws in one flat colour. What the renderer hands
// the model renderer is read through a link-time wrapper of its map-model
// entry point; what reaches the screen from the pixels; queries from their
// GL results.
#include "gl/glcontext.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/liquids.h"
#include "game/life.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "lighting/lightmaps.h"
#include "physics/dynent.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/greyworld.h"
#include "render/mapmodels.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "script/script.h"
#include "testfiles.h"
#include "world/solidcube.h"
#include "world/testworld.h"
#include "gl/mapshaders.h"

namespace
{
    struct modelcall
    {
        vec3f o;
        int anim, flags, basetime, basetime2;
        float yaw, pitch, trans;
        bool dynent, attachments;
    };
    std::vector<modelcall> modelcalls;

    // A model whose instances are its box, turned by their yaw, in the
    // colour of their light.
    struct flatboxmodel : fixedboxmodel
    {
        using fixedboxmodel::fixedboxmodel;
        void render(int, int, int, const vec3f &o, float yaw, float, dynent *, modelattach *, const vec3f &color,
                    const vec3f &, float) override
        {
            float s = std::sin(yaw * float(M_PI) / 180), c = std::cos(yaw * float(M_PI) / 180);
            vec3f corners[8];
            for(int i = 0; i < 8; i++)
            {
                vec3f p = center + vec3f(i & 1 ? radius.x : -radius.x, i & 2 ? radius.y : -radius.y, i & 4 ? radius.z : -radius.z);
                corners[i] = vec3f(p.x * c - p.y * s, p.y * c + p.x * s, p.z) + o;
            }
            static const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
            bindshader(notextureshader);
            glVertexAttrib4f(attribcolor, color.x, color.y, color.z, 1);
            glDisable(GL_CULL_FACE);
            defvertex(3);
            beginprim(GL_TRIANGLES);
            for(const auto &f : faces)
                for(int k : {f[0], f[1], f[2], f[0], f[2], f[3]}) attribf(corners[k].x, corners[k].y, corners[k].z);
            endimmediate();
            guarddisableattribs();
            glEnable(GL_CULL_FACE);
        }
    };
}

// Every map-model draw the renderer asks for is recorded, then drawn.
extern "C"
{
    void __real__Z11rendermodelP11entitylightR13mapmodelentryiRK5vec3fffiP6dynentP11modelattachiif(
        entitylight *light, mapmodelentry &mmi, int anim, const vec3f &o, float yaw, float pitch, int flags, dynent *d,
        modelattach *a, int basetime, int basetime2, float trans);
    void __wrap__Z11rendermodelP11entitylightR13mapmodelentryiRK5vec3fffiP6dynentP11modelattachiif(
        entitylight *light, mapmodelentry &mmi, int anim, const vec3f &o, float yaw, float pitch, int flags, dynent *d,
        modelattach *a, int basetime, int basetime2, float trans)
    {
        modelcalls.push_back({o, anim, flags, basetime, basetime2, yaw, pitch, trans, d != nullptr, a != nullptr});
        __real__Z11rendermodelP11entitylightR13mapmodelentryiRK5vec3fffiP6dynentP11modelattachiif(
            light, mmi, anim, o, yaw, pitch, flags, d, a, basetime, basetime2, trans);
    }
}

namespace
{
    typedef std::vector<unsigned char> picture;

    const cubeentlinks *findrecord(const diza *octet, int id)
    {
        for(int i = 0; i < 8; i++)
        {
            const diza &c = octet[i];
            if(c.ext && c.ext->ents && c.ext->ents->mapmodels.find(id) >= 0) return c.ext->ents;
            if(c.children)
                if(const cubeentlinks *r = findrecord(c.children, id)) return r;
        }
        return nullptr;
    }

    class MapModels : public TestWorldHome
    {
    protected:
        physobj cam;
        physobj *oldcam = nullptr;
        GLuint lmtex = 0;
        int saved[3];
        int *vars[3] = {&oqfrags, &oqmm, &fog};
        // The row in front of the camera, left to right, the one drawn never,
        // the one behind the wall.
        int row[4] = {-1, -1, -1, -1}, nodraw = -1, hidden = -1;

        void SetUp() override
        {
            REQUIRE_GL();
            makehome("mapmodels_", "packages/m");
            for(int i = 0; i < 3; i++) saved[i] = *vars[i];
            ASSERT_EQ(chdir(GLIMMERHAVN_SOURCE), 0);
            if(!shadersloaded) loadshaders();
            readymapshaders();
            ASSERT_TRUE(shadersloaded);
            oldcam = curcamera;
            curcamera = &cam;
            clearslots();
            ASSERT_TRUE(startgreyworld(home, lmtex));
            oqfrags = 8;
            oqmm = 1;
            fog = 4000;
            modelcalls.clear();
        }

        void TearDown() override
        {
            endgreyworld(lmtex);
            curcamera = oldcam;
            visiblevas = nullptr;
            mapmodellist = nullptr;
            deleteallqueries();
            deletebbquerybuffers();
            clearslots();
            for(int i = 0; i < 3; i++) *vars[i] = saved[i];
            TestWorldHome::TearDown();
        }

        // The map-model row "box": a flat box of the given half extents.
        void addbox(const vec3f &radius)
        {
            model *m = new flatboxmodel("box", radius);
            m->bbcenter = vec3f(0, 0, 0);
            m->bbradius = radius;
            models.add(m);
            modeltable.access(m->name).m = m;
            mapmodelentry &mmi = mapmodels.add();
            copybounded(mmi.name, "box");
            mmi.m = m;
        }

        // A map model in one flat colour (its light), a box of half size 8.
        int addmodelent(const vec3f &o, const vec3f &colour, int yaw = 0)
        {
            int id = addent(entmapmodel, o, yaw, 0);
            worldents[id]->lightcolor = colour;
            return id;
        }

        // A grey floor from 256 to 768 with its top at 64; the camera looks
        // along +y from (470, 100, 100). Each model sits in a node of its own.
        void buildscene()
        {
            addbox(vec3f(8, 8, 8));
            for(int x = 256; x < 768; x += 64)
                for(int y = 64; y < 1024; y += 64) placesolidcube(ivec3(x, y, 0), 64, 1);
            // The wall between the camera and the hidden model.
            placesolidcube(ivec3(448, 640, 64), 64, 1);
            const float xs[4] = {288, 416, 544, 672};
            const vec3f colours[4] = {vec3f(1, 0, 0), vec3f(0, 1, 0), vec3f(0, 0, 1), vec3f(1, 1, 0)};
            for(int i = 0; i < 4; i++) row[i] = addmodelent(vec3f(xs[i], 416, 96), colours[i]);
            nodraw = addmodelent(vec3f(480, 416, 96), vec3f(0, 1, 1));
            worldents[nodraw]->flags |= entflagnodraw;
            hidden = addmodelent(vec3f(480, 736, 96), vec3f(1, 0, 1));
            rebuildgeometry(false);
            look(vec3f(470, 100, 100), 0);
        }

        void look(const vec3f &pos, float yaw)
        {
            cam.pos = pos;
            cam.yaw = yaw;
            cam.pitch = 0;
            cam.roll = 0;
        }

        // One main view: the world, then the map models.
        // The frames drawn so far; a traced run finds each frame by the
        // alpha of its clear colour.
        int frames = 0;

        picture draw()
        {
            modelcalls.clear();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, gltest::width, gltest::height);
            frames++;
            glClearColor(0, 0, 0, 1 - frames / 64.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            projmatrix.perspective(60, float(gltest::width) / gltest::height, 0.54f, 2048);
            setcameramatrices(true, false);
            setfog(matair, 1, 0);
            glEnable(GL_CULL_FACE);
            glEnable(GL_DEPTH_TEST);
            findvisiblearrays(true);
            drawworldgeometry(0, false);
            drawmapmodels();
            glDisable(GL_CULL_FACE);
            glDisable(GL_DEPTH_TEST);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            picture out(size_t(gltest::width) * gltest::height * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, gltest::width, gltest::height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
            return out;
        }

        // The colour where an entity's centre lands (black off screen).
        static vec3f colourat(const picture &p, const vec3f &o)
        {
            vec4f c = camprojmatrix.transform(vec4f(o.x, o.y, o.z, 1));
            if(c.w <= 0) return vec3f(0, 0, 0);
            int x = int((c.x / c.w + 1) / 2 * gltest::width), y = int((c.y / c.w + 1) / 2 * gltest::height);
            if(x < 0 || y < 0 || x >= gltest::width || y >= gltest::height) return vec3f(0, 0, 0);
            const unsigned char *q = &p[(size_t(y) * gltest::width + x) * 4];
            return vec3f(q[0], q[1], q[2]) / 255.0f;
        }
        bool shows(const picture &p, int id) const { return colourat(p, worldents[id]->o) == worldents[id]->lightcolor; }

        bool asked(int id) const
        {
            for(const modelcall &c : modelcalls)
                if(c.o == worldents[id]->o) return true;
            return false;
        }

        static const cubeentlinks &record(int id)
        {
            const cubeentlinks *r = findrecord(worldroot, id);
            EXPECT_NE(r, nullptr);
            static cubeentlinks none;
            return r ? *r : none;
        }
        static occlusionquery *queryof(int id) { return static_cast<occlusionquery *>(record(id).query); }
    };
}

// Every model in view shows, nearest first, with the map-model animation and
// flags; the one marked not to be drawn never is, and no entity keeps the
// renderer's mark after the pass.
TEST_F(MapModels, rowshowsfronttobackwithoutthehiddenflag)
{
    buildscene();
    picture p = draw();
    for(int id : row) EXPECT_TRUE(shows(p, id)) << id;
    EXPECT_FALSE(shows(p, nodraw));
    EXPECT_FALSE(asked(nodraw));
    // The first frame knows no query yet: the one behind the wall is drawn too.
    ASSERT_EQ(modelcalls.size(), 5u);
    for(size_t i = 1; i < modelcalls.size(); i++)
        EXPECT_LE(modelcalls[i - 1].o.dist(cam.pos), modelcalls[i].o.dist(cam.pos)) << i;
    for(const modelcall &c : modelcalls)
    {
        EXPECT_EQ(c.anim, 164);
        EXPECT_EQ(c.flags, 0x83);
        EXPECT_EQ(c.pitch, 0);
        EXPECT_EQ(c.trans, 1);
        EXPECT_EQ(c.basetime2, 0);
        EXPECT_FALSE(c.dynent);
        EXPECT_FALSE(c.attachments);
    }
    for(worldent *e : worldents) EXPECT_FALSE(e->flags & entflagqueued);
}

// The model behind the wall: its query passes nothing, so the next frame
// draws only its box, into a new query, which passes nothing either. Seen
// from the other side the box query passes, and the frame after draws the
// model again.
TEST_F(MapModels, hiddenmodelisretestedbyitsbox)
{
    buildscene();
    draw();
    ASSERT_TRUE(asked(hidden));
    occlusionquery *first = queryof(hidden);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isoccluded());
    EXPECT_FALSE(queryof(row[0])->isoccluded());

    draw();
    EXPECT_FALSE(asked(hidden));
    for(int id : row) EXPECT_TRUE(asked(id));
    EXPECT_EQ(record(hidden).distance, -1);
    occlusionquery *box = queryof(hidden);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box, first);
    EXPECT_EQ(box->owner, &record(hidden));
    EXPECT_TRUE(box->isoccluded());
    // The hidden record comes last in the list.
    const cubeentlinks *last = mapmodellist;
    while(last && last->next) last = last->next;
    EXPECT_EQ(last, &record(hidden));

    look(vec3f(480, 1000, 100), 180);
    picture p = draw();
    EXPECT_FALSE(asked(hidden));
    EXPECT_FALSE(shows(p, hidden));
    ASSERT_NE(queryof(hidden), nullptr);
    EXPECT_FALSE(queryof(hidden)->isoccluded());

    p = draw();
    EXPECT_TRUE(asked(hidden));
    EXPECT_TRUE(shows(p, hidden));
}

// Without queries (`oqmm` 0 or `oqfrags` 0) nothing is ever believed hidden:
// the model behind the wall is asked for every frame and no record keeps a
// query.
TEST_F(MapModels, noquerieswithoutoqmmoroqfrags)
{
    buildscene();
    for(int *var : {&oqmm, &oqfrags})
    {
        oqmm = 1;
        oqfrags = 8;
        *var = 0;
        for(int frame = 0; frame < 3; frame++)
        {
            draw();
            EXPECT_TRUE(asked(hidden)) << frame;
            EXPECT_EQ(modelcalls.size(), 5u);
            for(int id : row) EXPECT_EQ(queryof(id), nullptr);
            EXPECT_EQ(queryof(hidden), nullptr);
        }
    }
}

// Every `oqmm`-th record drawn takes a query; the record the camera stands
// in (distance 0) never does.
TEST_F(MapModels, querycadenceandnearestrecord)
{
    buildscene();
    // Behind the camera in the node it stands in: the model renderer culls
    // it, the record is still listed, nearest.
    int near = addmodelent(vec3f(500, 90, 72), vec3f(1, 1, 1));
    relinkent(near);
    oqmm = 2;
    int queried = 0, frames = 4;
    for(int frame = 0; frame < frames; frame++)
    {
        draw();
        EXPECT_EQ(mapmodellist, &record(near));
        EXPECT_EQ(record(near).distance, 0);
        EXPECT_EQ(queryof(near), nullptr);
        for(int id : row)
            if(queryof(id)) queried++;
    }
    // Four records in the row, every second one of them over the frames.
    EXPECT_EQ(queried, 4 * frames / 2);
}

// A record whose models the model renderer culls (in the fog) marks its
// query as 0 samples and is treated as hidden next frame.
TEST_F(MapModels, recordwithallmodelsculledturnshidden)
{
    addbox(vec3f(4, 4, 4));
    for(int x = 256; x < 768; x += 64) placesolidcube(ivec3(x, 256, 0), 64, 1);
    int far = addmodelent(vec3f(544, 410, 96), vec3f(1, 0, 0));
    rebuildgeometry(false);
    look(vec3f(470, 100, 100), 0);
    // The node starts 284 in front, the model beyond 300 + its radius.
    fog = 300;
    draw();
    EXPECT_TRUE(asked(far));
    ASSERT_NE(queryof(far), nullptr);
    EXPECT_EQ(queryof(far)->fragments, 0);
    draw();
    EXPECT_FALSE(asked(far));
    EXPECT_EQ(record(far).distance, -1);
}

// The trigger animation follows the trigger state of a map model whose
// trigger type is one, with the trigger time as base time where the
// animation runs; without the trigger flag or type it is the map-model loop.
TEST_F(MapModels, triggeranimations)
{
    addbox(vec3f(8, 8, 8));
    int id = addmodelent(vec3f(480, 300, 96), vec3f(1, 1, 1), 45);
    struct triggercase
    {
        bool flag;
        int type, state, time;
        int anim, basetime;
    };
    const triggercase cases[] = {
        {false, 1, 1, 500, 164, 0},  {true, 0, 1, 500, 164, 0},   {true, 1, 0, 500, 293, 0},
        {true, 1, 1, 500, 37, 500},  {true, 1, 2, 500, 549, 0},   {true, 1, 3, 700, 1061, 700},
        {true, 1, 4, 500, 164, 0},   {true, 29, 1, 900, 37, 900}, {true, 15, 1, 500, 164, 0},
    };
    for(const triggercase &t : cases)
    {
        worldent &e = *worldents[id];
        e.flags = t.flag ? entflagtrigger : 0;
        e.attr3 = short(t.type);
        e.triggerstate = t.state;
        e.triggertime = t.time;
        modelcalls.clear();
        drawmapmodelent(id);
        ASSERT_EQ(modelcalls.size(), 1u);
        EXPECT_EQ(modelcalls[0].anim, t.anim) << t.type << " " << t.state;
        EXPECT_EQ(modelcalls[0].basetime, t.basetime) << t.type << " " << t.state;
        EXPECT_EQ(modelcalls[0].yaw, 45);
        EXPECT_EQ(modelcalls[0].o, e.o);
    }
    // A row without a model, or no row at all, draws nothing.
    for(int row : {5, -1})
    {
        worldents[id]->attr2 = short(row);
        modelcalls.clear();
        drawmapmodelent(id);
        EXPECT_TRUE(modelcalls.empty()) << row;
    }
}

// Extra passes draw the models again without queries: the glare target and
// refractions from the frame's list, on the seen side of the water plane
// and without the records believed hidden; a reflection from its own arrays
// within `reflectdist`, hidden records included.
TEST_F(MapModels, extrapasses)
{
    buildscene();
    draw();
    draw();
    ASSERT_EQ(record(hidden).distance, -1);
    int savedreflectdist = reflectdist;
    struct passcase
    {
        bool reflection;
        int refraction;
        float height;
        int reach;
        size_t drawn;
        bool withhidden;
    };
    const passcase cases[] = {
        {false, -1, 1e16f, 2000, 4, false},  // the glare target
        {false, 1, 100, 2000, 4, false},     // from below a plane through the boxes
        {false, 1, 110, 2000, 0, false},     // from below a plane over them
        {false, -1, 90, 2000, 4, false},     // from above a plane through them
        {false, -1, 80, 2000, 0, false},     // from above a plane under them
        {true, 0, 50, 2000, 5, true},        // a reflection in a plane under them
        {true, 0, 50, 100, 0, false},        // nothing is near enough
    };
    // The reflections are seen from 196 above the arrays.
    for(const passcase &c : cases)
    {
        if(c.reflection && cam.pos.z < 300)
        {
            look(vec3f(470, 100, 300), 0);
            draw();
        }
        inreflection = c.reflection;
        inrefraction = c.refraction;
        reflectheight = c.height;
        reflectdist = c.reach;
        if(c.reflection)
        {
            reflectedvas = nullptr;
            findreflectedarrays(rootvertexarrays, 1);
        }
        modelcalls.clear();
        int queries = queriesthisframe();
        redrawmapmodels();
        EXPECT_EQ(modelcalls.size(), c.drawn) << c.reflection << " " << c.refraction << " " << c.height;
        EXPECT_EQ(asked(hidden), c.withhidden) << c.reflection << " " << c.refraction << " " << c.height;
        EXPECT_EQ(queriesthisframe(), queries);
        for(worldent *e : worldents) EXPECT_FALSE(e->flags & entflagqueued);
    }
    inreflection = false;
    inrefraction = 0;
    reflectheight = 1e16f;
    reflectedvas = nullptr;
    reflectdist = savedreflectdist;
}

namespace
{
    // The GL calls of one traced frame of the scene below, in order.
    std::vector<std::string> tracedframe(const std::string &dump, int frame)
    {
        char marker[64], next[64];
        snprintf(marker, sizeof(marker), "alpha = %g)", 1 - frame / 64.0f);
        snprintf(next, sizeof(next), "alpha = %g)", 1 - (frame + 1) / 64.0f);
        std::vector<std::string> calls;
        bool inside = false;
        size_t at = 0;
        while(at < dump.size())
        {
            size_t end = dump.find('\n', at);
            if(end == std::string::npos) end = dump.size();
            std::string line = dump.substr(at, end - at);
            at = end + 1;
            // Other passes clear in colours of their own.
            if(line.find("glClearColor(") != std::string::npos)
            {
                if(line.find(marker) != std::string::npos) inside = true;
                else if(line.find(next) != std::string::npos) inside = false;
                continue;
            }
            if(inside && line.find("gl") != std::string::npos) calls.push_back(line.substr(line.find(' ') + 1));
        }
        return calls;
    }

    bool iscall(const std::string &line, const char *name) { return line.compare(0, strlen(name), name) == 0; }
}

// The same two frames as read back from an apitrace trace of this program:
// after the world, the second frame draws four model boxes inside their
// queries and, for the model behind the wall, only the query box (the unit
// cube's 36 indices) inside a query of its own.
TEST_F(MapModels, tracedsecondframedrawsonlythequerybox)
{
    if(getenv("GLIMMERHAVN_MAPMODELSCENE"))
    {
        buildscene();
        draw();
        draw();
        return;
    }
    ASSERT_TRUE(havetool("apitrace")) << "apitrace is needed (scripts/setup.sh installs it)";
    std::string trace = home + "mapmodels.trace";
    std::string cmd = "GLIMMERHAVN_MAPMODELSCENE=1 SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 "
                      "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 apitrace trace -o '" + trace + "' /proc/" +
                      std::to_string(getpid()) + "/exe --gtest_filter=MapModels.tracedsecondframedrawsonlythequerybox "
                      "--gtest_brief=1 >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::string dump = commandoutput("apitrace dump --color=never '" + trace + "' 2>/dev/null");
    struct framecount
    {
        int boxes = 0, queryboxes = 0, queryboxesinside = 0, queries = 0;
    };
    auto count = [&](int frame) {
        framecount n;
        bool inquery = false;
        for(const std::string &c : tracedframe(dump, frame))
        {
            if(iscall(c, "glBeginQuery("))
            {
                n.queries++;
                inquery = true;
            }
            else if(iscall(c, "glEndQuery(")) inquery = false;
            // The model stand-in's twelve triangles come through the
            // immediate-mode stream.
            else if(iscall(c, "glDrawArrays(") && c.find("count = 36") != std::string::npos) n.boxes++;
            else if(iscall(c, "glDrawRangeElements(") && c.find("start = 0, end = 7, count = 36") != std::string::npos)
            {
                n.queryboxes++;
                if(inquery) n.queryboxesinside++;
            }
        }
        return n;
    };
    framecount first = count(1), second = count(2);
    EXPECT_EQ(first.boxes, 5);
    EXPECT_EQ(first.queryboxes, 0);
    EXPECT_EQ(second.boxes, 4);
    EXPECT_EQ(second.queryboxes, 1);
    EXPECT_EQ(second.queryboxesinside, 1);
    // Four model queries and the box's.
    EXPECT_GE(second.queries, 5);
}
