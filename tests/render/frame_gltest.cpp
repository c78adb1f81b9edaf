// A whole game frame of a new map, and the HUD: its size and crosshair,
// the damage screen, the statistics lines and clock read back by tesseract,
// and the crosshair slots.
#include "ui/hudcanvas.h"

#include <ctime>
#include <set>

#include "edit/editmode.h"
#include "game/session.h"
#include "game/players.h"
#include "gl/shader.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "render/scenecanvas.h"
#include "render/va.h"
#include "shared/stream.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "ui/menus.h"
#include "world/testworld.h"
#include "world/worldops.h"

using namespace hudcanvas;

namespace
{
    // The shipped sky box (the default of every map) above the horizon:
    // clearly more blue than red or green.
    bool skycolour(const unsigned char *p) { return p[2] > p[0] + 25 && p[2] > p[1] + 10; }

    class FrameAndHud : public TestWorldHome
    {
    protected:
        scenecanvas scene;
        physobj &cam = scene.cam;
        int oldmillis = 0, oldtotal = 0;
        bool oldedit = false;

        void SetUp() override
        {
            REQUIRE_CANVAS();
            makehome("frame_", "media/map");
            oldedit = editmode;
            oldmillis = gamemillis;
            oldtotal = totalmillis;
            // As the start-up leaves it: the frame-rate history filled.
            resetfpshistory();
            ASSERT_TRUE(scene.begin());
        }

        void TearDown() override
        {
            editmode = oldedit;
            gamemillis = oldmillis;
            totalmillis = oldtotal;
            damageblendmillis = 0;
            runscript("wallclock 0; hidestats 0; crosshairsize 15; conscale 0.33");
            scene.end();
            TestWorldHome::TearDown();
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

        // What tesseract reads in the frame enlarged twice by ImageMagick:
        // the HUD's small digits are read more surely there.
        static const unsigned char *at(const std::vector<unsigned char> &p, int x, int y)
        {
            return &p[(size_t(y) * width + x) * 4];
        }
    };
}

// A new map seen from a player's eye above its floor: the floor in the
// lower half, the sky above; not one colour.
TEST_F(FrameAndHud, newmapshowsthefloorunderthesky)
{
    ASSERT_TRUE(createemptymap(10, true, nullptr, true));
    mainmenu = 0;
    ASSERT_GT(vertexarraycount, 0);
    cam.pos = vec3f(300, 300, float(mapsize / 2) + 14);
    cam.yaw = 45;
    cam.pitch = -10;
    cam.roll = 0;
    curfov = 100;
    std::vector<unsigned char> p = frame();
    std::set<std::vector<int>> colours;
    for(size_t i = 0; i < p.size(); i += 4 * 97) colours.insert({p[i], p[i + 1], p[i + 2]});
    EXPECT_GT(colours.size(), 10u);
    // The sky is the map's sky box; the floor is lit, not black.
    const unsigned char *sky = at(p, width / 2, 20), *floor = at(p, width / 2, height - 20);
    EXPECT_TRUE(skycolour(sky)) << int(sky[0]) << "," << int(sky[1]) << "," << int(sky[2]);
    EXPECT_FALSE(skycolour(floor));
    EXPECT_GT(floor[0] + floor[1] + floor[2], 150);
    EXPECT_FALSE(floor[0] == sky[0] && floor[1] == sky[1] && floor[2] == sky[2]);
    EXPECT_GT(worldtrisdrawn, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// As the main loop draws it once the menu is closed: the local player
// placed by the map start, the camera made from that player, then the
// frame. Looking level from the eye, the sky fills the top half and the
// floor the bottom half.
TEST_F(FrameAndHud, newmapseenfromtheplayerseye)
{
    game::createlocalplayer();
    dynent *player = game::dynentbyindex(0);
    ASSERT_NE(player, nullptr);
    dynent *oldlocal = localplayer;
    localplayer = player;
    ASSERT_TRUE(createemptymap(10, true, nullptr, true));
    // No player starts: the world's centre, standing on the floor.
    EXPECT_NEAR(player->pos.x, 512, 1);
    EXPECT_NEAR(player->pos.y, 512, 1);
    EXPECT_GT(player->pos.z, 512);
    EXPECT_LT(player->pos.z, 512 + 2 * player->eyeheight);
    player->yaw = 30;
    player->pitch = 0;
    player->roll = 0;
    curcamera = nullptr;
    updatecamera();
    EXPECT_EQ(curcamera, player);
    std::vector<unsigned char> p = frame();
    localplayer = oldlocal;
    int sky = 0, floor = 0;
    for(int x = 0; x < width; x += 16)
    {
        const unsigned char *up = at(p, x, height / 4), *down = at(p, x, height * 3 / 4);
        if(skycolour(up)) sky++;
        if(down[0] + down[1] + down[2] > 150 && !skycolour(down)) floor++;
    }
    // The console's lines at the top left may cover some of the sky.
    EXPECT_GT(sky, width / 16 * 3 / 4);
    EXPECT_EQ(floor, width / 16);
    EXPECT_GT(worldtrisdrawn, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The HUD keeps at least 640 x 480 units: the crosshair (crosshairsize /
// 900 of the HUD width) is centred and scaled with it.
TEST_F(FrameAndHud, hudsizeandcrosshair)
{
    runscript("crosshairsize 50; hidestats 1");
    struct sizecase
    {
        int sw, sh, hudw;
    };
    const sizecase cases[] = {{1280, 720, 1280}, {600, 400, 720}, {400, 600, 640}};
    for(const sizecase &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh);
        screenw = c.sw;
        screenh = c.sh;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawhud();
        std::vector<unsigned char> p = pixels();
        // The lit box of the crosshair, in the screen's rows (the viewport
        // is the bottom-left corner of the target).
        int x1 = width, y1 = height, x2 = -1, y2 = -1;
        // Only near the middle: the console's lines are at the top.
        for(int y = height - c.sh / 2 - 40; y < height - c.sh / 2 + 40; y++)
            for(int x = c.sw / 2 - 40; x < c.sw / 2 + 40; x++)
            {
                const unsigned char *q = at(p, x, y);
                if(q[0] + q[1] + q[2] < 3 * 100) continue;
                x1 = minimum(x1, x);
                x2 = maximum(x2, x);
                y1 = minimum(y1, y);
                y2 = maximum(y2, y);
            }
        ASSERT_GE(x2, 0);
        float size = c.hudw * 50 / 900.0f * c.sw / c.hudw;
        float cx = (x1 + x2 + 1) / 2.0f, cy = (y1 + y2 + 1) / 2.0f - (height - c.sh);
        EXPECT_NEAR(cx, c.sw / 2.0f, 1.5f);
        EXPECT_NEAR(cy, c.sh / 2.0f, 1.5f);
        // The ring's outer edge lies a little inside the image.
        EXPECT_NEAR(x2 - x1 + 1, size * 27 / 64, 2.5f);
    }
}

// 500 points of damage: a red screen at once, 700 ms of it (clamped to
// 100 x 7), gone after 800 ms.
TEST_F(FrameAndHud, damagescreenfades)
{
    runscript("hidestats 1");
    gamemillis = 10000;
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawhud();
    std::vector<unsigned char> before = pixels();
    damageblend(500);
    EXPECT_EQ(damageblendmillis, 10700);
    glClear(GL_COLOR_BUFFER_BIT);
    drawhud();
    std::vector<unsigned char> hurt = pixels();
    const unsigned char *edge = at(hurt, 10, 10), *plain = at(before, 10, 10);
    EXPECT_GT(edge[0], plain[0]);
    EXPECT_LT(edge[1], plain[1]);
    gamemillis += 800;
    glClear(GL_COLOR_BUFFER_BIT);
    drawhud();
    EXPECT_TRUE(pixels() == before);
}

// In edit mode the two statistics lines and the 12-hour clock with
// seconds, read back by tesseract.
TEST_F(FrameAndHud, statisticslinesandclock)
{
    ASSERT_TRUE(hastesseract()) << "tesseract-ocr is needed (scripts/setup.sh installs it)";
    ASSERT_TRUE(createemptymap(10, true, nullptr, true));
    editmode = true;
    runscript("wallclock 1; wallclock24 0; wallclocksecs 1; conscale 0.6");
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    time_t start = time(nullptr);
    drawhud();
    time_t end = time(nullptr);
    std::string text = ocr("hudstats") + "\n" + ocr("hudstatsx2", "-resize 200%");
    for(const char *word : {"wtr:", "wvt:", "evt:", "eva:", "ond:", "va:", "gl:", "oq:"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in: " << text;
    char va[32];
    snprintf(va, sizeof(va), "va:%d ", vertexarraycount);
    EXPECT_NE(text.find(va), std::string::npos) << text;
    // The clock is read at a time of the test's choosing, 5:23:45 in the
    // morning: tesseract misreads some of this font's digit pairs (a 7 as a
    // slash and a 7, 11 as 1ll), so a clock read at whatever time the test
    // runs fails now and then. The clock counts on from the first frame's
    // time with the frame clock, which this test moves on by whole seconds.
    struct tm target;
    localtime_r(&start, &target);
    target.tm_hour = 5;
    target.tm_min = 23;
    target.tm_sec = 45;
    target.tm_isdst = -1;
    time_t want = mktime(&target);
    if(want <= end) want += 24 * 3600;
    totalmillis += int(want - start) * 1000;
    glClear(GL_COLOR_BUFFER_BIT);
    drawhud();
    // The clock stands at the height of the statistics lines, across the
    // screen from them: read alone, the right quarter of the frame, it is
    // not run into their words. It is read at two sizes, as tesseract now
    // and then puts a stray letter into one reading: the clock is there when
    // either holds it. tesseract also splits the clock at a colon, and reads
    // a thin 1 as a letter l or I and 0 as the letter O.
    std::string corner = "-crop " + std::to_string(width / 4) + "x" + std::to_string(height) + "+" +
                         std::to_string(width - width / 4) + "+0 +repage";
    std::string clocktext = ocr("hudclock", corner + " -resize 200%") + "\n" + ocr("hudclock", corner + " -resize 300%");
    std::string joined;
    for(char c : clocktext)
    {
        if(c == ' ') continue;
        if(c == 'l' || c == 'I' || c == '|') c = '1';
        if(c == 'O') c = '0';
        joined += c;
    }
    bool found = false;
    std::string tried;
    for(time_t t = want - 1; t <= want + (end - start); t++)
    {
        std::string clock = commandoutput("date -d @" + std::to_string((long long)t) + " +%-I:%M:%S%p | tr A-Z a-z");
        while(!clock.empty() && (clock.back() == '\n' || clock.back() == ' ')) clock.pop_back();
        tried += clock + " ";
        if(!clock.empty() && joined.find(clock) != std::string::npos) found = true;
    }
    EXPECT_TRUE(found) << "clock " << tried << "in: " << clocktext;
}

// Crosshair slots: a missing image leaves the slot's default, slots outside
// 0..3 have no name, and the configuration gets the loaded slots back.
TEST_F(FrameAndHud, crosshairslots)
{
    runscript("loadcrosshair missing.png 1");
    EXPECT_STREQ(getcrosshairname(1), "data/teammate.png");
    char *seven = runscriptstr("getcrosshair 7");
    ASSERT_NE(seven, nullptr);
    EXPECT_STREQ(seven, "");
    delete[] seven;
    char *one = runscriptstr("getcrosshair 1");
    EXPECT_STREQ(one, "data/teammate.png");
    delete[] one;
    runscript("loadcrosshair data/hit.png 3");
    stream *f = openscratchfile("crosshairs.cfg");
    ASSERT_NE(f, nullptr);
    writecrosshairs(f);
    ASSERT_TRUE(f->seek(0, SEEK_SET));
    char buf[512] = {};
    f->read(buf, sizeof(buf) - 1);
    delete f;
    std::string written = buf;
    EXPECT_NE(written.find("loadcrosshair \"data/teammate.png\" 1\n"), std::string::npos) << written;
    EXPECT_NE(written.find("loadcrosshair \"data/hit.png\" 3\n"), std::string::npos) << written;
    EXPECT_EQ(written.substr(written.size() - 2), "\n\n");
}

// Motion blur: the first frame draws no copy and takes one; the next shows
// the old frame at half strength over the new; after a pause the first
// frame again shows no blur.
TEST_F(FrameAndHud, motionblurblendsearlierframes)
{
    runscript("motionblur 1; motionblurmillis 5; motionblurscale 0.5");
    // As the frame leaves it before the blur.
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    auto blurred = [&](float r, float g, float b) {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawmotionblur();
        std::vector<unsigned char> p = pixels();
        const unsigned char *c = at(p, width / 2, height / 2);
        return std::vector<int>{c[0], c[1], c[2]};
    };
    gamemillis = 1000;
    EXPECT_EQ(blurred(1, 0, 0), (std::vector<int>{255, 0, 0}));
    gamemillis = 1005;
    std::vector<int> mixed = blurred(0, 0, 1);
    EXPECT_NEAR(mixed[0], 128, 2);
    EXPECT_NEAR(mixed[2], 128, 2);
    game::ispaused = true;
    blurred(0, 0, 1);
    game::ispaused = false;
    gamemillis = 2000;
    EXPECT_EQ(blurred(0, 1, 0), (std::vector<int>{0, 255, 0}));
    runscript("motionblur 0");
}

// The shipped maps seen from their player starts at eye height: the closed
// arena shows walls and floors in many colours and no sky; the team map's
// courtyard opens to the sky (the default sky box of the map settings, found
// as what changes with the sky box's tint). With
// KEEPSHOTS set the frames stay in the temporary folder as PNG files.
TEST_F(FrameAndHud, shippedmapsseenfromtheirplayerstarts)
{
    const struct
    {
        const char *map;
        int start;        // which player start, in entity order
        float pitch;
        bool opensky;
    } views[] = {
        {"havnhall", 0, 0, false},
        {"havnhall", 8, -10, false},
        {"twinbastion", 8, 0, false},
        {"twinbastion", 10, 50, true},
    };
    // The courtyard's pools would be drawn with reflection and refraction
    // passes, which end on the window's framebuffer, not this test's own
    // target: the water is drawn plain here.
    runscript("waterreflect 0; waterrefract 0");
    for(const auto &v : views)
    {
        SCOPED_TRACE(std::string(v.map) + " start " + std::to_string(v.start));
        ASSERT_TRUE(readmapfile(v.map));
        mainmenu = 0;
        int id = -1;
        for(int i = 0, n = 0; i < worldents.length && id < 0; i++)
            if(worldents[i]->type == entplayerstart && n++ == v.start) id = i;
        ASSERT_GE(id, 0);
        const worldent &start = *worldents[id];
        cam.pos = start.o + vec3f(0, 0, 14);
        cam.yaw = start.attr1;
        cam.pitch = v.pitch;
        cam.roll = 0;
        curfov = 100;
        std::vector<unsigned char> p = frame();
        if(getenv("KEEPSHOTS"))
        {
            std::string path = testing::TempDir() + v.map + "_" + std::to_string(v.start) + ".png";
            std::vector<unsigned char> opaque = p;
            for(size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
            if(SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(opaque.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ABGR8888))
            {
                IMG_SavePNG(s, path.c_str());
                SDL_FreeSurface(s);
            }
        }
        std::set<std::vector<int>> colours;
        for(size_t i = 0; i < p.size(); i += 4 * 97) colours.insert({p[i], p[i + 1], p[i + 2]});
        EXPECT_GT(colours.size(), 20u);
        EXPECT_GT(worldtrisdrawn, 0);
        // The console's lines at the top left are left out.
        // The sky is what changes with the sky box's tint.
        runscript("skyboxcolour 0");
        std::vector<unsigned char> dark = frame();
        runscript("skyboxcolour 0xFFFFFF");
        int sky = 0;
        for(int y = height / 4; y < height; y++)
            for(int x = 0; x < width; x++)
                sky += abs(at(p, x, y)[0] - at(dark, x, y)[0]) + abs(at(p, x, y)[2] - at(dark, x, y)[2]) > 16;
        if(v.opensky) EXPECT_GT(sky, width * height / 10);
        else EXPECT_LT(sky, width * height / 200);
    }
    runscript("waterreflect 1; waterrefract 1");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
