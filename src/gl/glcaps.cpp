// GL capabilities: version strings, driver classes, extensions, entry points,
// capability flags, limits and vendor work-arounds.
#include "gl/gl_local.h"

#include <cstdio>
#include <cstring>

#include <SDL.h>

#include "effects/depthfx.h"
#include "effects/dynlights.h"
#include "effects/glare.h"
#include "effects/grass.h"
#include "effects/liquids.h"
#include "render/shadowmap.h"
#include "script/script.h"
#include "shared/channel.h"

#define GLIMMERHAVN_DEFINEGL(type, name) type name##_ = nullptr;
// Defines one null pointer per listed entry point, its name ending in an underscore. The loaders
// below fill them.
GLIMMERHAVN_GLENTRYPOINTS(GLIMMERHAVN_DEFINEGL)
#undef GLIMMERHAVN_DEFINEGL

// Read-only variables (minimum above maximum): only the program writes them.
VARFULL(glversion, "glversion", 0, 1, 0, 0, nullptr);
// Stays 0 when the GLSL string is missing or unreadable, which the minimum check in `checkglcaps`
// then rejects.
VARFULL(glslversion, "glslversion", 0, 1, 0, 0, nullptr);
VARFULL(glcompat, "glcompat", 0, 1, 0, 0, nullptr);

VARP(ati_skybox_bug, 0, 0, 1);
VAR(ati_minmax_bug, 0, 0, 1);
VAR(ati_cubemap_bug, 0, 0, 1);
VAR(intel_vertexarray_bug, 0, 0, 1);
VAR(intel_mapbufferrange_bug, 0, 0, 1);
VAR(mesa_swap_bug, 0, 0, 1);
VARFULL(minimizetcusage, "minimizetcusage", 0, 1, 0, 0, nullptr);
VARFULL(useubo, "useubo", 0, 1, 0, 0, nullptr);
// Raised by `checkglcaps`: to 2 for S3TC outside Mesa, to at least 1 for FXT1 on Mesa.
VARFULL(usetexcompress, "usetexcompress", 0, 1, 0, 0, nullptr);
VAR(rtscissor, 0, 1, 1);
VAR(blurtile, 0, 1, 1);
VAR(rtsharefb, 0, 1, 1);
VAR(dbgexts, 0, 0, 1);

bool hastexturefloat = false, hastexturerg = false, hasfbo = false, hasfbb = false, hasds = false, hasubo = false,
     hastsw = false, hass3tc = false, haslatc = false, hasrgtc = false, hasaf = false;

namespace
{
    // Every advertised extension name, once; filled at start and kept.
    struct extnode
    {
        // The node owns its key and frees it with `delete[]`, so only heap copies may be entered,
        // not the strings GL returns.
        const char *key = nullptr;
        ~extnode() { delete[] key; }
    };
    chainedhash<extnode> glexts(1024);

    // Needs a current context. On some platforms a non-null address comes back even for an
    // unsupported function, so support is decided by version and extension names, not by the
    // pointer.
    void *getglproc(const char *name)
    {
        return SDL_GL_GetProcAddress(name);
    }

    // T is deduced from the pointer variable, so each address is cast to the right signature
    // without naming it.
    template<class T> void loadgl(T &fn, const char *name)
    {
        fn = reinterpret_cast<T>(getglproc(name));
    }

    // Extension lines are start-up messages shown only with dbgexts.
    void extline(const char *text)
    {
        if(dbgexts) conprintf(conmsginit, "%s", text);
    }

    void loadcoreentrypoints()
    {
// L(glUseProgram) becomes loadgl(glUseProgram_, "glUseProgram"). Operands of # and ## are not
// macro-expanded, so the names are taken literally.
#define L(name) loadgl(name##_, #name)
        L(glActiveTexture); L(glBlendEquation); L(glCompressedTexImage2D); L(glCompressedTexImage1D);
        L(glGetCompressedTexImage); L(glDrawRangeElements); L(glMultiDrawArrays); L(glMultiDrawElements);
        L(glGenBuffers); L(glBindBuffer); L(glUnmapBuffer); L(glBufferData); L(glBufferSubData);
        L(glDeleteBuffers); L(glGetBufferSubData);
        L(glGenQueries); L(glDeleteQueries); L(glBeginQuery); L(glEndQuery); L(glGetQueryObjectiv); L(glGetQueryObjectuiv);
        L(glCreateProgram); L(glDeleteProgram); L(glUseProgram); L(glCreateShader); L(glDeleteShader);
        L(glShaderSource); L(glCompileShader); L(glGetShaderiv); L(glGetProgramiv); L(glAttachShader);
        L(glGetProgramInfoLog); L(glGetShaderInfoLog); L(glLinkProgram); L(glGetUniformLocation);
        L(glUniform1f); L(glUniform2f); L(glUniform3f); L(glUniform4f);
        L(glUniform1fv); L(glUniform2fv); L(glUniform3fv); L(glUniform4fv);
        L(glUniform1i); L(glUniform2i); L(glUniform3i); L(glUniform4i);
        L(glUniform1iv); L(glUniform2iv); L(glUniform3iv); L(glUniform4iv);
        L(glUniformMatrix2fv); L(glUniformMatrix3fv); L(glUniformMatrix4fv);
        L(glBindAttribLocation); L(glGetActiveUniform); L(glEnableVertexAttribArray); L(glDisableVertexAttribArray);
        L(glVertexAttrib3f); L(glVertexAttrib3fv); L(glVertexAttrib4f); L(glVertexAttrib4Nub); L(glVertexAttribPointer);
#undef L
    }

    // The framebuffer group under core names or with a suffix ("EXT").
    void loadframebufferentrypoints(const char *suffix, bool blit)
    {
        auto load = [suffix](auto &fn, const char *name)
        {
            fixedstring full;
            formatfixed(full, "%s%s", name, suffix);
            loadgl(fn, full);
        };
        load(glBindRenderbuffer_, "glBindRenderbuffer");
        load(glDeleteRenderbuffers_, "glDeleteRenderbuffers");
        load(glGenRenderbuffers_, "glGenRenderbuffers");
        load(glRenderbufferStorage_, "glRenderbufferStorage");
        load(glCheckFramebufferStatus_, "glCheckFramebufferStatus");
        load(glBindFramebuffer_, "glBindFramebuffer");
        load(glDeleteFramebuffers_, "glDeleteFramebuffers");
        load(glGenFramebuffers_, "glGenFramebuffers");
        load(glFramebufferTexture2D_, "glFramebufferTexture2D");
        load(glFramebufferRenderbuffer_, "glFramebufferRenderbuffer");
        if(blit) load(glBlitFramebuffer_, "glBlitFramebuffer");
    }

    // Works like the framebuffer group: the core and the "APPLE" names end up in the same three
    // pointers.
    void loadvertexarrayentrypoints(const char *suffix)
    {
        fixedstring name;
        formatfixed(name, "glBindVertexArray%s", suffix);
        loadgl(glBindVertexArray_, name);
        formatfixed(name, "glDeleteVertexArrays%s", suffix);
        loadgl(glDeleteVertexArrays_, name);
        formatfixed(name, "glGenVertexArrays%s", suffix);
        loadgl(glGenVertexArrays_, name);
    }

    // Core profiles dropped the single extension string, so from GL 3.0 on the names are read one
    // by one. That path calls glGetStringi, which must be loaded before this runs.
    void parseglexts()
    {
        if(glversion >= 300)
        {
            // Starts at 0 so that a failed query leaves an empty loop.
            GLint count = 0;
            glGetIntegerv(GL_NUM_EXTENSIONS, &count);
            for(GLint i = 0; i < count; i++)
            {
                const GLubyte *name = glGetStringi(GL_EXTENSIONS, GLuint(i));
                if(name) addglext(reinterpret_cast<const char *>(name));
            }
        }
        else
        {
            const GLubyte *list = glGetString(GL_EXTENSIONS);
            if(list) addglexts(reinterpret_cast<const char *>(list));
        }
    }

    // Turns a null answer into an empty string, because the results go straight to strstr and to
    // "%s".
    const char *glstring(GLenum which)
    {
        const GLubyte *s = glGetString(which);
        return s ? reinterpret_cast<const char *>(s) : "";
    }
}

int classifygldriver(const char *vendor, const char *renderer, const char *version)
{
    // Mesa comes first because its strings can also name the hardware's maker. A renderer "Mesa
    // DRI Intel(R)" gives both the Mesa and the Intel bit, while Mesa on other hardware gives the
    // Mesa bit alone.
    if(strstr(renderer, "Mesa") || strstr(version, "Mesa"))
        return gldrivermesa | (strstr(renderer, "Intel") ? gldriverintel : 0);
    if(strstr(vendor, "NVIDIA")) return gldrivernvidia;
    // The match is case-sensitive, so the "ati" in a word like "Corporation" does not count.
    if(strstr(vendor, "ATI") || strstr(vendor, "Advanced Micro Devices")) return gldriveramd;
    if(strstr(vendor, "Intel")) return gldriverintel;
    return 0;
}

// Leading blanks are skipped and text after the second number is ignored: "3.3.0 X" gives 3 and 3.
// A string that starts with words fails. On failure `major` and `minor` keep their values.
bool parseglversion(const char *text, int &major, int &minor)
{
    unsigned a = 0, b = 0;
    if(!text || sscanf(text, " %u.%u", &a, &b) != 2) return false;
    // Absurd numbers would overflow the major*100 forms; no GL has them.
    if(a > 1000 || b > 1000) return false;
    major = int(a);
    minor = int(b);
    return true;
}

void addglext(const char *name)
{
    // Looking the name up first means a copy is made only when the table will take it over.
    if(!*name || glexts.find(name)) return;
    glexts.access(dupstring(name));
}

void addglexts(const char *list)
{
    while(*list)
    {
        while(*list == ' ') list++;
        const char *end = list;
        while(*end && *end != ' ') end++;
        if(end > list)
        {
            // A name inside the list is not null-terminated, so it has to be copied even for the
            // lookup. The copy then goes to the table or, for a duplicate, is freed at once.
            char *name = dupstringn(list, size_t(end - list));
            if(glexts.find(name)) delete[] name;
            else glexts.access(name);
        }
        // After trailing spaces `end` equals `list` at the terminator, so nothing is added and the
        // loop ends.
        list = end;
    }
}

// Compares whole names, so an extension whose name merely begins with the one asked for does not
// match. Answers false for everything until `parseglexts` has run.
bool hasglext(const char *name)
{
    return glexts.find(name) != nullptr;
}

ICOMMAND(glext, "s", (char *name), returnint(hasglext(name) ? 1 : 0));

// The order matters: the version decides which entry points are loaded, those are needed to read
// the extensions, and both decide the flags. The flags in turn steer the vendor settings, so the
// float and RG texture tests come before the driver branches.
void checkglcaps()
{
    const char *vendor = glstring(GL_VENDOR), *renderer = glstring(GL_RENDERER), *version = glstring(GL_VERSION);
    conprintf(conmsginit, "Renderer: %s (%s)", renderer, vendor);
    conprintf(conmsginit, "Driver: %s", version);

    int driver = classifygldriver(vendor, renderer, version);
    bool mesa = (driver & gldrivermesa) != 0, intel = (driver & gldriverintel) != 0,
         nvidia = (driver & gldrivernvidia) != 0, amd = (driver & gldriveramd) != 0;

    int major = 0, minor = 0;
    if(!parseglversion(version, major, minor))
    {
        glversion = 100;
        fatalerror("OpenGL 2.0 or greater is required!");
    }
    // The minor number is a single digit here, hence the factor 10: 3.3 becomes 330.
    glversion = major * 100 + minor * 10;
    if(glversion < 200) fatalerror("OpenGL 2.0 or greater is required!");

    loadcoreentrypoints();
    // Must come before `parseglexts`, which calls glGetStringi under the same version test.
    if(glversion >= 300)
    {
        loadgl(glGetStringi_, "glGetStringi");
        loadgl(glBindFragDataLocation_, "glBindFragDataLocation");
    }

    const GLubyte *glsl = glGetString(GL_SHADING_LANGUAGE_VERSION);
    // Reuses `major` and `minor`, already folded into `glversion`. GLSL writes its minor number
    // with two digits, so it is added as it is: 1.20 becomes 120.
    if(glsl && parseglversion(reinterpret_cast<const char *>(glsl), major, minor)) glslversion = major * 100 + minor;
    if(glslversion < 120) fatalerror("GLSL 1.20 or greater is required!");

    parseglexts();

    GLint val = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &val);
    hwtexsize = val;
    // Cleared again so that a failed query reads as 0 and not as the texture size above.
    val = 0;
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &val);
    hwcubetexsize = val;

    if(glversion >= 300 || hasglext("GL_ARB_texture_float") || hasglext("GL_ATI_texture_float"))
    {
        hastexturefloat = true;
        if(glversion < 300) extline("Using GL_ARB_texture_float extension.");
        shadowmap = 1;
        smoothshadowmappeel = 1;
    }

    if(glversion >= 300 || hasglext("GL_ARB_texture_rg"))
    {
        hastexturerg = true;
        if(glversion < 300) extline("Using GL_ARB_texture_rg extension.");
    }

    // The ARB extension uses the core names without a suffix and includes blitting and packed
    // depth-stencil, so all three flags are set together. The EXT route has to test for each of
    // them.
    if(glversion >= 300 || hasglext("GL_ARB_framebuffer_object"))
    {
        loadframebufferentrypoints("", true);
        hasfbo = hasfbb = hasds = true;
        if(glversion < 300) extline("Using GL_ARB_framebuffer_object extension.");
    }
    else if(hasglext("GL_EXT_framebuffer_object"))
    {
        bool blit = hasglext("GL_EXT_framebuffer_blit");
        loadframebufferentrypoints("EXT", blit);
        hasfbo = true;
        extline("Using GL_EXT_framebuffer_object extension.");
        if(blit)
        {
            hasfbb = true;
            extline("Using GL_EXT_framebuffer_blit extension.");
        }
        if(hasglext("GL_EXT_packed_depth_stencil") || hasglext("GL_NV_packed_depth_stencil"))
        {
            hasds = true;
            extline("Using GL_EXT_packed_depth_stencil extension.");
        }
    }
    else fatalerror("Framebuffer object support is required!");

    // Marks GL 3.0 class hardware. It is used twice: for `filltjoints` on NVIDIA and for the
    // effect settings at the end.
    bool capable = glversion >= 300 || hasglext("GL_EXT_gpu_shader4");
    if(amd)
    {
        minimizetcusage = 1;
        if(hastexturefloat && hastexturerg) fpdepthfx = 1;
        ati_cubemap_bug = 1;
    }
    else if(nvidia)
    {
        reservevpparams = 10;
        rtsharefb = 0;
        if(!capable) filltjoints = 0;
        if(hastexturefloat && hastexturerg) fpdepthfx = 1;
    }
    else
    {
        // This branch takes Intel, Mesa and unknown drivers alike. Mesa on Intel at GL 3.0 gets
        // every setting in it; Mesa on AMD hardware gets the reserve of 20 and the swap
        // work-around, but none of the AMD settings above.
        if(intel)
        {
            intel_vertexarray_bug = 1;
            if(glversion <= 310) intel_mapbufferrange_bug = 1;
        }
        reservevpparams = 20;
        if(mesa) mesa_swap_bug = 1;
    }

    if(glversion >= 300 || hasglext("GL_ARB_map_buffer_range"))
    {
        loadgl(glMapBufferRange_, "glMapBufferRange");
        if(glversion < 300) extline("Using GL_ARB_map_buffer_range.");
    }

    // Uniform buffers became core in 3.1, one version after the features above, hence 310 in both
    // tests.
    if(glversion >= 310 || hasglext("GL_ARB_uniform_buffer_object"))
    {
        loadgl(glGetUniformIndices_, "glGetUniformIndices");
        loadgl(glGetActiveUniformsiv_, "glGetActiveUniformsiv");
        loadgl(glGetUniformBlockIndex_, "glGetUniformBlockIndex");
        loadgl(glGetActiveUniformBlockiv_, "glGetActiveUniformBlockiv");
        loadgl(glUniformBlockBinding_, "glUniformBlockBinding");
        useubo = 1;
        hasubo = true;
        if(glversion < 310) extline("Using GL_ARB_uniform_buffer_object extension.");
    }

    // With neither variant present the three pointers stay null.
    if(glversion >= 300 || hasglext("GL_ARB_vertex_array_object"))
    {
        loadvertexarrayentrypoints("");
        if(glversion < 300) extline("Using GL_ARB_vertex_array_object extension.");
    }
    else if(hasglext("GL_APPLE_vertex_array_object"))
    {
        loadvertexarrayentrypoints("APPLE");
        extline("Using GL_APPLE_vertex_array_object extension.");
    }

    if(glversion >= 330 || hasglext("GL_ARB_texture_swizzle") || hasglext("GL_EXT_texture_swizzle"))
    {
        hastsw = true;
        if(glversion < 330) extline("Using GL_ARB_texture_swizzle extension.");
    }

    // S3TC is tested by name at every version, since GL 3.0 did not make it core. On Mesa the
    // formats are marked as available but `usetexcompress` is left alone.
    if(hasglext("GL_EXT_texture_compression_s3tc"))
    {
        hass3tc = true;
        if(!mesa) usetexcompress = 2;
        extline("Using GL_EXT_texture_compression_s3tc extension.");
    }
    else if(hasglext("GL_EXT_texture_compression_dxt1") && hasglext("GL_ANGLE_texture_compression_dxt3") &&
            hasglext("GL_ANGLE_texture_compression_dxt5"))
    {
        // The three formats can also be advertised separately, and all must be there. This route
        // does not raise `usetexcompress`.
        hass3tc = true;
        extline("Using GL_EXT_texture_compression_dxt1 extension.");
    }

    if(hasglext("GL_3DFX_texture_compression_FXT1"))
    {
        // Taking the maximum lifts a 0 to 1 without lowering a higher setting.
        if(mesa) usetexcompress = maximum(usetexcompress, 1);
        extline("Using GL_3DFX_texture_compression_FXT1.");
    }

    if(hasglext("GL_EXT_texture_compression_latc"))
    {
        haslatc = true;
        extline("Using GL_EXT_texture_compression_latc extension.");
    }

    if(glversion >= 300 || hasglext("GL_ARB_texture_compression_rgtc") || hasglext("GL_EXT_texture_compression_rgtc"))
    {
        hasrgtc = true;
        if(glversion < 300) extline("Using GL_ARB_texture_compression_rgtc extension.");
    }

    if(hasglext("GL_EXT_texture_filter_anisotropic"))
    {
        // The limit may only be queried when the extension exists, because GL does not otherwise
        // know the name.
        GLint aniso = 0;
        glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &aniso);
        hwmaxaniso = aniso;
        hasaf = true;
        extline("Using GL_EXT_texture_filter_anisotropic extension.");
    }

    // Runs last and replaces the starting values of these effect settings; weaker contexts keep
    // theirs.
    if(capable)
    {
        grass = 1;
        waterfallrefract = 1;
        glare = 1;
        maxdynlights = 5;
        depthfxsize = 10;
        blurdepthfx = 0;
    }
}
