// The standard shader definitions: every shader of "data/glsl.cfg" compiles
// and links in this context, and a GL reset rebuilds every program.
#include "glcontext.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gl/gl_local.h"
#include "script/script.h"
#include "ui/console.h"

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

    // Fills the window with the bound shader; the centre pixel.
    void drawscreen(unsigned char out[4])
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        defvertex(2);
        beginprim(GL_TRIANGLES);
        attribf(-1, -1); attribf(3, -1); attribf(-1, 3);
        endimmediate();
        disableattribs();
        gltest::readpixel(gltest::width / 2, gltest::height / 2, out);
    }
}

TEST(StandardShaders, EveryDefinitionCompiles)
{
    REQUIRE_GL();
    int old = dbgshader;
    dbgshader = 1;  // variants report their errors too
    int before = conlines.count;
    rundefinitions();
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
    drawscreen(p);
    EXPECT_EQ(int(p[0]), 0);
    EXPECT_EQ(int(p[1]), 255);
    EXPECT_EQ(int(p[2]), 255);
}
