/*
 * Checks the parts of the shader code that work on text, numbers and records, without drawing or a
 * GL context. The generators take the vertex and fragment sources as strings and rewrite them in
 * place, so most tests compare the complete result, line breaks included, and take fresh copies
 * for each call. Directives are comments starting with "//:" and usually stay in the output, with
 * the generated code added around them. The generators also read globals such as glversion and
 * maxvaryings, which the tests set first and put back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gl/gl_local.h"
#include "gl/shaderdefs.h"
#include "render/shadowmap.h"
#include "script/script.h"

// The search is for the bare text "main", so "domain" in a comment counts and its line is the one
// returned. Code inserted there still lands before the real function.
TEST(ShaderText, MainLineIsTheLineOfTheFirstMain)
{
    const char *src = "uniform vec4 a;\n// the domain of x\nvoid main(void) {}\n";
    EXPECT_STREQ(findmainline(src), "// the domain of x\nvoid main(void) {}\n");
    const char *semi = "int x; void main() {}";
    // A semicolon ends a line just as a newline does, so the result starts right after it, with
    // the space kept.
    EXPECT_STREQ(findmainline(semi), " void main() {}");
    EXPECT_EQ(findmainline("void start() {}"), nullptr);
    // With no separator before the match, the result is the start of the text.
    EXPECT_STREQ(findmainline("main"), "main");
}

TEST(ShaderText, UniformDeclarationsBeforeMain)
{
    std::string vs = "attribute vec4 vvertex;\nvoid main() { gl_Position = vvertex; }\n", fs = "void main() {}\n";
    growarray<const char *> names;
    names.add("specscale");
    names.add("glowcolor");
    // Both stages get every name, in list order, each declaration with a newline on either side.
    // Thus it always begins on a line of its own, whatever stands before it.
    adduniformdecls(vs, fs, names);
    EXPECT_EQ(vs, "attribute vec4 vvertex;\n\nuniform vec4 specscale;\n\nuniform vec4 glowcolor;\nvoid main() { gl_Position = vvertex; }\n");
    EXPECT_EQ(fs, "\nuniform vec4 specscale;\n\nuniform vec4 glowcolor;\nvoid main() {}\n");

    std::string nomain = "void start() {}";
    std::string other = fs;
    // Only the first text lacks a main line, yet the second stays unchanged too: either both
    // stages get the declarations or neither does, so they cannot disagree.
    adduniformdecls(nomain, other, names);
    EXPECT_EQ(nomain, "void start() {}");
    EXPECT_EQ(other, fs);
}

// The vertex stage writes a fog coordinate and the fragment stage mixes by it: a clamped factor of
// 1 keeps the fragment's colour and 0 gives pure fog. The rgb form leaves alpha alone, while the
// fogrgba form mixes all four channels.
TEST(ShaderText, FogForms)
{
    const std::string vs = "void main() {\n//:fog\n}\n", fs = "void main() {\ngl_FragColor = vec4(1.0);\n}\n";
    const char *vsout = "\nuniform vec4 fogplane;\nvarying float fogcoord;\nvoid main() {\n//:fog\n\nfogcoord = dot(fogplane, gl_Position);\n}\n";
    const char *rgbmix = "\ngl_FragColor.rgb = mix((FOG_COLOR).rgb, gl_FragColor.rgb, clamp(fogcoord*fogparams.x + fogparams.y, 0.0, 1.0));\n";
    const char *fullmix = "\ngl_FragColor = mix((FOG_COLOR), gl_FragColor, clamp(fogcoord*fogparams.x + fogparams.y, 0.0, 1.0));\n";
    const char *fsdecls = "\nuniform vec3 fogcolor;\nuniform vec2 fogparams;\nvarying float fogcoord;\n";
    struct { std::string fs; std::string colour; const char *mix; } cases[] = {
        // Only the vertex source asks: both change, default colour, rgb mix.
        {fs, "fogcolor", rgbmix},
        {"void main() {\n//:fogrgba\n}\n", "fogcolor", fullmix},
        // A space before rgba makes it the colour expression.
        {"void main() {\n//:fog rgba vec4(0.0)\n}\n", "rgba vec4(0.0)", rgbmix},
        {"void main() {\n//:fog vec3(1.0, 0.0, 0.0)\r\n}\n", "vec3(1.0, 0.0, 0.0)", rgbmix},
    };
    for(auto &c : cases)
    {
        std::string v = vs, f = c.fs;
        genfogshader(v, f);
        EXPECT_EQ(v, vsout);
        // The generated lines go before the last closing brace, after everything main has written
        // to gl_FragColor. The define starts on a fresh line, and the carriage return of the last
        // case must not get into it.
        size_t close = c.fs.rfind('}');
        std::string expect = fsdecls + c.fs.substr(0, close) + "\n#define FOG_COLOR " + c.colour + c.mix + c.fs.substr(close);
        EXPECT_EQ(f, expect) << c.fs;
    }
    std::string v = "void main() {}", f = "void main() {}";
    genfogshader(v, f);
    EXPECT_EQ(v, "void main() {}");
}

// The expected text holds for one peel setting only, so that is fixed before the call.
// Declarations go in front of main and the code right after each directive.
TEST(ShaderText, ShadowMapTexts)
{
    std::string vs = "attribute vec4 vvertex;\nvoid main() {\n//:shadowmap\n}\n";
    std::string fs = "void main() {\nvec4 lit = vec4(1.0);\n//:shadowmap lit\ngl_FragColor = lit;\n}\n";
    int old = smoothshadowmappeel;
    smoothshadowmappeel = 0;
    ASSERT_TRUE(genshadowmaptexts(vs, fs));
    smoothshadowmappeel = old;
    EXPECT_EQ(vs, "attribute vec4 vvertex;\nuniform mat4 shadowmapproject;\nvarying vec3 shadowmaptc;\nvoid main() {\n//:shadowmap\n"
                  "shadowmaptc = vec3(shadowmapproject * vvertex);\n}\n");
    // A pixel is shadowed when its scaled depth lies between smvals.z and smvals.x. The clamp
    // keeps shadow from darkening below the ambient colour: with lit at 1.0, ambient at 0.25 and
    // full shadow, 1.0 - 0.75 leaves 0.25.
    EXPECT_EQ(fs, "uniform sampler2D shadowmap;\nuniform vec4 shadowmapambient;\nvarying vec3 shadowmaptc;\n"
                  "void main() {\nvec4 lit = vec4(1.0);\n//:shadowmap lit\n"
                  "vec4 smvals = texture2D(shadowmap, shadowmaptc.xy);\nfloat smtest = shadowmaptc.z*smvals.y;\n"
                  "float shadowed = smtest < smvals.x && smtest > smvals.z ? smvals.w : 0.0;\n"
                  "lit.rgb -= shadowed*clamp(lit.rgb - shadowmapambient.rgb, 0.0, 1.0);\ngl_FragColor = lit;\n}\n");

    // Without a variable name, or without the vertex directive, nothing.
    std::string v2 = "void main() {\n//:shadowmap\n}\n", f2 = "void main() {\n//:shadowmap\n}\n";
    EXPECT_FALSE(genshadowmaptexts(v2, f2));
    std::string v3 = "void main() {}\n", f3 = "void main() {\n//:shadowmap lit\n}\n";
    EXPECT_FALSE(genshadowmaptexts(v3, f3));
}

// A light's direction is scaled so that its brightness, one minus the squared length, reaches zero
// at length 1; at length 0.5 it is 0.75. What changes with the context is where the directions are
// worked out.
TEST(ShaderText, DynamicLightVaryings)
{
    const std::string vs = "void main() {\n//:dynlight\n}\n", fs = "void main() {\n//:dynlight lit\n}\n";
    int oldgl = glversion, oldvaryings = maxvaryings;
    glversion = 210;
    maxvaryings = 32;
    // Few varyings on a 2.x context: one direction per vertex, the rest per pixel.
    std::string v = vs, f = fs;
    ASSERT_TRUE(gendynlighttexts(v, f, 3));
    EXPECT_EQ(v, "uniform vec4 dynlightpos[3];\nvarying vec3 dynlight0dir;\nvoid main() {\n//:dynlight\n"
                 "dynlight0dir = vvertex.xyz*dynlightpos[0].w + dynlightpos[0].xyz;\n}\n");
    // Lights 1 and 2 are both derived from light 0's interpolated vector, not from each other or
    // from the vertex. On this path their dynlightpos entries are therefore applied relative to
    // light 0.
    EXPECT_NE(f.find("vec3 dynlight1dir = dynlight0dir*dynlightpos[1].w + dynlightpos[1].xyz;\n"), std::string::npos);
    EXPECT_NE(f.find("vec3 dynlight2dir = dynlight0dir*dynlightpos[2].w + dynlightpos[2].xyz;\n"), std::string::npos);
    EXPECT_NE(f.find("lit.rgb += dynlightcolor[2] * (1.0 - clamp(dot(dynlight2dir, dynlight2dir), 0.0, 1.0));\n"), std::string::npos);

    glversion = 330;
    // The first call rewrote both strings, so each has to start again from the plain source.
    v = vs;
    f = fs;
    ASSERT_TRUE(gendynlighttexts(v, f, 2));
    EXPECT_NE(v.find("varying vec3 dynlight0dir, dynlight1dir;\n"), std::string::npos);
    EXPECT_EQ(f, "uniform vec4 dynlightpos[2];\nuniform vec3 dynlightcolor[2];\nvarying vec3 dynlight0dir, dynlight1dir;\n"
                 "void main() {\n//:dynlight lit\n"
                 "lit.rgb += dynlightcolor[0] * (1.0 - clamp(dot(dynlight0dir, dynlight0dir), 0.0, 1.0));\n"
                 "lit.rgb += dynlightcolor[1] * (1.0 - clamp(dot(dynlight1dir, dynlight1dir), 0.0, 1.0));\n}\n");
    glversion = oldgl;
    maxvaryings = oldvaryings;
}

// The vertex directive alone is enough: the fragment source has none and still gets the varying
// and the alpha assignment. Neither text ends in a newline, which shows that the code goes before
// the last brace and not before a last line.
TEST(ShaderText, WaterTexts)
{
    std::string vs = "void main() {\n//:water\n}", fs = "void main() {\n}";
    ASSERT_TRUE(genwatertexts(vs, fs));
    EXPECT_EQ(vs, "\nuniform vec4 waterfadeparams;\nvarying float fadedepth;\nvoid main() {\n//:water\n"
                  "\nfadedepth = vvertex.z*waterfadeparams.x + waterfadeparams.y;\n}");
    EXPECT_EQ(fs, "\nvarying float fadedepth;\nvoid main() {\n\ngl_FragColor.a = fadedepth;\n}");
    // Without a closing brace there is nowhere to put the alpha assignment. The call fails, and
    // the vertex text must come back untouched even though its own half could have been written.
    std::string nofs = "void main()";
    std::string vs2 = "void main() {\n//:water\n}";
    EXPECT_FALSE(genwatertexts(vs2, nofs));
    EXPECT_EQ(vs2, "void main() {\n//:water\n}");
}

TEST(ShaderText, VariantMarkers)
{
    int row = 0;
    std::string plain = "a = 1; //:variant b = 2;\nc = 3;\n";
    EXPECT_TRUE(expandvariantmarkers(plain, row));
    // The marker is overwritten with spaces, not cut out: one space, the ten characters of the
    // marker and another space make twelve. Line and column numbers in compiler messages therefore
    // still fit the source.
    EXPECT_EQ(plain, "a = 1;            b = 2;\nc = 3;\n");

    std::string over = "//:variantoverride x = 2;\r\n\r\nx = 1;\ny = 0;\n";
    EXPECT_TRUE(expandvariantmarkers(over, row));
    // An override also blanks the next line that has text, here "x = 1;" beyond the empty one, and
    // keeps every line ending.
    EXPECT_EQ(over, "                   x = 2;\r\n\r\n      \ny = 0;\n");
    EXPECT_EQ(row, 0);

    std::string rowmark = "//:variantrow 1\nz = 0;\n";
    EXPECT_TRUE(expandvariantmarkers(rowmark, row));
    // A row marker changes only the row number and stays in the text, which is harmless because it
    // is a comment. It still counts as a marker found, so the call returns true.
    EXPECT_EQ(rowmark, "//:variantrow 1\nz = 0;\n");
    EXPECT_EQ(row, 1);

    std::string none = "nothing here";
    EXPECT_FALSE(expandvariantmarkers(none, row));
}

// Entry 0 is the centre tap and is counted once; every other entry is used on both sides, so it
// counts twice.
TEST(ShaderText, BlurWeightsSumToOne)
{
    for(int radius = 1; radius <= 7; radius++)
    {
        for(float sigma = 0.5f; sigma <= 3.0f; sigma += 0.5f)
        {
            float weights[8], offsets[8];
            // The fill value 99 shows that the call writes all eight entries, including the ones
            // past the radius.
            for(int i = 0; i < 8; i++) weights[i] = offsets[i] = 99;
            calcblurweights(radius, sigma, weights, offsets);
            float total = weights[0];
            for(int i = 1; i <= radius; i++)
            {
                total += 2 * weights[i];
                // An offset between two texels lets one linearly filtered fetch read both. Tap 3,
                // for instance, must lie above 5 and no further than 6.
                EXPECT_GT(offsets[i], 2 * i - 1) << radius;
                EXPECT_LE(offsets[i], 2 * i) << radius;
            }
            EXPECT_NEAR(total, 1.0f, 1e-5f) << radius << " " << sigma;
            EXPECT_EQ(offsets[0], 0.0f);
            for(int i = radius + 1; i < 8; i++)
            {
                EXPECT_EQ(weights[i], 0.0f);
                EXPECT_EQ(offsets[i], 0.0f);
            }
        }
    }
    // Radius 8 would need entries 0 to 8, one more than the arrays hold, so the call must return
    // without writing anything.
    float weights[8] = {5}, offsets[8] = {5};
    calcblurweights(8, 1.0f, weights, offsets);
    EXPECT_EQ(weights[0], 5.0f);
}

TEST(ShaderText, SourcePrefixByVersion)
{
    int oldgl = glversion, oldglsl = glslversion;
    const char *parts[8];
    // TEX marks the place of the long texture macros, filled in below. The cases show that GLSL
    // 1.20 gets no macros, that only 1.30 adds the precision line, and that 4.50 is requested as
    // 3.30.
    struct { int gl, glsl; GLenum stage; std::vector<std::string> expect; } cases[] = {
        {210, 120, GL_FRAGMENT_SHADER, {"#version 120\n", "void main() {}"}},
        {300, 130, GL_FRAGMENT_SHADER, {"#version 130\n", "#define varying in\n", "precision highp float;\n",
                                        "out vec4 vorn2_FragColor;\n#define gl_FragColor vorn2_FragColor\n", "TEX"}},
        {320, 150, GL_FRAGMENT_SHADER, {"#version 150\n", "#define varying in\n",
                                        "out vec4 vorn2_FragColor;\n#define gl_FragColor vorn2_FragColor\n", "TEX"}},
        {450, 450, GL_VERTEX_SHADER, {"#version 330\n", "#define attribute in\n#define varying out\n", "TEX"}},
    };
    const std::string texdefs = "#define texture2D(sampler, coords) texture(sampler, coords)\n"
                                "#define texture2DProj(sampler, coords) textureProj(sampler, coords)\n"
                                "#define textureCube(sampler, coords) texture(sampler, coords)\n";
    for(auto &c : cases)
    {
        glversion = c.gl;
        glslversion = c.glsl;
        // The blanks and line breaks at the start of the source are skipped, so the last part
        // begins at its first real character.
        int n = glslsourceparts(c.stage, " \t\r\n\nvoid main() {}", parts);
        std::vector<std::string> expect = c.expect;
        for(auto &e : expect) if(e == "TEX") e = texdefs;
        // The first case already lists the source as its last part; the others get it here.
        if(expect.back() != "void main() {}") expect.push_back("void main() {}");
        // Has to stop the test on a mismatch, because the loop below indexes both lists up to n.
        ASSERT_EQ(n, int(expect.size())) << c.glsl;
        for(int i = 0; i < n; i++) EXPECT_EQ(parts[i], expect[i]) << c.glsl << " part " << i;
    }
    glversion = oldgl;
    glslversion = oldglsl;
}

TEST(ShaderText, AlternativeWalkEndsAtARepeatedCandidate)
{
    // Records that failed to build: the walk skips them and tries the next
    // alternative. The ring a, b, c, b never comes back to a.
    initargidents();
    const char *names[] = {"ringtest_a", "ringtest_b", "ringtest_c", "ringtest_ok"};
    shaderprogram *r[4];
    for(int i = 0; i < 4; i++)
    {
        r[i] = newshaderrecord(names[i]);
        r[i]->type = i < 3 ? shaderinvalid : 0;
    }
    r[0]->forced = true;   // a detail change resolves it again
    // From a the walk goes to b, c and b again. A check for coming back to the starting record
    // would never fire, so the walk must notice any repeated candidate; without that it would hang
    // here instead of failing.
    runscript("altshader ringtest_a ringtest_b; altshader ringtest_b ringtest_c; altshader ringtest_c ringtest_b");
    EXPECT_EQ(r[0]->detailshader, nullptr);
    // Starting from b the ring does close on its first record, the simpler case, and it must also
    // end with no shader.
    resolvedetailshader(r[1], true, true);
    EXPECT_EQ(r[1]->detailshader, nullptr);
    shaderdetailchanged();
    EXPECT_EQ(r[0]->detailshader, nullptr);

    // A usable record reached through the same chain is still found.
    runscript("altshader ringtest_c ringtest_ok");
    resolvedetailshader(r[0], true, true);
    // The new alternative replaces the link from c back to b, so the walk passes the three invalid
    // records and ends at the usable fourth.
    EXPECT_EQ(r[0]->detailshader, r[3]);
}
