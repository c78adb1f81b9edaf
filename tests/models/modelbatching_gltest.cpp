// Model instances through rendermodel on a real GL context, with a model
// that records what it is asked to draw: culling and lighting of plain
// instances, light records brought up to date once per game millisecond,
// entities' occlusion queries and their counter, batching per model with the
// translucent instances last and nearest first, model queries, attachments
// kept while queued, culling in the water passes and the shadow map pass.
#include "../gl/glcontext.h"

#include <string>
#include <vector>

#include "models/animmodel.h"
#include "models/rendermodel.h"
#include "physics/dynent.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "render/shadowmap.h"
#include "shell/clock.h"

namespace {

struct drawn
{
    std::string model;     // "start" and "end" for startrender and endrender
    int anim = 0;
    vec3f pos, color, dir;
    float trans = 1;
    dynent *d = nullptr;
    modelattach *a = nullptr;
    bool inquery = false;  // a query was open while it was drawn
};
std::vector<drawn> log;
// A read-back the program itself never makes.
PFNGLGETQUERYIVPROC getqueryiv;

// A model of a 2-unit cube standing on its origin that records its calls.
struct recordingmodel : model
{
    explicit recordingmodel(const char *name) : model(name) {}
    void calcbb(vec3f &center, vec3f &radius) override
    {
        center = vec3f(0, 0, 1);
        radius = vec3f(1, 1, 1);
    }
    bool load() override { return true; }
    int type() const override { return modelobj; }
    void render(int anim, int, int, const vec3f &o, float, float, dynent *d, modelattach *a, const vec3f &color,
                const vec3f &dir, float trans) override
    {
        GLint query = 0;
        getqueryiv(GL_SAMPLES_PASSED, GL_CURRENT_QUERY, &query);
        drawn r;
        r.model = name;
        r.anim = anim;
        r.pos = o;
        r.color = color;
        r.dir = dir;
        r.trans = trans;
        r.d = d;
        r.a = a;
        r.inquery = query != 0;
        log.push_back(r);
    }
    void startrender() override { drawn r;
        r.model = "start";
        log.push_back(r); }
    void endrender() override { drawn r;
        r.model = "end";
        log.push_back(r); }
};

class model_batching : public testing::Test
{
protected:
    physobj cam;
    physobj *oldcam = nullptr;
    int oldmillis = 0, oldoqdynent = 0, oldfrags = 0;

    static void SetUpTestSuite()
    {
        if(!gltest::start()) return;
        getqueryiv = reinterpret_cast<PFNGLGETQUERYIVPROC>(SDL_GL_GetProcAddress("glGetQueryiv"));
        for(const char *name : {"recorded/a", "recorded/b"})
        {
            model *m = new recordingmodel(name);
            modeltable.access(m->name).m = m;
        }
    }
    static void TearDownTestSuite() { clearmodels(); }

    void SetUp() override
    {
        REQUIRE_GL();
        log.clear();
        oldcam = curcamera;
        oldmillis = gamemillis;
        oldoqdynent = oqdynent;
        oldfrags = oqfrags;
        oqfrags = 8;
        gamemillis = 5000;
        // At the origin looking along +y.
        cam.pos = vec3f(0, 0, 0);
        cam.yaw = cam.pitch = cam.roll = 0;
        curcamera = &cam;
        projmatrix.perspective(90, 1, 0.5f, 1000);
        setcameramatrices(true, false);
        calcfrustumplanes();
        flipquerypools();
    }
    void TearDown() override
    {
        curcamera = oldcam;
        gamemillis = oldmillis;
        oqdynent = oldoqdynent;
        oqfrags = oldfrags;
        deleteallqueries();
    }

    static void draw(const char *name, const vec3f &o, int flags, dynent *d = nullptr, entitylight *light = nullptr,
                     float trans = 1, modelattach *a = nullptr)
    {
        rendermodel(light, name, 0, o, 0, 0, flags, d, a, 0, 0, trans);
    }
    static int count(const char *what)
    {
        int n = 0;
        for(const drawn &r : log) n += r.model == what;
        return n;
    }
};

// Without culling flags nothing is culled, not even behind the camera, and
// an instance is lit white from above; an entity's own light record is used
// as it stands. An unknown model draws nothing, also in the shadow map.
TEST_F(model_batching, plaininstances)
{
    draw("recorded/a", vec3f(0, -50, 0), 0);
    draw("recorded/a", vec3f(0, 50, 0), modelcullvfc);
    draw("recorded/a", vec3f(0, -50, 0), modelcullvfc);
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[1].pos, vec3f(0, -50, 0));
    EXPECT_EQ(log[1].color, vec3f(1, 1, 1));
    EXPECT_EQ(log[1].dir, vec3f(0, 0, 1));
    EXPECT_EQ(log[4].pos, vec3f(0, 50, 0));

    dynent d;
    d.light.color = vec3f(0.25f, 0.5f, 0.75f);
    d.light.dir = vec3f(1, 0, 0);
    d.light.millis = 17;
    log.clear();
    draw("recorded/a", vec3f(0, 20, 0), 0, &d);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].color, vec3f(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(log[1].dir, vec3f(1, 0, 0));
    EXPECT_EQ(d.light.millis, 17);

    log.clear();
    draw("recorded/none", vec3f(0, 20, 0), 0);
    inshadowmap = true;
    draw("recorded/none", vec3f(0, 20, 0), modeldynshadow);
    inshadowmap = false;
    EXPECT_TRUE(log.empty());
}

// A lit instance brings its light record up to date once per game
// millisecond: a second draw in the same millisecond keeps what the record
// holds, the next millisecond computes it again.
TEST_F(model_batching, lightonceamillisecond)
{
    entitylight light;
    draw("recorded/a", vec3f(0, 20, 0), modellight, nullptr, &light);
    EXPECT_EQ(light.millis, gamemillis);
    light.color = vec3f(0.5f, 0.5f, 0.5f);
    draw("recorded/a", vec3f(0, 20, 0), modellight, nullptr, &light);
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[4].color, vec3f(0.5f, 0.5f, 0.5f));
    gamemillis++;
    draw("recorded/a", vec3f(0, 20, 0), modellight, nullptr, &light);
    EXPECT_EQ(light.millis, gamemillis);
    EXPECT_NE(light.color, vec3f(0.5f, 0.5f, 0.5f));
}

// An entity's query: taken only while oqdynent is on. Found hidden by its
// query the entity's counter goes 0 -> 1 -> 2 and stays at 2, and each time
// a box query is drawn for it instead of the model; drawn again it goes
// back to 0. With the camera inside the box no box query is made.
TEST_F(model_batching, entityqueries)
{
    dynent d;
    const int flags = modelcullvfc | modelcullquery;
    oqdynent = 0;
    draw("recorded/a", vec3f(0, 20, 0), flags, &d);
    EXPECT_EQ(d.occlusionquerypointer, nullptr);
    EXPECT_EQ(queriesthisframe(), 0);
    oqdynent = 1;
    draw("recorded/a", vec3f(0, 20, 0), flags, &d);
    ASSERT_NE(d.occlusionquerypointer, nullptr);
    EXPECT_EQ(d.occlusionquerypointer->owner, &d);
    EXPECT_TRUE(log.back().model == "end" && log[log.size() - 2].inquery);

    for(int expected : {1, 2, 2})
    {
        flipquerypools();
        log.clear();
        d.occlusionquerypointer->fragments = 0;
        draw("recorded/a", vec3f(0, 20, 0), flags, &d);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(d.occluded, expected);
        // The fresh box query replaces the one read.
        ASSERT_NE(d.occlusionquerypointer, nullptr);
        EXPECT_EQ(d.occlusionquerypointer->fragments, -1);
    }
    flipquerypools();
    d.occlusionquerypointer->fragments = 100;
    draw("recorded/a", vec3f(0, 20, 0), flags, &d);
    EXPECT_EQ(count("recorded/a"), 1);
    EXPECT_EQ(d.occluded, 0);

    flipquerypools();
    log.clear();
    d.occlusionquerypointer->fragments = 0;
    draw("recorded/a", vec3f(0, 0, -1), flags, &d);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(d.occlusionquerypointer, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Queued instances: twenty of one model between one startrender and
// endrender, the other model's in its own; translucent ones after every
// opaque one, nearest first; a fullbright instance gets the bright bit.
TEST_F(model_batching, batchesandtranslucentorder)
{
    resetmodelbatches();
    for(int i = 0; i < 20; i++) draw("recorded/a", vec3f(float(i), 30, 0), modelcullvfc);
    draw("recorded/b", vec3f(0, 50, 0), 0, nullptr, nullptr, 0.5f);
    draw("recorded/b", vec3f(0, 10, 0), 0, nullptr, nullptr, 0.5f);
    draw("recorded/b", vec3f(0, 40, 0), modelfullbright);
    draw("recorded/a", vec3f(0, -30, 0), modelcullvfc);
    EXPECT_TRUE(log.empty());
    renderbatchedmodels();
    ASSERT_EQ(log.size(), 29u);
    EXPECT_EQ(count("start"), 3);
    EXPECT_EQ(log[0].model, "start");
    EXPECT_EQ(log[21].model, "end");
    EXPECT_EQ(log[20].pos, vec3f(19, 30, 0));
    EXPECT_EQ(log[23].pos, vec3f(0, 40, 0));
    EXPECT_TRUE(log[23].anim & animbright);
    EXPECT_EQ(log[26].pos, vec3f(0, 10, 0));
    EXPECT_EQ(log[27].pos, vec3f(0, 50, 0));
    EXPECT_EQ(log[28].model, "end");

    // Batching is closed again: the next instance is drawn at once.
    log.clear();
    draw("recorded/a", vec3f(0, 30, 0), 0);
    EXPECT_EQ(log.size(), 3u);
}

// A model query: with nothing queued under it the query reads hidden; one
// model's instances stay queued and are drawn inside it later; two models'
// are drawn at once inside it. Attachment lists are copied while queued,
// with their models resolved.
TEST_F(model_batching, modelqueriesandattachments)
{
    resetmodelbatches();
    occlusionquery *empty = newquery(this), *one = newquery(&cam), *two = newquery(&log);
    setmodelquery(empty);
    finishmodelquery();
    EXPECT_EQ(empty->fragments, 0);
    EXPECT_TRUE(empty->isoccluded());

    modelattach a[2];
    a[0].tag = "tag_weapon";
    a[0].name = "recorded/b";
    setmodelquery(one);
    draw("recorded/a", vec3f(0, 20, 0), 0, nullptr, nullptr, 1, a);
    finishmodelquery();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(a[0].m, *findloadedmodel("recorded/b"));
    a[0].tag = "changed";

    setmodelquery(two);
    draw("recorded/a", vec3f(1, 20, 0), 0);
    draw("recorded/b", vec3f(2, 20, 0), 0);
    finishmodelquery();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_TRUE(log[1].inquery && log[4].inquery);
    EXPECT_EQ(log[1].pos, vec3f(1, 20, 0));

    log.clear();
    draw("recorded/a", vec3f(3, 20, 0), 0);
    renderbatchedmodels();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[1].inquery);
    ASSERT_NE(log[1].a, nullptr);
    EXPECT_STREQ(log[1].a[0].tag, "tag_weapon");
    EXPECT_EQ(log[1].a[0].m, *findloadedmodel("recorded/b"));
    EXPECT_EQ(log[1].a[1].tag, nullptr);
    EXPECT_FALSE(log[2].inquery);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Culling in the water passes, against the water plane at height 0: a
// reflection and a refraction seen from below leave out what lies below it,
// a refraction seen from above what lies above it (unless only its blob
// shadow would show) and, when it fogs the water, what lies deeper than the
// fog; both leave out what lies beyond reflectdist.
TEST_F(model_batching, waterpasses)
{
    struct row
    {
        bool reflection;
        int refraction;
        bool fogged, blobonly;
        vec3f center;
        int culled;
    } rows[] = {
        {true, 0, false, false, vec3f(0, 30, -2), modelculledview},
        {true, 0, false, false, vec3f(0, 30, 2), 0},
        {false, 1, false, false, vec3f(0, 30, -2), modelculledview},
        {false, 1, false, false, vec3f(0, 30, 2), 0},
        {false, -1, false, false, vec3f(0, 30, 2), modelculledview},
        {false, -1, false, true, vec3f(0, 30, 2), 0},
        {false, -1, false, false, vec3f(0, 30, -2), 0},
        {false, -1, true, false, vec3f(0, 30, -20), modelculledview},
        {false, -1, false, false, vec3f(0, 30, -20), 0},
        {true, 0, false, false, vec3f(0, 2500, 2), modelculledview},
        {false, 0, false, false, vec3f(0, 2500, 2), 0},
    };
    const float oldheight = reflectheight;
    const int oldfogdepth = refractfogdepth;
    reflectheight = 0;
    refractfogdepth = 10;
    for(const row &r : rows)
    {
        inreflection = r.reflection;
        inrefraction = r.refraction;
        refractfog = r.fogged;
        EXPECT_EQ(cullmodel(r.center, 1, modelcullvfc, nullptr, r.blobonly), r.culled)
            << r.reflection << " " << r.refraction << " " << r.fogged << " " << r.blobonly << " " << r.center.y << " "
            << r.center.z;
    }
    inreflection = false;
    inrefraction = 0;
    refractfog = false;
    reflectheight = oldheight;
    refractfogdepth = oldfogdepth;
}

// The shadow map pass draws only shadow casters, shape only.
TEST_F(model_batching, shadowmappass)
{
    // The shadow map's volume as the start-up leaves it: earlier tests'
    // frames moved it elsewhere.
    shadowfocus = vec3f(0, 0, 0);
    shadowdir = vec3f(0, 0.7071068f, 1);
    inshadowmap = true;
    draw("recorded/a", vec3f(0, 20, 0), 0);
    draw("recorded/a", vec3f(0, 20, 0), modelshadow);
    inshadowmap = false;
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[1].anim & animshapeonly);
}

} // namespace
