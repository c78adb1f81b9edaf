// Shaders: named records, parameters, variants and detail levels.
//
// Every shader is a `shaderprogram` in one table keyed by name. Drawing code
// finds a shader once (`lookupshader`, usually into a static pointer), binds it
// (`bindshader`), writes global parameters (values shared by all shaders, such
// as the camera matrix or the fog colour) through `getglobalparam`, sets
// per-draw local parameters through `setlocalparam` and calls
// `flushshaderparams` before drawing. A global parameter carries a version, so
// a flush uploads only what changed since that program last received it.
//
// Binding a shader binds its detail shader: the record that stands for it at
// the current `shaderdetail` level (its fast shaders, then its ring of
// alternatives). Variants (dynamic lights, shadow map, water fading, glare) sit
// in five rows of their parent and are picked with `bindshadervariant`.
//
// Shaders come from definition scripts ("data/glsl.cfg" and map or model
// scripts) whose commands and "//:" source directives are in
// gl/shaderdefs.cpp; gl/shadercompile.cpp turns them into GL programs and
// rebuilds them after a GL reset. Main thread only.
#pragma once

#include "shared/containers.h"

struct globalshaderparam;
struct shaderprogram;
struct texslot;

// A default parameter of a shader: a uniform with its initial value.
struct shaderuniform
{
    int location, size, type;
    const char *name; // interned
    float value[4];
};

struct globalparambinding
{
    int location, size, type;
    globalshaderparam *param;
    int version; // -2: upload at the next flush
};

struct localparambinding
{
    int location, size, type;
    const char *name; // interned
};

// A uniform declared by a "//:uniform" line; the version and data fields are a
// cache for the code that fills it (model bone data).
struct uniformdecl
{
    const char *name, *blockname; // interned; blockname null when not in a block
    int location, version, bindingpoint, stride, offset, blocksize;
    void *data;
};

// An attribute binding declared by a "//:attrib" line.
struct attribdecl
{
    const char *name; // interned
    int location;
};

// A named value given to texture slots and variant slots; `loc` is the
// position of the matching default of the slot's shader, -1 when none (or
// when the value equals the default).
struct slotparam
{
    const char *name; // interned
    int loc;
    float val[4];
};

enum
{
    shadertypemask = 0xFF,
    shaderinvalid = 0x100,
    shaderdeferred = 0x200,
    shaderrows = 5,
    maxshadervariants = 0xFFFF
};

struct shaderprogram
{
    char *name;
    char *vertexsource, *fragmentsource; // null when the stage comes from another shader
    char *deferred;                      // stored definition of a deferred shader
    int type;                            // low bits as defined; shaderinvalid, shaderdeferred
    GLuint program, vertexobj, fragmentobj;
    growarray<shaderuniform> defaults;
    growarray<globalparambinding> globalparams;
    growarray<localparambinding> localparams;
    growarray<uchar> localparamremap;    // local parameter number -> index in localparams, 0xFF none
    shaderprogram *detailshader, *parent, *alternative;
    shaderprogram *fastshaders[3];
    growarray<shaderprogram *> variants;
    ushort *variantrows;                 // 6 entries: row r is variants[rows[r] .. rows[r + 1])
    bool standard, forced, samplersbound;
    shaderprogram *reusevertex, *reusefragment;
    growarray<uniformdecl> uniformdecls;
    growarray<attribdecl> attribdecls;
    void *lastowner;                     // free for renderers: whose state was uploaded last

    shaderprogram();
    ~shaderprogram();
    shaderprogram(const shaderprogram &) = delete;
    shaderprogram &operator=(const shaderprogram &) = delete;

    bool invalid() const { return (type & shaderinvalid) != 0; }
    bool isdeferred() const { return (type & shaderdeferred) != 0; }
    bool loaded() const { return detailshader != nullptr; }
    int numvariants(int row) const
    {
        if(row < 0 || row >= shaderrows || !variantrows) return 0;
        return variantrows[row + 1] - variantrows[row];
    }
    shaderprogram *getvariant(int index, int row) const
    {
        if(index < 0 || index >= numvariants(row)) return nullptr;
        return variants[variantrows[row] + index];
    }
};

// The shader whose program is current; null after a release.
extern shaderprogram *boundshader;
// The standard shaders; the first three start as the built-in ones.
extern shaderprogram *nullshader, *hudshader, *hudnotextureshader, *stdworldshader,
    *textureshader, *notextureshader, *nocolorshader, *foggedshader, *foggednotextureshader;

// Detail level 0..2 picks a shader's fast shaders, 3 the shader itself.
extern int shaderdetail;
extern int dbgshader, dbgubo, defershaders;

// The record or null.
shaderprogram *lookupshader(const char *name);
// The record when it exists and has a detail shader, else null.
shaderprogram *lookupvalidshader(const char *name);
// Looks a shader up, resolves it (running deferred definitions) and keeps it
// resolved across detail changes; null when unknown.
shaderprogram *useshaderbyname(const char *name);
// Calls every record of the table (bucket order).
template<class F> void loopshaders(F f);

// Binds the detail shader and flushes the global parameters; nothing for null
// or an unresolved shader.
void bindshader(shaderprogram *s);
// Makes the record's own program current; no detail step, no flush.
void bindprogram(shaderprogram *s);
// Binds variant `index` of a row of the detail shader (the last valid one at or
// below it), or `fallback` when the row has none. Needs a resolved shader.
void bindshadervariant(shaderprogram *s, int index, int row, shaderprogram *fallback);
void addshadervariant(shaderprogram *s, int row, shaderprogram *variant);
void resolvedetailshader(shaderprogram *s, bool rundeferred, bool withvariants);

// Global parameters: a handle kept by the caller (usually a function-local
// static) that caches its record.
struct globalshaderparam
{
    const char *key; // the name, kept by pointer
    union
    {
        float fval[32];
        int ival[32];
        uchar buf[128];
    };
    int version;
};
struct globalparamref
{
    const char *name;
    globalshaderparam *param;
    explicit globalparamref(const char *name) : name(name), param(nullptr) {}
};
// The record for writing; the caller writes its value at once (a write
// without this call is not noticed).
globalshaderparam *getglobalparam(globalparamref &ref);
globalshaderparam *lookupglobalparam(const char *name);
globalshaderparam *findglobalparam(const char *name);
inline void setglobalparamf(globalparamref &ref, float x, float y = 0, float z = 0, float w = 0)
{
    float *v = getglobalparam(ref)->fval;
    v[0] = x; v[1] = y; v[2] = z; v[3] = w;
}
inline void setglobalparamv(globalparamref &ref, const float *v, int n)
{
    memcpy(getglobalparam(ref)->fval, v, sizeof(float) * size_t(clampvalue(n, 0, 32)));
}
#define GLOBALPARAMF(name, ...) do { static globalparamref paramref_(#name); setglobalparamf(paramref_, __VA_ARGS__); } while(0)
#define GLOBALPARAMV(name, v, n) do { static globalparamref paramref_(#name); setglobalparamv(paramref_, v, n); } while(0)

extern int globalparamversion;

// Uploads the changed global parameters to `boundshader` (a shader must be
// bound). The slot is used on the program's first flush to bind its samplers.
void flushshaderparams(const texslot *slot = nullptr);

// Local parameters: per-draw values of the bound shader addressed by name.
struct localparamref
{
    const char *name;
    int number;
    explicit localparamref(const char *name) : name(name), number(-1) {}
};
// The local parameter number of a name; the first name gets 1.
int getlocalparamindex(const char *name);
void setlocalparam(localparamref &ref, float x, float y = 0, float z = 0, float w = 0);
// glUniform1fv with `count` floats, whatever the uniform's type.
void setlocalparamfv(localparamref &ref, const float *v, int count);
void setlocalparammatrix(localparamref &ref, const float *m);
#define LOCALPARAMF(name, ...) do { static localparamref paramref_(#name); setlocalparam(paramref_, __VA_ARGS__); } while(0)

// The one copy of a parameter name: interned names compare by pointer.
const char *internparamname(const char *name);

// Slot parameters: values given by `setshaderparam` and friends since the
// list was last emptied, and the shader picked by `setshader` for the next
// texture slots (null: `stdworldshader`).
extern growarray<slotparam> pendingparams;
extern shaderprogram *slotshader;
// Matches slot parameters against a detail shader's defaults.
void resolveslotparams(growarray<slotparam> &params, shaderprogram *detail, bool load);
// Uploads a slot's parameter values to `boundshader`: a variant's values win
// over the slot's, the slot's over the defaults. `variantparams` may be null.
void uploadslotparams(const growarray<slotparam> *variantparams, const growarray<slotparam> &slotparams);
// Re-matches every loaded slot, linked variant and loaded material slot after
// shaders changed (gl/slotparams.cpp, with the other slot-typed services of
// gl/slots.h).
void relinkslotparams();

// Compilation and reload (gl/shadercompile.cpp).
// Builds a record from transformed sources; null when compiling or linking
// failed (a failed variant is removed from the table again).
shaderprogram *createshader(int type, const char *name, const char *vs, const char *fs, shaderprogram *parent, int row);
// Releases the record's GL objects; a standard record (or `full`) also loses
// its sources.
void cleanupshader(shaderprogram *s, bool full = false);
// Before the GL context goes.
void cleanupshaders();
// Runs "data/glsl.cfg" and finds the standard shaders; fatal when one is missing.
void loadshaders();
// After a new GL context: defines and compiles everything again.
void reloadshaders();
// A usable shader, defined on demand by running the formatted definition;
// null before the definitions loaded.
shaderprogram *generateshader(const char *name, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Separable Gaussian blur weights for radius 1..7 and the blur shader set-up.
void calcblurweights(int radius, float sigma, float weights[8], float offsets[8]);
void setupblurshader(int axis, int size, int radius, const float weights[8], const float offsets[8]);

extern bool standardshaderloading, forcedefinitions, shadersloaded;

// Table access for loopshaders.
struct shadernode
{
    const char *key = nullptr; // owned; the record's name points at it
    shaderprogram shader;
    ~shadernode() { delete[] key; }
};
typedef chainedhash<shadernode> shadertabletype;
extern shadertabletype shadertable;
template<class F> void loopshaders(F f)
{
    for(shadernode &n : shadertable) f(&n.shader);
}
