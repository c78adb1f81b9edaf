// The plain draws of the visible world on a real GL: sky faces and their
// statistics, the depth of the world for depth effects (its parameters read
// back from the GL program), the edit outline through walls and the blend
// brush over the floor.
#include "gl/glcontext.h"

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "gl/shader.h"
#include "gl/slots.h"
#include "lighting/lightmaps.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/greyworld.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "script/script.h"
#include "world/solidcube.h"
#include "world/testworld.h"
#include "gl/mapshaders.h"

namespace
{
    typedef std::vector<unsigned char> picture;

    class WorldDraws : public TestWorldHome
    {
    protected:
        physobj cam;
        physobj *oldcam = nullptr;
        GLuint lmtex = 0;
        int saved[4];
        int *vars[4] = {&outline, &outlinecolour, &dtoutline, &blendbrushcolor};

        void SetUp() override
        {
            REQUIRE_GL();
            makehome("worlddraws_", "packages/m");
            for(int i = 0; i < 4; i++) saved[i] = *vars[i];
            ASSERT_EQ(chdir(GLIMMERHAVN_SOURCE), 0);
            if(!shadersloaded) loadshaders();
            readymapshaders();
            ASSERT_TRUE(shadersloaded);
            oldcam = curcamera;
            curcamera = &cam;
            clearslots();
            ASSERT_TRUE(startgreyworld(home, lmtex));
        }

        void TearDown() override
        {
            endgreyworld(lmtex);
            curcamera = oldcam;
            visiblevas = nullptr;
            deleteallqueries();
            clearslots();
            for(int i = 0; i < 4; i++) *vars[i] = saved[i];
            TestWorldHome::TearDown();
        }

        void look(const vec3f &pos, float yaw, float pitch = 0)
        {
            cam.pos = pos;
            cam.yaw = yaw;
            cam.pitch = pitch;
            cam.roll = 0;
        }

        // The camera's view set up and the visible list found; the screen
        // cleared to black.
        void startview()
        {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, gltest::width, gltest::height);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            projmatrix.perspective(60, float(gltest::width) / gltest::height, 0.54f, 4096);
            setcameramatrices(true, false);
            setfog(matair, 1, 0);
            glEnable(GL_CULL_FACE);
            glEnable(GL_DEPTH_TEST);
            findvisiblearrays(true);
        }

        picture endview()
        {
            glDisable(GL_CULL_FACE);
            glDisable(GL_DEPTH_TEST);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            picture out(size_t(gltest::width) * gltest::height * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, gltest::width, gltest::height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
            return out;
        }

        static const unsigned char *pixel(const picture &p, int x, int y)
        {
            return &p[(size_t(y) * gltest::width + x) * 4];
        }

        // Where a world point lands on screen (bottom-up rows); false off screen.
        static bool onscreen(const vec3f &o, int &x, int &y)
        {
            vec4f c = camprojmatrix.transform(vec4f(o.x, o.y, o.z, 1));
            if(c.w <= 0) return false;
            x = int((c.x / c.w + 1) / 2 * gltest::width);
            y = int((c.y / c.w + 1) / 2 * gltest::height);
            return x >= 1 && y >= 1 && x < gltest::width - 1 && y < gltest::height - 1;
        }

        // Pixels of exactly this colour within a box around a point.
        static int countnear(const picture &p, int x, int y, int r, int red, int green, int blue)
        {
            int n = 0;
            for(int j = maximum(y - r, 0); j <= minimum(y + r, gltest::height - 1); j++)
                for(int i = maximum(x - r, 0); i <= minimum(x + r, gltest::width - 1); i++)
                {
                    const unsigned char *q = pixel(p, i, j);
                    if(q[0] == red && q[1] == green && q[2] == blue) n++;
                }
            return n;
        }

        // A world solid but for an open pocket of 64 at the -x edge.
        void pocketworld()
        {
            makeworld(10, facessolid);
            ivec3 o;
            int s;
            diza &c = findcubeat(ivec3(0, 448, 448), 64, o, s);
            if(c.children) dropchildren(c);
            emptyfaces(c);
            rebuildgeometry(false);
        }

        static float uniformof(const char *name, int component)
        {
            GLint program = 0;
            glGetIntegerv(GL_CURRENT_PROGRAM, &program);
            GLint loc = glGetUniformLocation(GLuint(program), name);
            EXPECT_GE(loc, 0) << name;
            float v[4] = {-1, -1, -1, -1};
            // The engine never reads uniforms back: the entry point is the test's own.
            static auto getuniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(SDL_GL_GetProcAddress("glGetUniformfv"));
            if(loc >= 0 && getuniformfv) getuniformfv(GLuint(program), loc, v);
            return v[component];
        }
    };
}

// A pocket open to the world's -x edge: its sky faces give side 0 (not the
// opposite side 1) and, with the camera at or above their floor, a sky clip
// height of 0; from below the floor the clip height is the floor. Only
// edge sky is there, so the sky-slot pass draws nothing but still counts.
TEST_F(WorldDraws, skyfacesofanopenside)
{
    pocketworld();
    look(vec3f(32, 480, 480), 90);
    startview();
    if(notextureshader) bindshader(notextureshader);
    glVertexAttrib4f(attribcolor, 0, 1, 0, 1);
    EXPECT_TRUE(drawskyfaces(false));
    picture p = endview();
    EXPECT_TRUE(skyfacemask & 1);
    EXPECT_FALSE(skyfacemask & 2);
    EXPECT_EQ(skyclip, 0);
    EXPECT_GT(skyindexcount, 0);
    EXPECT_EQ(explicitskycount, 0);
    // The open side is in front: the sky faces fill the middle of the view.
    const unsigned char *mid = pixel(p, gltest::width / 2, gltest::height / 2);
    EXPECT_EQ(mid[1], 255);
    EXPECT_EQ(mid[0], 0);

    look(vec3f(32, 480, 400), 90);
    startview();
    int before = drawcalls;
    EXPECT_TRUE(drawskyfaces(true));
    endview();
    EXPECT_EQ(drawcalls, before);
    EXPECT_EQ(skyclip, 448);

    // A water reflection takes the arrays above its plane.
    look(vec3f(32, 480, 480), 90);
    startview();
    inreflection = true;
    for(float height : {100.0f, 2000.0f})
    {
        reflectheight = height;
        EXPECT_EQ(drawskyfaces(false), height < 1024) << height;
        EXPECT_EQ(skyfacemask & 1, height < 1024 ? 1 : 0) << height;
    }
    inreflection = false;
    reflectheight = 1e16f;
    endview();

    // A closed world has no sky faces.
    makeworld(10, facessolid);
    rebuildgeometry(false);
    startview();
    EXPECT_FALSE(drawskyfaces(false));
    endview();
    EXPECT_EQ(skyfacemask, 0);
    EXPECT_EQ(skyclip, INT_MAX);
}

// The depth-effect parameters for packed, plain and ranged depth, as the GL
// program holds them; the depth of a floor 100 below the camera, scaled and
// moved by its range, in the channels; a box away from every array draws
// nothing.
TEST_F(WorldDraws, depthobstacles)
{
    for(int x = 256; x < 768; x += 64)
        for(int y = 256; y < 768; y += 64) placesolidcube(ivec3(x, y, 0), 64, 1);
    rebuildgeometry(false);
    look(vec3f(512, 512, 164), 0, -90);
    const float s = 256, ranges[4] = {10, 50, 90, 130};
    struct depthcase
    {
        int numranges;
        float scale[4], offset[4];
    };
    const depthcase cases[] = {
        {-3, {1 / s, 256 / s, 65536 / s, 0}, {0, 0, 0, 0}},
        {0, {1 / s, 1 / s, 1 / s, 1 / s}, {0, 0, 0, 0}},
        {2, {1 / s, 1 / s, 0, 0}, {-10 / s, -50 / s, 0, 0}},
        {4, {1 / s, 1 / s, 1 / s, 1 / s}, {-10 / s, -50 / s, -90 / s, -130 / s}},
    };
    for(const depthcase &c : cases)
    {
        startview();
        renderdepthobstacles(vec3f(0, 0, 0), vec3f(1024, 1024, 1024), s, ranges, c.numranges);
        for(int i = 0; i < 4; i++)
        {
            EXPECT_FLOAT_EQ(uniformof("depthscale", i), c.scale[i]) << c.numranges << " " << i;
            if(c.numranges >= 0)
            {
                EXPECT_FLOAT_EQ(uniformof("depthoffsets", i), c.offset[i]) << c.numranges << " " << i;
            }
        }
        picture p = endview();
        // The floor's eye depth is 100: each colour channel holds
        // 100 x scale + offset (the window keeps no alpha).
        const unsigned char *mid = pixel(p, gltest::width / 2, gltest::height / 2);
        for(int i = 0; i < 3 && c.numranges >= 0; i++)
            EXPECT_NEAR(mid[i], clampvalue(100 * c.scale[i] + c.offset[i], 0.0f, 1.0f) * 255, 1.5) << c.numranges << " " << i;
    }
    startview();
    renderdepthobstacles(vec3f(2000, 2000, 2000), vec3f(2100, 2100, 2100), s, ranges, 0);
    picture p = endview();
    EXPECT_EQ(pixel(p, gltest::width / 2, gltest::height / 2)[0], 0);
}

// The outline in `outlinecolour` over a wall: an edge of a block behind the
// wall shows through it with `dtoutline` 0 and is hidden with 1, while the
// wall's own edge shows either way.
TEST_F(WorldDraws, outlinethroughwalls)
{
    // The wall from x 384 to 640 at y 512..576, the block behind it.
    for(int x = 384; x < 640; x += 64)
        for(int z = 0; z < 256; z += 64) placesolidcube(ivec3(x, 512, z), 64, 1);
    placesolidcube(ivec3(448, 704, 64), 64, 1);
    rebuildgeometry(false);
    look(vec3f(512, 200, 128), 0);
    outlinecolour = 0xFF0000;
    vec3f hiddenedge(448, 704, 96), walledge(384, 512, 200);
    for(int dt : {0, 1})
    {
        dtoutline = dt;
        startview();
        drawworldgeometry(0, false);
        drawworldoutline();
        // Depth test and fill are back.
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        GLint mode[2];
        glGetIntegerv(GL_POLYGON_MODE, mode);
        EXPECT_EQ(mode[0], GL_FILL);
        picture p = endview();
        int x, y;
        ASSERT_TRUE(onscreen(hiddenedge, x, y));
        EXPECT_EQ(countnear(p, x, y, 2, 255, 0, 0) > 0, dt == 0) << dt;
        ASSERT_TRUE(onscreen(walledge, x, y));
        EXPECT_GT(countnear(p, x, y, 2, 255, 0, 0), 0) << dt;
    }
}

// The brush's texture over its rectangle of the floor in `blendbrushcolor`
// at a quarter: inside it the floor brightens, outside it stays; an array
// hidden by occlusion gets no brush.
TEST_F(WorldDraws, blendbrushoverthefloor)
{
    for(int x = 256; x < 768; x += 64)
        for(int y = 256; y < 768; y += 64) placesolidcube(ivec3(x, y, 0), 64, 1);
    rebuildgeometry(false);
    look(vec3f(512, 512, 400), 0, -90);
    blendbrushcolor = 0xFFFFFF;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    const uchar white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    auto frame = [&](bool brush) {
        startview();
        drawworldgeometry(0, false);
        if(brush) renderblendbrush(tex, 480, 480, 64, 64);
        return endview();
    };
    picture plain = frame(false), brushed = frame(true);
    int ix, iy, ox, oy;
    ASSERT_TRUE(onscreen(vec3f(512, 512, 64), ix, iy));
    ASSERT_TRUE(onscreen(vec3f(600, 600, 64), ox, oy));
    const unsigned char *before = pixel(plain, ix, iy), *after = pixel(brushed, ix, iy);
    // One over the floor: white x 0.25 plus the floor x 0.75.
    EXPECT_NEAR(after[0], 255 * 0.25 + before[0] * 0.75, 2);
    EXPECT_EQ(pixel(brushed, ox, oy)[0], pixel(plain, ox, oy)[0]);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    startview();
    for(vertexarray *va = visiblevas; va; va = va->next) va->occlusionstate = 1;
    renderblendbrush(tex, 480, 480, 64, 64);
    picture hidden = endview();
    EXPECT_EQ(pixel(hidden, ix, iy)[0], 0);
    glDeleteTextures(1, &tex);
}
