// Shader creation: version header and source prefix, compiling, linking, error
// listings, release at GL teardown and rebuild for a new context.
#include "gl/gl_local.h"

#include <cmath>
#include <cstdio>

#include "render/postfx.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/runtime.h"
#include "shared/serverlog.h"

// Turns GLSL source texts into linked programs held in shader records. createshader copies the
// sources into a record, compilestages compiles or borrows the two stages and linkshader joins
// them; a failure empties the record. While standardshaderloading is set, new records are marked
// standard: cleanupshader drops their definitions, whereas other records keep their sources for a
// rebuild. cleanupshaders has to run before reloadshaders, because the definition commands skip a
// shader that is still usable.
bool standardshaderloading = false, forcedefinitions = true, shadersloaded = false;

namespace
{
    struct versionheader
    {
        int version;
        const char *text;
    };
    // Ordered from newest to oldest, since glslsourceparts takes the first entry not above
    // glslversion: 140 gets the 130 header, and a version below 120 gets none.
    const versionheader versionheaders[] =
    {
        {330, "#version 330\n"}, {150, "#version 150\n"}, {130, "#version 130\n"}, {120, "#version 120\n"}
    };

    // Must match the output declared in the prefix from glslsourceparts; linkshader binds this
    // name to colour output 0.
    const char *fragoutputname = "vorn2_FragColor";

    // Blur shaders by radius (1..7) and axis, null until found.
    shaderprogram *blurshaders[7][2];

    // Numbers the lines either through all parts or as part(line), and stops after 1000 lines over
    // all parts together.
    void listsourcelines(FILE *log, bool numberall, const char **parts, int count)
    {
        int total = 0;
        for(int i = 0; i < count && total < 1000; i++)
        {
            int line = 0;
            for(const char *p = parts[i]; *p && total < 1000;)
            {
                const char *end = strchr(p, '\n');
                int len = end ? int(end - p) : int(strlen(p));
                ++line;
                ++total;
                if(numberall) fprintf(log, "%d: ", total);
                else fprintf(log, "%d(%d): ", i, line);
                fwrite(p, 1, size_t(len), log);
                fputc('\n', log);
                p += len;
                if(*p == '\n') p++;
            }
        }
    }
}

// Fills parts with pointers and copies nothing, so source must outlive their use. A fragment
// shader at GLSL 130 with GL 300 needs the most: version, varying, precision, output, texture
// macros and source, six of the eight entries compileglsl provides.
int glslsourceparts(GLenum stage, const char *source, const char **parts)
{
    int n = 0;
    for(const versionheader &h : versionheaders) if(h.version <= glslversion)
    {
        parts[n++] = h.text;
        break;
    }
    if(glslversion >= 130)
    {
        if(stage == GL_VERTEX_SHADER) parts[n++] = "#define attribute in\n#define varying out\n";
        else
        {
            parts[n++] = "#define varying in\n";
            if(glslversion < 150) parts[n++] = "precision highp float;\n";
            if(glversion >= 300) parts[n++] = "out vec4 vorn2_FragColor;\n#define gl_FragColor vorn2_FragColor\n";
        }
        parts[n++] = "#define texture2D(sampler, coords) texture(sampler, coords)\n"
                     "#define texture2DProj(sampler, coords) textureProj(sampler, coords)\n"
                     "#define textureCube(sampler, coords) texture(sampler, coords)\n";
    }
    while(*source == ' ' || *source == '\t' || *source == '\r' || *source == '\n') source++;
    parts[n++] = source;
    return n;
}

// Reports the info log of a stage (stage 0: the program) and lists the
// source parts in the log file.
static void showglslerror(GLenum stage, GLuint obj, const char *name, const char **parts, int count)
{
    GLint length = 0;
    if(stage) glGetShaderiv(obj, GL_INFO_LOG_LENGTH, &length);
    else glGetProgramiv(obj, GL_INFO_LOG_LENGTH, &length);
    // The length counts the terminating zero, so 1 means an empty log.
    if(length < 2) return;
    conprintf(conmsgerror, "GLSL ERROR (%s:%s)", stage == GL_VERTEX_SHADER ? "VS" : (stage == GL_FRAGMENT_SHADER ? "FS" : "PROG"), name);
    FILE *log = getserverlogfile();
    if(!log) return;
    char *text = new char[length + 1];
    text[0] = '\0';
    if(stage) glGetShaderInfoLog(obj, length, nullptr, text);
    else glGetProgramInfoLog(obj, length, nullptr, text);
    text[length] = '\0';
    fprintf(log, "%s\n", text);
    listsourcelines(log, text[0] == '0', parts, count);
    delete[] text;
}

static void compileglsl(GLenum stage, GLuint &obj, const char *source, const char *name, bool report)
{
    const char *parts[8];
    int count = glslsourceparts(stage, source, parts);
    obj = glCreateShader(stage);
    glShaderSource(obj, count, parts, nullptr);
    glCompileShader(obj);
    GLint ok = 0;
    glGetShaderiv(obj, GL_COMPILE_STATUS, &ok);
    if(!ok)
    {
        // The log has to be read before the object is deleted. Setting obj to 0 then tells
        // linkshader that the stage is missing.
        if(report) showglslerror(stage, obj, name, parts, count);
        glDeleteShader(obj);
        obj = 0;
    }
    else if(report && dbgshader > 1) showglslerror(stage, obj, name, parts, count);
}

// Leaves u as it was unless the block and the uniform are both active in the linked program;
// offset and blocksize of -1, as set by readshaderdecls, mean no block was found.
static void bindblockuniform(shaderprogram *s, uniformdecl &u)
{
    GLuint block = glGetUniformBlockIndex(s->program, u.blockname);
    GLuint index = GL_INVALID_INDEX;
    glGetUniformIndices(s->program, 1, &u.name, &index);
    if(block == GL_INVALID_INDEX || index == GL_INVALID_INDEX) return;
    GLint size = 0, offset = 0, stride = 0;
    glGetActiveUniformBlockiv(s->program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    if(size <= 0) return;
    glGetActiveUniformsiv(s->program, 1, &index, GL_UNIFORM_OFFSET, &offset);
    // A declared stride of 0 skips this check. Otherwise it must reach the driver's stride: 16
    // declared against 32 reported leaves the uniform unbound.
    if(u.stride > 0)
    {
        glGetActiveUniformsiv(s->program, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &stride);
        if(u.stride < stride) return;
    }
    u.offset = offset;
    u.blocksize = size;
    glUniformBlockBinding(s->program, block, GLuint(u.bindingpoint));
    if(dbgubo) conprintf(conmsgdebug, "UBO: %s:%s:%d, offset: %d, size: %d, stride: %d", u.name, u.blockname, u.bindingpoint, offset, size, stride);
}

static void linkshader(shaderprogram *s, bool report)
{
    if(!s->vertexobj || !s->fragmentobj)
    {
        s->program = 0;
        return;
    }
    s->program = glCreateProgram();
    glAttachShader(s->program, s->vertexobj);
    glAttachShader(s->program, s->fragmentobj);
    // Attribute locations only take effect at the next link, so they are bound before
    // glLinkProgram. A declaration at location 1 sets bit 1 here, and the loop over the default
    // names then passes over entry 1.
    int usedlocs = 0;
    for(const attribdecl &a : s->attribdecls)
    {
        glBindAttribLocation(s->program, GLuint(a.location), a.name);
        if(a.location >= 0 && a.location < 32) usedlocs |= 1 << a.location;
    }
    for(int i = 0; i < attribcount; i++) if(!(usedlocs & (1 << i))) glBindAttribLocation(s->program, GLuint(i), attribnames[i]);
    if(glversion >= 300) glBindFragDataLocation(s->program, 0, fragoutputname);
    glLinkProgram(s->program);
    GLint ok = 0;
    glGetProgramiv(s->program, GL_LINK_STATUS, &ok);
    if(ok)
    {
        // Uniform values are set on the program in use, so it is made current while tex0 to tex7
        // get units 0 to 7.
        glUseProgram(s->program);
        for(int i = 0; i < 8; i++)
        {
            fixedstring name;
            formatfixed(name, "tex%d", i);
            setsamplerunit(s->program, name, i);
        }
        for(shaderuniform &u : s->defaults) u.location = glGetUniformLocation(s->program, u.name);
        for(uniformdecl &u : s->uniformdecls)
        {
            u.location = glGetUniformLocation(s->program, u.name);
            if(u.blockname && hasubo) bindblockuniform(s, u);
        }
        glUseProgram(0);
    }
    else
    {
        if(report) showglslerror(0, s->program, s->name, nullptr, 0);
        glDeleteProgram(s->program);
        s->program = 0;
    }
}

// Compiles the kept sources (or takes the reused stages) and links.
static void compilestages(shaderprogram *s)
{
    // A variant may fail quietly: its compile errors are reported only with dbgshader set, and its
    // link errors not at all.
    bool report = dbgshader || !s->parent;
    // Without a source the stage takes over the reused shader's object itself, not a copy. If that
    // shader is missing or invalid the object is 0 and linkshader gives up.
    if(s->vertexsource) compileglsl(GL_VERTEX_SHADER, s->vertexobj, s->vertexsource, s->name, report);
    else s->vertexobj = s->reusevertex && !s->reusevertex->invalid() ? s->reusevertex->vertexobj : 0;
    if(s->fragmentsource) compileglsl(GL_FRAGMENT_SHADER, s->fragmentobj, s->fragmentsource, s->name, report);
    else s->fragmentobj = s->reusefragment && !s->reusefragment->invalid() ? s->reusefragment->fragmentobj : 0;
    linkshader(s, !s->parent);
}

static bool compileshader(shaderprogram *s)
{
    compilestages(s);
    return s->program != 0;
}

// Deletes the stage objects this record owns and its program.
static void releaseglobjects(shaderprogram *s)
{
    s->detailshader = nullptr;
    s->samplersbound = false;
    // An object equal to the reused shader's belongs to that shader and is not deleted here. The
    // reuse pointers must still be set for this test, so forgetdefinition has to run afterwards.
    if(s->vertexobj && (!s->reusevertex || s->vertexobj != s->reusevertex->vertexobj)) glDeleteShader(s->vertexobj);
    s->vertexobj = 0;
    if(s->fragmentobj && (!s->reusefragment || s->fragmentobj != s->reusefragment->fragmentobj)) glDeleteShader(s->fragmentobj);
    s->fragmentobj = 0;
    if(s->program) glDeleteProgram(s->program);
    s->program = 0;
    s->localparams.setlength(0);
    s->localparamremap.setlength(0);
    s->globalparams.setlength(0);
}

// The record loses everything a definition gave it and becomes invalid.
static void forgetdefinition(shaderprogram *s)
{
    s->type = shaderinvalid;
    deletearray(s->vertexsource);
    deletearray(s->fragmentsource);
    deletearray(s->deferred);
    s->variants.setlength(0);
    delete[] s->variantrows;
    s->variantrows = nullptr;
    s->defaults.setlength(0);
    s->attribdecls.setlength(0);
    s->uniformdecls.setlength(0);
    s->alternative = nullptr;
    s->fastshaders[0] = s->fastshaders[1] = s->fastshaders[2] = s;
    s->reusevertex = s->reusefragment = nullptr;
}

// Reads a variant's stage text as a reuse text: "" for the parent's stage,
// "row[,index]" for a stage of one of the parent's variants. False when the
// text is a source.
static bool readreusetext(const char *text, shaderprogram *parent, shaderprogram *&reuse)
{
    if(!*text)
    {
        reuse = parent;
        return true;
    }
    // "2" reads as row 2, index 0, and "1,3" as row 1, index 3. Text that does not start with a
    // number fails to parse and stays a source.
    int row = 0, index = 0;
    if(sscanf(text, "%d , %d", &row, &index) < 1) return false;
    // A number that names no variant still counts as a reuse text, with a null result:
    // createshader drops the text, the stage object becomes 0 and the variant fails.
    reuse = parent->variantrows && row >= 0 && row < shaderrows && index >= 0 && index < parent->numvariants(row)
        ? parent->getvariant(index, row) : nullptr;
    return true;
}

// With a parent, vs and fs may be reuse texts, the parent's defaults are copied and the result is
// entered in the given row. Without one, the pending parameters become the defaults. Returns null
// when a stage or the link fails.
shaderprogram *createshader(int type, const char *name, const char *vs, const char *fs, shaderprogram *parent, int row)
{
    // linkshader leaves no program in use, so the note of the bound shader is cleared along with
    // the GL state.
    if(boundshader)
    {
        glUseProgram(0);
        boundshader = nullptr;
    }
    // A variant's generated name may be taken by a plain shader, which others
    // may point at (as a fast shader or alternative): that record stays.
    shaderprogram *existing = lookupshader(name);
    bool plainrecord = existing && !existing->parent;
    shaderprogram *s = existing ? existing : newshaderrecord(name);
    // The old sources may be the very texts passed in (a reload); copy first.
    char *newvs = dupstring(vs), *newfs = dupstring(fs);
    deletearray(s->vertexsource);
    deletearray(s->fragmentsource);
    s->vertexsource = newvs;
    s->fragmentsource = newfs;
    deletearray(s->deferred);
    s->type = type;
    s->parent = parent;
    s->standard = standardshaderloading;
    if(forcedefinitions) s->forced = true;
    s->reusevertex = s->reusefragment = nullptr;

    if(parent)
    {
        if(readreusetext(s->vertexsource, parent, s->reusevertex)) deletearray(s->vertexsource);
        if(readreusetext(s->fragmentsource, parent, s->reusefragment)) deletearray(s->fragmentsource);
        for(const shaderuniform &u : parent->defaults) s->defaults.add(u);
    }
    else
    {
        for(const slotparam &p : pendingparams)
        {
            shaderuniform &u = s->defaults.add();
            u.location = -1;
            u.size = 1;
            u.type = GL_FLOAT_VEC4;
            u.name = p.name;
            memcpy(u.value, p.val, sizeof(u.value));
        }
    }

    s->attribdecls.setlength(0);
    s->uniformdecls.setlength(0);
    // A reused vertex stage leaves no text to read, so its declarations are copied; linkshader
    // needs them to bind the same attribute locations.
    if(s->reusevertex)
    {
        for(const attribdecl &a : s->reusevertex->attribdecls) s->attribdecls.add(a);
        for(const uniformdecl &u : s->reusevertex->uniformdecls) s->uniformdecls.add(u);
    }
    else if(s->vertexsource) readshaderdecls(s, s->vertexsource);

    compilestages(s);
    if(s->program)
    {
        if(parent) addshadervariant(parent, row, s);
        resolvedetailshader(s, true, true);
        return s;
    }

    releaseglobjects(s);
    s->variants.setlength(0);
    forgetdefinition(s);
    if(parent)
    {
        // A failed variant leaves no trace in the table (the node frees its
        // name); a plain record under the same name stays, invalid.
        if(plainrecord) s->parent = nullptr;
        else shadertable.remove(s->name);
    }
    return nullptr;
}

// Without full, a shader that is not standard keeps sources, declarations and defaults, which
// rebuildshaders compiles again. A standard one is emptied, as its script defines it anew.
void cleanupshader(shaderprogram *s, bool full)
{
    releaseglobjects(s);
    if(!s->standard && !full)
    {
        for(shaderuniform &u : s->defaults) u.location = -1;
        return;
    }
    forgetdefinition(s);
}

// Clearing shadersloaded makes generateshader return null until the next load, and clearing the
// blur cache makes setupblurshader look its shaders up again.
void cleanupshaders()
{
    cleanuppostfx(true);
    shadersloaded = false;
    nullshader = hudshader = hudnotextureshader = stdworldshader = nullptr;
    textureshader = notextureshader = nocolorshader = foggedshader = foggednotextureshader = nullptr;
    loopshaders([](shaderprogram *s) { cleanupshader(s, false); });
    for(auto &axes : blurshaders) axes[0] = axes[1] = nullptr;
    boundshader = nullptr;
    glUseProgram(0);
}

// After the definitions ran: the standard shaders, fatal when one is missing.
static void findstandardshaders()
{
    nullshader = lookupvalidshader("null");
    hudshader = lookupvalidshader("hud");
    hudnotextureshader = lookupvalidshader("hudnotexture");
    stdworldshader = lookupvalidshader("stdworld");
    if(!nullshader || !hudshader || !hudnotextureshader || !stdworldshader) fatalerror("cannot find shader definitions");
    dummyslot.shader = stdworldshader;

    textureshader = lookupvalidshader("texture");
    notextureshader = lookupvalidshader("notexture");
    nocolorshader = lookupvalidshader("nocolor");
    foggedshader = lookupvalidshader("fogged");
    foggednotextureshader = lookupvalidshader("foggednotexture");

    if(nullshader->detailshader) bindshader(nullshader);
    shadersloaded = true;
}

// The flag is on only while the standard script runs, so shaders from later scripts are not marked
// standard and survive a teardown with their sources.
void loadshaders()
{
    standardshaderloading = true;
    runscriptfile("data/glsl.cfg", true);
    standardshaderloading = false;
    findstandardshaders();
}

// For a new context: every shader of later scripts (not standard) compiled
// again from its kept sources, and forced shaders resolved again.
static void rebuildshaders()
{
    loopshaders([](shaderprogram *s)
    {
        // Variants are passed over here and handled in the inner loop below, after their parent,
        // because they may borrow its stage objects.
        if(!s->standard && !(s->type & (shaderinvalid | shaderdeferred)) && !s->parent)
        {
            fixedstring caption;
            formatfixed(caption, "shader %s", s->name);
            showprogress(0, caption);
            if(!compileshader(s)) cleanupshader(s, true);
            for(shaderprogram *v : s->variants)
            {
                bool reusesinvalid = (v->reusevertex && v->reusevertex->invalid()) || (v->reusefragment && v->reusefragment->invalid());
                if(reusesinvalid || !compileshader(v)) cleanupshader(v, true);
            }
        }
        if(s->forced && !s->detailshader) resolvedetailshader(s, true, true);
    });
}

void reloadshaders()
{
    identflags &= ~identpersist;
    loadshaders();
    identflags |= identpersist;
    relinkslotparams();
    rebuildshaders();
}

// Returns null before the standard shaders are loaded and an already usable shader without running
// anything. Otherwise the formatted text runs as a script, and nullshader stands in when that
// gives no usable shader or when name is null.
shaderprogram *generateshader(const char *name, const char *fmt, ...)
{
    if(!shadersloaded) return nullptr;
    if(name)
    {
        shaderprogram *s = lookupshader(name);
        if(s && s->detailshader) return s;
    }
    fixedstring definition;
    va_list args;
    va_start(args, fmt);
    vformatbounded(definition, fmt, args, sizeof(definition));
    va_end(args);
    bool oldstandard = standardshaderloading;
    standardshaderloading = true;
    runscript(definition);
    standardshaderloading = oldstandard;
    if(!name) return nullshader;
    shaderprogram *s = lookupshader(name);
    return s && s->detailshader ? s : nullshader;
}

// Weights are scaled so that the centre plus twice each other entry makes 1. For radius 1 and
// sigma 0.5, s is 1, a is 1 and b about 0.607: offsets[1] becomes 1.38, total 4.21, and the
// weights end at 0.237 and 0.381. A radius outside 1 to 7 leaves both arrays untouched.
void calcblurweights(int radius, float sigma, float weights[8], float offsets[8])
{
    if(radius < 1 || radius > 7) return;
    float s = sigma * 2 * radius, total = 1.0f / s;
    weights[0] = 1.0f / s;
    offsets[0] = 0;
    for(int i = 0; i < radius; i++)
    {
        float a = expf(-float(2 * i) * float(2 * i) / (2 * s * s)) / s;
        float b = expf(-float(2 * i + 1) * float(2 * i + 1) / (2 * s * s)) / s;
        weights[i + 1] = a + b;
        offsets[i + 1] = 2 * i + 1 + b / (a + b);
        total += 2 * (a + b);
    }
    for(int i = 0; i <= radius; i++) weights[i] /= total;
    // setupblurshader uploads all eight entries, so the unused ones are cleared.
    for(int i = radius + 1; i < 8; i++) weights[i] = offsets[i] = 0;
}

void setupblurshader(int axis, int size, int radius, const float weights[8], const float offsets[8])
{
    if(radius < 1 || radius > 7) return;
    shaderprogram *&cached = blurshaders[radius - 1][axis ? 1 : 0];
    if(!cached)
    {
        fixedstring name;
        formatfixed(name, "blur%c%d", axis ? 'y' : 'x', radius);
        shaderprogram *s = lookupshader(name);
        if(s && s->detailshader) cached = s;
    }
    if(cached) bindshader(cached);
    float scaled[8];
    // Turns texel offsets into texture coordinates: 1.38 at size 256 becomes about 0.0054. A size
    // of 0 or less leaves them in texels.
    for(int i = 0; i < 8; i++) scaled[i] = size > 0 ? offsets[i] / size : offsets[i];
    static localparamref weightsparam("weights"), offsetsparam("offsets");
    setlocalparamfv(weightsparam, weights, 8);
    setlocalparamfv(offsetsparam, scaled, 8);
}
