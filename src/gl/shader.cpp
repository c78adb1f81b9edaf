// Shader records, binding, detail resolution, global, local and slot parameters.
#include "gl/gl.h"

#include <climits>
#include <unordered_set>

#include "gl/gl_local.h"
#include "script/script.h"

// Program-long tables: records live until exit.
shadertabletype shadertable(256);

namespace
{
    // Owns its string. Other records keep bare pointers to it, so an entry must not be removed
    // while shaders or parameters still use the name.
    struct internednode
    {
        const char *key = nullptr;
        ~internednode() { delete[] key; }
    };
    chainedhash<internednode> paramnames(256);

    // The key is an interned name owned by paramnames, which is why there is no destructor here.
    struct localparamnode
    {
        const char *key;
        int number;
    };
    chainedhash<localparamnode> localparamnames(256);

    // Handles and shader bindings keep plain pointers to these records, so a record must stay at
    // its address once created.
    chainedhash<globalshaderparam> globalparams(256);
}

shaderprogram *boundshader = nullptr;
shaderprogram *nullshader = nullptr, *hudshader = nullptr, *hudnotextureshader = nullptr, *stdworldshader = nullptr,
    *textureshader = nullptr, *notextureshader = nullptr, *nocolorshader = nullptr, *foggedshader = nullptr,
    *foggednotextureshader = nullptr;

// Last version handed out. Each getglobalparam call raises it, so equal versions in a binding and
// its record mean the program already has the value.
int globalparamversion = 0;
growarray<slotparam> pendingparams;
shaderprogram *slotshader = nullptr;

// The name is not freed here because it is the key of the table node, which deletes it. GL objects
// are not released either; that needs a live context and is done by cleanupshader.
shaderprogram::~shaderprogram()
{
    delete[] vertexsource;
    delete[] fragmentsource;
    delete[] deferred;
    delete[] variantrows;
}

shaderprogram::shaderprogram()
    : name(nullptr), vertexsource(nullptr), fragmentsource(nullptr), deferred(nullptr), type(0),
      program(0), vertexobj(0), fragmentobj(0), detailshader(nullptr), parent(nullptr), alternative(nullptr),
      variantrows(nullptr), standard(false), forced(false), samplersbound(false),
      reusevertex(nullptr), reusefragment(nullptr), lastowner(nullptr)
{
    // Pointing at itself makes a shader without cheaper versions resolve to itself at each detail
    // level.
    fastshaders[0] = fastshaders[1] = fastshaders[2] = this;
}

shaderprogram *lookupshader(const char *name)
{
    shadernode *n = shadertable.find(name);
    return n ? &n->shader : nullptr;
}

shaderprogram *lookupvalidshader(const char *name)
{
    shaderprogram *s = lookupshader(name);
    return s && s->detailshader ? s : nullptr;
}

// The record is returned even when resolving found nothing usable, so a non-null result may still
// have no detail shader. Such a record is ignored by bindshader.
shaderprogram *useshaderbyname(const char *name)
{
    shaderprogram *s = lookupshader(name);
    if(!s) return nullptr;
    if(!s->detailshader) resolvedetailshader(s, true, true);
    s->forced = true;
    return s;
}

// An existing record is returned as it is, with its old sources, variants and flags, so pointers
// kept by callers stay valid across a redefinition. For a new one the copied string serves as both
// the table key and the name.
shaderprogram *newshaderrecord(const char *name)
{
    if(shaderprogram *s = lookupshader(name)) return s;
    char *copy = dupstring(name);
    shadernode &n = shadertable.access(copy);
    n.shader.name = copy;
    return &n.shader;
}

void bindprogram(shaderprogram *s)
{
    // An invalid or deferred record has no program to use, so the previously bound shader stays
    // current.
    if(s == boundshader || s->type & (shaderinvalid | shaderdeferred)) return;
    glUseProgram(s->program);
    boundshader = s;
}

void bindshader(shaderprogram *s)
{
    if(!s || !s->detailshader) return;
    shaderprogram *d = s->detailshader;
    if(d != boundshader && !(d->type & (shaderinvalid | shaderdeferred)))
    {
        glUseProgram(d->program);
        boundshader = d;
    }
    // Flushes even when the program was already current, because global parameters may have
    // changed since the last draw. No slot is passed, so the samplers of slot textures get no
    // units through this path.
    if(boundshader) flushshaderparams();
}

void bindshadervariant(shaderprogram *s, int index, int row, shaderprogram *fallback)
{
    shaderprogram *d = s->detailshader;
    shaderprogram *chosen = fallback;
    if(d && d->variantrows && row >= 0 && row < shaderrows)
    {
        int start = d->variantrows[row], end = d->variantrows[row + 1];
        // With rows starting at 0, 2 and 5, index 9 in row 1 gives start 2, end 5 and last 4, and
        // the search tries 4, 3, 2. In an empty row end equals start, so last falls below start
        // and the fallback stays chosen.
        int last = minimum(start + maximum(index, 0), end - 1);
        for(int i = last; i >= start; i--)
        {
            if(!d->variants[i]->invalid())
            {
                chosen = d->variants[i];
                break;
            }
        }
    }
    if(chosen) bindprogram(chosen);
}

// Appends to the end of a row and shifts the later ones. With row starts 0,1,1,1,1,1, a second
// variant for row 0 goes in at position 1 and the starts become 0,2,2,2,2,2. A bad row or a full
// list is ignored silently; the limit is what a ushort row start can hold.
void addshadervariant(shaderprogram *s, int row, shaderprogram *v)
{
    if(row < 0 || row >= shaderrows || s->variants.length >= maxshadervariants) return;
    if(!s->variantrows)
    {
        s->variantrows = new ushort[shaderrows + 1];
        for(int i = 0; i <= shaderrows; i++) s->variantrows[i] = 0;
    }
    s->variants.insert(s->variantrows[row + 1], v);
    for(int i = row + 1; i <= shaderrows; i++) s->variantrows[i]++;
}

// Runs a stored definition with the flags a deferred definition needs: not
// persistent, not forced, with empty pending parameters.
static void rundeferreddefinition(shaderprogram *q)
{
    int oldflags = identflags;
    bool oldstandard = standardshaderloading, oldforce = forcedefinitions;
    standardshaderloading = q->standard;
    char *text = q->deferred;
    // Detached before running, so a lookup of the same shader from inside the script cannot start
    // the text again, and the text stays allocated until the run is over.
    q->deferred = nullptr;
    identflags &= ~1;
    forcedefinitions = false;
    // Values still pending from earlier script commands would otherwise be visible to this
    // definition. They are dropped, not put back afterwards.
    pendingparams.setlength(0);
    runscript(text);
    identflags = oldflags;
    standardshaderloading = oldstandard;
    forcedefinitions = oldforce;
    deletearray(text);
}

// Picks the first usable candidate along the alternatives, taking each one's fast shader for the
// current level. At level 1 the order is s->fastshaders[1], then s->alternative->fastshaders[1],
// and so on. When nothing is usable the detail shader stays null, which marks s as not loaded.
void resolvedetailshader(shaderprogram *s, bool rundeferred, bool withvariants)
{
    s->detailshader = nullptr;
    // Alternatives usually ring back to s, but scripts can close a ring
    // further on (s, a, b, a, ...): the walk also ends at a repeated candidate.
    std::unordered_set<const shaderprogram *> seen;
    shaderprogram *p = s;
    do
    {
        shaderprogram *q = shaderdetail >= 0 && shaderdetail < 3 ? p->fastshaders[shaderdetail] : p;
        if(q->isdeferred() && rundeferred && q->deferred)
        {
            rundeferreddefinition(q);
            // A definition that did not define the shader leaves it invalid.
            if(q->isdeferred())
            {
                deletearray(q->deferred);
                q->type = shaderinvalid;
            }
        }
        if(!q->invalid())
        {
            // A candidate that is still deferred ends the search without a result: either the
            // caller did not want definitions run, or this one is being run right now. The shader
            // stays unresolved until a later call.
            if(!q->isdeferred()) s->detailshader = q;
            break;
        }
        p = p->alternative;
    }
    while(p && p != s && seen.insert(p).second);

    if(withvariants && s->detailshader)
    {
        shaderprogram *d = s->detailshader;
        // Variants belong to the detail shader rather than to s, since bindshadervariant reads its
        // rows. Passing false keeps this one level deep.
        for(shaderprogram *v : d->variants) resolvedetailshader(v, rundeferred, false);
    }
}

// The copy is made on the first request only, so callers may pass a temporary buffer, as the
// uniform scan does, and keep the returned pointer.
const char *internparamname(const char *name)
{
    if(internednode *n = paramnames.find(name)) return n->key;
    char *copy = dupstring(name);
    paramnames.access(copy);
    return copy;
}

globalshaderparam *findglobalparam(const char *name)
{
    return globalparams.find(name);
}

// The key is the caller's pointer, not a copy, so the name must outlive the table; a string
// literal or an interned name does.
globalshaderparam *lookupglobalparam(const char *name)
{
    if(globalshaderparam *p = globalparams.find(name)) return p;
    globalshaderparam &p = globalparams.access(name);
    // Until the first write each float reads as NaN and each int as -1.
    memset(p.buf, 0xFF, sizeof(p.buf));
    p.version = -1;
    return &p;
}

globalshaderparam *getglobalparam(globalparamref &ref)
{
    // The handle does the table lookup once and then keeps the record.
    if(!ref.param) ref.param = lookupglobalparam(ref.name);
    // The counter wraps to a negative number in the original design; here the
    // wrap is caught before the overflow.
    if(globalparamversion == INT_MAX)
    {
        // The counter wrapped: stale bindings are marked for upload, then every
        // record and every up-to-date binding is renumbered from 1.
        loopshaders([](shaderprogram *s)
        {
            // This has to precede the renumbering: afterwards an old number could equal a new one
            // by chance and hide a pending change.
            for(globalparambinding &b : s->globalparams) if(b.version != b.param->version) b.version = -2;
        });
        globalparamversion = 0;
        for(globalshaderparam &p : globalparams) p.version = ++globalparamversion;
        loopshaders([](shaderprogram *s)
        {
            // Bindings marked -2 are passed over and remain due for upload. With three records the
            // new versions are 1 to 3, and the record being written then gets 4.
            for(globalparambinding &b : s->globalparams) if(b.version >= 0) b.version = b.param->version;
        });
        // The record being written needs a number no binding holds yet: had it
        // kept the last renumbered one, its own up-to-date bindings would
        // never receive the new value.
    }
    ref.param->version = ++globalparamversion;
    return ref.param;
}

// Numbers belong to names, not to shaders, so one handle works with whichever shader is bound.
// They are the table size after insertion, hence unique as long as no name is removed.
int getlocalparamindex(const char *name)
{
    if(localparamnode *n = localparamnames.find(name)) return n->number;
    // Interning first gives the node a key that outlives the caller's string.
    localparamnode &n = localparamnames.access(internparamname(name));
    n.number = localparamnames.count;
    return n.number;
}

// Binds sampler units and scans the active uniforms of a freshly linked
// program (current) into global and local bindings.
static void bindsamplers(shaderprogram *s, const texslot *slot)
{
    // Without a slot only the uniform scan below takes place.
    if(slot)
    {
        int unit;
        // Type bit 1 replaces the single lightmap with two maps and moves the later units up. Type
        // 3 gives lmcolor 1, lmdir 2, envmap 3 and the first further slot texture 4; type 0 gives
        // lightmap 1 and starts at 2.
        if(s->type & 1)
        {
            setsamplerunit(s->program, "lmcolor", 1);
            setsamplerunit(s->program, "lmdir", 2);
            unit = 3;
        }
        else
        {
            setsamplerunit(s->program, "lightmap", 1);
            unit = 2;
        }
        if(s->type & 2) setsamplerunit(s->program, "envmap", unit++);
        setsamplerunit(s->program, "shadowmap", 7);
        int types[maxslottextures], combined[maxslottextures];
        int count = slottexturetypes(slot, types, combined, maxslottextures);
        int extra = 0;
        for(int i = 0; i < count; i++)
        {
            fixedstring name;
            switch(types[i])
            {
                case 0: setsamplerunit(s->program, "diffusemap", 0); continue;
                case 1: formatfixed(name, "stex%d", extra++); break;
                case 2: copybounded(name, "decal"); break;
                case 3: copybounded(name, "normalmap"); break;
                case 4: copybounded(name, "glowmap"); break;
                // A specular or depth map combined into another texture has no sampler of its own,
                // so it must not use up a unit.
                case 5: if(combined[i] >= 0) continue; copybounded(name, "specmap"); break;
                case 6: if(combined[i] >= 0) continue; copybounded(name, "depthmap"); break;
                default: continue;
            }
            // Units end at 7 (the shadow map's); a slot may list more
            // textures than that, and GL refuses the larger units.
            if(unit > 7) break;
            setsamplerunit(s->program, name, unit++);
        }
    }

    GLint numuniforms = 0;
    glGetProgramiv(s->program, GL_ACTIVE_UNIFORMS, &numuniforms);
    for(int i = 0; i < numuniforms; i++)
    {
        char name[259];
        GLsizei namelen = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(s->program, GLuint(i), sizeof(name) - 1, &namelen, &size, &type, name);
        if(namelen <= 0 || size <= 0) continue;
        name[clampvalue(int(namelen), 0, int(sizeof(name)) - 2)] = '\0';
        // GL reports an array as "name[0]", while parameters are looked up by the bare name. The
        // element count is kept in size.
        if(char *bracket = strchr(name, '[')) *bracket = '\0';
        registeruniform(s, name, size, type);
    }
}

// Sorts one active uniform into the program's bindings. Samplers and other types outside the list
// are left out, as is a location already claimed by a default, a declaration or an earlier
// binding.
void registeruniform(shaderprogram *s, const char *name, int size, GLenum type)
{
    switch(type)
    {
        case GL_INT: case GL_FLOAT:
        case GL_FLOAT_VEC2: case GL_FLOAT_VEC3: case GL_FLOAT_VEC4:
        case GL_INT_VEC2: case GL_INT_VEC3: case GL_INT_VEC4:
        case GL_BOOL: case GL_BOOL_VEC2: case GL_BOOL_VEC3: case GL_BOOL_VEC4:
        case GL_FLOAT_MAT2: case GL_FLOAT_MAT3: case GL_FLOAT_MAT4:
            break;
        default:
            return;
    }
    if(!strncmp(name, "gl_", 3)) return;
    int loc = glGetUniformLocation(s->program, name);
    if(loc < 0) return;
    // The declared default now takes the type the linked program reports, which later picks the
    // upload call.
    for(shaderuniform &u : s->defaults) if(u.location == loc) { u.type = int(type); return; }
    for(uniformdecl &u : s->uniformdecls) if(u.location == loc) return;
    for(globalparambinding &b : s->globalparams) if(b.location == loc) return;
    for(localparambinding &b : s->localparams) if(b.location == loc) return;

    const char *interned = internparamname(name);
    // A name counts as global only if its record exists by now. Otherwise it becomes a local
    // binding, which a flush does not update, so global parameters have to be looked up before the
    // program is scanned.
    if(globalshaderparam *param = findglobalparam(interned))
    {
        globalparambinding &b = s->globalparams.add();
        b.location = loc;
        b.size = size;
        b.type = int(type);
        b.param = param;
        // No record carries version -2, so the first flush is sure to upload.
        b.version = -2;
        return;
    }
    int index = s->localparams.length;
    localparambinding &b = s->localparams.add();
    b.location = loc;
    b.size = size;
    b.type = int(type);
    b.name = interned;
    int number = getlocalparamindex(interned);
    // The remap table holds byte positions; a program with more than 254 local
    // uniforms keeps the rest unaddressable rather than aliasing another.
    if(number < 0 || index >= 0xFF) return;
    while(s->localparamremap.length <= number) s->localparamremap.add(0xFF);
    s->localparamremap[number] = uchar(index);
}

void flushshaderparams(const texslot *slot)
{
    shaderprogram *s = boundshader;
    if(!s) return;
    // Done once per program, and the flag is set even when no slot was given. The first flush of a
    // shader that samples slot textures therefore has to pass its slot.
    if(!s->samplersbound)
    {
        bindsamplers(s, slot);
        s->samplersbound = true;
    }
    for(globalparambinding &b : s->globalparams)
    {
        globalshaderparam *p = b.param;
        if(b.version == p->version) continue;
        switch(b.type)
        {
            // Integer uniforms read the record's ival, which shares memory with fval, and nothing
            // is converted. A 1.0 stored through setglobalparamf would arrive as 1065353216, so
            // such parameters must be written through ival.
            case GL_INT: glUniform1iv(b.location, b.size, p->ival); break;
            case GL_FLOAT: case GL_BOOL: glUniform1fv(b.location, b.size, p->fval); break;
            case GL_FLOAT_VEC2: case GL_BOOL_VEC2: glUniform2fv(b.location, b.size, p->fval); break;
            case GL_FLOAT_VEC3: case GL_BOOL_VEC3: glUniform3fv(b.location, b.size, p->fval); break;
            case GL_FLOAT_VEC4: case GL_BOOL_VEC4: glUniform4fv(b.location, b.size, p->fval); break;
            case GL_INT_VEC2: glUniform2iv(b.location, b.size, p->ival); break;
            case GL_INT_VEC3: glUniform3iv(b.location, b.size, p->ival); break;
            case GL_INT_VEC4: glUniform4iv(b.location, b.size, p->ival); break;
            // Matrices are uploaded one at a time whatever the array size.
            case GL_FLOAT_MAT2: glUniformMatrix2fv(b.location, 1, GL_FALSE, p->fval); break;
            case GL_FLOAT_MAT3: glUniformMatrix3fv(b.location, 1, GL_FALSE, p->fval); break;
            case GL_FLOAT_MAT4: glUniformMatrix4fv(b.location, 1, GL_FALSE, p->fval); break;
        }
        b.version = p->version;
    }
}

// The local binding of the bound shader a handle names, or null.
static const localparambinding *resolvelocalparam(localparamref &ref)
{
    shaderprogram *s = boundshader;
    if(!s) return nullptr;
    if(ref.number < 0 || ref.number >= s->localparamremap.length)
    {
        // -1 means the name has not been looked up yet. The number is then kept in the handle, so
        // later draws skip the hash lookup.
        if(ref.number == -1) ref.number = getlocalparamindex(ref.name);
        // The table reaches only as far as the highest number this program registered; a larger
        // one means it has no such uniform.
        if(ref.number < 0 || ref.number >= s->localparamremap.length) return nullptr;
    }
    uchar index = s->localparamremap[ref.number];
    if(index >= s->localparams.length) return nullptr;
    return &s->localparams[index];
}

// Goes straight to the current program and is not remembered. The shader must be bound and have
// had its first flush, or the value is dropped. It stays in that program until overwritten, so
// each draw that depends on it should set it.
void setlocalparam(localparamref &ref, float x, float y, float z, float w)
{
    const localparambinding *b = resolvelocalparam(ref);
    if(!b) return;
    switch(b->type)
    {
        // Integer uniforms take the value truncated toward zero, so 2.9 becomes 2.
        case GL_INT: glUniform1i(b->location, int(x)); break;
        case GL_FLOAT: case GL_BOOL: glUniform1f(b->location, x); break;
        case GL_FLOAT_VEC2: case GL_BOOL_VEC2: glUniform2f(b->location, x, y); break;
        case GL_FLOAT_VEC3: case GL_BOOL_VEC3: glUniform3f(b->location, x, y, z); break;
        case GL_FLOAT_VEC4: case GL_BOOL_VEC4: glUniform4f(b->location, x, y, z, w); break;
        case GL_INT_VEC2: glUniform2i(b->location, int(x), int(y)); break;
        case GL_INT_VEC3: glUniform3i(b->location, int(x), int(y), int(z)); break;
        case GL_INT_VEC4: glUniform4i(b->location, int(x), int(y), int(z), int(w)); break;
    }
}

void setlocalparamfv(localparamref &ref, const float *v, int count)
{
    if(const localparambinding *b = resolvelocalparam(ref)) glUniform1fv(b->location, count, v);
}

// Expects 16 floats in column-major order, as no transpose is asked for.
void setlocalparammatrix(localparamref &ref, const float *m)
{
    if(const localparambinding *b = resolvelocalparam(ref)) glUniformMatrix4fv(b->location, 1, GL_FALSE, m);
}

void resolveslotparams(growarray<slotparam> &params, shaderprogram *detail, bool load)
{
    if(!detail)
    {
        // Without a detail shader, old positions are cleared only on a load; otherwise they are
        // left as they were.
        if(load) for(slotparam &p : params) p.loc = -1;
        return;
    }
    for(slotparam &p : params)
    {
        p.loc = -1;
        for(int i = 0; i < detail->defaults.length; i++)
        {
            const shaderuniform &u = detail->defaults[i];
            // Comparing pointers is enough because both names are interned; a name from elsewhere
            // would never match.
            if(u.name != p.name) continue;
            if(memcmp(u.value, p.val, sizeof(p.val))) p.loc = i;
            break;
        }
    }
}

static void uploaduniformvalue(const shaderuniform &u, const float *val)
{
    switch(u.type)
    {
        case GL_INT: glUniform1i(u.location, int(val[0])); break;
        case GL_FLOAT: case GL_BOOL: glUniform1fv(u.location, 1, val); break;
        case GL_FLOAT_VEC2: case GL_BOOL_VEC2: glUniform2fv(u.location, 1, val); break;
        case GL_FLOAT_VEC3: case GL_BOOL_VEC3: glUniform3fv(u.location, 1, val); break;
        case GL_FLOAT_VEC4: case GL_BOOL_VEC4: glUniform4fv(u.location, 1, val); break;
        case GL_INT_VEC2: glUniform2i(u.location, int(val[0]), int(val[1])); break;
        case GL_INT_VEC3: glUniform3i(u.location, int(val[0]), int(val[1]), int(val[2])); break;
        case GL_INT_VEC4: glUniform4i(u.location, int(val[0]), int(val[1]), int(val[2]), int(val[3])); break;
    }
}

// Positions in loc index the defaults of the shader the parameters were resolved against, so that
// shader must be the bound one. Every default is written on each call, so no value from the
// previous slot lingers. With three defaults, a variant value at 1 and slot values at 1 and 2, the
// variant sets 1, the slot sets 2 and the default fills 0.
void uploadslotparams(const growarray<slotparam> *variantparams, const growarray<slotparam> &slotparams)
{
    shaderprogram *s = boundshader;
    if(!s) return;
    // One written flag per default position (a fixed 32-bit mask would let
    // position 32 and up alias the first positions and keep stale values).
    static growarray<uchar> written;
    int numdefaults = s->defaults.length;
    written.setlength(0);
    written.reservemore(numdefaults);
    for(int i = 0; i < numdefaults; i++) written.add(0);
    auto upload = [&](const growarray<slotparam> &params)
    {
        for(const slotparam &p : params)
        {
            // The first list to reach a position keeps it, which is why the variant's list is
            // passed before the slot's.
            if(p.loc < 0 || p.loc >= numdefaults || written[p.loc]) continue;
            written[p.loc] = 1;
            uploaduniformvalue(s->defaults[p.loc], p.val);
        }
    };
    if(variantparams) upload(*variantparams);
    upload(slotparams);
    for(int i = 0; i < numdefaults; i++)
    {
        if(written[i]) continue;
        written[i] = 1;
        uploaduniformvalue(s->defaults[i], s->defaults[i].value);
    }
}
