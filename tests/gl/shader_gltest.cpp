/*
 * Checks shader records on a live GL context: creation, binding, parameter upload, variant rows,
 * detail levels and deferral. Most tests build a shader from a few lines of source, bind it, draw
 * and read one pixel back, so a wrong uniform or stage shows up as a wrong colour. The shader
 * table, the parameter records and the bound shader are shared by the whole program, which is why
 * the test shaders and uniforms carry gltest names of their own. Tests that change shaderdetail or
 * defershaders put the old value back at the end.
 */
#include "glcontext.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "gl/gl_local.h"
#include "gl/shaderdefs.h"
#include "net/serverlog.h"
#include "ui/console.h"

namespace
{
    // The vertex position goes out unchanged as the clip position, so no matrix has to be set
    // before a draw. Variants created with an empty vertex text take this same stage over from
    // their parent.
    const char *const screenvs =
        "attribute vec4 vvertex;\n"
        "void main(void) {\n"
        "    gl_Position = vvertex;\n"
        "}\n";

    // Compares whole console lines, so the text passed in must be the complete message and not
    // just a part of it.
    bool consolehas(const char *text)
    {
        for(int i = 0; i < conlines.count; i++) if(!strcmp(conlines.line(i).text, text)) return true;
        return false;
    }
}

// Missing records stop the test at once, because hud and null are used directly further down. The
// pixel proves that the null shader is a linked program that really draws: it paints magenta, 255,
// 0, 255.
TEST(Shaders, BuiltInShadersExist)
{
    REQUIRE_GL();
    // The definitions replace the pointers later; the built-in records stay.
    shaderprogram *null = lookupvalidshader("<init>null"), *hud = lookupvalidshader("<init>hud");
    ASSERT_NE(null, nullptr);
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(lookupvalidshader("<init>hudnotexture"), nullptr);
    EXPECT_TRUE(nullshader && hudshader && hudnotextureshader);
    // A record whose detailshader points to itself is drawn with its own program and not with a
    // fast or alternative one.
    EXPECT_EQ(hud->detailshader, hud);
    EXPECT_TRUE(hud->standard);
    EXPECT_NE(hud->program, 0u);
    bindshader(null);
    unsigned char p[4];
    gltest::drawscreen(p);
    EXPECT_EQ(int(p[0]), 255);
    EXPECT_EQ(int(p[1]), 0);
    EXPECT_EQ(int(p[2]), 255);
}

// The fragment colour is the sum of a global and a local uniform, so each channel tells which of
// the two arrived. Writing a global changes only its record and version; the value reaches the
// program when a bind finds that the binding's version differs from the record's.
TEST(Shaders, GlobalParametersUploadWhenWritten)
{
    REQUIRE_GL();
    // Has to come before createshader: whether a uniform becomes a global or a local binding is
    // settled when the program is created, by whether a record of that name exists.
    static globalparamref colour("gltestcolour");
    setglobalparamf(colour, 1, 0, 0, 1);
    shaderprogram *s = createshader(0, "gltest_global", screenvs,
        "uniform vec4 gltestcolour;\nuniform vec4 gltestlater;\nvoid main(void) {\n    gl_FragColor = gltestcolour + gltestlater;\n}\n", nullptr, 0);
    ASSERT_NE(s, nullptr);
    bindshader(s);
    ASSERT_EQ(boundshader, s);
    // The uniform with a global record became a global binding; the other,
    // whose record did not exist yet, a local one.
    ASSERT_EQ(s->globalparams.length, 1);
    EXPECT_STREQ(s->globalparams[0].param->key, "gltestcolour");
    EXPECT_EQ(s->globalparams[0].version, colour.param->version);
    ASSERT_EQ(s->localparams.length, 1);
    static localparamref later("gltestlater");
    // Zero keeps the local uniform out of the sum, so the first pixel shows the global red alone.
    setlocalparam(later, 0, 0, 0, 0);
    unsigned char p[4];
    gltest::drawscreen(p);
    EXPECT_EQ(int(p[0]), 255);
    EXPECT_EQ(int(p[1]), 0);

    setglobalparamf(colour, 0, 1, 0, 1);
    // The write has not touched the binding, which is now stale. The shader is still the bound
    // one, so the bind below must compare versions even though the program does not change.
    EXPECT_NE(s->globalparams[0].version, colour.param->version);
    bindshader(s);
    EXPECT_EQ(s->globalparams[0].version, colour.param->version);
    // The sum is now global green (0, 1, 0) plus local blue (0, 0, 1), read back as 0, 255, 255.
    setlocalparam(later, 0, 0, 1, 0);
    gltest::drawscreen(p);
    EXPECT_EQ(int(p[0]), 0);
    EXPECT_EQ(int(p[1]), 255);
    EXPECT_EQ(int(p[2]), 255);

    // Creating the record later does not make the binding global.
    static globalparamref laterglobal("gltestlater");
    setglobalparamf(laterglobal, 1, 1, 1, 1);
    bindshader(s);
    EXPECT_EQ(s->globalparams.length, 1);
}

// Versions are compared only for equality, so after the counter starts again a stale binding could
// happen to match its record's new number and the upload would be skipped. The renumbering must
// leave no such match.
TEST(Shaders, GlobalVersionWrapKeepsBindingsStraight)
{
    REQUIRE_GL();
    static globalparamref a("gltestwrapa"), b("gltestwrapb");
    setglobalparamf(a, 1, 0, 0, 1);
    // The value b starts with adds nothing to the colour. Blue in the final pixel can therefore
    // come only from the write that wraps the counter.
    setglobalparamf(b, 0, 0, 0, 0);
    shaderprogram *s = createshader(0, "gltest_wrap", screenvs,
        "uniform vec4 gltestwrapa, gltestwrapb;\nvoid main(void) {\n    gl_FragColor = gltestwrapa + gltestwrapb;\n}\n", nullptr, 0);
    ASSERT_NE(s, nullptr);
    bindshader(s);
    ASSERT_EQ(s->globalparams.length, 2);
    // The counter stands at 0x7FFFFFFE. The first write below takes it to 0x7FFFFFFF, the largest
    // positive 32-bit int, and the second has no higher number to take.
    globalparamversion = 0x7FFFFFFF - 1;
    setglobalparamf(a, 1, 0, 0, 1);  // version 0x7FFFFFFF: stale binding
    setglobalparamf(b, 0, 0, 1, 0);  // wraps: renumbering
    EXPECT_GT(globalparamversion, 0);
    EXPECT_LT(globalparamversion, 0x10000);
    // Both bindings must look stale here, including that of a, whose record was renumbered after
    // its last write.
    for(globalparambinding &bind : s->globalparams) EXPECT_NE(bind.version, bind.param->version);
    bindshader(s);
    for(globalparambinding &bind : s->globalparams) EXPECT_EQ(bind.version, bind.param->version);
    unsigned char p[4];
    gltest::drawscreen(p);
    // Red from a and blue from b: both values written around the wrap were uploaded by the one
    // bind.
    EXPECT_EQ(int(p[0]), 255);
    EXPECT_EQ(int(p[2]), 255);
}

// Needs no GL context, since numbers and names live in tables of their own. Numbers start at 1 or
// above, a new name gets the next one, and asking again gives the same number.
TEST(Shaders, LocalParameterNumbers)
{
    int first = getlocalparamindex("gltestnumber_a");
    EXPECT_GE(first, 1);
    EXPECT_EQ(getlocalparamindex("gltestnumber_b"), first + 1);
    EXPECT_EQ(getlocalparamindex("gltestnumber_a"), first);
    // The std::string copy has a different address from the literal, so equal pointers show that
    // names are matched by content and stored once. Slot parameters rely on this to compare names
    // by pointer.
    EXPECT_EQ(internparamname("gltestnumber_a"), internparamname(std::string("gltestnumber_a").c_str()));
}

// In the names and in getvariant the first number is the column and the second the row. Row 1 is
// filled with v0, v1 and v3 and row 0 with v2, and stages are borrowed from the parent or from row
// 1. The failing creations in between must leave rows and table intact.
TEST(Shaders, VariantsReuseStagesAndRows)
{
    REQUIRE_GL();
    shaderprogram *parent = createshader(0, "gltest_parent", screenvs,
        "void main(void) {\n    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n}\n", nullptr, 0);
    ASSERT_NE(parent, nullptr);
    const char *green = "void main(void) {\n    gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n}\n";
    const char *blue = "void main(void) {\n    gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0);\n}\n";
    // Empty vertex text: the parent's vertex stage.
    shaderprogram *v0 = createshader(0, "<variant:0,1>gltest_parent", "", green, parent, 1);
    ASSERT_NE(v0, nullptr);
    EXPECT_EQ(v0->reusevertex, parent);
    EXPECT_EQ(v0->vertexobj, parent->vertexobj);
    // A borrowed stage keeps no source text of its own.
    EXPECT_EQ(v0->vertexsource, nullptr);
    shaderprogram *v1 = createshader(0, "<variant:1,1>gltest_parent", "", blue, parent, 1);
    ASSERT_NE(v1, nullptr);
    // "1" takes the fragment stage of row 1's first variant; "1, 1" its second.
    shaderprogram *v2 = createshader(0, "<variant:0,0>gltest_parent", "", "1", parent, 0);
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v2->reusefragment, v0);
    EXPECT_EQ(v2->fragmentobj, v0->fragmentobj);
    // Spaces around the comma are accepted. The reference still reads as row 1, column 1, which is
    // v1.
    shaderprogram *v3 = createshader(0, "<variant:2,1>gltest_parent", "", "1 , 1", parent, 1);
    ASSERT_NE(v3, nullptr);
    EXPECT_EQ(v3->reusefragment, v1);
    // An index past the row leaves the stage missing: creation fails and the
    // record goes.
    EXPECT_EQ(createshader(0, "<variant:9,1>gltest_parent", "", "1, 7", parent, 1), nullptr);
    EXPECT_EQ(lookupshader("<variant:9,1>gltest_parent"), nullptr);
    // A plain shader that happens to carry the next variant's name, and
    // another shader using it as its fast shader: the failed variant makes
    // it invalid but leaves it in the table, so the pointer stays sound.
    shaderprogram *plain = createshader(0, "<variant:1,0>gltest_parent", screenvs, blue, nullptr, 0);
    ASSERT_NE(plain, nullptr);
    shaderprogram *user = createshader(0, "gltest_fastuser", screenvs, green, nullptr, 0);
    ASSERT_NE(user, nullptr);
    user->fastshaders[0] = plain;
    // Row 1 holds three variants at this point, so column 7 does not exist and the creation fails
    // after it has found the plain record under the same name.
    EXPECT_EQ(createshader(0, "<variant:1,0>gltest_parent", "", "1, 7", parent, 0), nullptr);
    EXPECT_EQ(lookupshader("<variant:1,0>gltest_parent"), plain);
    EXPECT_TRUE(plain->invalid());
    EXPECT_EQ(plain->parent, nullptr);
    EXPECT_STREQ(plain->name, "<variant:1,0>gltest_parent");
    EXPECT_EQ(user->fastshaders[0], plain);

    ASSERT_NE(parent->variantrows, nullptr);
    EXPECT_EQ(parent->numvariants(0), 1);
    EXPECT_EQ(parent->numvariants(1), 3);
    // The array is ordered by row and not by creation: v2 was made third but stands first, because
    // row 0 comes before v0, v1 and v3 of row 1.
    EXPECT_EQ(parent->variants[0], v2);
    EXPECT_EQ(parent->getvariant(2, 1), v3);

    bindshader(parent);
    bindshadervariant(parent, 1, 1, nullptr);
    EXPECT_EQ(boundshader, v1);
    // A column past the end is clamped to the last one: 99 in a row of three gives column 2, v3.
    bindshadervariant(parent, 99, 1, nullptr);
    EXPECT_EQ(boundshader, v3);
    // Row 4 has no variants, so the fallback in the last argument is bound.
    bindshadervariant(parent, 0, 4, parent);
    EXPECT_EQ(boundshader, parent);
    bindshadervariant(parent, 0, 1, nullptr);
    unsigned char p[4];
    gltest::drawscreen(p);
    EXPECT_EQ(int(p[1]), 255);
}

// A broken plain shader keeps its record, marked invalid and without a detailshader, unlike a new
// variant that fails. The compiler's message and the numbered source go to the server log, which
// is opened first and closed before the file is read back.
TEST(Shaders, CompileErrorIsReportedAndListed)
{
    REQUIRE_GL();
    std::string path = testing::TempDir() + "gltest_shaderlog.txt";
    openserverlog(path.c_str());
    ASSERT_NE(getserverlogfile(), nullptr);
    EXPECT_EQ(createshader(0, "gltest_broken", screenvs, "void main(void) {\n    gl_FragColor = nosuchthing;\n}\n", nullptr, 0), nullptr);
    closeserverlog();
    EXPECT_TRUE(consolehas("GLSL ERROR (FS:gltest_broken)"));
    shaderprogram *s = lookupshader("gltest_broken");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->invalid());
    EXPECT_EQ(s->detailshader, nullptr);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string log = text.str();
    EXPECT_NE(log.find("nosuchthing"), std::string::npos);
    // Mesa's log starts with "0:": one running line count over all parts.
    EXPECT_NE(log.find("\n1: #version"), std::string::npos) << log;
    // The bad line's number counts the prefix lines of this context.
    const char *parts[8];
    int n = glslsourceparts(GL_FRAGMENT_SHADER, "", parts), prefixlines = 0;
    for(int i = 0; i < n - 1; i++) for(const char *c = parts[i]; *c; c++) prefixlines += *c == '\n';
    std::string badline = "\n" + std::to_string(prefixlines + 2) + ":     gl_FragColor = nosuchthing;\n" + std::to_string(prefixlines + 3) + ": }\n";
    EXPECT_NE(log.find(badline), std::string::npos) << log;
    remove(path.c_str());
}

// Each colour channel watches one parameter: red the default at position 32, green position 5,
// blue position 0. Values are looked for in the variant first, then in the slot, then in the
// shader's defaults.
TEST(Shaders, SlotValuesWinOverDefaultsPastPosition32)
{
    REQUIRE_GL();
    // 40 defaults: position 32 must still get its default when position 0
    // was written by a slot value.
    pendingparams.setlength(0);
    std::string decls;
    for(int i = 0; i < 40; i++)
    {
        char name[32];
        snprintf(name, sizeof(name), "gltestp%d", i);
        setpendingparam(name, i == 32 ? 1.0f : 0.0f, 0, i == 0 ? 1.0f : 0.0f, 0);
        decls += std::string("uniform vec4 ") + name + ";\n";
    }
    shaderprogram *s = createshader(0, "gltest_defaults", screenvs,
        (decls + "void main(void) {\n    gl_FragColor = vec4(gltestp32.x, gltestp5.x, gltestp0.z, 1.0);\n}\n").c_str(), nullptr, 0);
    // Createshader has taken the defaults over by now. Left in the list, they would be there for
    // the next shader created as well.
    pendingparams.setlength(0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->defaults.length, 40);
    bindshader(s);

    growarray<slotparam> slotvalues;
    slotparam &p = slotvalues.add();
    p.name = internparamname("gltestp0");
    p.val[0] = 0; p.val[1] = 0; p.val[2] = 0.5f; p.val[3] = 0;
    slotparam &same = slotvalues.add();
    same.name = internparamname("gltestp5");
    same.val[0] = 0; same.val[1] = 0; same.val[2] = 0; same.val[3] = 0;
    // Sets loc to the parameter's position among the shader's defaults, or to -1 when there is
    // nothing to upload.
    resolveslotparams(slotvalues, s->detailshader, true);
    EXPECT_EQ(slotvalues[0].loc, 0);
    // Bit for bit equal to the default: nothing of its own to upload.
    EXPECT_EQ(slotvalues[1].loc, -1);

    growarray<slotparam> variantvalues;
    slotparam &v = variantvalues.add();
    // Copying the resolved slot value brings its loc of 0 along, so the variant's value addresses
    // the same uniform.
    v = slotvalues[0];
    v.val[2] = 1.0f;
    uploadslotparams(&variantvalues, slotvalues);
    unsigned char px[4];
    gltest::drawscreen(px);
    EXPECT_EQ(int(px[0]), 255);
    EXPECT_EQ(int(px[2]), 255);
    uploadslotparams(nullptr, slotvalues);
    gltest::drawscreen(px);
    EXPECT_EQ(int(px[0]), 255);
    // The slot's 0.5 is 127.5 in an eight-bit channel, and either rounding is accepted.
    EXPECT_NEAR(int(px[2]), 128, 1);
}

// Each directive in the sources adds variants, and the counts multiply out: one row for lights
// alone, then rows for shadow map, water and both, each with a column for no light and one for
// each of one to five lights.
TEST(Shaders, DirectivesBuildVariantRows)
{
    REQUIRE_GL();
    const char *vs =
        "attribute vec4 vvertex;\n"
        "uniform mat4 camprojmatrix;\n"
        "void main(void) {\n"
        "    gl_Position = vvertex;\n"
        "    //:shadowmap\n"
        "    //:dynlight\n"
        "    //:water\n"
        "    //:fog\n"
        "}\n";
    const char *fs =
        "void main(void) {\n"
        "    vec4 lit = vec4(0.5, 0.5, 0.5, 1.0);\n"
        "    //:shadowmap lit\n"
        "    //:dynlight lit\n"
        "    gl_FragColor = lit;\n"
        "}\n";
    defineshader(0, "gltest_world", vs, fs);
    shaderprogram *s = lookupvalidshader("gltest_world");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->numvariants(0), 5);        // one to five lights
    EXPECT_EQ(s->numvariants(1), 6);        // shadow map, then with 1..5 lights
    EXPECT_EQ(s->numvariants(2), 6);        // water, water with 1..5 lights
    EXPECT_EQ(s->numvariants(3), 6);        // the same on the shadow-map ones
    EXPECT_STREQ(s->getvariant(0, 1)->name, "<shadowmap>gltest_world");
    EXPECT_STREQ(s->getvariant(0, 2)->name, "<water>gltest_world");
    // Row 0 has no column without lights, so column 4 means five lights. The other rows start with
    // one, so there column 1 means one light.
    EXPECT_STREQ(s->getvariant(4, 0)->name, "<dynlight 5>gltest_world");
    EXPECT_STREQ(s->getvariant(1, 1)->name, "<dynlight 1><shadowmap>gltest_world");
    for(shaderprogram *v : s->variants) EXPECT_NE(v->program, 0u) << v->name;
    // A valid shader is not redefined.
    defineshader(0, "gltest_world", "broken", "broken");
    // The broken text would not compile, so getting the same valid record back shows that the
    // second definition was ignored.
    EXPECT_EQ(lookupvalidshader("gltest_world"), s);
}

TEST(Shaders, VariantCommandAndMarkers)
{
    REQUIRE_GL();
    defineshader(0, "gltest_marked", screenvs, "void main(void) {\n    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n}\n");
    shaderprogram *s = lookupvalidshader("gltest_marked");
    ASSERT_NE(s, nullptr);
    // One call yields two variants of row 0: the source as written, where the marked line is a
    // comment, and a copy in which that line is code.
    definevariantshader(0, "gltest_marked", 0, screenvs,
        "void main(void) {\n    gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n    //:variant gl_FragColor.b = 1.0;\n}\n");
    ASSERT_EQ(s->numvariants(0), 2);
    EXPECT_STREQ(s->getvariant(0, 0)->name, "<variant:0,0>gltest_marked");
    EXPECT_STREQ(s->getvariant(1, 0)->name, "<variant:1,0><variant:0,0>gltest_marked");
    // No marker in the vertex source: the expanded variant reuses the vertex
    // stage of its row's first variant.
    EXPECT_EQ(s->getvariant(1, 0)->reusevertex, s->getvariant(0, 0));
    bindshader(s);
    bindshadervariant(s, 1, 0, nullptr);
    unsigned char p[4];
    gltest::drawscreen(p);
    EXPECT_EQ(int(p[1]), 255);
    // Blue is set only by the marked line, so it proves that the expanded variant was the one
    // drawn.
    EXPECT_EQ(int(p[2]), 255);
}

TEST(Shaders, FastShadersFollowTheDetailLevel)
{
    REQUIRE_GL();
    defineshader(0, "gltest_slow", screenvs, "void main(void) {\n    gl_FragColor = vec4(1.0);\n}\n");
    defineshader(0, "gltest_fast", screenvs, "void main(void) {\n    gl_FragColor = vec4(0.5);\n}\n");
    shaderprogram *slow = lookupvalidshader("gltest_slow"), *fast = lookupvalidshader("gltest_fast");
    ASSERT_TRUE(slow && fast);
    // Both entries lead to the same fast shader, so the outcome at detail 1 does not depend on
    // which of them is consulted.
    for(int i = 0; i < 2; i++) slow->fastshaders[i] = fast;
    int old = shaderdetail;
    shaderdetail = 1;
    // Assigning the variable alone leaves every detailshader as it was; this call resolves them
    // again. That is also why it follows the restoring assignment at the end.
    shaderdetailchanged();
    EXPECT_EQ(slow->detailshader, fast);
    shaderdetail = 2;
    shaderdetailchanged();
    EXPECT_EQ(slow->detailshader, slow);
    shaderdetail = old;
    shaderdetailchanged();
}

TEST(Shaders, DeferredDefinitionsWaitForUse)
{
    REQUIRE_GL();
    int old = defershaders;
    defershaders = 1;
    // The body is no valid definition on purpose. It can only survive unread as text, with the
    // flag added to the type and no program built.
    defineshaderdeferred(4, "gltest_deferred", "this definition never runs here");
    shaderprogram *s = lookupshader("gltest_deferred");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, 4 | shaderdeferred);
    EXPECT_STREQ(s->deferred, "this definition never runs here");
    EXPECT_EQ(s->detailshader, nullptr);
    EXPECT_EQ(s->program, 0u);
    defershaders = old;
}
