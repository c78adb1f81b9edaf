// Drawing animated models on a real GL context: the model shader family of
// "data/glsl.cfg", skin parameters read back from the programs, the GL
// calls a run of instances makes (counted through the entry-point table),
// the state at each draw of the translucency and ghost passes, and the
// render walk's links and attachments.
#include "../gl/glcontext.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <cmath>
#include <string>
#include <vector>

#include "gl/gl_local.h"
#include "models/md2.h"
#include "models/md3.h"
#include "models/md5.h"
#include "models/modelrender.h"
#include "models/smd.h"
#include "physics/dynent.h"
#include "render/camera.h"
#include "render/frame.h"
#include "script/script.h"
#include "shared/files.h"
#include "shell/clock.h"
#include "modelshaders.h"
#include "skelfixtures.h"
#include "ui/console.h"

namespace {

// ---------------------------------------------------------------------------
// A model format drawing real buffers: every mesh is one quad in the x-y
// plane facing +z, in the 32-byte normal layout.

struct drawrecord
{
    // The program variant that bindskin left bound, not necessarily the shader a skin names; the
    // tests use it for its name and for uniform lookups.
    shaderprogram *shader;
    int anim;
    float blend;
    GLint depthfunc;
    GLboolean depthmask, colormask[4], blend_on, cull_on;
    int enabledarrays;    // bit n: attribute array n enabled
    // Copied out of the "modelmatrix" global parameter at the draw. Elements 12 to 14 are the
    // translation and 8 to 10 the image of the model's z axis, which is how the tests index it.
    float modelmatrix[16];
    const animmodel::part *part;
};
// One record for each mesh drawn, in draw order. quadgroup::render alone appends to it, so
// skeletal models and file models leave it empty. A test that draws more than once clears it
// between steps, or the expected sizes would include earlier draws.
std::vector<drawrecord> draws;

// Read-backs past GL 1.1 that the program itself never makes.
PFNGLGETUNIFORMFVPROC getuniformfv;
PFNGLGETVERTEXATTRIBFVPROC getvertexattribfv;
PFNGLGETVERTEXATTRIBIVPROC getvertexattribiv;

// Asks GL itself which of the attribute arrays 0 to 7 are enabled. Arrays 0, 2 and 4 give 1 | 4 |
// 16 = 21. It goes through getvertexattribiv, so SetUpTestSuite must have fetched that pointer
// first.
int enabledarraymask()
{
    int mask = 0;
    for(int i = 0; i < 8; i++)
    {
        GLint on = 0;
        getvertexattribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
        if(on) mask |= 1 << i;
    }
    return mask;
}

struct quadmesh : animmodel::mesh
{
    int index;
    explicit quadmesh(int index) : index(index) {}
};

struct quadgroup : animmodel::meshgroup
{
    GLuint vbuf = 0, ebuf = 0;
    // Tag names with their offsets in unscaled model units. The position in this vector is the tag
    // number that a partlink carries.
    std::vector<std::pair<std::string, vec3f>> tags;

    // The first match wins when a name occurs twice, and -1 says there is no such tag.
    int lookuptag(const char *tag) const override
    {
        for(size_t i = 0; i < tags.size(); i++) if(tags[i].first == tag) return int(i);
        return -1;
    }
    // A fixed count that needs no frame data: render never looks at the frame, so the quad is the
    // same at every moment of an animation.
    int numframes() const override { return 4; }
    // Zeroing the names lets a second cleanup pass over them and makes the next render build the
    // buffers afresh.
    void cleanup() override
    {
        if(vbuf) glDeleteBuffers(1, &vbuf);
        if(ebuf) glDeleteBuffers(1, &ebuf);
        vbuf = ebuf = 0;
    }
    // Packs all meshes into one vertex buffer and one index buffer. Mesh m owns vertices 4m to 4m
    // + 3 and indices 6m to 6m + 5, and render computes its draw ranges from exactly this order.
    // The 16-bit indices allow at most 16384 meshes.
    void genbuffers()
    {
        std::vector<float> verts;
        std::vector<ushort> tris;
        for(int m = 0; m < meshes.length; m++)
        {
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for(const auto &c : corners)
            {
                // Three position floats, two texture coordinates and three normal floats: eight
                // floats, the 32-byte stride given to the bind calls in render. A corner at -1
                // gets texture coordinate 0 and one at 1 gets 1.
                const float v[8] = {c[0], c[1], 0, (c[0] + 1) / 2, (c[1] + 1) / 2, 0, 0, 1};
                verts.insert(verts.end(), v, v + 8);
            }
            const ushort t[6] = {0, 2, 1, 0, 3, 2};  // front faces wind clockwise
            // Indices count from the start of the shared vertex buffer, so mesh 1 stores 4, 6, 5,
            // 4, 7, 6.
            for(ushort i : t) tris.push_back(ushort(4 * m + i));
        }
        glGenBuffers(1, &vbuf);
        glBindBuffer(GL_ARRAY_BUFFER, vbuf);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(float)), verts.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glGenBuffers(1, &ebuf);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebuf);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(tris.size() * sizeof(ushort)), tris.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    void render(const partanimstate *as, float pitch, const vec3f &axis, const vec3f &forward, dynent *d,
                animmodel::part *p) override
    {
        (void)pitch; (void)axis; (void)forward; (void)d;
        // The link matrices are filled in before the animnodraw return, because attachments and
        // tag positions are needed even when the model itself isn't drawn. A tag at z 8 on a model
        // of scale 0.25 ends up at z 2. l.tag indexes tags directly, so it has to be a number that
        // lookuptag found.
        for(partlink &l : p->links)
        {
            l.matrix = mat4f();
            const vec3f &t = tags[size_t(l.tag)].second;
            l.matrix.d = vec4f(t * p->model->scale, 1);
        }
        if(as[0].cur.anim & animnodraw) return;
        // Built at the first real draw, when a context is sure to be current; the meshes must all
        // have been added by then, as the buffers aren't rebuilt when the list grows.
        if(!vbuf) genbuffers();
        bindvertexbuffers(ebuf, vbuf, 32);
        // A shape-only pass needs positions alone. Turning the other arrays off here matters
        // because an earlier draw in the same run may have left them enabled.
        if(as[0].cur.anim & animshapeonly)
        {
            disabletexcoordattrib();
            disablenormalattrib();
        }
        else
        {
            disabletangentattrib();
            bindnormalattrib(32);
            bindtexcoordattrib(32);
        }
        // The quads carry no bone weights, and a skeletal model drawn before could have left those
        // arrays on.
        disableboneattribs();
        for(int i = 0; i < meshes.length; i++)
        {
            // Skins and meshes run in parallel, so the part needs one skin for each mesh. bindskin
            // chooses the shader and may change blending, so the state recorded below is queried
            // after it. Without a bound shader the mesh is neither recorded nor drawn.
            bindskin(p->skins[i], meshes[i], as);
            if(!boundshader) continue;
            drawrecord r;
            r.shader = boundshader;
            r.anim = as[0].cur.anim;
            r.blend = as[0].blend;
            glGetIntegerv(GL_DEPTH_FUNC, &r.depthfunc);
            glGetBooleanv(GL_DEPTH_WRITEMASK, &r.depthmask);
            glGetBooleanv(GL_COLOR_WRITEMASK, r.colormask);
            r.blend_on = glIsEnabled(GL_BLEND);
            r.cull_on = glIsEnabled(GL_CULL_FACE);
            r.enabledarrays = enabledarraymask();
            globalshaderparam *mm = lookupglobalparam("modelmatrix");
            memcpy(r.modelmatrix, mm->fval, sizeof(r.modelmatrix));
            r.part = p;
            draws.push_back(r);
            // The vertex range and the byte offset follow the layout of genbuffers. Mesh 1 uses
            // vertices 4 to 7 and starts 12 bytes into the index buffer, past six indices of two
            // bytes.
            glDrawRangeElements(GL_TRIANGLES, GLuint(4 * i), GLuint(4 * i + 3), 6, GL_UNSIGNED_SHORT,
                                reinterpret_cast<const void *>(intptr_t(12 * i)));
        }
    }
};

struct quadmodel : animmodel
{
    int meshcount = 1;
    std::vector<std::pair<std::string, vec3f>> tags;
    // What linktype answers whatever the other model is; a test sets it to choose how models are
    // joined.
    int link = linkattag;

    explicit quadmodel(const char *name, int meshcount = 1) : animmodel(name), meshcount(meshcount) {}
    int type() const override { return modelobj; }
    int linktype(const animmodel *m) const override { (void)m; return link; }
    // Reads nothing from disk: the file name only becomes the group's name. The tags are copied
    // here, so they have to be set on the model before its parts are loaded. Each mesh is given
    // its group before it joins the list.
    meshgroup *newmeshes(const char *filename, const meshloadargs &args) override
    {
        (void)args;
        quadgroup *g = new quadgroup();
        g->name = dupstring(filename);
        g->tags = tags;
        for(int i = 0; i < meshcount; i++)
        {
            quadmesh *m = new quadmesh(i);
            m->group = g;
            m->name = dupstring("quad");
            g->meshes.add(m);
        }
        return g;
    }
    bool loaddefaultparts() override
    {
        part &p = addpart();
        p.meshes = loadsharedmeshes(this, name);
        p.initskins(notexture, notexture);
        return true;
    }
};

// A skeletal model of one generated posed strip (three chained bones, one to
// four weights per vertex) on a skeletal part.
struct skelstripmodel : animmodel
{
    explicit skelstripmodel(const char *name) : animmodel(name) {}
    int type() const override { return modeliqm; }
    // As in quadmodel, the file name serves only as a name; the geometry and bones come from
    // buildskelstrip.
    meshgroup *newmeshes(const char *filename, const meshloadargs &args) override
    {
        (void)args;
        auto *g = new skelmodel::skelmeshgroup;
        g->name = dupstring(filename);
        g->shareskeleton(nullptr);
        skelfixture fx;
        buildskelstrip(*g, fx);
        return g;
    }
    bool loaddefaultparts() override
    {
        flushpart();
        // The part is made by hand because it has to be a skelpart, where quadmodel can use
        // addpart. Its index is taken before it joins the list, so it equals its position there,
        // and its meshes are set before the animation parts and skins are initialised.
        auto *p = new skelmodel::skelpart(this, parts.length);
        parts.add(p);
        p->meshes = loadsharedmeshes(this, name);
        p->initanimparts();
        p->initskins(notexture, notexture);
        return true;
    }
};

// A 2 x 2 texture of one colour; alpha gives it an alpha channel.
gltexture *maketexture(const char *name, uchar r, uchar g, uchar b, uchar a, bool alpha)
{
    // The pixels are uploaded as RGBA in both cases; the alpha argument only changes what the
    // record says, through bpp and the type flag, and that record is what the skin code can go by.
    // The caller owns the result.
    gltexture *t = new gltexture();
    t->name = name;
    t->w = t->h = 2;
    t->bpp = alpha ? 4 : 3;
    if(alpha) t->type |= texturealpha;
    uchar pixels[16];
    for(int i = 0; i < 4; i++)
    {
        pixels[4 * i] = r; pixels[4 * i + 1] = g; pixels[4 * i + 2] = b; pixels[4 * i + 3] = a;
    }
    glGenTextures(1, &t->id);
    glBindTexture(GL_TEXTURE_2D, t->id);
    // Only level 0 is uploaded. GL's default minifying filter expects mipmaps, and with it the
    // texture would be incomplete and not sample its colour.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// ---------------------------------------------------------------------------
// Counting GL calls: the entry points past GL 1.1 are pointers, so a test
// can put a counter in front of them.

struct callcounts
{
    // attribpointer0 counts pointer calls for attribute 0 alone, while attribcalls adds up
    // pointer, enable and disable calls for every attribute. So a pointer call for attribute 0
    // raises both.
    int attribpointer0 = 0, attribcalls = 0, arraybinds = 0, elementbinds = 0;
    // The location of each three-float upload in call order. Locations have meaning only within
    // one program, so a test looks up the name in the program it drew with before counting
    // matches.
    std::vector<GLint> uniform3locations;
};
// Global because GL entry points are plain functions with no argument through which a counter
// object could be passed.
callcounts counts;
PFNGLVERTEXATTRIBPOINTERPROC realattribpointer;
PFNGLENABLEVERTEXATTRIBARRAYPROC realenablearray;
PFNGLDISABLEVERTEXATTRIBARRAYPROC realdisablearray;
PFNGLBINDBUFFERPROC realbindbuffer;
PFNGLUNIFORM3FPROC realuniform3f;

// Each counter passes its arguments on to the saved entry point, so drawing goes on as usual while
// it is being counted.
void APIENTRY countattribpointer(GLuint index, GLint size, GLenum type, GLboolean norm, GLsizei stride, const void *p)
{
    if(index == 0) counts.attribpointer0++;
    counts.attribcalls++;
    realattribpointer(index, size, type, norm, stride, p);
}
void APIENTRY countenablearray(GLuint index) { counts.attribcalls++; realenablearray(index); }
void APIENTRY countdisablearray(GLuint index) { counts.attribcalls++; realdisablearray(index); }
// Binding 0 counts too, so unbinding a buffer at the end of a run shows up as one more bind.
void APIENTRY countbindbuffer(GLenum target, GLuint buffer)
{
    if(target == GL_ARRAY_BUFFER) counts.arraybinds++;
    if(target == GL_ELEMENT_ARRAY_BUFFER) counts.elementbinds++;
    realbindbuffer(target, buffer);
}
void APIENTRY countuniform3f(GLint loc, GLfloat x, GLfloat y, GLfloat z)
{
    counts.uniform3locations.push_back(loc);
    realuniform3f(loc, x, y, z);
}

// Swaps the counters in for the length of a scope and starts from zero. Two of these must not be
// alive together: the second would save the first one's counters as the real functions, and each
// counter would then call itself without end.
struct countingcalls
{
    countingcalls()
    {
        counts = callcounts();
        realattribpointer = glVertexAttribPointer_; glVertexAttribPointer_ = countattribpointer;
        realenablearray = glEnableVertexAttribArray_; glEnableVertexAttribArray_ = countenablearray;
        realdisablearray = glDisableVertexAttribArray_; glDisableVertexAttribArray_ = countdisablearray;
        realbindbuffer = glBindBuffer_; glBindBuffer_ = countbindbuffer;
        realuniform3f = glUniform3f_; glUniform3f_ = countuniform3f;
    }
    ~countingcalls()
    {
        glVertexAttribPointer_ = realattribpointer;
        glEnableVertexAttribArray_ = realenablearray;
        glDisableVertexAttribArray_ = realdisablearray;
        glBindBuffer_ = realbindbuffer;
        glUniform3f_ = realuniform3f;
    }
};

// ---------------------------------------------------------------------------

int glslerrors(int since)
{
    int errors = 0;
    for(int i = 0; i < conlines.count - since; i++)
        if(!strncmp(conlines.line(i).text, "GLSL ERROR", 10)) errors++;
    return errors;
}

class ModelRender : public testing::Test
{
protected:
    static inline gltexture *plain = nullptr, *alpha = nullptr, *masks = nullptr, *normal = nullptr;
    // Models a test made and owns. Putting one in this list hands its cleanup and deletion to
    // TearDown, so a test must not delete it itself.
    std::vector<animmodel *> models;
    int savedmillis = 0;

    static void SetUpTestSuite()
    {
        if(!gltest::start()) return;
        // Looked up by name once the context runs, since entry points past GL 1.1 are only to be
        // had from the driver.
        getuniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(SDL_GL_GetProcAddress("glGetUniformfv"));
        getvertexattribfv = reinterpret_cast<PFNGLGETVERTEXATTRIBFVPROC>(SDL_GL_GetProcAddress("glGetVertexAttribfv"));
        getvertexattribiv = reinterpret_cast<PFNGLGETVERTEXATTRIBIVPROC>(SDL_GL_GetProcAddress("glGetVertexAttribiv"));
        startmodelshaders();
        plain = maketexture("plain", 255, 0, 0, 255, false);
        alpha = maketexture("alpha", 0, 255, 0, 128, true);
        masks = maketexture("masks", 0, 0, 0, 255, false);
        normal = maketexture("normal", 128, 128, 255, 255, false);
    }

    static void TearDownTestSuite()
    {
        // The list holds references to the static members. A list of plain pointers would hold
        // copies, and setting one to null would leave the member dangling.
        for(gltexture *&t : {std::ref(plain), std::ref(alpha), std::ref(masks), std::ref(normal)})
        {
            // Null when the context couldn't be started and SetUpTestSuite returned early.
            if(!t) continue;
            glDeleteTextures(1, &t->id);
            delete t;
            t = nullptr;
        }
    }

    void SetUp() override
    {
        REQUIRE_GL();
        savedmillis = gamemillis;
        // A fixed clock keeps everything that depends on time the same from run to run; the old
        // value comes back in TearDown.
        gamemillis = 100000;
        draws.clear();
        // With an identity projection, world coordinates are clip coordinates: a quad from -1 to 1
        // at scale 1 fills the viewport, and at scale 0.25 it covers the middle quarter of each
        // side.
        camprojmatrix = mat4f();
        // A zero plane and a fog end very far away keep fog out of the pixels that tests read
        // back.
        GLOBALPARAMF(fogplane, 0, 0, 0, 0);
        setfogparams(0, 1000000);
        setfogcolor(vec3f(0, 0, 0));
        glViewport(0, 0, gltest::width, gltest::height);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glEnable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        // Models go before the shared mesh groups, because their parts still point at those
        // groups. The list itself needs no clearing: googletest builds a new fixture object for
        // each test.
        for(animmodel *m : models)
        {
            m->cleanup();
            delete m;
        }
        clearsharedmeshgroups();
        gamemillis = savedmillis;
        glDisable(GL_DEPTH_TEST);
    }

    // Makes a quad model ready to draw. The order counts: tags are set before loaddefaultparts,
    // where newmeshes copies them, and textures and the changes made by configure are in place
    // before postload. Only the skins of part 0 get the plain texture, so a configure that adds
    // parts must texture them itself.
    quadmodel *loaded(const char *name, int meshes = 1, const std::vector<std::pair<std::string, vec3f>> &tags = {},
                      void (*configure)(quadmodel *) = nullptr)
    {
        quadmodel *m = new quadmodel(name, meshes);
        m->tags = tags;
        models.push_back(m);
        m->loaddefaultparts();
        for(modelskin &s : m->parts[0]->skins) s.tex = plain;
        if(configure) configure(m);
        m->postload();
        return m;
    }

    // One instance at o in one run of its model.
    void drawone(animmodel *m, int anim = 0, const vec3f &o = vec3f(), float trans = 1, dynent *d = nullptr,
                 modelattach *a = nullptr, float pitch = 0)
    {
        m->startrender();
        m->render(anim, 0, 0, o, 0, pitch, d, a, vec3f(1, 1, 1), vec3f(0, 0, 1), trans);
        m->endrender();
    }
};

// ---------------------------------------------------------------------------

TEST_F(ModelRender, ShaderFamilyCompilesWithItsRows)
{
    // Noted before any shader is compiled, so that glslerrors at the end sees only lines added by
    // this test.
    int before = conlines.count;
    int olddbg = dbgshader;
    dbgshader = 1;
    for(const char *letters : {"", "s", "ms", "a", "qs", "qns", "ems", "aqnems"})
    {
        // The letters are both the suffix of the name and the argument of the script command: "ms"
        // asks for "modelms" by running modelshader "ms".
        std::string name = std::string("model") + letters;
        shaderprogram *s = generateshader(name.c_str(), "modelshader \"%s\"", letters);
        // Both a null pointer and nullshader count as failure here.
        ASSERT_TRUE(s && s != nullshader) << name;
        EXPECT_NE(s->program, 0u) << name;
        EXPECT_TRUE(s->standard) << name;
        // Row 0: skinned with 1..4 weights; row 1: glare unskinned and 1..4.
        ASSERT_EQ(s->numvariants(0), 4) << name;
        ASSERT_EQ(s->numvariants(1), 5) << name;
        for(shaderprogram *v : s->variants) EXPECT_NE(v->program, 0u) << v->name;
        // Column first, then row. Row 0 starts at one weight, so column 3 is the form with four
        // weights; row 1 starts with the unskinned form, so its column 0 has none.
        shaderprogram *skinned = s->getvariant(3, 0);
        ASSERT_FALSE(skinned->uniformdecls.empty()) << name;
        EXPECT_STREQ(skinned->uniformdecls[0].name, "animdata");
        EXPECT_GE(skinned->uniformdecls[0].location, 0) << name;
        EXPECT_FALSE(s->getvariant(0, 1)->uniformdecls.length) << "the unskinned glare form has no bones";
    }
    // Deferred: made ready on first use, as the model and prefab drawing do.
    for(const char *name : {"notexturemodel", "shadowmapcaster"})
    {
        shaderprogram *s = useshaderbyname(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->numvariants(0), 4) << name;
        for(shaderprogram *v : s->variants) EXPECT_NE(v->program, 0u) << v->name;
    }
    ASSERT_NE(useshaderbyname("prefab"), nullptr);
    EXPECT_NE(lookupvalidshader("prefab"), nullptr);
    dbgshader = olddbg;
    EXPECT_EQ(glslerrors(before), 0);
}

TEST_F(ModelRender, SkinParametersReachTheShader)
{
    struct paramcase
    {
        const char *what;
        float fullbright, glowpulse, glowdelta;
        int anim, fullbrightpercent, millis;
        vec3f lightscale, colour;
        float maskscaley;
    };
    // The last case shows the pulse: 250 ms at 0.001 per ms is a quarter of a cycle, which lifts
    // the second maskscale value from 1.5 to 1.75. The other cases have a pulse rate of 0 and stay
    // at 1.5 whatever the clock says.
    const paramcase cases[] = {
        {"default lighting", 0, 0, 0, 0, 0, 100000, vec3f(0.21f, 0.3f, 0.29f), vec3f(0.25f, 0.5f, 1), 1.5f},
        {"fullbright 1", 1, 0, 0, 0, 0, 100000, vec3f(0, 0, 2), vec3f(0.5f, 0.5f, 0.5f), 1.5f},
        {"bright 150", 0, 0, 0, animbright, 150, 100000, vec3f(-0.075f, 0.15f, 0.725f), vec3f(1.5f, 1.5f, 1.5f), 1.5f},
        {"glow pulse at 250", 0, 0.001f, 1, 0, 0, 250, vec3f(0.21f, 0.3f, 0.29f), vec3f(0.25f, 0.5f, 1), 1.75f},
    };
    for(const paramcase &c : cases)
    {
        SCOPED_TRACE(c.what);
        quadmodel *m = loaded(c.what);
        modelskin &s = m->parts[0]->skins[0];
        s.fullbright = c.fullbright;
        s.glowpulse = c.glowpulse;
        s.glowdelta = c.glowdelta;
        fullbrightmodels = c.fullbrightpercent;
        gamemillis = c.millis;
        partanimstate as[maxanimparts];
        as[0].cur.anim = c.anim;
        m->startrender();
        // bindskin is called here without render, so the instance's light colour and transparency
        // are set by hand in the globals it reads. startrender comes first to open a run, in which
        // the parameters are uploaded anew.
        modellightcolor = vec3f(0.25f, 0.5f, 1);
        modeltransparency = 0.75f;
        bindskin(s, m->parts[0]->meshes->meshes[0], as);
        ASSERT_NE(boundshader, nullptr);
        // A fullbright skin gets the shader without the "s" form, the same one that a skin with
        // spec 0 gets in DrawsTheSkinInItsLight.
        EXPECT_STREQ(s.shader->name, c.fullbright ? "model" : "models");
        GLuint program = boundshader->program;
        float v[4] = {};
        getuniformfv(program, glGetUniformLocation(program, "lightscale"), v);
        EXPECT_NEAR(v[0], c.lightscale.x, 1e-5f);
        EXPECT_NEAR(v[1], c.lightscale.y, 1e-5f);
        EXPECT_NEAR(v[2], c.lightscale.z, 1e-5f);
        // Without masks or specular light the shader has no use for maskscale.
        if(!c.fullbright)
        {
            getuniformfv(program, glGetUniformLocation(program, "maskscale"), v);
            EXPECT_NEAR(v[1], c.maskscaley, 1e-5f);
            EXPECT_NEAR(v[0], 0.5f, 1e-6f);
            EXPECT_NEAR(v[2], 16, 1e-6f);
            EXPECT_NEAR(v[3], 4, 1e-6f);
        }
        // Light colour and transparency travel as the constant value of the colour attribute, so
        // they are read back from the attribute and not from a uniform. Full brightness replaces
        // the light by an even grey: 0.5 for fullbright 1, and 1.5 for animbright at 150 percent.
        getvertexattribfv(attribcolor, GL_CURRENT_VERTEX_ATTRIB, v);
        EXPECT_NEAR(v[0], c.colour.x, 1e-6f);
        EXPECT_NEAR(v[1], c.colour.y, 1e-6f);
        EXPECT_NEAR(v[2], c.colour.z, 1e-6f);
        EXPECT_NEAR(v[3], 0.75f, 1e-6f);
        m->endrender();
    }
    fullbrightmodels = 0;
}

TEST_F(ModelRender, ParameterVersionsStartAgainBeforeOverflow)
{
    // The second skin's spec of 2 sets it apart from the first. Two equal skins would share one
    // key, and there would be no second version to watch.
    quadmodel *m = loaded("versions", 2, {}, [](quadmodel *q) { q->parts[0]->skins[1].spec = 2; });
    modelskin &a = m->parts[0]->skins[0], &b = m->parts[0]->skins[1];
    ASSERT_NE(a.key, b.key);
    nextparamversion = INT_MAX;
    m->startrender();
    partanimstate as[maxanimparts];
    bindskin(a, m->parts[0]->meshes->meshes[0], as);
    // The last version would overflow the counter: every key starts again.
    EXPECT_EQ(*a.key, 0);
    EXPECT_EQ(firstparamversion, 0);
    EXPECT_EQ(nextparamversion, 1);
    bindskin(b, m->parts[0]->meshes->meshes[1], as);
    EXPECT_EQ(*b.key, 1);
    EXPECT_EQ(nextparamversion, 2);
    float v[4] = {};
    getuniformfv(boundshader->program, glGetUniformLocation(boundshader->program, "maskscale"), v);
    // The first maskscale value is half the skin's spec: 1 for the second skin, against the 0.5
    // that a default skin gives.
    EXPECT_FLOAT_EQ(v[0], 1) << "the second skin's values were uploaded";
    m->endrender();
}

TEST_F(ModelRender, RunOfInstancesBindsOnceAndUploadsPerKey)
{
    // Two meshes with equal skins share one key and one shader.
    quadmodel *m = loaded("pair", 2);
    ASSERT_EQ(m->parts[0]->skins[0].key, m->parts[0]->skins[1].key);
    drawone(m);  // builds the buffers and resolves the shader
    draws.clear();
    {
        // The inner scope ends the counting before the next block sets up its own, which keeps the
        // two from overlapping.
        countingcalls counting;
        m->startrender();
        m->render(0, 0, 0, vec3f(-0.5f, 0, 0), 0, 0, nullptr, nullptr, vec3f(1, 1, 1), vec3f(0, 0, 1), 1);
        // Totals after the first instance. The checks after the second compare against them, so
        // any growth is a state change that the second instance made needlessly.
        int attribsfirst = counts.attribcalls, pointersfirst = counts.attribpointer0;
        int arraybinds = counts.arraybinds, elementbinds = counts.elementbinds;
        m->render(0, 0, 0, vec3f(0.5f, 0, 0), 0, 0, nullptr, nullptr, vec3f(1, 1, 1), vec3f(0, 0, 1), 1);
        EXPECT_EQ(counts.attribcalls, attribsfirst) << "the second instance makes no attribute call";
        EXPECT_EQ(counts.arraybinds, arraybinds);
        EXPECT_EQ(counts.elementbinds, elementbinds);
        m->endrender();
        EXPECT_EQ(pointersfirst, 1);
        EXPECT_EQ(counts.attribpointer0, 1);
        EXPECT_EQ(arraybinds, 1);
        EXPECT_EQ(counts.arraybinds, 2) << "bound once, unbound by endrender";
        GLint lightscale = glGetUniformLocation(draws[0].shader->program, "lightscale");
        int uploads = 0;
        // Adds one for each upload that went to lightscale in the drawn program; uploads to other
        // three-float uniforms are passed over.
        for(GLint loc : counts.uniform3locations) uploads += loc == lightscale;
        EXPECT_EQ(uploads, 1) << "four meshes of one key in one run";
    }
    EXPECT_EQ(draws.size(), 4u);
    // The next run uploads again.
    {
        countingcalls counting;
        drawone(m);
        GLint lightscale = glGetUniformLocation(draws[0].shader->program, "lightscale");
        int uploads = 0;
        for(GLint loc : counts.uniform3locations) uploads += loc == lightscale;
        EXPECT_EQ(uploads, 1);
    }
    // endrender leaves GL at its defaults.
    GLint binding = -1;
    // The variable starts at -1, so a query that wrote nothing couldn't pass for an unbound
    // buffer.
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);
    EXPECT_EQ(enabledarraymask(), 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(ModelRender, DrawsTheSkinInItsLight)
{
    // With spec 0 there is no highlight, so the red channel is the diffuse light alone: 255 x 0.5
    // = 127.5, which the check allows 6 either way.
    quadmodel *m = loaded("visible", 1, {}, [](quadmodel *q) { q->parts[0]->skins[0].spec = 0; });
    drawone(m);
    uchar px[4];
    gltest::readpixel(gltest::width / 2, gltest::height / 2, px);
    // Red diffuse, white light straight on: the lit side's shade 0.29 + 0.21.
    EXPECT_NEAR(px[0], 128, 6);
    EXPECT_LT(px[1], 8);
    EXPECT_LT(px[2], 8);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_STREQ(draws[0].shader->name, "model");
}

TEST_F(ModelRender, TranslucentAndGhostPasses)
{
    quadmodel *m = loaded("glass");
    // Asks for the depth pass ahead of the blended one, so one translucent mesh yields two
    // records.
    m->alphadepth = true;
    drawone(m, 0, vec3f(), 0.5f);
    ASSERT_EQ(draws.size(), 2u);
    // A depth-only pass with colour writes off, then the blended one.
    EXPECT_TRUE(draws[0].anim & animshapeonly);
    EXPECT_STREQ(draws[0].shader->name, "notexturemodel");
    EXPECT_FALSE(draws[0].colormask[0] || draws[0].colormask[1] || draws[0].colormask[2] || draws[0].colormask[3]);
    EXPECT_EQ(draws[0].depthfunc, GL_LESS);
    EXPECT_FALSE(draws[0].blend_on);
    EXPECT_EQ(draws[0].enabledarrays, 1) << "a shape-only draw uses positions alone";
    EXPECT_TRUE(draws[1].colormask[0] && draws[1].colormask[3]);
    // The first pass has already written these same depths. Under GL_LESS the blended pass would
    // fail against its own surface and nothing would show.
    EXPECT_EQ(draws[1].depthfunc, GL_LEQUAL);
    EXPECT_TRUE(draws[1].blend_on);
    EXPECT_EQ(draws[1].enabledarrays, 1 | 4 | 16);
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LESS);

    draws.clear();
    drawone(m, animghost, vec3f(), 0.5f);
    ASSERT_EQ(draws.size(), 1u);
    // Passes only where something nearer has been drawn already. The record is made before GL
    // tests any fragment, so it exists even if no pixel comes through.
    EXPECT_EQ(draws[0].depthfunc, GL_GREATER);
    EXPECT_FALSE(draws[0].depthmask);
    EXPECT_TRUE(draws[0].blend_on);
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LESS);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Inside a water reflection the depth pass keeps alpha writes off.
    draws.clear();
    inreflection = true;
    drawone(m, 0, vec3f(), 0.5f);
    inreflection = false;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_TRUE(draws[1].colormask[0]);
    EXPECT_FALSE(draws[1].colormask[3]);
    // Put back by hand because SetUp leaves the colour mask alone, and the mask also governs
    // glClear: a channel left off would not be cleared in later tests.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

TEST_F(ModelRender, AlphaSkinsBlendOutsideWaterPasses)
{
    struct blendcase
    {
        const char *what;
        bool alphatex, alphablend, reflection;
        float trans;
        bool blend;
    };
    const blendcase cases[] = {
        {"alpha texture blends", true, true, false, 1, true},
        {"not inside a reflection", true, true, true, 1, false},
        {"alpha tested only", true, false, false, 1, false},
        {"opaque texture, opaque instance", false, true, false, 1, false},
        {"opaque texture, translucent instance keeps blending", false, true, false, 0.5f, true},
    };
    for(const blendcase &c : cases)
    {
        SCOPED_TRACE(c.what);
        quadmodel *m = loaded(c.what);
        // Without the depth pass even the translucent case makes one draw, which the size check
        // below relies on.
        m->alphadepth = false;
        modelskin &s = m->parts[0]->skins[0];
        s.tex = c.alphatex ? alpha : plain;
        s.alphablend = c.alphablend;
        draws.clear();
        inreflection = c.reflection;
        drawone(m, 0, vec3f(), c.trans);
        inreflection = false;
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(bool(draws[0].blend_on), c.blend);
        // Index 5 is the first letter after "model". A texture with alpha has to give an "a" there
        // whether the skin blends or is only alpha tested.
        if(c.alphatex) { EXPECT_EQ(draws[0].shader->name[5], 'a'); }
    }
}

TEST_F(ModelRender, LinksAndAttachments)
{
    const std::vector<std::pair<std::string, vec3f>> tags = {{"tag_weapon", vec3f(0, 0, 8)}};
    quadmodel *host = loaded("host", 1, tags);
    quadmodel *gun = loaded("gun");
    // The tag lies at z 8 in model units, so in the world it is 8 x 0.25 = 2 above the host, the
    // value checked below.
    host->scale = 0.25f;

    // At a tag: the gun is drawn at the host's tag, and the tag reports its
    // world position; the temporary link is gone afterwards.
    vec3f tagpos;
    // The second entry keeps its defaults and marks the end of the list.
    modelattach at[2];
    at[0].tag = "tag_weapon";
    at[0].m = gun;
    at[0].pos = &tagpos;
    drawone(host, 0, vec3f(10, 0, 0), 1, nullptr, at);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].part, gun->parts[0]);
    EXPECT_FLOAT_EQ(draws[1].modelmatrix[12], 10);
    EXPECT_FLOAT_EQ(draws[1].modelmatrix[14], 2);
    EXPECT_FLOAT_EQ(tagpos.x, 10);
    EXPECT_FLOAT_EQ(tagpos.z, 2);
    EXPECT_TRUE(host->parts[0]->links.empty());
    EXPECT_EQ(gun->parts[0]->index, 0);

    // Drawn with animnodraw: nothing drawn, yet the tag position and the
    // entity's drawing time are written.
    draws.clear();
    dynent d;
    d.lastdrawn = 0;
    gamemillis = 123456;
    modelattach onlypos[2];
    onlypos[0].tag = "tag_weapon";
    onlypos[0].pos = &tagpos;
    // Cleared because the first draw already left 2 in z, and the check below would otherwise pass
    // on that old value.
    tagpos = vec3f();
    drawone(host, animnodraw, vec3f(0, 5, 0), 1, &d, onlypos);
    EXPECT_TRUE(draws.empty());
    EXPECT_FLOAT_EQ(tagpos.y, 5);
    EXPECT_FLOAT_EQ(tagpos.z, 2);
    EXPECT_EQ(d.lastdrawn, 123456);

    // Alongside: the gun takes the blend slot after the host's, and with no
    // slot left it still draws, without blending.
    gun->link = host->link = linkalongside;
    draws.clear();
    modelattach along[2];
    along[0].tag = "tag_weapon";
    along[0].m = gun;
    drawone(host, 0, vec3f(), 1, &d, along);
    ASSERT_EQ(draws.size(), 2u);
    // The host's own part uses slot 0, so the gun's key turns up in slot 1.
    EXPECT_EQ(d.animblends[1].lastkey, gun->parts[0]->meshes->animkey());
    EXPECT_EQ(gun->parts[0]->index, 0);
    // Three animation parts make the host take up the blend slots, so none remains for the gun.
    host->parts[0]->numanimparts = 3;
    // The draw before left the gun's key here, and the search over all slots would find it.
    d.animblends[1].lastkey = nullptr;
    draws.clear();
    drawone(host, 0, vec3f(), 1, &d, along);
    ASSERT_EQ(draws.size(), 2u);
    for(const animblend &b : d.animblends) EXPECT_NE(b.lastkey, gun->parts[0]->meshes->animkey());
    EXPECT_FLOAT_EQ(draws[1].blend, 1);
    host->parts[0]->numanimparts = 1;

    // A ragdoll places the body itself: identity placement, no pitch.
    draws.clear();
    int body = 0;
    // Only a marker that a ragdoll exists: the pointer leads to a local int and must not be
    // followed. It is set back to null straight after the draw, before the entity is destroyed.
    d.ragdoll = reinterpret_cast<ragdolldata *>(&body);
    drawone(host, 0, vec3f(7, 7, 7), 1, &d, nullptr, 30);
    d.ragdoll = nullptr;
    ASSERT_EQ(draws.size(), 1u);
    const float *mm = draws[0].modelmatrix;
    EXPECT_FLOAT_EQ(mm[12], 0);
    // The bare scale shows that the pitch of 30 was left out; a pitched matrix would have 0.25 x
    // cos 30, about 0.217, here.
    EXPECT_FLOAT_EQ(mm[0], 0.25f);
    EXPECT_FLOAT_EQ(mm[10], 0.25f);
}

TEST_F(ModelRender, DeepChainsStopAtTheMatrixStack)
{
    // Forty parts each linked at the tag of the one before, all pitched: two
    // matrices a level would run past the stack, so the walk stops there.
    quadmodel *m = loaded("chain", 1, {{"tag", vec3f(0, 0, 1)}}, [](quadmodel *q) {
        // Every part shares the quad group of part 0 and hangs on the part before it, so the walk
        // goes one level deeper with each. The meshes are set before initskins, which needs them
        // to know how many skins to make.
        for(int i = 1; i < 40; i++)
        {
            animmodel::part &p = q->addpart();
            p.meshes = q->parts[0]->meshes;
            p.initskins(notexture, notexture);
            p.skins[0].tex = q->parts[0]->skins[0].tex;
            ASSERT_TRUE(q->parts[i - 1]->link(&p, "tag"));
        }
    });
    // The pitch is not 0 so that each level needs its second matrix.
    drawone(m, 0, vec3f(), 1, nullptr, nullptr, 10);
    // The bounds only say that the walk got well down the chain and yet stopped short of its end,
    // without fixing the size of the stack.
    EXPECT_GT(draws.size(), 20u);
    EXPECT_LT(draws.size(), 40u);
    // Every push was matched by a pop, even on the path where the walk broke off.
    EXPECT_EQ(modelmatrixtop, 0);
}

TEST_F(ModelRender, PitchOfAPart)
{
    struct pitchcase
    {
        const char *what;
        float scale, offset, min, max, pitch;
        int cur, prev;
        float blend, expected;
    };
    // The pitch is scale x pitch + offset, so 0.5 x 40 + 10 = 30, then held within the limits; 0
    // and 0 mean no limits. An animation without pitch counts as 0 in the blend: a quarter of the
    // way into it leaves 0.75 x 40 = 30, and a quarter of the way out of it gives 0.25 x 40 = 10.
    const pitchcase cases[] = {
        {"plain", 1, 0, 0, 0, 45, 0, 0, 1, 45},
        {"clamped to the limits", 1, 0, -20, 20, 45, 0, 0, 1, 20},
        {"raised to the minimum", 1, 0, -20, 20, -45, 0, 0, 1, -20},
        {"scaled and offset", 0.5f, 10, 0, 0, 40, 0, 0, 1, 30},
        {"nopitch blending in from a pitched animation", 1, 0, 0, 0, 40, animnopitch, 0, 0.25f, 30},
        {"nopitch held", 1, 0, 0, 0, 40, animnopitch, 0, 1, 0},
        {"blending out of nopitch", 1, 0, 0, 0, 40, 0, animnopitch, 0.25f, 10},
    };
    quadmodel *m = loaded("pitch");
    animmodel::part *p = m->parts[0];
    for(const pitchcase &c : cases)
    {
        SCOPED_TRACE(c.what);
        p->pitchscale = c.scale;
        p->pitchoffset = c.offset;
        p->pitchmin = c.min;
        p->pitchmax = c.max;
        partanimstate as[maxanimparts];
        as[0].cur.anim = c.cur;
        as[0].prev.anim = c.prev;
        as[0].blend = c.blend;
        EXPECT_NEAR(partpitch(p, c.pitch, as), c.expected, 1e-4f);
    }
    // The drawn instance is pitched about its side axis: at 90 degrees the
    // model's z turns into its forward x.
    p->pitchscale = 1;
    p->pitchoffset = p->pitchmin = p->pitchmax = 0;
    drawone(m, 0, vec3f(), 1, nullptr, nullptr, 90);
    ASSERT_EQ(draws.size(), 1u);
    // Column 2 is where the model's z axis goes. At 90 degrees its whole length, the model's
    // scale, lies along negative x and nothing is left in z.
    EXPECT_NEAR(draws[0].modelmatrix[8], -m->scale, 1e-5f);
    EXPECT_NEAR(draws[0].modelmatrix[10], 0, 1e-5f);
}

} // namespace

// Draws one posed strip twice, with bones applied by the processor and then by the shader, and
// wants the two pictures equal in every pixel.
TEST_F(ModelRender, SkinnedOnTheCardAsOnTheProcessor)
{
    int savedgpu = gpuskel;
    skelstripmodel *m = new skelstripmodel("skelstrip");
    models.push_back(m);
    m->loaddefaultparts();
    for(modelskin &s : m->parts[0]->skins)
    {
        s.tex = plain;
        s.spec = 0;
        // The strip is posed, so some triangles may face away; without culling they still count in
        // the comparison.
        s.cullface = false;
    }
    m->scale = 0.5f;
    m->postload();
    auto *g = static_cast<skelmodel::skelmeshgroup *>(m->parts[0]->meshes);

    auto picture = [&](int gpu) {
        gpuskel = gpu;
        // Moves the clock on, so that the second picture is a new moment to anything that keeps
        // results by time.
        gamemillis++;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draws.clear();
        drawone(m);
        std::vector<uchar> pixels(size_t(gltest::width) * gltest::height * 4);
        // The vector has no room for row padding, so rows must be packed without any.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, gltest::width, gltest::height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    std::vector<uchar> cpu = picture(0);
    // Read after the draw, which is what settles the path. Without these two checks the test could
    // compare one path with itself.
    EXPECT_FALSE(g->skel->gpuskinning);
    std::vector<uchar> gpu = picture(1);
    EXPECT_TRUE(g->skel->gpuskinning);
    EXPECT_GE(g->weightsused, 1);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    picturediff d(cpu, gpu);
    // Two empty pictures would also be equal, so the strip has to cover a fair number of pixels
    // first.
    EXPECT_GT(d.covered, 2000);
    EXPECT_EQ(d.differing, 0) << "largest difference " << d.maxdiff;
    gpuskel = savedgpu;
}

// The generated box of every file format, read by its own loader and drawn:
// 2 x 2 units across at a quarter scale, it covers the middle sixteenth of
// the picture seen along its z axis; the skeletal ones draw alike skinned on
// the card and on the processor.
TEST_F(ModelRender, GeneratedFilesOfEveryFormatDraw)
{
    // The process id keeps test programs running side by side out of each other's folder.
    std::string dir = std::string(testing::TempDir()) + "ghloadersgl_" + std::to_string(getpid());
    // The folder is emptied first, so files of an earlier run can't stand in for ones the
    // generator failed to write. The result is 0 only if both commands succeed.
    ASSERT_EQ(system(("rm -rf '" + dir + "' && /usr/bin/python3 " GLIMMERHAVN_SOURCE "/tests/models/genmodels.py '" + dir + "'").c_str()), 0);
    ASSERT_TRUE(registerpackagefolder(dir.c_str()));
    int savedgpu = gpuskel;
    struct
    {
        const char *name;
        // Lambdas that capture nothing convert to plain function pointers, which lets one table
        // build four different loader classes.
        animmodel *(*make)(const char *);
        bool skeletal;
    } cases[] = {
        {"md2box", [](const char *n) -> animmodel * { return new md2(n); }, false},
        {"md3box", [](const char *n) -> animmodel * { return new md3(n); }, false},
        {"walker", [](const char *n) -> animmodel * { return new md5(n); }, true},
        {"smdbox", [](const char *n) -> animmodel * { return new smd(n); }, true},
    };
    for(auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        animmodel *m = c.make(c.name);
        models.push_back(m);
        ASSERT_TRUE(m->loaddefaultparts());
        EXPECT_EQ(m->skeletal(), c.skeletal);
        for(modelskin &s : m->parts[0]->skins)
        {
            s.tex = plain;
            s.spec = 0;
            s.cullface = false;
        }
        m->postload();
        auto picture = [&](int gpu) {
            gpuskel = gpu;
            gamemillis++;
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            // Every frame of the file, from its first (the md2 box has only
            // two, fewer than its standard animations need).
            drawone(m, animall | animloop);
            std::vector<uchar> pixels(size_t(gltest::width) * gltest::height * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, gltest::width, gltest::height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            return pixels;
        };
        std::vector<uchar> cpu = picture(0);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // A model without a skeleton has one way of being drawn, so its picture is compared with
        // itself and only the covered area tells anything.
        picturediff d(cpu, c.skeletal ? picture(1) : cpu);
        float share = float(d.covered) / (gltest::width * gltest::height);
        // The box runs from -0.25 to 0.25 in a picture from -1 to 1: a quarter of each side, so
        // 1/4 x 1/4 = 1/16 of the pixels.
        EXPECT_NEAR(share, 1.0f / 16, 0.01f);
        EXPECT_EQ(d.differing, 0) << "largest difference " << d.maxdiff;
        // The middle is covered, the corners are not.
        uchar px[4];
        gltest::readpixel(gltest::width / 2, gltest::height / 2, px);
        EXPECT_GT(px[0], 0);
        // An eighth of the way across is -0.75 in clip coordinates, well outside the box.
        gltest::readpixel(gltest::width / 8, gltest::height / 8, px);
        EXPECT_EQ(px[0], 0);
    }
    gpuskel = savedgpu;
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}
