// The world passes on a real GL: lit faces against an ImageMagick reference,
// the same picture whatever the pre-pass, batching and query settings, the
// fog pass and the caustics, one call for groups that bind the same textures.
#include "gl/glcontext.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "lighting/lightmaps.h"
#include "lighting/maplighting.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "script/script.h"
#include "shell/clock.h"
#include "testfiles.h"
#include "world/testworld.h"
#include "world/solidcube.h"
#include "gl/mapshaders.h"

namespace
{
    typedef std::vector<unsigned char> picture;

    class WorldPasses : public TestWorldHome
    {
    protected:
        physobj cam;
        physobj *oldcam = nullptr;
        GLuint lmtex[3] = {0, 0, 0};
        bool oldnolightmaps = true;
        int saved[8];
        int *vars[8] = {&zpass, &batchgeom, &oqfrags, &fog, &caustics, &causticscale, &bilinear, &trilinear};

        void SetUp() override
        {
            REQUIRE_GL();
            makehome("worldpass_", "packages/m");
            for(int i = 0; i < 8; i++) saved[i] = *vars[i];
            ASSERT_EQ(chdir(GLIMMERHAVN_SOURCE), 0);
            if(!shadersloaded) loadshaders();
            readymapshaders();
            ASSERT_TRUE(shadersloaded);
            // Nearest filtering: every screen pixel shows one texel.
            bilinear = trilinear = 0;
            oldcam = curcamera;
            curcamera = &cam;
            oldnolightmaps = nolightmaps;
            glGenTextures(3, lmtex);
            clearslots();
        }

        void TearDown() override
        {
            for(int i = 0; i < 3; i++) lightmaptextures[i].id = 0;
            glDeleteTextures(3, lmtex);
            nolightmaps = oldnolightmaps;
            curcamera = oldcam;
            visiblevas = nullptr;
            deleteallqueries();
            clearslots();
            for(int i = 0; i < 8; i++) *vars[i] = saved[i];
            TestWorldHome::TearDown();
        }

        void run(const std::string &cmd) { ASSERT_EQ(system(("cd '" + home + "' && " + cmd).c_str()), 0) << cmd; }

        static void mapcfg(const char *text)
        {
            int old = identflags;
            identflags |= identoverridden;
            runscript(text);
            identflags = old;
        }

        // Reserved lightmap texture n as one texel of that colour.
        void setlightmap(int n, uchar r, uchar g, uchar b)
        {
            const uchar texel[4] = {r, g, b, 255};
            glBindTexture(GL_TEXTURE_2D, lmtex[n]);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            lightmaptextures[n].id = lmtex[n];
        }

        diza &place(const ivec3 &p, int size, int tex) { return placesolidcube(p, size, tex); }

        // One frame of the world passes from the camera into the back buffer.
        picture draw()
        {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, gltest::width, gltest::height);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            projmatrix.perspective(60, float(gltest::width) / gltest::height, 0.54f, 2048);
            setcameramatrices(true, false);
            setfog(matair, 1, 0);
            glEnable(GL_CULL_FACE);
            glEnable(GL_DEPTH_TEST);
            findvisiblearrays(true);
            drawworldgeometry(0, false);
            drawalphageometry(false);
            glDisable(GL_CULL_FACE);
            glDisable(GL_DEPTH_TEST);
            picture out(size_t(gltest::width) * gltest::height * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, gltest::width, gltest::height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
            return out;
        }

        static std::set<std::vector<int>> colours(const picture &p)
        {
            std::set<std::vector<int>> out;
            for(size_t i = 0; i < p.size(); i += 4) out.insert({p[i], p[i + 1], p[i + 2]});
            return out;
        }
    };
}

// Faces lit by a one-colour lightmap show texture x 2 x lightmap. The
// expected colours come from ImageMagick multiplying the texture by the
// lightmap colour and doubling; the bright texture stands in for every face
// of a map without lightmaps, the plain one (id 0) otherwise.
TEST_F(WorldPasses, litfacesaretexturetimestwotimeslightmap)
{
    run("convert -size 32x32 xc:'rgb(200,120,40)' xc:'rgb(60,90,250)' +append "
        "\\( -size 32x32 xc:'rgb(10,240,130)' xc:'rgb(128,128,128)' +append \\) -append -depth 8 PNG24:packages/m/quads.png");
    mapcfg("texture c m/quads.png; texture c m/quads.png");
    for(int x = 0; x < 4; x++)
        for(int y = 0; y < 4; y++) place(ivec3(256 + x * 64, 256 + y * 64, 0), 64, 1);
    rebuildgeometry(false);
    cam.pos = vec3f(384, 384, 200);
    cam.yaw = 0;
    cam.pitch = -90;
    cam.roll = 0;

    struct lightcase
    {
        bool nolightmaps;
        int reserved;
        uchar r, g, b;
    };
    const lightcase cases[] = {
        {true, 2, 160, 160, 160},
        {true, 2, 255, 128, 64},
        {false, 0, 90, 200, 30},
    };
    for(const lightcase &lc : cases)
    {
        SCOPED_TRACE(lc.reserved);
        nolightmaps = lc.nolightmaps;
        setlightmap(0, 0, 0, 0);
        setlightmap(2, 0, 0, 0);
        setlightmap(lc.reserved, lc.r, lc.g, lc.b);
        picture shot = draw();
        char cmd[512];
        snprintf(cmd, sizeof(cmd),
                 "convert packages/m/quads.png \\( +clone -fill 'rgb(%d,%d,%d)' -colorize 100 \\) "
                 "-compose Multiply -composite -evaluate Multiply 2 -unique-colors -depth 8 txt:- "
                 "| grep -o '([0-9]*,[0-9]*,[0-9]*)' > expected.txt",
                 lc.r, lc.g, lc.b);
        run(cmd);
        // Each line gives the colour twice (numbers, then srgb()).
        std::set<std::vector<int>> unique;
        FILE *f = fopen((home + "/expected.txt").c_str(), "r");
        ASSERT_NE(f, nullptr);
        int r, g, b;
        while(fscanf(f, " (%d,%d,%d)", &r, &g, &b) == 3) unique.insert({r, g, b});
        fclose(f);
        std::vector<std::vector<int>> expected(unique.begin(), unique.end());
        ASSERT_EQ(expected.size(), 4u);

        // The floor fills the view; every pixel is one of the four within 2.
        std::set<int> seen;
        int bad = 0;
        for(size_t i = 0; i < shot.size(); i += 4)
        {
            int found = -1;
            for(size_t k = 0; k < expected.size(); k++)
                if(abs(shot[i] - expected[k][0]) <= 2 && abs(shot[i + 1] - expected[k][1]) <= 2 &&
                   abs(shot[i + 2] - expected[k][2]) <= 2)
                    found = int(k);
            if(found < 0) bad++;
            else seen.insert(found);
        }
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(seen.size(), 4u);
        EXPECT_GT(worldtrisdrawn, 0);

        // And each lands where the texture puts it: the pixel's ray meets
        // the floor (z = 64) at x, y, where the texture coordinates are x / 8
        // and y / 8 (64 texels over 8 units), the image's first row at 0.
        // The ImageMagick product as raw pixels gives the colour there;
        // pixels within 6 texels of a quadrant's edge are left out.
        snprintf(cmd, sizeof(cmd),
                 "convert packages/m/quads.png \\( +clone -fill 'rgb(%d,%d,%d)' -colorize 100 \\) "
                 "-compose Multiply -composite -evaluate Multiply 2 -depth 8 rgb:expected.rgb",
                 lc.r, lc.g, lc.b);
        run(cmd);
        std::string product = readfile(home + "/expected.rgb");
        ASSERT_EQ(product.size(), 64u * 64 * 3);
        int checked = 0, misplaced = 0;
        for(int py = 0; py < gltest::height; py++)
            for(int px = 0; px < gltest::width; px++)
            {
                float nx = 2 * (px + 0.5f) / gltest::width - 1, ny = 2 * (py + 0.5f) / gltest::height - 1;
                vec4f n = invcamprojmatrix.transform(vec4f(nx, ny, -1, 1)), f = invcamprojmatrix.transform(vec4f(nx, ny, 1, 1));
                vec3f a = n.xyz() / n.w, b = f.xyz() / f.w;
                float along = (64 - a.z) / (b.z - a.z);
                vec3f hit = a + (b - a) * along;
                float u = (hit.x / 8 - std::floor(hit.x / 8)) * 64, v = (hit.y / 8 - std::floor(hit.y / 8)) * 64;
                auto nearedge = [](float c) { return std::fmod(c + 6, 32.0f) < 12; };
                if(nearedge(u) || nearedge(v)) continue;
                const unsigned char *want = reinterpret_cast<const unsigned char *>(&product[(size_t(v) * 64 + size_t(u)) * 3]);
                const unsigned char *got = &shot[(size_t(py) * gltest::width + px) * 4];
                checked++;
                if(abs(got[0] - want[0]) > 2 || abs(got[1] - want[1]) > 2 || abs(got[2] - want[2]) > 2) misplaced++;
            }
        EXPECT_GT(checked, gltest::width * gltest::height / 8);
        EXPECT_EQ(misplaced, 0) << "of " << checked;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A field of small cubes behind a wall, two textures: the depth pre-pass,
// the batching across arrays and the occlusion queries change how it is
// drawn, never what is seen. Batching binds fewer groups; the queries
// leave out what the wall hides.
TEST_F(WorldPasses, prepassbatchingandqueriesgivethesamepicture)
{
    run("convert -size 64x64 -seed 4 plasma:red-blue -depth 8 PNG24:packages/m/a.png && "
        "convert -size 64x64 -seed 9 plasma:green-yellow -depth 8 PNG24:packages/m/b.png");
    mapcfg("texture c m/a.png; texture c m/a.png; texture c m/b.png");
    // A floor, small cubes before a wall that spans the view and more behind
    // it, all inside the view. The camera is above the cubes and below the
    // wall's top, so every array is either plainly in view or wholly hidden:
    // an array showing only a few pixels (below `oqfrags`) is left out by
    // design, which would change the picture.
    for(int x = 4; x < 12; x++)
        for(int y = 0; y < 16; y++) place(ivec3(x * 32, y * 32, 0), 32, 1 + (x + y) % 2);
    for(int x = 4; x < 12; x++)
        for(int z = 32; z < 128; z += 32) place(ivec3(x * 32, 256, z), 32, 2);
    for(int x = 0; x < 8; x++)
        for(int y = 0; y < 4; y++)
        {
            place(ivec3(136 + x * 32, 72 + y * 48, 32), 8, 1 + (x + y) % 2);
            place(ivec3(136 + x * 32, 320 + y * 48, 32), 8, 1 + (x + y) % 2);
        }
    runscript("vafacemax 64; vafacemin 0; vacubesize 32");
    rebuildgeometry(false);
    ASSERT_GT(vertexarraycount, 8);
    setlightmap(2, 128, 128, 128);
    nolightmaps = true;
    cam.pos = vec3f(256, 24, 80);
    cam.yaw = 0;
    cam.pitch = -30;
    cam.roll = 0;
    gamemillis = 0;

    picture reference;
    int binds[2] = {0, 0}, tris[2] = {0, 0};
    for(int frags : {0, 8})
        for(int zp = 0; zp < 2; zp++)
            for(int bg = 0; bg < 2; bg++)
            {
                SCOPED_TRACE(testing::Message() << "oqfrags " << frags << " zpass " << zp << " batchgeom " << bg);
                oqfrags = frags;
                zpass = zp;
                batchgeom = bg;
                picture shot;
                // Queries answer a frame later: let the states settle.
                for(int frame = 0; frame < 3; frame++)
                {
                    batchbinds = 0;
                    shot = draw();
                }
                if(frags == 0 && zp == 0) binds[bg] = batchbinds;
                if(zp == 1 && bg == 1) tris[frags ? 1 : 0] = worldtrisdrawn;
                if(reference.empty())
                {
                    reference = shot;
                    EXPECT_GT(colours(shot).size(), 20u);
                }
                else EXPECT_TRUE(shot == reference);
            }
    EXPECT_LT(binds[1], binds[0]);
    // The queries keep what lies behind the wall out of the lit pass.
    EXPECT_LT(tris[1], tris[0]);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Arrays wholly beyond the fog are drawn by the fog shader alone, in the
// fog colour; caustics move with the game clock, and a caustics scale of 0
// leaves the picture as it is without them.
TEST_F(WorldPasses, fogpassandcaustics)
{
    run("convert -size 64x64 xc:'rgb(180,180,180)' -depth 8 PNG24:packages/m/grey.png");
    mapcfg("texture c m/grey.png; texture c m/grey.png");
    for(int x = 0; x < 16; x++)
        for(int y = 0; y < 16; y++) place(ivec3(x * 32, y * 32, 0), 32, 1);
    rebuildgeometry(false);
    setlightmap(2, 128, 128, 128);
    nolightmaps = true;

    // Looking down from far above: the floor is beyond the fog.
    cam.pos = vec3f(256, 256, 1000);
    cam.yaw = 0;
    cam.pitch = -90;
    cam.roll = 0;
    runscript("fog 16; fogcolour 0x4080C0");
    picture fogged = draw();
    size_t centre = (size_t(gltest::height / 2) * gltest::width + gltest::width / 2) * 4;
    EXPECT_EQ(fogged[centre], 0x40);
    EXPECT_EQ(fogged[centre + 1], 0x80);
    EXPECT_EQ(fogged[centre + 2], 0xC0);
    runscript("fog 4000");

    // Caustics from near the floor.
    cam.pos = vec3f(256, 256, 60);
    auto withcaustics = [&](int millis) {
        gamemillis = millis;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, gltest::width, gltest::height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        projmatrix.perspective(60, float(gltest::width) / gltest::height, 0.54f, 2048);
        setcameramatrices(true, false);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        findvisiblearrays(true);
        drawworldgeometry(1, false);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        picture out(size_t(gltest::width) * gltest::height * 4);
        glReadPixels(0, 0, gltest::width, gltest::height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    };
    caustics = 1;
    causticscale = 50;
    loadcaustics(true);
    picture plain = draw();
    picture a = withcaustics(1000), b = withcaustics(1100);
    EXPECT_FALSE(a == plain);
    EXPECT_FALSE(a == b);
    // Caustics only darken between their bright lines.
    int brighter = 0;
    for(size_t i = 0; i < a.size(); i += 4) brighter += a[i] > plain[i] + 1;
    EXPECT_EQ(brighter, 0);
    causticscale = 0;
    EXPECT_TRUE(withcaustics(1000) == plain);
    gamemillis = 0;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A slot whose shader reads a direction map (type bit 0) binds the record
// after the lightmap only when it exists and is a direction map; past the
// end of the list it binds the reserved flat direction, never what lies
// beyond the list.
TEST_F(WorldPasses, directionmapisboundonlywhenthenextrecordisone)
{
    run("convert -size 16x16 xc:'rgb(100,100,100)' -depth 8 PNG24:packages/m/flat.png");
    mapcfg("shader 1 dirworld [attribute vec4 vvertex; attribute vec2 vtexcoord0, vtexcoord1; uniform mat4 camprojmatrix; "
           "varying vec2 texcoord0, texcoord1; void main(void) { gl_Position = camprojmatrix * vvertex; "
           "texcoord0 = vtexcoord0; texcoord1 = vtexcoord1 * (1.0 / 32767.0); }] "
           "[uniform sampler2D tex0, tex1, tex2; varying vec2 texcoord0, texcoord1; void main(void) { "
           "gl_FragColor = texture2D(tex0, texcoord0) * texture2D(tex1, texcoord1) * texture2D(tex2, texcoord1); }]; "
           "texture c m/flat.png; setshader dirworld; texture c m/flat.png");
    for(int x = 0; x < 4; x++) place(ivec3(256 + x * 64, 256, 0), 64, 1);
    rebuildgeometry(false);
    cam.pos = vec3f(384, 288, 200);
    cam.yaw = 0;
    cam.pitch = -90;
    cam.roll = 0;
    nolightmaps = false;
    setlightmap(0, 255, 255, 255);

    // A direction map right after lightmap 0 is used; with the list ending
    // at 0 the same record (still in memory) must not be.
    GLuint dirtex = lmtex[1];
    glBindTexture(GL_TEXTURE_2D, dirtex);
    const uchar grey[4] = {128, 128, 128, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    growarray<lightmaptexture> saved = lightmaptextures;
    lightmaptextures[1].id = dirtex;
    lightmaptextures[1].type = 2;
    auto unit2 = [] {
        GLint bound = 0;
        glActiveTexture(GL_TEXTURE2);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glActiveTexture(GL_TEXTURE0);
        return GLuint(bound);
    };
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    draw();
    EXPECT_EQ(unit2(), dirtex);

    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    lightmaptextures.shrink(1);
    draw();
    EXPECT_NE(unit2(), dirtex);
    lightmaptextures = saved;
    lightmaptextures[1].id = 0;
    lightmaptextures[1].type = 0;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Groups that bind the same textures draw in one call: ranges of one slot
// whose lightmap ids differ but stand for the same texture (the reserved
// ones of a map without lightmaps) join one call per slot, and the picture
// is the one drawn while every range named the same lightmap.
TEST_F(WorldPasses, groupsbindingthesametexturesdrawinonecall)
{
    run("convert -size 64x64 -seed 4 plasma:red-blue -depth 8 PNG24:packages/m/a.png && "
        "convert -size 64x64 -seed 9 plasma:green-yellow -depth 8 PNG24:packages/m/b.png");
    mapcfg("texture c m/a.png; texture c m/a.png; texture c m/b.png");
    for(int x = 4; x < 12; x++)
        for(int y = 0; y < 16; y++) place(ivec3(x * 32, y * 32, 0), 32, 1 + (x + y) % 2);
    runscript("vafacemax 64; vafacemin 0; vacubesize 32");
    rebuildgeometry(false);
    ASSERT_GT(vertexarraycount, 4);
    setlightmap(2, 128, 128, 128);
    nolightmaps = true;
    oqfrags = 0;
    batchgeom = 1;
    cam.pos = vec3f(256, 24, 80);
    cam.yaw = 0;
    cam.pitch = -30;
    cam.roll = 0;
    gamemillis = 0;

    for(vertexarray *va : allvertexarrays)
        for(int r = 0; r < va->opaqueranges; r++) va->ranges[r].lightmapid = 2;
    picture same = draw();
    // Every other array's ranges name reserved lightmap 0 instead.
    int n = 0;
    for(vertexarray *va : allvertexarrays)
    {
        if(n++ % 2) continue;
        for(int r = 0; r < va->opaqueranges; r++) va->ranges[r].lightmapid = 0;
    }
    drawcalls = 0;
    picture mixed = draw();
    EXPECT_EQ(geombatchgroups(), 0);   // cleared after the pass
    EXPECT_EQ(drawcalls, 2);           // one per slot
    EXPECT_TRUE(mixed == same);
    EXPECT_GT(colours(mixed).size(), 20u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
