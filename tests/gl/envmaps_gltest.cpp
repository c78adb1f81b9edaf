// Environment maps on a real GL context: cube maps from six generated side
// images read back through a reflecting shader, the loader's errors, sizes,
// the GL reset, the upload touch, and the maps rendered after a rebuild.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gl/envmaps.h"
#include "gl/gl.h"
#include "glcontext.h"
#include "imagetools.h"
#include "render/frame.h"
#include "render/va.h"
#include "script/script.h"
#include "shell/clock.h"
#include "world/testworld.h"
#include "world/worldops.h"

using namespace imagetest;

namespace
{
    struct rgb
    {
        int r, g, b;
    };

    // How each side's file is meant: the view along `forward`, with `up` at
    // the image's top and `left` at its left edge (the up and down sides as
    // seen facing +x). Each side has its own colour and two marks near its
    // top edge, white on the left and black on the right, so that a flip or
    // a swap moves a mark.
    struct sidelayout
    {
        const char *name;
        vec3f forward, up, left;
        rgb colour;
    };
    const sidelayout layouts[6] = {
        {"lf", vec3f(-1, 0, 0), vec3f(0, 0, 1), vec3f(0, -1, 0), {255, 0, 0}},
        {"rt", vec3f(1, 0, 0), vec3f(0, 0, 1), vec3f(0, 1, 0), {0, 255, 0}},
        {"ft", vec3f(0, -1, 0), vec3f(0, 0, 1), vec3f(1, 0, 0), {0, 0, 255}},
        {"bk", vec3f(0, 1, 0), vec3f(0, 0, 1), vec3f(-1, 0, 0), {255, 255, 0}},
        {"dn", vec3f(0, 0, -1), vec3f(1, 0, 0), vec3f(0, 1, 0), {255, 0, 255}},
        {"up", vec3f(0, 0, 1), vec3f(-1, 0, 0), vec3f(0, 1, 0), {0, 255, 255}},
    };

    std::string colourtext(const rgb &c)
    {
        return "'rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")'";
    }

    // A 64-pixel side: its colour, the white mark over pixels 4..19 and the
    // black one over 44..59 of the top rows 4..19.
    bool makeside(const std::string &file, const rgb &c, const char *extra = "")
    {
        return run("convert -size 64x64 xc:" + colourtext(c) +
                   " -fill white -draw 'rectangle 4,4 19,19' -fill black -draw 'rectangle 44,4 59,19' " + extra + " " + file);
    }

    // Six sides named base_XX.ext, in the table's colours unless one is given.
    bool makesides(const std::string &base, const char *ext, const rgb *colour = nullptr, const char *skip = nullptr)
    {
        if(!run("mkdir -p $(dirname " + base + ")")) return false;
        for(const sidelayout &l : layouts)
        {
            if(skip && !strcmp(skip, l.name)) continue;
            std::string file = (std::string(ext) == "png" ? "PNG24:" : "") + base + "_" + l.name + "." + ext;
            if(!makeside(file, colour ? *colour : l.colour)) return false;
        }
        return true;
    }

    const char *const reflectvs =
        "attribute vec4 vvertex;\n"
        "void main(void) {\n"
        "    gl_Position = vvertex;\n"
        "}\n";
    const char *const reflectfs =
        "uniform samplerCube tex0;\n"
        "uniform vec3 incident, surfacenormal;\n"
        "void main(void) {\n"
        "    gl_FragColor = textureCube(tex0, reflect(incident, surfacenormal));\n"
        "}\n";

    // What a mirror shows of the cube map in direction d: a fixed view ray
    // meets a surface turned so that it reflects along d.
    rgb reflected(GLuint cube, vec3f d)
    {
        static shaderprogram *s = nullptr;
        if(!s || !s->program) s = createshader(0, "envmaptest_reflect", reflectvs, reflectfs, nullptr, 0);
        EXPECT_NE(s, nullptr);
        if(!s) return {-1, -1, -1};
        vec3f incident = vec3f(0.3f, 0.5f, 0.81f).normalize();
        d.normalize();
        vec3f normal = (incident - d).normalize();
        bindshader(s);
        static localparamref inc("incident"), nrm("surfacenormal");
        setlocalparam(inc, incident.x, incident.y, incident.z);
        setlocalparam(nrm, normal.x, normal.y, normal.z);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
        unsigned char p[4];
        glViewport(0, 0, gltest::width, gltest::height);
        gltest::drawscreen(p);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        return {p[0], p[1], p[2]};
    }

    ::testing::AssertionResult near(const rgb &got, const rgb &want)
    {
        if(std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 && std::abs(got.b - want.b) <= 2)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                             << "," << want.g << "," << want.b << ")";
    }

    // Every side's colour along its axis and its two marks where the file
    // puts them.
    void expectsides(GLuint cube)
    {
        const rgb white = {255, 255, 255}, black = {0, 0, 0};
        for(const sidelayout &l : layouts)
        {
            SCOPED_TRACE(l.name);
            EXPECT_TRUE(near(reflected(cube, l.forward), l.colour));
            EXPECT_TRUE(near(reflected(cube, l.forward + l.up * 0.625f + l.left * 0.625f), white));
            EXPECT_TRUE(near(reflected(cube, l.forward + l.up * 0.625f - l.left * 0.625f), black));
            EXPECT_TRUE(near(reflected(cube, l.forward - l.up * 0.625f + l.left * 0.625f), l.colour));
        }
    }

    struct facelevel
    {
        GLint w = 0, format = 0;
    };
    facelevel faceof(GLuint cube, GLenum face, int level)
    {
        facelevel f;
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
        glGetTexLevelParameteriv(face, level, GL_TEXTURE_WIDTH, &f.w);
        glGetTexLevelParameteriv(face, level, GL_TEXTURE_INTERNAL_FORMAT, &f.format);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        return f;
    }

    int log2of(int n)
    {
        int l = 0;
        while((1 << l) < n) l++;
        return l;
    }

    // Every face of the cube map is w wide with its whole mip chain.
    void expectfaces(GLuint cube, int w)
    {
        for(const cubeside &side : cubesides)
        {
            SCOPED_TRACE(side.name);
            EXPECT_EQ(faceof(cube, side.target, 0).w, w);
            EXPECT_EQ(faceof(cube, side.target, log2of(w)).w, 1);
        }
    }

    // Lines printed since a mark; the tests that follow run in one program
    // too (the 2.1 pass), so the console is never cleared under them. The
    // room left below `maxcon` keeps the count honest.
    struct consolemark
    {
        int start;
        consolemark() : start(conlines.count) { EXPECT_LT(conlines.count + 20, maxcon); }
        int printed() const { return conlines.count - start; }
    };

    void start()
    {
        home();
        initargidents();
    }

    // Restores the settings a test changes.
    struct savedsettings
    {
        int size = envmapsize, aa = aaenvmap, maxtex = maxtexsize, cubebug = ati_cubemap_bug;
        ~savedsettings()
        {
            envmapsize = size;
            aaenvmap = aa;
            maxtexsize = maxtex;
            ati_cubemap_bug = cubebug;
        }
    };
}

TEST(cubemaps, sidesfaceeveryaxis)
{
    REQUIRE_GL();
    start();
    ASSERT_TRUE(makesides("packages/envtest/sky", "png"));
    consolemark mark;
    gltexture *t = loadenvmap("envtest/sky", true, false);   // no jpg set: the png one
    ASSERT_NE(t, nullptr) << lastmessage();
    EXPECT_EQ(mark.printed(), 0) << lastmessage();
    EXPECT_STREQ(t->name, "packages/envtest/sky_*.png");
    EXPECT_EQ(t->type & texturekindmask, int(texturecube));
    EXPECT_FALSE(t->type & texturetransient);
    EXPECT_EQ(t->w, 64);
    EXPECT_EQ(t->imagew, 64);
    EXPECT_EQ(t->bpp, 3);
    expectfaces(t->id, 64);
    expectsides(t->id);
    // One texture however it is asked for.
    EXPECT_EQ(loadenvmap("envtest/sky", true, false), t);
    EXPECT_EQ(loadenvmap("envtest/./sky_*.png", true, false), t);
    EXPECT_EQ(loadcubemap(nullptr, "packages/envtest/sky_*.png", true, true, false), t);
}

TEST(cubemaps, jpgsetbeforepngset)
{
    REQUIRE_GL();
    start();
    const rgb grey = {128, 128, 128}, green = {0, 160, 0};
    ASSERT_TRUE(makesides("packages/envtest/both", "jpg", &grey));
    ASSERT_TRUE(makesides("packages/envtest/both", "png", &green));
    ASSERT_TRUE(makesides("packages/envtest/part", "jpg", &grey, "up"));
    ASSERT_TRUE(makesides("packages/envtest/part", "png", &green));
    struct
    {
        const char *name, *key;
        rgb colour;
    } cases[] = {
        {"envtest/both", "packages/envtest/both_*.jpg", grey},
        {"envtest/part", "packages/envtest/part_*.png", green},   // the jpg set lacks a side
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        gltexture *t = loadenvmap(c.name, true, false);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->name, c.key);
        for(const sidelayout &l : layouts)
        {
            rgb got = reflected(t->id, l.forward);
            EXPECT_LE(std::abs(got.r - c.colour.r) + std::abs(got.g - c.colour.g) + std::abs(got.b - c.colour.b), 12)
                << l.name << ": " << got.r << "," << got.g << "," << got.b;
        }
    }
}

TEST(cubemaps, sidesthatdonotfit)
{
    REQUIRE_GL();
    start();
    const rgb grey = {90, 90, 90};
    ASSERT_TRUE(makesides("packages/envbad/sq", "png", &grey));
    ASSERT_TRUE(run("convert -size 64x32 xc:gray PNG24:packages/envbad/sq_ft.png"));
    ASSERT_TRUE(makesides("packages/envbad/ch", "png", &grey));
    ASSERT_TRUE(run("convert -size 64x64 xc:'rgba(90,90,90,0.5)' PNG32:packages/envbad/ch_bk.png"));
    ASSERT_TRUE(makesides("packages/envbad/gone", "png", &grey, "dn"));
    ASSERT_TRUE(makesides("packages/envbad/lfgrey", "png", &grey));
    ASSERT_TRUE(run("convert -size 64x64 xc:gray -depth 8 -define png:color-type=0 packages/envbad/lfgrey_lf.png"));
    struct
    {
        const char *pattern, *message;
    } cases[] = {
        {"packages/envbad/sq_*.png", "cubemap texture packages/envbad/sq_ft.png does not have square size"},
        {"packages/envbad/ch_*.png", "cubemap texture packages/envbad/ch_bk.png doesn't match other sides' format"},
        {"packages/envbad/lfgrey_*.png", "cubemap texture packages/envbad/lfgrey_rt.png doesn't match other sides' format"},
        {"packages/envbad/gone_*.png", nullptr},   // only the image loader's own message
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.pattern);
        consolemark mark;
        EXPECT_EQ(loadcubemap(nullptr, c.pattern, true, false, false), nullptr);
        EXPECT_EQ(mark.printed(), 0) << lastmessage();
        EXPECT_EQ(loadcubemap(nullptr, c.pattern, true, true, false), nullptr);
        if(c.message) EXPECT_EQ(lastmessage(), c.message);
        else
        {
            EXPECT_NE(lastmessage().find("gone_dn.png"), std::string::npos) << lastmessage();
            EXPECT_EQ(lastmessage().find("cubemap texture"), std::string::npos) << lastmessage();
        }
        EXPECT_EQ(texturetable.find(c.pattern), nullptr);
    }

    // By name the patterns are tried quietly; only the summary is reported.
    consolemark byname;
    EXPECT_EQ(loadenvmap("envbad/sq", true, false), nullptr);
    EXPECT_EQ(byname.printed(), 1) << lastmessage();
    EXPECT_EQ(lastmessage(), "could not load envmap envbad/sq");
    consolemark quiet;
    EXPECT_EQ(loadenvmap("envbad/nothing", false, false), nullptr);
    EXPECT_EQ(quiet.printed(), 0) << lastmessage();
}

TEST(cubemaps, sizesandsinglefile)
{
    REQUIRE_GL();
    start();
    savedsettings keep;
    ASSERT_TRUE(run("mkdir -p packages/envsize"));
    for(const sidelayout &l : layouts)
        ASSERT_TRUE(run("convert -size 1024x1024 xc:" + colourtext(l.colour) + " PNG24:packages/envsize/big_" + l.name + ".png"));
    struct
    {
        int envmapsize, maxtexsize;
        bool mipmap;
        int size;
    } cases[] = {
        {7, 0, true, 128},
        {10, 0, true, 1024},
        {10, 256, true, 256},
        {10, 256, false, 1024},   // maxtexsize limits mipmapped textures only
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.envmapsize << " " << c.maxtexsize << " " << c.mipmap);
        envmapsize = c.envmapsize;
        maxtexsize = c.maxtexsize;
        // Transient, so that each case leaves the table again.
        gltexture *t = loadcubemap(nullptr, "packages/envsize/big_*.png", c.mipmap, true, true);
        ASSERT_NE(t, nullptr) << lastmessage();
        EXPECT_EQ(t->w, c.size);
        EXPECT_EQ(t->imagew, 1024);
        EXPECT_EQ(faceof(t->id, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0).w, c.size);
        EXPECT_EQ(faceof(t->id, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 1).w, c.mipmap ? c.size / 2 : 0);
        EXPECT_TRUE(near(reflected(t->id, vec3f(0, 0, 1)), layouts[5].colour));
        cleanuptexture(t);
        EXPECT_EQ(texturetable.find("packages/envsize/big_*.png"), nullptr);
    }
    maxtexsize = 0;
    envmapsize = 7;

    // Without "*" every side is the same file; sides of other sizes are
    // scaled to the largest.
    ASSERT_TRUE(run("convert -size 32x32 xc:orange PNG24:packages/envsize/one.png"));
    gltexture *one = loadcubemap(nullptr, "packages/envsize/one.png", true, true, false);
    ASSERT_NE(one, nullptr);
    for(const sidelayout &l : layouts) EXPECT_TRUE(near(reflected(one->id, l.forward), {255, 165, 0})) << l.name;
    ASSERT_TRUE(makesides("packages/envsize/mixed", "png"));
    ASSERT_TRUE(run("convert -size 16x16 xc:" + colourtext(layouts[2].colour) + " PNG24:packages/envsize/mixed_ft.png"));
    gltexture *mixed = loadcubemap(nullptr, "packages/envsize/mixed_*.png", true, true, false);
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(mixed->w, 64);
    expectfaces(mixed->id, 64);
    EXPECT_TRUE(near(reflected(mixed->id, layouts[2].forward), layouts[2].colour));
}

TEST(cubemaps, compressedsides)
{
    REQUIRE_GL();
    start();
    if(!havetool("nvcompress") || !hass3tc) SKIP_MISSING("needs nvcompress and S3TC");
    savedsettings keep;
    ASSERT_TRUE(makesides("packages/envdds/src", "png"));
    for(const sidelayout &l : layouts)
    {
        std::string side = std::string("packages/envdds/src_") + l.name;
        ASSERT_TRUE(run("nvcompress -bc1 " + side + ".png packages/envdds/sky_" + l.name + ".dds"));
        ASSERT_TRUE(run("cp packages/envdds/sky_" + std::string(l.name) + ".dds packages/envdds/flat_" + l.name + ".dds"));
    }
    ASSERT_TRUE(run("nvcompress -bc1 -nomips packages/envdds/src_up.png packages/envdds/flat_up.dds"));
    ASSERT_TRUE(run("cp packages/envdds/sky_lf.dds packages/envdds/mixed_lf.dds"));
    for(const sidelayout &l : layouts)
    {
        if(!strcmp(l.name, "lf")) continue;
        ASSERT_TRUE(run(std::string("nvcompress -bc3 packages/envdds/src_") + l.name + ".png packages/envdds/mixed_" + l.name + ".dds"));
    }

    // The levels above the face size are left out; the blocks are turned
    // like the pixels of plain sides.
    envmapsize = 5;
    gltexture *t = loadcubemap(nullptr, "packages/envdds/sky_*.dds", true, true, false);
    ASSERT_NE(t, nullptr) << lastmessage();
    EXPECT_TRUE(t->type & texturecompressed);
    EXPECT_EQ(t->w, 32);
    expectfaces(t->id, 32);
    EXPECT_EQ(faceof(t->id, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 0).format, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    expectsides(t->id);

    struct
    {
        const char *pattern, *message;
    } cases[] = {
        {"packages/envdds/flat_*.dds", "cubemap texture packages/envdds/flat_up.dds doesn't match other sides' format"},   // no mip levels
        {"packages/envdds/mixed_*.dds", "cubemap texture packages/envdds/mixed_rt.dds doesn't match other sides' format"},   // another block format
    };
    for(const auto &c : cases)
    {
        EXPECT_EQ(loadcubemap(nullptr, c.pattern, true, true, false), nullptr) << c.pattern;
        EXPECT_EQ(lastmessage(), c.message);
    }
}

TEST(cubemaps, glresetreloadsandtransientsleave)
{
    REQUIRE_GL();
    start();
    ASSERT_TRUE(makesides("packages/envreset/keep", "png"));
    const rgb blue = {0, 0, 200}, red = {200, 0, 0};
    ASSERT_TRUE(makesides("packages/envreset/sky", "png", &blue));
    ASSERT_TRUE(makesides("packages/envreset/both", "png", &red));
    gltexture *keep = loadenvmap("envreset/keep", true, false);
    ASSERT_NE(keep, nullptr);
    // A transient request made lasting by a later plain one.
    gltexture *both = loadenvmap("envreset/both", false, true);
    ASSERT_NE(both, nullptr);
    EXPECT_TRUE(both->type & texturetransient);
    EXPECT_EQ(loadenvmap("envreset/both", false, true), both);
    EXPECT_TRUE(both->type & texturetransient);
    EXPECT_EQ(loadenvmap("envreset/both", false, false), both);
    EXPECT_FALSE(both->type & texturetransient);

    // The sky's map is transient.
    growarray<worldent *> savedents = worldents;
    worldents.shrink(0);
    setsvar("skybox", "envreset/sky");
    collectenvmaps();
    ASSERT_NE(skyenvmap, nullptr);
    EXPECT_TRUE(skyenvmap->type & texturetransient);
    EXPECT_EQ(lookupenvmap(2), skyenvmap->id);
    EXPECT_TRUE(near(reflected(lookupenvmap(1), vec3f(1, 0, 0)), blue));

    cleanupshaders();
    cleanupimmediate();
    cleanuptextures();
    EXPECT_EQ(skyenvmap, nullptr);
    EXPECT_EQ(texturetable.find("packages/envreset/sky_*.png"), nullptr);
    EXPECT_EQ(keep->id, 0u);
    ASSERT_TRUE(gltest::recreatecontext());
    initglstate();
    reloadtextures();
    ASSERT_NE(keep->id, 0u);
    EXPECT_EQ(texturetable.find("packages/envreset/keep_*.png"), keep);
    expectfaces(keep->id, 64);
    expectsides(keep->id);
    EXPECT_TRUE(near(reflected(both->id, vec3f(0, -1, 0)), red));

    // reloadtex brings a changed file back into the same record.
    const rgb cyan = {0, 200, 200};
    ASSERT_TRUE(makesides("packages/envreset/keep", "png", &cyan));
    consolemark mark;
    runscript("reloadtex packages/envreset/keep_*.png");
    EXPECT_EQ(mark.printed(), 0) << lastmessage();
    EXPECT_TRUE(near(reflected(keep->id, vec3f(0, 0, -1)), cyan));

    setsvar("skybox", "");
    collectenvmaps();
    EXPECT_EQ(skyenvmap, nullptr);
    worldents = savedents;
}

TEST(cubemaps, uploadtouchleavesstatealone)
{
    REQUIRE_GL();
    start();
    savedsettings keep;
    ASSERT_TRUE(makesides("packages/envtouch/a", "png"));
    ASSERT_NE(createshader(0, "cubemap",
                           "attribute vec4 vvertex, vcolor;\nattribute vec3 vtexcoord0;\nvarying vec3 tc;\nvarying vec4 c;\n"
                           "void main(void) {\n    gl_Position = vvertex;\n    tc = vtexcoord0;\n    c = vcolor;\n}\n",
                           "uniform samplerCube tex0;\nvarying vec3 tc;\nvarying vec4 c;\n"
                           "void main(void) {\n    gl_FragColor = c * textureCube(tex0, tc);\n}\n",
                           nullptr, 0),
              nullptr);
    ati_cubemap_bug = 1;
    glViewport(0, 0, gltest::width, gltest::height);
    glClearColor(0.2f, 0.4f, 0.6f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    while(glGetError() != GL_NO_ERROR) {}
    gltexture *t = loadenvmap("envtouch/a", true, false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE);
    unsigned char p[4];
    gltest::readpixel(gltest::width / 2, gltest::height / 2, p);   // the line is invisible
    EXPECT_NEAR(p[0], 51, 1);
    EXPECT_NEAR(p[1], 102, 1);
    EXPECT_NEAR(p[2], 153, 1);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ZERO);
    expectsides(t->id);
}

namespace
{
    class RenderedEnvMaps : public TestWorldHome
    {
    protected:
        savedsettings keep;
        void SetUp() override
        {
            REQUIRE_GL();
            makehome("envmaps_", "packages");
        }
        void TearDown() override
        {
            minimized = false;
            clearenvmaps();
            TestWorldHome::TearDown();
        }
    };
}

TEST_F(RenderedEnvMaps, everyentityrenderedafterrebuild)
{
    envmapsize = 7;
    aaenvmap = 2;
    addent(entenvmap, vec3f(100, 100, 100), 0, 4);       // asks for 16
    addent(entenvmap, vec3f(300, 100, 100), 50);         // the setting's 128
    addent(entenvmap, vec3f(500, 100, 100), 50, 5, 9);   // 32, blurred
    addent(entenvmap, vec3f(700, 100, 100), 50, 9);      // capped by the setting
    rebuildgeometry(true);
    ASSERT_EQ(envmaps.length, 4);
    const int sizes[4] = {16, 128, 32, 128};
    for(int i = 0; i < 4; i++)
    {
        SCOPED_TRACE(i);
        ASSERT_NE(envmaps[i].tex, 0u);
        EXPECT_EQ(lookupenvmap(ushort(i + 3)), envmaps[i].tex);
        expectfaces(envmaps[i].tex, sizes[i]);
        EXPECT_EQ(faceof(envmaps[i].tex, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0).format, GL_RGB5);
    }
    EXPECT_EQ(closestenvmap(vec3f(310, 100, 100)), 4);
    EXPECT_EQ(closestenvmap(vec3f(310, 300, 100)), 2);
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CW);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], screenw);
    EXPECT_EQ(viewport[3], screenh);

    // A minimised window keeps the maps for later; a partial rebuild keeps
    // the entries it has.
    minimized = true;
    rebuildgeometry(true);
    ASSERT_EQ(envmaps.length, 4);
    EXPECT_EQ(envmaps[0].tex, 0u);
    EXPECT_TRUE(envmapspending);
    EXPECT_EQ(lookupenvmap(3), 0u);   // no sky either
    minimized = false;
    genallenvmaps();
    EXPECT_FALSE(envmapspending);
    expectfaces(envmaps[3].tex, 128);
    GLuint kept = envmaps[1].tex;
    rebuildgeometry(false);
    EXPECT_EQ(envmaps[1].tex, kept);
}

TEST_F(RenderedEnvMaps, windowboundsthedrawing)
{
    // A window of its own at 640 x 480, with the same context.
    SDL_Window *big = SDL_CreateWindow("envmaps", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(big, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_GL_MakeCurrent(big, gltest::context), 0) << SDL_GetError();
    int sw = screenw, sh = screenh;
    SDL_GL_GetDrawableSize(big, &screenw, &screenh);
    EXPECT_EQ(screenw, 640);
    EXPECT_EQ(screenh, 480);
    aaenvmap = 2;
    struct
    {
        int envmapsize, stored;
    } cases[] = {{9, 256}, {7, 128}, {4, 16}};
    for(const auto &c : cases)
    {
        envmapsize = c.envmapsize;
        GLuint tex = genenvmap(vec3f(10, 10, 10), c.envmapsize, 1);
        expectfaces(tex, c.stored);
        glDeleteTextures(1, &tex);
    }
    SDL_GL_MakeCurrent(gltest::window, gltest::context);
    SDL_DestroyWindow(big);
    screenw = sw;
    screenh = sh;
    glViewport(0, 0, screenw, screenh);
}

// The program itself, traced by apitrace: a map with an environment-map
// entity, loaded at start in a 640 x 480 window, renders each face in the
// window and stores it at the size the settings give.
TEST_F(RenderedEnvMaps, tracedprogramreadsandstoresfaces)
{
    if(!havetool("apitrace")) SKIP_MISSING("apitrace is not installed");
    addent(entenvmap, vec3f(512, 512, 512), 0);
    ASSERT_TRUE(writemapfile("envtrace"));
    ASSERT_EQ(system(("echo 'envmapsize 9; aaenvmap 2' > '" + home + "autoexec.cfg'").c_str()), 0);
    std::string trace = home + "envmaps.trace";
    // apitrace preloads its wrapper ahead of an instrumented build's
    // sanitizer runtime, which has to be told that this is fine.
    std::string cmd = "cd '" + home + "' && SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 "
                      "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 apitrace trace -o '" +
                      trace + "' '" GLIMMERHAVN_PROGRAM "' '-q" + home + "' -glog.txt -t0 -w640 -h480 -lenvtrace " +
                      "'-xenvmapsize 7; recalc; quit' >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0) << readfile(home + "log.txt");

    // Face read-backs and level-0 uploads to cube-map faces, in call order.
    // The sky box is a cube map too, loaded as plain RGB: its sides are left
    // out (an environment map stored as plain RGB would show as reads
    // without their stores).
    std::string dump = commandoutput("apitrace dump --color=never '" + trace + "' 2>/dev/null");
    std::vector<std::string> faces;
    size_t at = 0;
    while((at = dump.find('\n', at)) != std::string::npos)
    {
        size_t end = dump.find('\n', ++at);
        std::string line = dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
        auto field = [&](const char *name) {
            size_t p = line.find(std::string(name) + " = ");
            return p == std::string::npos ? std::string() : line.substr(p + strlen(name) + 3, line.find_first_of(",)", p) - p - strlen(name) - 3);
        };
        if(line.find("glReadPixels(") != std::string::npos && field("format") == "GL_RGB")
            faces.push_back("read " + field("width") + "x" + field("height"));
        else if(line.find("glTexImage2D(") != std::string::npos && field("target").find("GL_TEXTURE_CUBE_MAP_") == 0 &&
                field("level") == "0" && field("internalformat") != "GL_RGB")
            faces.push_back("store " + field("width") + " " + field("internalformat"));
    }
    std::vector<std::string> want;
    for(int run = 0; run < 2; run++)
        for(int side = 0; side < 6; side++)
        {
            want.push_back("read 256x256");
            want.push_back(run ? "store 128 GL_RGB5" : "store 256 GL_RGB5");
        }
    EXPECT_EQ(faces, want);
}

// A new map's floor under its sky, with four blocks around the map's
// environment-map entity like the blades of a pinwheel: each horizontal face
// has a block on one side only. Sampled by world direction, the rendered map
// shows what lies that way: blocks and floor where they are, the sky (a box
// of one colour) elsewhere.
TEST_F(RenderedEnvMaps, facesshowtheworldaroundthem)
{
    ASSERT_EQ(chdir(GLIMMERHAVN_SOURCE), 0);
    if(!shadersloaded) loadshaders();
    ASSERT_TRUE(shadersloaded);
    ASSERT_TRUE(createemptymap(10, true, nullptr, true));
    const ivec3 blocks[4] = {ivec3(544, 528, 512), ivec3(480, 544, 512), ivec3(464, 480, 512), ivec3(528, 464, 512)};
    for(const ivec3 &b : blocks)
    {
        ivec3 o;
        int size;
        diza &c = findcubeat(b, 16, o, size);
        ASSERT_EQ(size, 16);
        if(c.children) dropchildren(c);
        solidfaces(c);
        for(int n = 0; n < 6; n++) c.texture[n] = 1;
    }
    // A sky of one colour, so that every sky direction reads the same.
    for(const char *side : {"lf", "rt", "ft", "bk", "dn", "up"})
        ASSERT_EQ(system(("convert -size 8x8 xc:'#8099B3' '" + home + "packages/envsky_" + side + ".png'").c_str()), 0);
    runscript("skybox envsky");
    addent(entenvmap, vec3f(512, 512, 520), 0);
    envmapsize = 7;
    aaenvmap = 2;
    rebuildgeometry(true);
    ASSERT_EQ(envmaps.length, 1);
    GLuint tex = envmaps[0].tex;
    ASSERT_NE(tex, 0u);

    const rgb sky = {0x80, 0x99, 0xB3};
    auto issky = [&](const vec3f &d) {
        rgb c = reflected(tex, d);
        return std::abs(c.r - sky.r) <= 6 && std::abs(c.g - sky.g) <= 6 && std::abs(c.b - sky.b) <= 6;
    };
    struct
    {
        vec3f dir;
        bool sky;
    } cases[] = {
        // The blocks, each on one side of its face, and the other side.
        {vec3f(1, 0.6f, 0), false}, {vec3f(1, -0.6f, 0.05f), true},
        {vec3f(-0.6f, 1, 0), false}, {vec3f(0.6f, 1, 0.05f), true},
        {vec3f(-1, -0.6f, 0), false}, {vec3f(-1, 0.6f, 0.05f), true},
        {vec3f(0.6f, -1, 0), false}, {vec3f(-0.6f, -1, 0.05f), true},
        // Floor below, sky above, on every face.
        {vec3f(1, 0, -0.6f), false}, {vec3f(1, 0, 0.6f), true},
        {vec3f(-1, 0, -0.6f), false}, {vec3f(-1, 0, 0.6f), true},
        {vec3f(0, 1, -0.6f), false}, {vec3f(0, 1, 0.6f), true},
        {vec3f(0, -1, -0.6f), false}, {vec3f(0, -1, 0.6f), true},
        {vec3f(0.3f, 0.2f, -1), false}, {vec3f(-0.3f, 0.2f, 1), true},
    };
    for(const auto &c : cases)
    {
        rgb got = reflected(tex, c.dir);
        EXPECT_EQ(issky(c.dir), c.sky) << c.dir.x << " " << c.dir.y << " " << c.dir.z << " got " << got.r << "," << got.g << "," << got.b;
    }
}
