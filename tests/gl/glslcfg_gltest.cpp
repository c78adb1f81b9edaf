// The standard shader definitions: every shader of "data/glsl.cfg" compiles
// and links in this context, the deferred ones once made ready, and a GL
// reset rebuilds every program.
#include "glcontext.h"

#include <unistd.h>

#include <cmath>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gl/gl_local.h"
#include "script/script.h"
#include "ui/console.h"
#include "gl/mapshaders.h"

namespace
{
    const char *const standardnames[] = {
        "null", "hud", "hudnotexture", "hudrgb", "texture", "notexture", "nocolor", "fogged", "foggednotexture",
        "stdworld", "screenrect", "bbquery",
        "blurx1", "blurx2", "blurx3", "blurx4", "blurx5", "blurx6", "blurx7",
        "blury1", "blury2", "blury3", "blury4", "blury5", "blury6", "blury7"
    };

    int glslerrors(int since)
    {
        int errors = 0;
        for(int i = 0; i < conlines.count - since; i++)
            if(!strncmp(conlines.line(i).text, "GLSL ERROR", 10)) errors++;
        return errors;
    }

    std::string readdefinitions()
    {
        std::ifstream in(GLIMMERHAVN_SOURCE "/data/glsl.cfg");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs the definitions as the start-up does, through the script engine.
    void rundefinitions()
    {
        initargidents();
        std::string text = readdefinitions();
        standardshaderloading = true;
        runscript(text.c_str());
        standardshaderloading = false;
    }
}

TEST(StandardShaders, EveryDefinitionCompiles)
{
    REQUIRE_GL();
    int old = dbgshader;
    dbgshader = 1;  // variants report their errors too
    int before = conlines.count;
    rundefinitions();

    // Shaders only games draw with wait for their first use; each must
    // still compile once made ready.
    for(const char *name : {"water", "notexturemodel"})
    {
        shaderprogram *s = lookupshader(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_TRUE(s->isdeferred()) << name;
        EXPECT_EQ(s->program, 0u) << name;
    }
    std::vector<const char *> deferred;
    loopshaders([&](shaderprogram *s) { if(s->isdeferred()) deferred.push_back(s->name); });
    for(const char *name : deferred)
    {
        shaderprogram *s = useshaderbyname(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_NE(s->detailshader, nullptr) << name;
        EXPECT_FALSE(s->isdeferred() || s->invalid()) << name;
        EXPECT_TRUE(s->standard) << name;
    }
    EXPECT_EQ(lookupvalidshader("notexturemodel")->numvariants(0), 4);
    dbgshader = old;
    EXPECT_EQ(glslerrors(before), 0);
    for(const char *name : standardnames)
    {
        shaderprogram *s = lookupvalidshader(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_NE(s->program, 0u) << name;
        EXPECT_TRUE(s->standard) << name;
    }
    shaderprogram *world = lookupvalidshader("stdworld");
    // Row 0: one to five lights; row 1: shadow map, then with 1..5 lights;
    // rows 2 and 3: the water-fading forms of rows 0 and 1.
    EXPECT_EQ(world->numvariants(0), 5);
    EXPECT_EQ(world->numvariants(1), 6);
    EXPECT_EQ(world->numvariants(2), 6);
    EXPECT_EQ(world->numvariants(3), 6);
    for(shaderprogram *v : world->variants) EXPECT_NE(v->program, 0u) << v->name;

    ident *defined = lookupident("isshaderdefined");
    ASSERT_NE(defined, nullptr);
    for(const char *name : {"stdworld", "no such shader"})
    {
        scriptvalue arg, result;
        arg.setliteral(name);
        result.setnull();
        scriptvalue *oldresult = commandresult;
        commandresult = &result;
        defined->fun(&arg, 1);
        commandresult = oldresult;
        EXPECT_EQ(result.i, strcmp(name, "stdworld") ? 0 : 1) << name;
    }

    // A second run defines nothing anew.
    shaderprogram *hud = lookupvalidshader("hud");
    GLuint program = hud->program;
    rundefinitions();
    EXPECT_EQ(lookupvalidshader("hud")->program, program);
}

TEST(StandardShaders, ResetRebuildsEveryProgram)
{
    REQUIRE_GL();
    ASSERT_EQ(chdir(GLIMMERHAVN_SOURCE), 0);
    initargidents();
    loadshaders();
    ASSERT_TRUE(shadersloaded);
    ASSERT_EQ(hudshader, lookupvalidshader("hud"));

    // A shader of a later script (not standard) keeps its sources over the reset.
    shaderprogram *custom = createshader(0, "gltest_custom",
        "attribute vec4 vvertex;\nvoid main(void) {\n    gl_Position = vvertex;\n}\n",
        "void main(void) {\n    gl_FragColor = vec4(0.0, 1.0, 1.0, 1.0);\n}\n", nullptr, 0);
    ASSERT_NE(custom, nullptr);
    std::vector<shaderprogram *> valid;
    loopshaders([&](shaderprogram *s) { if(s->detailshader && !s->parent) valid.push_back(s); });

    cleanupshaders();
    cleanupimmediate();
    EXPECT_EQ(boundshader, nullptr);
    EXPECT_EQ(lookupvalidshader("hud"), nullptr);
    EXPECT_TRUE(lookupshader("stdworld")->invalid());
    EXPECT_FALSE(custom->invalid());

    ASSERT_TRUE(gltest::recreatecontext());
    initglstate();
    int before = conlines.count;
    reloadshaders();
    EXPECT_EQ(glslerrors(before), 0);
    for(shaderprogram *s : valid)
    {
        EXPECT_NE(s->detailshader, nullptr) << s->name;
        EXPECT_NE(s->program, 0u) << s->name;
    }
    EXPECT_EQ(lookupvalidshader("stdworld")->numvariants(1), 6);

    bindshader(custom);
    unsigned char p[4];
    gltest::drawscreen(p);
    EXPECT_EQ(int(p[0]), 0);
    EXPECT_EQ(int(p[1]), 255);
    EXPECT_EQ(int(p[2]), 255);
}

TEST(StandardShaders, DefinitionCommands)
{
    REQUIRE_GL();
    initargidents();
    const char *vs = "[attribute vec4 vvertex; void main(void) { gl_Position = vvertex; }]";
    std::string script;
    // Pending parameters become defaults and uniform declarations of the next shader.
    script += "setshaderparam glowcolor 0.5 0.25 1 1\n";
    script += std::string("shader 0 gltest_cmd ") + vs + " [void main(void) { gl_FragColor = glowcolor; }]\n";
    script += std::string("shader 0 gltest_cmdfast ") + vs + " [void main(void) { gl_FragColor = vec4(1.0); }]\n";
    script += "fastshader gltest_cmd gltest_cmdfast 0\n";
    script += "setshader gltest_nosuch\n";
    runscript(script.c_str());

    shaderprogram *s = lookupvalidshader("gltest_cmd");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->defaults.length, 1);
    EXPECT_STREQ(s->defaults[0].name, "glowcolor");
    EXPECT_EQ(s->defaults[0].value[1], 0.25f);
    EXPECT_GE(s->defaults[0].location, 0);
    EXPECT_TRUE(pendingparams.empty());
    EXPECT_EQ(s->fastshaders[0], lookupshader("gltest_cmdfast"));
    EXPECT_EQ(s->fastshaders[1], s);
    EXPECT_STREQ(conlines.line(0).text, "no such shader: gltest_nosuch");

    // Deferred definitions: stored with deferral on, defined at first use;
    // run at once with deferral off.
    std::string deferred = std::string("defershader 0 gltest_later [shader 0 gltest_later ") + vs +
                           " [void main(void) { gl_FragColor = vec4(0.0); }]]\n";
    runscript(deferred.c_str());
    shaderprogram *later = lookupshader("gltest_later");
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->isdeferred());
    EXPECT_EQ(later->program, 0u);
    EXPECT_EQ(useshaderbyname("gltest_later"), later);
    EXPECT_FALSE(later->isdeferred());
    EXPECT_NE(later->program, 0u);
    EXPECT_EQ(later->detailshader, later);

    std::string atonce = std::string("defershaders 0; defershader 0 gltest_now [shader 0 gltest_now ") + vs +
                         " [void main(void) { gl_FragColor = vec4(0.0); }]]; defershaders 1\n";
    runscript(atonce.c_str());
    EXPECT_NE(lookupvalidshader("gltest_now"), nullptr);

    // A stored definition that defines nothing leaves the shader invalid.
    runscript("defershader 0 gltest_empty [echo nothing]");
    shaderprogram *empty = lookupshader("gltest_empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(useshaderbyname("gltest_empty"), empty);
    EXPECT_EQ(empty->type, int(shaderinvalid));
    EXPECT_EQ(empty->detailshader, nullptr);
}

TEST(StandardShaders, GeneratedAndBlurShaders)
{
    REQUIRE_GL();
    ASSERT_EQ(chdir(GLIMMERHAVN_SOURCE), 0);
    initargidents();
    if(!shadersloaded) loadshaders();
    readymapshaders();
    // An existing valid shader runs nothing; a new one is defined from the format.
    shaderprogram *hud = lookupvalidshader("hud");
    EXPECT_EQ(generateshader("hud", "this would fail %d", 1), hud);
    shaderprogram *made = generateshader("gltest_generated", "shader 0 gltest_generated [%s] [%s]",
        "attribute vec4 vvertex; void main(void) { gl_Position = vvertex; }",
        "void main(void) { gl_FragColor = vec4(1.0); }");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->name, "gltest_generated");
    EXPECT_TRUE(made->standard);
    EXPECT_EQ(generateshader("gltest_neverdefined", "echo no"), nullshader);

    // blurx2 over one bright column of a 16-texel-wide texture reproduces the
    // weights: bilinear taps at the computed offsets sum to the Gaussian.
    const int size = 16;
    unsigned char texels[size * 4] = {};
    for(int c = 0; c < 4; c++) texels[8 * 4 + c] = 255;
    GLuint tex;
    glGenTextures(1, &tex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    float weights[8], offsets[8];
    calcblurweights(2, 1.0f, weights, offsets);
    setupblurshader(0, size, 2, weights, offsets);
    ASSERT_EQ(boundshader, lookupvalidshader("blurx2"));
    static localparamref screentc("screentexcoord0");
    setlocalparam(screentc, 0.5f, 0.5f, 0.5f, 0.5f);
    glViewport(0, 0, size, 1);
    gltest::drawfullscreen();
    unsigned char row[size * 4];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
    setfullviewport();
    glDeleteTextures(1, &tex);
    // The expected value of each pixel: the taps at +-offset of the sample
    // position, each read bilinearly from the one-column image.
    auto texel = [&](float x) { float d = 1.0f - fabsf(x - 8.5f); return d > 0 ? d : 0.0f; };
    float total = 0;
    for(int x = 0; x < size; x++)
    {
        float centre = x + 0.5f, expect = weights[0] * texel(centre);
        for(int i = 1; i <= 2; i++) expect += weights[i] * (texel(centre + offsets[i]) + texel(centre - offsets[i]));
        EXPECT_NEAR(row[x * 4] / 255.0f, expect, 2.5f / 255) << "pixel " << x;
        total += row[x * 4] / 255.0f;
    }
    EXPECT_NEAR(total, 1.0f, 0.05f);
}
