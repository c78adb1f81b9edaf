// The sky on a real GL: the sides a sky name loads and the names refused,
// the cloud layer's file, the fog dome's mesh read back from its buffers, a
// box of known sides drawn around cameras turned every way, and the shipped
// sky over a shipped map.
#include "ui/hudcanvas.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "edit/editmode.h"
#include "effects/sky.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "render/scenecanvas.h"
#include "render/va.h"
#include "script/script.h"
#include "shell/clock.h"
#include "ui/console.h"
#include "world/mapfile.h"
#include "world/testworld.h"
#include "world/entities.h"
#include "world/worldops.h"

using namespace hudcanvas;

namespace
{
    const char *const sidenames[6] = {"lf", "rt", "ft", "bk", "dn", "up"};

    // Console lines printed since the mark, oldest first.
    struct consolemark
    {
        int start;
        consolemark() : start(conlines.count) { EXPECT_LT(conlines.count + 40, maxcon); }
        std::vector<std::string> lines() const
        {
            std::vector<std::string> out;
            for(int i = conlines.count - start - 1; i >= 0; i--) out.push_back(conlines.line(i).text);
            return out;
        }
    };

    std::string join(const std::vector<std::string> &lines)
    {
        std::string s;
        for(const std::string &l : lines) s += l + "\n";
        return s;
    }

    // The colour a fixture side shows along a direction: each axis mapped
    // from -1..1 to 0..255.
    struct rgb
    {
        int r, g, b;
    };
    rgb directioncolour(vec3f d)
    {
        d.normalize();
        return {int(std::lround((d.x * 0.5f + 0.5f) * 255)), int(std::lround((d.y * 0.5f + 0.5f) * 255)),
                int(std::lround((d.z * 0.5f + 0.5f) * 255))};
    }

    // The side files as the cube maps read them too: a side looks along
    // `forward` with `up` at its top edge and `left` at its left edge.
    struct sidelayout
    {
        vec3f forward, up, left;
    };
    const sidelayout layouts[6] = {
        {vec3f(-1, 0, 0), vec3f(0, 0, 1), vec3f(0, -1, 0)},
        {vec3f(1, 0, 0), vec3f(0, 0, 1), vec3f(0, 1, 0)},
        {vec3f(0, -1, 0), vec3f(0, 0, 1), vec3f(1, 0, 0)},
        {vec3f(0, 1, 0), vec3f(0, 0, 1), vec3f(-1, 0, 0)},
        {vec3f(0, 0, -1), vec3f(1, 0, 0), vec3f(0, 1, 0)},
        {vec3f(0, 0, 1), vec3f(-1, 0, 0), vec3f(0, 1, 0)},
    };

    class Sky : public TestWorldHome
    {
    protected:
        scenecanvas scene;
        physobj &cam = scene.cam;
        bool oldedit = false;
        int oldmillis = 0;
        gltexture *oldsky[6] = {}, *oldclouds[6] = {}, *oldlayer = nullptr;

        void SetUp() override
        {
            REQUIRE_CANVAS();
            makehome("sky_", "packages/skytest");
            oldedit = editmode;
            oldmillis = gamemillis;
            for(int i = 0; i < 6; i++)
            {
                oldsky[i] = skytextures[i];
                oldclouds[i] = cloudtextures[i];
            }
            oldlayer = cloudlayertexture;
            ASSERT_TRUE(scene.begin());
            // As the start-up loads it, for the sides that load nothing.
            if(!notexture) notexture = loadtexture("packages/textures/notexture.png", 0, true, false);
            ASSERT_NE(notexture, nullptr);
            runscript("hidehud 1");
        }

        void TearDown() override
        {
            editmode = oldedit;
            gamemillis = oldmillis;
            runscript("hidehud 0; skybox \"\"; cloudbox \"\"; cloudlayer \"\"; fogdomemax 0; fogdomemin 0; fogdomeclip 1; "
                      "fogdomecap 1; fogdomeheight -0.5; fogdomecolour 0; yawsky 0; spinsky 0; clampsky 1");
            for(int i = 0; i < 6; i++)
            {
                skytextures[i] = oldsky[i];
                cloudtextures[i] = oldclouds[i];
            }
            cloudlayertexture = oldlayer;
            scene.end();
            TestWorldHome::TearDown();
        }

        // Runs a shell command in the home folder; true on exit status 0.
        bool run(const std::string &cmd)
        {
            return system(("cd '" + home + "' && " + cmd + " >/dev/null 2>&1").c_str()) == 0;
        }
        // A small solid image under the home's packages folder.
        bool makeimage(const std::string &name, const char *colour = "red")
        {
            std::string file = "packages/" + name;
            return run("mkdir -p \"$(dirname '" + file + "')\" && convert -size 8x8 xc:" + colour + " '" + file + "'");
        }
        // Six 64-pixel sides whose every pixel is the colour of its direction.
        bool makedirectionsides(const std::string &base)
        {
            const int size = 64;
            for(int s = 0; s < 6; s++)
            {
                std::string ppm = home + "side.ppm";
                FILE *f = fopen(ppm.c_str(), "wb");
                if(!f) return false;
                fprintf(f, "P6\n%d %d\n255\n", size, size);
                for(int y = 0; y < size; y++)
                    for(int x = 0; x < size; x++)
                    {
                        float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
                        const sidelayout &l = layouts[s];
                        rgb c = directioncolour(l.forward + l.left * (1 - 2 * u) + l.up * (1 - 2 * v));
                        unsigned char px[3] = {uchar(c.r), uchar(c.g), uchar(c.b)};
                        fwrite(px, 1, 3, f);
                    }
                fclose(f);
                if(!run("convert side.ppm PNG24:packages/" + base + "_" + sidenames[s] + ".png")) return false;
            }
            return true;
        }

        // A frame into the off-screen target, read back top-down.
        std::vector<unsigned char> frame()
        {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glViewport(0, 0, width, height);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            drawframe();
            return pixels();
        }

        // The view direction through a pixel (top-down) of the last frame.
        vec3f viewray(int x, int y)
        {
            float nx = 2 * (x + 0.5f) / width - 1, ny = 1 - 2 * (y + 0.5f) / height;
            vec4f far = invcamprojmatrix.transform(vec4f(nx, ny, 1, 1));
            return vec3f(far.x / far.w, far.y / far.w, far.z / far.w) - cam.pos;
        }

        void keepshot(const std::vector<unsigned char> &frame, const std::string &name)
        {
            std::string path = testing::TempDir() + name + ".png";
            std::vector<unsigned char> opaque = frame;
            for(size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
            if(SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(opaque.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ABGR8888))
            {
                IMG_SavePNG(s, path.c_str());
                SDL_FreeSurface(s);
            }
        }

        void look(const vec3f &pos, float yaw, float pitch)
        {
            cam.pos = pos;
            cam.yaw = yaw;
            cam.pitch = pitch;
            cam.roll = 0;
            curfov = 90;
        }
    };

    const unsigned char *at(const std::vector<unsigned char> &p, int x, int y) { return &p[(size_t(y) * width + x) * 4]; }
}

// Each side tries "_XX.jpg", then ".png"; a star stands for the side and is
// tried as given; each side that loads nothing is reported once.
TEST_F(Sky, sidesloadjpgthenpngandastarasgiven)
{
    for(const char *side : sidenames) ASSERT_TRUE(makeimage(std::string("skytest/jp_") + side + ".jpg"));
    ASSERT_TRUE(makeimage("skytest/mix_lf.jpg"));
    ASSERT_TRUE(makeimage("skytest/mix_rt.png"));
    ASSERT_TRUE(makeimage("skytest/mix_ft.jpg"));
    ASSERT_TRUE(makeimage("skytest/mix_ft.png", "blue"));
    ASSERT_TRUE(makeimage("skytest/mix_dn.png"));
    ASSERT_TRUE(makeimage("skytest/mix_up.jpg"));
    for(const char *side : {"lf", "ft", "bk", "dn", "up"}) ASSERT_TRUE(makeimage(std::string("skytest/st") + side + "x.jpg"));
    ASSERT_TRUE(makeimage("skytest/strtx.png"));
    const struct
    {
        const char *base;
        const char *want[6];   // the file each side holds, null for the fallback
    } cases[] = {
        {"skytest/jp",
         {"packages/skytest/jp_lf.jpg", "packages/skytest/jp_rt.jpg", "packages/skytest/jp_ft.jpg",
          "packages/skytest/jp_bk.jpg", "packages/skytest/jp_dn.jpg", "packages/skytest/jp_up.jpg"}},
        {"skytest/mix",
         {"packages/skytest/mix_lf.jpg", "packages/skytest/mix_rt.png", "packages/skytest/mix_ft.jpg", nullptr,
          "packages/skytest/mix_dn.png", "packages/skytest/mix_up.jpg"}},
        {"skytest/st*x.jpg",
         {"packages/skytest/stlfx.jpg", nullptr, "packages/skytest/stftx.jpg", "packages/skytest/stbkx.jpg",
          "packages/skytest/stdnx.jpg", "packages/skytest/stupx.jpg"}},
        {"skytest/none", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.base);
        gltexture *set[6] = {};
        consolemark mark;
        loadsky(c.base, set);
        std::vector<std::string> want;
        for(int i = 0; i < 6; i++)
        {
            SCOPED_TRACE(sidenames[i]);
            ASSERT_NE(set[i], nullptr);
            if(c.want[i])
            {
                EXPECT_STREQ(set[i]->name, c.want[i]);
                EXPECT_EQ(set[i]->clamp, 3);
            }
            else
            {
                EXPECT_EQ(set[i], notexture);
                want.push_back(std::string("could not load side ") + sidenames[i] + " of sky texture " + c.base);
            }
        }
        EXPECT_EQ(join(mark.lines()), join(want));
    }

    // Through the map setting, into the sky box's own set.
    consolemark mark;
    runscript("skybox skytest/mix");
    EXPECT_STREQ(skytextures[1]->name, "packages/skytest/mix_rt.png");
    EXPECT_EQ(skytextures[3], notexture);
    EXPECT_EQ(mark.lines().size(), 1u) << join(mark.lines());
}

// Map files and coop edits carry these names: a name that climbs out of the
// packages folder or asks for image commands loads nothing and says why; a
// name that only passes through a folder is normalised and loads.
TEST_F(Sky, hostilenamesloadnothing)
{
    for(const char *side : sidenames) ASSERT_TRUE(makeimage(std::string("skytest/ok_") + side + ".png"));
    ASSERT_TRUE(makeimage("skytest/layer.png"));
    const char *const refused[] = {"../skytest/ok", "skytest/../../skytest/ok", "/tmp/ok", "\\tmp\\ok", "C:/ok",
                                   "<grey>skytest/ok", "skytest/<mad:0.5>ok", "skytest\\..\\..\\x"};
    for(const char *name : refused)
    {
        SCOPED_TRACE(name);
        gltexture sentinel;
        gltexture *set[6];
        for(gltexture *&t : set) t = &sentinel;
        consolemark mark;
        loadsky(name, set);
        for(gltexture *t : set) EXPECT_EQ(t, &sentinel);
        ASSERT_EQ(mark.lines().size(), 1u) << join(mark.lines());
        EXPECT_NE(mark.lines()[0].find(name), std::string::npos) << mark.lines()[0];

        // The cloud layer's name is checked alike.
        gltexture *layer = cloudlayertexture;
        consolemark layermark;
        setsvar("cloudlayer", name);
        EXPECT_EQ(cloudlayertexture, layer);
        EXPECT_EQ(layermark.lines().size(), 1u) << join(layermark.lines());
    }
    gltexture *set[6] = {};
    consolemark mark;
    loadsky("skytest/sub/../ok", set);
    EXPECT_EQ(join(mark.lines()), "");
    EXPECT_STREQ(set[4]->name, "packages/skytest/ok_dn.png");
}

// The cloud layer: ".jpg" then ".png" when the name has no extension, the
// name as given otherwise; it repeats (not clamped).
TEST_F(Sky, cloudlayerfile)
{
    ASSERT_TRUE(makeimage("skytest/layer.png"));
    ASSERT_TRUE(makeimage("skytest/layerj.jpg"));
    ASSERT_TRUE(makeimage("skytest/layerj.png"));
    ASSERT_TRUE(makeimage("skytest/given.tga"));
    const struct
    {
        const char *name, *want;
    } cases[] = {
        {"skytest/layer", "packages/skytest/layer.png"},
        {"skytest/layerj", "packages/skytest/layerj.jpg"},
        {"skytest/layer.png", "packages/skytest/layer.png"},
        {"skytest/given.tga", "packages/skytest/given.tga"},
        {"skytest/missing", nullptr},
        {"skytest/missing.png", nullptr},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        consolemark mark;
        setsvar("cloudlayer", c.name);
        ASSERT_NE(cloudlayertexture, nullptr);
        if(c.want)
        {
            EXPECT_STREQ(cloudlayertexture->name, c.want);
            EXPECT_EQ(cloudlayertexture->clamp, 0);
            EXPECT_EQ(join(mark.lines()), "");
        }
        else
        {
            EXPECT_EQ(cloudlayertexture, notexture);
            EXPECT_EQ(join(mark.lines()), std::string("could not load sky overlay texture ") + c.name + "\n");
        }
    }
}

namespace
{
    struct domemeshread
    {
        std::vector<domevertex> verts;
        std::vector<unsigned short> indices;
    };
    domemeshread readdome()
    {
        domemeshread m;
        m.verts.resize(size_t(domevertcount));
        m.indices.resize(size_t(domeindexcount + domecapindexcount));
        glBindBuffer(GL_ARRAY_BUFFER, domevbuf);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(m.verts.size() * sizeof(domevertex)), m.verts.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, domeibuf);
        glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(m.indices.size() * 2), m.indices.data());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        return m;
    }
}

// The dome's mesh as uploaded, for each shape of its settings.
TEST_F(Sky, fogdomemesh)
{
    static_assert(sizeof(domevertex) == 16, "the dome's vertices are uploaded as 16 bytes");
    const struct
    {
        float clip, height;
        int cap;
        float low, high;
        int verts, dometris, captris, zenithalpha;
    } cases[] = {
        {1, -0.5f, 0, 0, 0.5f, 257, 256, 0, 0},
        {1, -0.5f, 1, 0, 0.5f, 258, 256, 64, 0},
        {1, 1, 1, 0, 0.5f, 257, 256, 0, 0},
        {1, 0, 1, 0.2f, 1, 258, 256, 64, 51},
        // The zenith never gets more alpha than the horizon.
        {1, -0.5f, 0, 0.9f, 0.4f, 257, 256, 0, 102},
        {0.5f, -0.5f, 0, 0, 1, 192, 192, 0, 0},
        {0.5f, -0.5f, 1, 0, 1, 193, 192, 64, 0},
        {0, -0.5f, 1, 0, 1, 65, 0, 64, -1},
        {0, -0.5f, 0, 0, 1, 64, 0, 0, -1},
        {0, 1, 1, 0, 1, 64, 0, 0, -1},
    };
    cleanupsky();
    look(vec3f(512, 512, 512), 0, 0);
    projmatrix.perspective(90, float(width) / height, 1, 2048);
    setcameramatrices(true, false);
    for(const auto &c : cases)
    {
        SCOPED_TRACE("clip " + std::to_string(c.clip) + " height " + std::to_string(c.height) + " cap " + std::to_string(c.cap) +
                     " min " + std::to_string(c.low) + " max " + std::to_string(c.high));
        fogdomeclip = c.clip;
        fogdomeheight = c.height;
        fogdomecap = c.cap;
        fogdomemin = c.low;
        fogdomemax = c.high;
        runscript("fogdomecolour 0x336699");
        drawfogdome(2048);
        EXPECT_EQ(domevertcount, c.verts);
        EXPECT_EQ(domeindexcount / 3, c.dometris);
        EXPECT_EQ(domecapindexcount / 3, c.captris);
        domemeshread m = readdome();
        int horizon = int(c.high * 255), ring = 0;
        for(const domevertex &v : m.verts)
        {
            EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, v.x == 0 && v.y == 0 && v.z < 0 ? v.z * v.z : 1, 1e-4);
            EXPECT_GE(v.z, c.cap && c.height < 1 ? -1e9f : -1e-6f);
            EXPECT_EQ(int(v.r), 0x33);
            EXPECT_EQ(int(v.g), 0x66);
            EXPECT_EQ(int(v.b), 0x99);
            if(v.z == 0)
            {
                ring++;
                EXPECT_EQ(int(v.a), horizon);
            }
            if(v.z == 1) { EXPECT_EQ(int(v.a), c.zenithalpha); }
            // Alpha only grows towards the horizon.
            EXPECT_LE(int(v.a), horizon);
        }
        EXPECT_EQ(ring, 64);
        for(unsigned short i : m.indices) EXPECT_LT(int(i), domevertcount);
        if(c.captris)
        {
            // The cap's centre below the camera.
            const domevertex &centre = m.verts.back();
            EXPECT_FLOAT_EQ(centre.z, -(c.height + 1) / (1 - c.height));
            EXPECT_EQ(int(centre.a), horizon);
        }
    }

    // Built once: the same settings keep the buffers' contents, a changed
    // colour rebuilds them; the fog colour stands in for colour 0.
    runscript("fogdomecolour 0x102030");
    fogdomeclip = 1;
    drawfogdome(2048);
    EXPECT_EQ(readdome().verts[0].r, 0x10);
    runscript("fogdomecolour 0; fogcolour 0x405060");
    drawfogdome(2048);
    EXPECT_EQ(readdome().verts[0].g, 0x50);
    // The GL reset drops the mesh.
    cleanupsky();
    EXPECT_EQ(domevbuf, 0u);
    EXPECT_EQ(domevertcount, 0);
    runscript("fogcolour 0x8099B3");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A box of sides whose every pixel is the colour of its direction: around
// a camera outside the world every pixel of every view shows the colour of
// its own view ray (all six faces, each the right way round and meeting its
// neighbours); turned by `yawsky` the colours turn with it. Inside a world
// with no sky faces nothing of the box is drawn.
TEST_F(Sky, boxfacesmeetaroundthecamera)
{
    ASSERT_TRUE(makedirectionsides("skytest/dir"));
    // Glare would brighten the box over its own colours.
    runscript("skybox skytest/dir; fogdomemax 0; glare 0");
    const struct
    {
        float yaw, pitch;
    } views[] = {{0, 0}, {90, 0}, {180, 0}, {270, 0}, {45, 30}, {0, 89}, {0, -89}, {135, -40}};
    for(int yawsky : {0, 90})
    {
        runscript(("yawsky " + std::to_string(yawsky)).c_str());
        for(const auto &v : views)
        {
            SCOPED_TRACE("yaw " + std::to_string(v.yaw) + " pitch " + std::to_string(v.pitch) + " yawsky " + std::to_string(yawsky));
            look(vec3f(-100, -50, 300), v.yaw, v.pitch);
            std::vector<unsigned char> p = frame();
            if(getenv("KEEPSHOTS")) keepshot(p, "skybox_" + std::to_string(int(v.yaw)) + "_" + std::to_string(int(v.pitch)));
            int bad = 0, checked = 0;
            for(int y = 10; y < height; y += 37)
                for(int x = 10; x < width; x += 41)
                {
                    vec3f d = viewray(x, y);
                    // The box turned by yawsky: world direction d shows the
                    // box's direction d turned back by yawsky.
                    float a = yawsky * float(M_PI) / 180, ca = std::cos(a), sa = std::sin(a);
                    vec3f boxd(d.x * ca - d.y * sa, d.x * sa + d.y * ca, d.z);
                    rgb want = directioncolour(boxd);
                    const unsigned char *got = at(p, x, y);
                    checked++;
                    if(std::abs(got[0] - want.r) > 10 || std::abs(got[1] - want.g) > 10 || std::abs(got[2] - want.b) > 10)
                    {
                        if(bad++ < 5)
                            ADD_FAILURE() << "pixel " << x << "," << y << " got " << int(got[0]) << "," << int(got[1]) << ","
                                          << int(got[2]) << " want " << want.r << "," << want.g << "," << want.b;
                    }
                }
            EXPECT_EQ(bad, 0) << "of " << checked;
        }
    }
    // Inside a solid world no sky face is visible: no box.
    runscript("yawsky 0");
    makeworld(10, facessolid);
    rebuildgeometry(true);
    look(vec3f(500, 500, 500), 0, 0);
    std::vector<unsigned char> p = frame();
    EXPECT_EQ(countcolour(p, 0, 0, width, height, 0, 0, 0, 0), width * height);
    // Edit mode draws the whole box from inside too.
    editmode = true;
    p = frame();
    editmode = false;
    EXPECT_EQ(countcolour(p, 0, 0, width, height, 0, 0, 0, 0), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The shipped sky over the team map's open courtyard, from its player
// start, all round: the sky box above the hills, the cloud layer and the
// fog dome each change the sky, none of it the fallback texture's magenta;
// KEEPSHOTS keeps the four views.
TEST_F(Sky, shippedskyoverashippedmap)
{
    ASSERT_TRUE(readmapfile("twinbastion"));
    mainmenu = 0;
    // Over the block in the middle of the courtyard, whose walls rise 144
    // above its floor and whose top is sky.
    const vec3f eye(512, 512, 560);
    consolemark mark;
    runscript("skybox skies/glimmer; cloudlayer skies/cloudlayer; cloudbox skies/glimmerclouds");
    EXPECT_EQ(join(mark.lines()), "");
    for(int yaw : {0, 90, 180, 270})
    {
        SCOPED_TRACE("yaw " + std::to_string(yaw));
        look(eye, float(yaw), 50);
        runscript("cloudlayer skies/cloudlayer; fogdomemax 0.8; fogdomemin 0.3; fogdomecolour 0xD0D8E0");
        std::vector<unsigned char> all = frame();
        if(getenv("KEEPSHOTS")) keepshot(all, "shippedsky_" + std::to_string(yaw));
        // Under Mesa's software renderer the sky of each view is drawn.
        int magenta = 0;
        for(int y = 0; y < height / 3; y++)
            for(int x = 0; x < width; x++)
            {
                const unsigned char *q = at(all, x, y);
                if(q[0] > 200 && q[1] < 60 && q[2] > 200) magenta++;
            }
        EXPECT_EQ(magenta, 0);
        runscript("cloudlayer \"\"; fogdomemax 0");
        std::vector<unsigned char> bare = frame();
        if(getenv("KEEPSHOTS")) keepshot(bare, "bare_" + std::to_string(yaw));
        runscript("cloudlayer skies/cloudlayer");
        if(getenv("KEEPSHOTS")) keepshot(frame(), "layer_" + std::to_string(yaw));
        runscript("cloudlayer \"\"; fogdomemax 0.8");
        if(getenv("KEEPSHOTS")) keepshot(frame(), "dome_" + std::to_string(yaw));
        runscript("cloudlayer \"\"; fogdomemax 0");
        int bluer = 0, differ = 0;
        for(int y = 0; y < height / 3; y++)
            for(int x = 0; x < width; x++)
            {
                const unsigned char *q = at(bare, x, y), *c = at(all, x, y);
                if(q[2] > q[0] + 30) bluer++;
                if(std::abs(q[0] - c[0]) + std::abs(q[1] - c[1]) + std::abs(q[2] - c[2]) > 12) differ++;
            }
        // The bare box is blue sky over much of the top third, and the
        // layer and the dome change a good share of it.
        EXPECT_GT(bluer, width * height / 3 / 4);
        EXPECT_GT(differ, width * height / 3 / 8);
    }
    // A cloud layer of height 0 is not drawn.
    look(eye, 0, 50);
    runscript("cloudlayer \"\"; fogdomemax 0");
    std::vector<unsigned char> nolayer = frame();
    runscript("cloudlayer skies/cloudlayer");
    EXPECT_NE(frame(), nolayer);
    runscript("cloudheight 0");
    EXPECT_EQ(frame(), nolayer);
    runscript("cloudheight 0.2; cloudlayer \"\"");

    // The editor sees the sky faces outlined in purple, and the whole box.
    look(eye, 0, 50);
    auto purple = [](const std::vector<unsigned char> &p) { return countcolour(p, 0, 0, width, height, 128, 0, 128, 3); };
    EXPECT_EQ(purple(frame()), 0);
    editmode = true;
    std::vector<unsigned char> edit = frame();
    editmode = false;
    if(getenv("KEEPSHOTS")) keepshot(edit, "editsky");
    EXPECT_GT(purple(edit), width / 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A new map's open floor, looking just above the horizon all round: the
// shipped sky box meets itself at every side, and the fog dome tints the
// sky most at the horizon and less and less above it.
TEST_F(Sky, fogdomegrowstowardsthehorizon)
{
    ASSERT_TRUE(createemptymap(10, true, nullptr, true));
    mainmenu = 0;
    EXPECT_STREQ(skybox, "skies/glimmer");
    for(int yaw : {0, 90, 180, 270})
    {
        SCOPED_TRACE("yaw " + std::to_string(yaw));
        look(vec3f(512, 512, 530), float(yaw), 20);
        runscript("fogdomemax 0");
        std::vector<unsigned char> bare = frame();
        runscript("fogdomemax 1; fogdomemin 0; fogdomeheight -0.5; fogdomecolour 0xFF4000");
        std::vector<unsigned char> dome = frame();
        if(getenv("KEEPSHOTS"))
        {
            keepshot(bare, "horizon_" + std::to_string(yaw));
            keepshot(dome, "horizondome_" + std::to_string(yaw));
        }
        // The dome's red along rows from high in the view down to just
        // above the horizon (the horizon lies below the middle).
        float last = -1;
        for(int y : {20, height / 5, height * 2 / 5})
        {
            float red = 0;
            for(int x = 0; x < width; x++) red += at(dome, x, y)[0] - at(bare, x, y)[0];
            red /= width;
            EXPECT_GT(red, last + 5) << "row " << y;
            last = red;
        }
        EXPECT_GT(last, 60);
    }
    // fogdomemax 0 hides the dome whatever the others say: nothing is
    // built, nothing changes.
    look(vec3f(512, 512, 530), 0, 20);
    runscript("fogdomemax 0; fogdomemin 0");
    std::vector<unsigned char> bare = frame();
    cleanupsky();
    runscript("fogdomemin 0.8; fogdomeclip 0.5; fogdomecolour 0xFF4000");
    EXPECT_EQ(frame(), bare);
    EXPECT_EQ(domevbuf, 0u);
    EXPECT_EQ(domevertcount, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
