// Grass on a real GL: lit_room's grass patch grows rows of blades at fixed
// multiples of the step, each row index taking its offset entry mod 32;
// the tint, the debug switch and a sway period of 0; a field of more quads
// than the shared indices address; and the patch in a whole frame, kept as
// "grass_lit_room.png" in the test's scratch folder.
#include "ui/hudcanvas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "effects/grass.h"
#include "gl/glemu.h"
#include "gl/slots.h"
#include "gl/texture.h"
#include "lighting/maplighting.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/occlusion.h"
#include "render/scenecanvas.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "world/mapfile.h"
#include "world/testworld.h"

using namespace hudcanvas;

namespace
{
    const std::string source = GLIMMERHAVN_SOURCE;

    // The patch of lit_room whose slot grows grass: x and y 256..304 on the
    // floor at z 64.
    const float patchlow = 256, patchhigh = 304, floorz = 64;

    // A row of one sector: its index k (the row lies at k times the step
    // along the sector's direction) and the blade offset the row took.
    struct rowkey
    {
        int sector;
        long k;
        bool operator<(const rowkey &o) const { return sector != o.sector ? sector < o.sector : k < o.k; }
    };

    class Grass : public TestWorldHome
    {
    protected:
        scenecanvas scene;
        physobj &cam = scene.cam;
        int oldmillis = 0;

        void SetUp() override
        {
            REQUIRE_CANVAS();
            makehome("grass_", "packages/base");
            oldmillis = gamemillis;
            ASSERT_TRUE(scene.begin());
            if(!notexture) notexture = loadtexture("packages/textures/notexture.png", 0, true, false);
            ASSERT_EQ(system(("cp '" + source + "/tests/data/packages/base/lit_room.ogz' '" + source +
                              "/tests/data/packages/base/lit_room.cfg' '" + home + "/packages/base/'").c_str()),
                      0);
            ASSERT_TRUE(readmapfile("lit_room"));
            mainmenu = 0;
            runscript("hidehud 1; grass 1; dbggrass 0; grassdist 256; grassstep 2; grasstaper 0.2; grassheight 4");
        }

        void TearDown() override
        {
            gamemillis = oldmillis;
            runscript("hidehud 0; grass 0; dbggrass 0; grassdist 256; grassstep 2; grasstaper 0.2; grassheight 4; "
                      "grassanimmillis 3000; grasscolour 0xFFFFFF");
            scene.end();
            TestWorldHome::TearDown();
        }

        void look(const vec3f &pos, float yaw, float pitch)
        {
            cam.pos = pos;
            cam.yaw = yaw;
            cam.pitch = pitch;
            cam.roll = 0;
            curfov = 90;
        }

        // A whole frame (which generates the grass) read back top-down.
        std::vector<unsigned char> frame()
        {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glViewport(0, 0, width, height);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            drawframe();
            return pixels();
        }

        std::string keepshot(const std::vector<unsigned char> &frame, const std::string &name)
        {
            std::string path = home + "/../" + name + ".png";
            std::vector<unsigned char> opaque = frame;
            for(size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
            if(SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(opaque.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ABGR8888))
            {
                IMG_SavePNG(s, path.c_str());
                SDL_FreeSurface(s);
            }
            return path;
        }

        // The grass texture of the patch's slot, as the generator loaded it.
        const gltexture *grasstexture()
        {
            for(const texslot *s : slots) if(s->autograss && s->grasstex) return s->grasstex;
            return nullptr;
        }

        // Per row of this frame's blades: the offset its blades start the
        // strip at (the texture coordinate less the part the position
        // gives). A row is found from its quads' ground corners, which lie
        // on one row plane of exactly one sector ahead of the camera (the
        // opposite sector shares its planes behind the camera).
        std::map<rowkey, std::vector<float>> rowoffsets()
        {
            std::map<rowkey, std::vector<float>> rows;
            const gltexture *t = grasstexture();
            EXPECT_NE(t, nullptr);
            if(!t) return rows;
            float s = grassstep, texscale = t->h * grassscale / float(grassheight * t->w);
            const growarray<bladevertex> &v = grassvertices();
            for(int q = 0; q + 3 < v.length; q += 4)
            {
                const vec3f &l = v[q + 2].pos, &r = v[q + 3].pos;
                if(l.dist(r) < 0.05f) continue;
                int found = 0;
                for(int i = 0; i < 8; i++)
                {
                    const vec3f &d = grasssectors[i].dir;
                    float tl = d.dot(l), tr = d.dot(r);
                    if(std::fabs(tl - tr) > 1e-3f || d.dot(l - cam.pos) <= 0) continue;
                    long k = std::lround(tl / s);
                    EXPECT_NEAR(tl, k * s, 2e-3f) << "a row off the step's multiples in sector " << i;
                    // Clipped to its sector: inside both bounding planes.
                    const grasssector &w = grasssectors[i];
                    for(const vec3f *p : {&l, &r})
                    {
                        EXPECT_LE(w.bound1.dot3(*p) + w.bound1.w, 1e-2f) << "sector " << i;
                        EXPECT_LE(w.bound2.dot3(*p) + w.bound2.w, 1e-2f) << "sector " << i;
                    }
                    vec3f tc = vec3f(0, 0, 1).cross(d) * texscale;
                    rows[{i, k}].push_back(v[q + 2].tc.x - tc.dot(l));
                    rows[{i, k}].push_back(v[q + 3].tc.x - tc.dot(r));
                    found++;
                }
                EXPECT_EQ(found, 1) << "quad " << q / 4;
            }
            return rows;
        }
    };

    const unsigned char *at(const std::vector<unsigned char> &p, int x, int y) { return &p[(size_t(y) * width + x) * 4]; }

    // Pixels of two frames that differ clearly.
    int differing(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
    {
        int n = 0;
        for(size_t i = 0; i + 3 < a.size(); i += 4)
            if(std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24) n++;
        return n;
    }
}

// From east of the patch, looking across it, its rows fall into sectors 0
// (rows ahead of the world's origin, k > 0) and 1 (behind it, k < 0). Every
// blade's ground corners lie on a multiple of the step; moving the camera
// by less than a step keeps the rows and their offsets; rows 32 apart share
// their offset, also between a negative row and a positive one.
TEST_F(Grass, rowsstayputandtakeentrykmod32)
{
    runscript("grassstep 1; grassanimmillis 0");
    look(vec3f(330, 230, 80), 45, -20);
    frame();
    ASSERT_GT(grassbatches().length, 0);
    std::map<rowkey, std::vector<float>> a = rowoffsets();
    look(vec3f(330.37f, 230.55f, 80.2f), 45, -20);
    frame();
    std::map<rowkey, std::vector<float>> b = rowoffsets();

    // Each row's blades all start the strip at one offset.
    std::map<rowkey, float> offset;
    for(const auto *rows : {&a, &b})
        for(const auto &row : *rows)
            for(float o : row.second) EXPECT_NEAR(o, row.second[0], 1e-3f) << row.first.sector << " " << row.first.k;
    int kept = 0;
    for(const auto &row : a)
    {
        offset[row.first] = row.second[0];
        auto other = b.find(row.first);
        if(other == b.end()) continue;
        kept++;
        EXPECT_NEAR(other->second[0], row.second[0], 1e-3f) << "row " << row.first.k << " moved its blades";
    }
    EXPECT_GT(kept, 40) << "too few rows in both views";

    int sectors[8] = {}, samepairs = 0, crossing = 0;
    for(const auto &row : offset) sectors[row.first.sector]++;
    EXPECT_GT(sectors[0], 10);
    EXPECT_GT(sectors[1], 10);
    for(const auto &x : offset)
        for(const auto &y : offset)
        {
            long dk = y.first.k - x.first.k;
            if(dk <= 0 || dk % 32) continue;
            samepairs++;
            if((x.first.k < 0) != (y.first.k < 0)) crossing++;
            EXPECT_NEAR(x.second, y.second, 1e-3f) << "rows " << x.first.k << " and " << y.first.k;
        }
    EXPECT_GT(crossing, 5) << "no negative row paired with a positive one";
    EXPECT_GT(samepairs, crossing);
    // The 32 entries differ: consecutive rows do not all share one.
    int distinct = 0;
    float last = -1;
    for(const auto &row : offset)
    {
        if(row.first.sector != 0) continue;
        if(std::fabs(row.second - last) > 1e-4f) distinct++;
        last = row.second;
    }
    EXPECT_GT(distinct, sectors[0] / 2);
}

// The tint and its fallback, as the blades carry it.
TEST_F(Grass, tintreadsbackandcolourstheblades)
{
    struct
    {
        int set, readback;
    } cases[] = {{0, 0xFFFFFF}, {0x336699, 0x336699}, {0xFFFFFF, 0xFFFFFF}};
    look(vec3f(330, 230, 80), 45, -20);
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.set);
        setvar("grasscolour", c.set);
        EXPECT_EQ(grasscolour, c.readback);
        frame();
        const growarray<bladevertex> &v = grassvertices();
        ASSERT_GT(v.length, 0);
        for(const bladevertex &b : v)
        {
            ASSERT_EQ(b.colour[0], (c.readback >> 16) & 0xFF);
            ASSERT_EQ(b.colour[1], (c.readback >> 8) & 0xFF);
            ASSERT_EQ(b.colour[2], c.readback & 0xFF);
        }
    }
    setvar("grasscolour", 0xFFFFFF);
}

// A sway period of 0 keeps the blades upright instead of dividing by zero;
// the default period sways the tops.
TEST_F(Grass, swayperiodzerostandsstill)
{
    look(vec3f(330, 230, 80), 45, -20);
    gamemillis = 4321;
    struct
    {
        int period;
        bool sways;
    } cases[] = {{0, false}, {3000, true}};
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.period);
        setvar("grassanimmillis", c.period);
        gamemillis += 500;
        frame();
        const growarray<bladevertex> &v = grassvertices();
        ASSERT_GT(v.length, 0);
        int swayed = 0;
        for(int q = 0; q + 3 < v.length; q += 4)
        {
            for(int k = 0; k < 4; k++)
            {
                const bladevertex &b = v[q + k];
                ASSERT_TRUE(std::isfinite(b.pos.x) && std::isfinite(b.pos.y) && std::isfinite(b.pos.z));
                ASSERT_TRUE(std::isfinite(b.tc.x) && std::isfinite(b.tc.y));
            }
            // Tops (0 right, 1 left) over the ground corners (3 right, 2 left).
            if(std::fabs(v[q].tc.x - v[q + 3].tc.x) > 1e-4f || std::fabs(v[q + 1].tc.x - v[q + 2].tc.x) > 1e-4f) swayed++;
        }
        if(c.sways) EXPECT_GT(swayed, v.length / 8);
        else EXPECT_EQ(swayed, 0);
    }
    setvar("grassanimmillis", 3000);
}

// Blades keep their height out to the taper's fraction of the distance,
// then shrink and fade; with a taper of 1 none shrinks, with 0 they shrink
// from the camera outward.
TEST_F(Grass, tapershrinksfarblades)
{
    look(vec3f(330, 230, 80), 45, -20);
    runscript("grassdist 200");
    struct
    {
        float taper;
        bool shrinks;
    } cases[] = {{1, false}, {0, true}, {0.2f, true}};
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.taper);
        grasstaper = c.taper;
        frame();
        const growarray<bladevertex> &v = grassvertices();
        ASSERT_GT(v.length, 0);
        // Height and alpha per ground distance from the camera.
        std::vector<std::pair<float, std::pair<float, int>>> blades;
        for(int q = 0; q + 3 < v.length; q += 4)
        {
            vec3f ground = v[q + 2].pos;
            float d = vec3f(ground.x - cam.pos.x, ground.y - cam.pos.y, 0).magnitude();
            blades.push_back({d, {v[q + 1].pos.z - ground.z, v[q + 1].colour[3]}});
        }
        std::sort(blades.begin(), blades.end());
        int full = 0;
        for(const auto &b : blades) if(std::fabs(b.second.first - grassheight) < 1e-3f) full++;
        if(!c.shrinks)
        {
            EXPECT_EQ(full, int(blades.size()));
            for(const auto &b : blades) EXPECT_EQ(b.second.second, 255);
            continue;
        }
        // From the camera outwards, blades get shorter and fainter: the
        // nearest quarter stands above the farthest quarter.
        size_t quarter = blades.size() / 4;
        ASSERT_GT(quarter, 0u);
        float nearh = 0, farh = 0;
        for(size_t i = 0; i < quarter; i++)
        {
            nearh += blades[i].second.first;
            farh += blades[blades.size() - 1 - i].second.first;
            EXPECT_LE(blades[blades.size() - 1 - i].second.second, 255 * blades[blades.size() - 1 - i].second.first / grassheight + 1);
        }
        EXPECT_GT(nearh, farh * 1.1f);
        if(c.taper == 0) EXPECT_EQ(full, 0);
    }
}

// With the debug switch the blades are made but the frame is the frame
// without grass; without it they show.
TEST_F(Grass, debugswitchgeneratesbutdrawsnothing)
{
    look(vec3f(330, 230, 80), 45, -20);
    runscript("grass 0");
    std::vector<unsigned char> none = frame();
    runscript("grass 1; dbggrass 1");
    std::vector<unsigned char> debug = frame();
    EXPECT_GT(grassbatches().length, 0);
    EXPECT_GT(grassvertices().length, 0);
    runscript("dbggrass 0");
    std::vector<unsigned char> drawn = frame();
    EXPECT_EQ(differing(none, debug), 0);
    EXPECT_GT(differing(none, drawn), 2000);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Rebuilding the arrays drops the batches that point into their faces: a
// water pass drawn before the next generation (the minimap's) reads none.
TEST_F(Grass, batchesgowiththearrays)
{
    look(vec3f(330, 230, 80), 45, -20);
    frame();
    ASSERT_GT(grassbatches().length, 0);
    rebuildgeometry(true);
    EXPECT_EQ(grassbatches().length, 0);
    inreflection = true;
    reflectheight = 100;
    rendergrass();
    inreflection = false;
    reflectheight = 1e16f;
    frame();
    EXPECT_GT(grassbatches().length, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A field of one face far wider than the room, rows half a unit apart out
// to 2000: more quads than the shared index buffer addresses. The nearest
// rows of the last sectors come after the first 16,384 quads; they are drawn
// all the same, as fully as a face that holds only them.
TEST_F(Grass, quadsbeyondtheindexbufferaredrawn)
{
    // One frame of the map first, as the game draws before any grass: the
    // arrays and the shaders they use are made.
    look(vec3f(330, 230, 80), 45, -20);
    frame();
    runscript("grassstep 0.5; grassdist 2000; grasstaper 1; grassanimmillis 0; fog 100000");
    int meadow = -1;
    for(const vslot *v : vslots) if(v->slot && v->slot->autograss) { meadow = v->index; break; }
    ASSERT_GE(meadow, 0);
    lookupvslot(meadow, true);

    // A square face of edge 2 * half around (x, y) at z 0, wound as the
    // builder winds upward faces.
    auto field = [&](float x, float y, float half) {
        grassface g;
        g.corners[0] = vec3f(x - half, y - half, 0);
        g.corners[1] = vec3f(x + half, y - half, 0);
        g.corners[2] = vec3f(x + half, y + half, 0);
        g.corners[3] = vec3f(x - half, y + half, 0);
        g.cornercount = 4;
        g.lmuplane = vec4f(0, 0, 0, 0.5f);
        g.lmvplane = vec4f(0, 0, 0, 0.5f);
        g.plane = vec4f(0, 0, 1, 0);
        g.centre = vec3f(x, y, 0);
        g.radius = half * std::sqrt(2.0f);
        g.lowz = g.highz = 0;
        g.slotindex = ushort(meadow);
        g.lightmapid = 2;
        return g;
    };
    // Towards the middle of sector 7 (67.5 degrees), from 6 above.
    const vec3f eye(0, 0, 6);
    const float yaw = -22.5f;
    look(eye, yaw, -20);
    vertexarray va;
    va.occlusionstate = 0;
    va.viewdistance = 0;
    va.origin = ivec3(-4096, -4096, -64);
    va.size = 8192;
    vertexarray *savedvisible = visiblevas;
    auto draw = [&]() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        farplane = 4096;
        projmatrix.perspective(60, float(width) / height, nearplane, farplane);
        setcameramatrices(true, false);
        calcfrustumplanes();
        visiblevas = &va;
        glEnable(GL_DEPTH_TEST);
        generategrass();
        rendergrass();
        visiblevas = savedvisible;
        return pixels();
    };
    auto lit = [&](const std::vector<unsigned char> &p) {
        int n = 0;
        for(int y = height / 2; y < height; y++)
            for(int x = width / 4; x < width * 3 / 4; x++)
            {
                const unsigned char *c = at(p, x, y);
                if(c[0] + c[1] + c[2] > 30) n++;
            }
        return n;
    };
    // Only the rows ahead within 40 units of the camera: the reference.
    vec3f ahead(-std::sin(yaw * float(M_PI / 180)), std::cos(yaw * float(M_PI / 180)), 0);
    va.grassfaces.add(field(ahead.x * 20, ahead.y * 20, 20));
    std::vector<unsigned char> near = draw();
    int nearquads = grassvertices().length / 4;
    ASSERT_GT(nearquads, 0);
    ASSERT_LT(nearquads, int(maxquads));
    va.grassfaces.shrink(0);
    va.grassfaces.add(field(0, 0, 2000));
    std::vector<unsigned char> wide = draw();
    ASSERT_EQ(grassbatches().length, 1);
    EXPECT_GT(grassbatches()[0].quadcount, int(maxquads) * 3 / 2);
    keepshot(near, "grass_near");
    keepshot(wide, "grass_wide");
    int nearlit = lit(near), widelit = lit(wide);
    EXPECT_GT(nearlit, width * height / 20);
    EXPECT_GE(widelit, nearlit * 9 / 10);
    // Where the near face shows blades, the wide one does too.
    int missing = 0;
    for(int y = height / 2; y < height; y++)
        for(int x = width / 4; x < width * 3 / 4; x++)
        {
            const unsigned char *n = at(near, x, y), *w = at(wide, x, y);
            if(n[0] + n[1] + n[2] > 60 && w[0] + w[1] + w[2] < 20) missing++;
        }
    EXPECT_LT(missing, nearlit / 50);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    va.grassfaces.shrink(0);
    runscript("fog 4000");
}

// The patch in a whole frame from the sunlit side: blades rise over the
// patch and stand out from the floor where it lies.
TEST_F(Grass, litroompatchinaframe)
{
    look(vec3f(330, 230, 80), 45, -20);
    runscript("grass 0");
    std::vector<unsigned char> bare = frame();
    runscript("grass 1");
    std::vector<unsigned char> grown = frame();
    std::string shot = keepshot(grown, "grass_lit_room");
    keepshot(bare, "grass_lit_room_bare");
    printf("screenshot: %s\n", shot.c_str());
    EXPECT_GT(differing(bare, grown), 5000);
    // The blades are green where they changed the frame.
    long greener = 0, changed = 0;
    for(size_t i = 0; i + 3 < grown.size(); i += 4)
    {
        int d = std::abs(grown[i] - bare[i]) + std::abs(grown[i + 1] - bare[i + 1]) + std::abs(grown[i + 2] - bare[i + 2]);
        if(d <= 24) continue;
        changed++;
        if(grown[i + 1] > grown[i] && grown[i + 1] > grown[i + 2]) greener++;
    }
    EXPECT_GT(greener, changed * 3 / 4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
