/*
 * Compares the capability globals filled in by the GL start-up with what the live context says
 * about itself. The expectations differ between a 2.1 context and one of 3.3 or later. Two tests
 * search the console for lines printed by the capability check, and the third asks the glext
 * script command about the extension names the driver lists. REQUIRE_GL comes first in each test,
 * because its first call makes the context and runs the check that the rest relies on.
 */
#include "glcontext.h"

#include <string>

#include "gl/gl_local.h"
#include "render/shadowmap.h"
#include "effects/depthfx.h"
#include "effects/dynlights.h"
#include "effects/grass.h"
#include "script/script.h"
#include "ui/console.h"

// Compares whole lines, so a caller has to build the full text, and looks through every line the
// console still holds.
static bool consolehas(const std::string &text)
{
    for(int i = 0; i < conlines.count; i++) if(text == conlines.line(i).text) return true;
    return false;
}

TEST(GLCapsContext, ReportsAndSetsTheMesaFlags)
{
    REQUIRE_GL();
    std::string renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    std::string vendor = reinterpret_cast<const char *>(glGetString(GL_VENDOR));
    std::string version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    EXPECT_TRUE(consolehas("Renderer: " + renderer + " (" + vendor + ")"));
    EXPECT_TRUE(consolehas("Driver: " + version));

    int major = 0, minor = 0;
    ASSERT_TRUE(parseglversion(version.c_str(), major, minor));
    // The version is kept as one number: 3.3 becomes 330 and 2.1 becomes 210.
    EXPECT_EQ(glversion, major * 100 + minor * 10);
    // The branch follows the environment variable and not glversion, so a wrongly detected version
    // fails here instead of choosing the expectations that suit it.
    if(gltest::legacycontext())
    {
        EXPECT_EQ(glversion, 210);
        EXPECT_EQ(glslversion, 120);
        EXPECT_EQ(glcompat, 1);
        // Extensions still offer what 3.x would make core.
        EXPECT_EQ(hasubo, hasglext("GL_ARB_uniform_buffer_object"));
        EXPECT_EQ(useubo, hasubo ? 1 : 0);
        EXPECT_EQ(maxdynlights, hasglext("GL_EXT_gpu_shader4") ? 5 : 3);
        EXPECT_GT(maxvaryings, 0);
    }
    else
    {
        EXPECT_GE(glversion, 330);
        EXPECT_GE(glslversion, 330);
        EXPECT_TRUE(hasubo && hastsw && hasrgtc);
        EXPECT_EQ(useubo, 1);
        // A capable card raises the effect settings' start values.
        EXPECT_EQ(grass, 1);
        EXPECT_EQ(maxdynlights, 5);
        EXPECT_EQ(depthfxsize, 10);
        EXPECT_EQ(blurdepthfx, 0);
        EXPECT_EQ(maxvaryings, 0);
    }
    // llvmpipe: Mesa, neither NVIDIA nor ATI/AMD.
    EXPECT_EQ(mesa_swap_bug, 1);
    EXPECT_EQ(reservevpparams, 20);
    EXPECT_TRUE(hasfbo && hasfbb && hasds && hastexturefloat && hastexturerg);
    EXPECT_EQ(shadowmap, 1);
    EXPECT_EQ(smoothshadowmappeel, 1);
    EXPECT_EQ(hass3tc, hasglext("GL_EXT_texture_compression_s3tc"));
    // On Mesa S3TC alone never turns compression on; FXT1 raises it to 1.
    EXPECT_EQ(usetexcompress, hasglext("GL_3DFX_texture_compression_FXT1") ? 1 : 0);
    EXPECT_GT(hwtexsize, 0);
    EXPECT_GT(hwcubetexsize, 0);
    EXPECT_EQ(hasaf, hwmaxaniso > 0);
    EXPECT_GT(maxvsuniforms, 0);
    EXPECT_GT(maxfsuniforms, 0);
    // These entry points must be present under their core names on the 2.1 context as well.
    EXPECT_NE(glUseProgram, nullptr);
    EXPECT_NE(glBindFramebuffer, nullptr);
    EXPECT_NE(glGenVertexArrays, nullptr);
}

TEST(GLCapsContext, ExtensionSetMatchesTheContext)
{
    REQUIRE_GL();
    initargidents();
    ident *glext = lookupident("glext");
    ASSERT_NE(glext, nullptr);
    // Calls the command's function directly and catches its answer by pointing commandresult at a
    // local value, then puts the old pointer back so it does not outlive that local. A result that
    // is not an integer comes back as -1, which fails both the checks for 1 and those for 0.
    auto ask = [&](const char *name)
    {
        scriptvalue arg, result;
        arg.setliteral(name);
        result.setnull();
        scriptvalue *old = commandresult;
        commandresult = &result;
        glext->fun(&arg, 1);
        commandresult = old;
        return result.type == valint ? result.i : -1;
    };
    std::vector<std::string> names;
    // A core context no longer accepts GL_EXTENSIONS in glGetString, so from 3.0 on the names are
    // fetched one by one; older contexts give one string separated by spaces.
    if(glversion >= 300)
    {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for(GLint i = 0; i < count; i++) names.push_back(reinterpret_cast<const char *>(glGetStringi(GL_EXTENSIONS, GLuint(i))));
    }
    else
    {
        std::string all = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
        for(size_t pos = 0; pos < all.size();)
        {
            // The last name may have no space after it and then ends with the string. Two spaces
            // in a row give end == pos, and that empty name is skipped.
            size_t end = all.find(' ', pos);
            if(end == std::string::npos) end = all.size();
            if(end > pos) names.push_back(all.substr(pos, end - pos));
            pos = end + 1;
        }
    }
    ASSERT_FALSE(names.empty());
    for(const std::string &n : names) EXPECT_EQ(ask(n.c_str()), 1) << n;
    EXPECT_EQ(ask("GL_NO_such_extension"), 0);
    EXPECT_EQ(ask(""), 0);
}

TEST(GLCapsContext, ExtensionLinesOnlyBelowTheCoreVersion)
{
    REQUIRE_GL();
    int old = dbgexts;
    dbgexts = 1;
    int before = conlines.count;
    // Running the check again changes nothing but prints the lines.
    checkglcaps();
    dbgexts = old;
    auto printed = [&](const char *line)
    {
        for(int i = 0; i < conlines.count - before; i++) if(!strcmp(conlines.line(i).text, line)) return true;
        return false;
    };
    // Core from 3.0 on: silent there, printed on the 2.1 context.
    EXPECT_EQ(printed("Using GL_ARB_texture_float extension."), glversion < 300);
    EXPECT_EQ(printed("Using GL_ARB_framebuffer_object extension."), glversion < 300);
    EXPECT_EQ(printed("Using GL_ARB_vertex_array_object extension."), glversion < 300);
    // Never core: printed whenever the extension is there.
    EXPECT_EQ(printed("Using GL_EXT_texture_filter_anisotropic extension."), hasglext("GL_EXT_texture_filter_anisotropic"));
    EXPECT_EQ(printed("Using GL_EXT_texture_compression_s3tc extension."), hasglext("GL_EXT_texture_compression_s3tc"));
    EXPECT_EQ(printed("Using GL_3DFX_texture_compression_FXT1."), hasglext("GL_3DFX_texture_compression_FXT1"));
    // This line is expected on both contexts, which shows that the second check did print and that
    // a missing extension line means silence.
    EXPECT_TRUE(printed(("Driver: " + std::string(reinterpret_cast<const char *>(glGetString(GL_VERSION)))).c_str()));
}
