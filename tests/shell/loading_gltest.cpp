// Loading screens under Xvfb: the background's layout, the progress bar
// widening, the throttle, and a real ENet connection kept alive through
// progress screens.
#include <SDL.h>
#include <SDL_image.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gl/glcontext.h"
#include "gl/texture.h"
#include "net/client.h"
#include "render/camera.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/loading.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "testfiles.h"
#include "ui/font.h"
#include "ui/menus.h"

namespace
{
    struct colour { int r, g, b; };
    const colour blue = {0, 0, 255}, yellow = {255, 255, 0}, green = {0, 160, 0}, red = {255, 0, 0}, white = {255, 255, 255};

    // A solid image, or a fully transparent one.
    void writeimage(const std::string &path, colour c, int alpha = 255)
    {
        SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(s, nullptr);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, Uint8(c.r), Uint8(c.g), Uint8(c.b), Uint8(alpha)));
        ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
        SDL_FreeSurface(s);
    }

    // The window, the screens' images in a data folder of the test's own
    // (the working folder while the test program runs) and the default font.
    bool start()
    {
        static int state = 0;
        if(state) return state > 0;
        state = -1;
        if(!gltest::start()) return false;
        std::string root = testing::TempDir() + "loading_gltest_" + std::to_string(getpid()) + "/";
        std::string cmd = "mkdir -p '" + root + "data' && cp '" GLIMMERHAVN_SOURCE "/data/font.cfg' '" GLIMMERHAVN_SOURCE
                          "/data/font.png' '" + root + "data/'";
        if(system(cmd.c_str()) || chdir(root.c_str())) return false;
        writeimage("data/background.png", blue);
        writeimage("data/background_detail.png", white, 0);
        writeimage("data/background_decal.png", white, 0);
        writeimage("data/logo.png", yellow);
        writeimage("data/mapshot_frame.png", white, 0);
        writeimage("data/loading_frame.png", green);
        writeimage("data/loading_bar.png", red);
        initargidents();
        fontdefinitionsopen = true;
        if(!runscriptfile("data/font.cfg") || !setfont("default")) return false;
        state = 1;
        return true;
    }

    // The back buffer's pixel at a point of the virtual 1024 x 768 screen of
    // the 320 x 240 test window (the back buffer keeps what was swapped).
    colour pixelat(float vx, float vy)
    {
        unsigned char p[4];
        int x = int(vx * gltest::width / 1024), y = int(vy * gltest::height / 768);
        gltest::readpixel(x, gltest::height - 1 - y, p);
        return {p[0], p[1], p[2]};
    }

    // Writes the back buffer as a PNG into the test's working folder (with
    // GLIMMERHAVN_SHOTS set, to look at).
    void savebackbuffer(const char *name)
    {
        SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, gltest::width, gltest::height, 32, SDL_PIXELFORMAT_RGBA32);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        for(int y = 0; y < gltest::height; y++)
            glReadPixels(0, gltest::height - 1 - y, gltest::width, 1, GL_RGBA, GL_UNSIGNED_BYTE, (Uint8 *)s->pixels + y * s->pitch);
        IMG_SavePNG(s, name);
        SDL_FreeSurface(s);
    }

    bool near(colour a, colour b) { return abs(a.r - b.r) < 24 && abs(a.g - b.g) < 24 && abs(a.b - b.b) < 24; }

    std::string describe(colour c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

    // Pixels of white text in a band of virtual rows: none of the test's
    // images has both red and blue, and the small glyphs blend at the edges.
    int whitepixels(float top, float bottom)
    {
        int y0 = int(top * gltest::height / 768), y1 = int(bottom * gltest::height / 768), n = 0;
        std::vector<unsigned char> px(size_t(gltest::width) * 4);
        for(int y = y0; y < y1; y++)
        {
            glReadPixels(0, gltest::height - 1 - y, gltest::width, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
            for(int x = 0; x < gltest::width; x++) if(px[x * 4] > 50 && px[x * 4 + 2] > 50) n++;
        }
        return n;
    }

    struct loadingscreens : testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE(start()) << "no GL context or test data: " << SDL_GetError();
            betweenframes = true;
            renderedframe = false;
            mainmenu = 1;
            maxfps = menufps = 0;
            progressbackground = 0;
            mesa_swap_bug = 0;
            clientnethost = nullptr;
        }
        void TearDown() override { clientnethost = nullptr; }
    };
}

TEST(loadingscreensize, virtualsizekeepsatleast1024by768)
{
    struct { int w, h; float aspect; int vw, vh; } cases[] = {
        {1920, 1080, 0, 1920, 1080},
        {800, 600, 0, 1024, 768},
        {1280, 400, 0, 2458, 768},
        {320, 240, 0, 1024, 768},
        {1024, 1024, 0, 1024, 1024},
        {640, 1000, 0, 1024, 1600},
        {1000, 768, 2, 1536, 768},
    };
    int oldw = screenw, oldh = screenh;
    float oldaspect = aspect;
    for(const auto &c : cases)
    {
        screenw = c.w;
        screenh = c.h;
        aspect = c.aspect;
        int w = 0, h = 0;
        loadingscreensize(w, h);
        EXPECT_EQ(w, c.vw) << c.w << "x" << c.h << " aspect " << c.aspect;
        EXPECT_EQ(h, c.vh) << c.w << "x" << c.h << " aspect " << c.aspect;
    }
    screenw = oldw;
    screenh = oldh;
    aspect = oldaspect;
}

TEST_F(loadingscreens, backgroundshowstilelogoandcaption)
{
    showbackground("initializing...");
    EXPECT_FALSE(renderedframe);
    // The tile fills the screen; the logo is m x m/2 centred at the top
    // quarter (768 x 384 at (128, 0)).
    EXPECT_TRUE(near(pixelat(20, 20), blue)) << describe(pixelat(20, 20));
    EXPECT_TRUE(near(pixelat(1000, 700), blue)) << describe(pixelat(1000, 700));
    EXPECT_TRUE(near(pixelat(512, 200), yellow)) << describe(pixelat(512, 200));
    EXPECT_TRUE(near(pixelat(100, 200), blue)) << describe(pixelat(100, 200));
    // The caption sits between 643 and 674 (h - 0.1125 m - 1.25 text heights).
    EXPECT_GT(whitepixels(640, 678), 20);
    EXPECT_EQ(whitepixels(500, 630), 0);
    if(getenv("GLIMMERHAVN_SHOTS")) savebackbuffer("background.png");

    showbackground(nullptr);
    EXPECT_EQ(whitepixels(640, 678), 0);

    // Restoring draws the remembered one again, caption included.
    showbackground("loading map...");
    restorebackground();
    EXPECT_GT(whitepixels(640, 678), 20);

    // Outside the loop's between-frames window nothing is drawn unless forced.
    showbackground(nullptr);
    betweenframes = false;
    showbackground("not drawn");
    EXPECT_EQ(whitepixels(640, 678), 0);
    showbackground("forced", nullptr, nullptr, nullptr, false, true);
    EXPECT_GT(whitepixels(640, 678), 20);
}

TEST_F(loadingscreens, mapsquareshowstheshotorthequestionmark)
{
    // The square is 0.35 m wide below the logo's middle: x 377.6 to 646.4,
    // y 366.1 to 634.9. A map name without a shot, or with `notexture` as
    // the shot, shows a "?" in it; the name sits at its bottom right.
    float q = 0.35f * 768, y = 768 / 2 - q / 15;
    showbackground("loading...", nullptr, "testmap");
    EXPECT_GT(whitepixels(y, y + q), 20);
    EXPECT_TRUE(near(pixelat(400, 400), blue)) << describe(pixelat(400, 400));
    if(notexture)
    {
        showbackground("loading...", notexture, "testmap");
        EXPECT_GT(whitepixels(y, y + q), 20);
    }
    showbackground("loading...");
    EXPECT_EQ(whitepixels(y, y + q), 0);
    // A real shot fills the square (the frame over it is transparent here).
    gltexture *shot = loadtexture("data/loading_bar.png", 3, true, false);
    ASSERT_NE(shot, nullptr);
    showbackground("loading...", shot, "testmap");
    EXPECT_TRUE(near(pixelat(400, 400), red)) << describe(pixelat(400, 400));
    EXPECT_TRUE(near(pixelat(360, 400), blue)) << describe(pixelat(360, 400));
    // The progress screen shows a GL texture as the shot at the same place.
    showbackground(nullptr);
    showprogress(0, nullptr, shot->id);
    EXPECT_TRUE(near(pixelat(400, 400), red)) << describe(pixelat(400, 400));
}

TEST_F(loadingscreens, progressbarwidensoverthebackground)
{
    showbackground("loading map...");
    // Over the background the frame is centred at the bottom: frame from
    // x 224 to 800, bar from 251 across 522 units, rows 699 to 721.
    showprogress(0.25f);
    EXPECT_TRUE(near(pixelat(300, 710), red)) << describe(pixelat(300, 710));
    EXPECT_TRUE(near(pixelat(500, 710), green)) << describe(pixelat(500, 710));
    EXPECT_TRUE(near(pixelat(20, 710), blue)) << describe(pixelat(20, 710));
    if(getenv("GLIMMERHAVN_SHOTS")) savebackbuffer("progress25.png");
    showprogress(0.75f);
    if(getenv("GLIMMERHAVN_SHOTS")) savebackbuffer("progress75.png");
    EXPECT_TRUE(near(pixelat(500, 710), red)) << describe(pixelat(500, 710));
    EXPECT_TRUE(near(pixelat(700, 710), green)) << describe(pixelat(700, 710));
    showprogress(1.0f);
    EXPECT_TRUE(near(pixelat(770, 710), red)) << describe(pixelat(770, 710));
    // The caption is drawn in the bar.
    showprogress(0, "caption");
    EXPECT_GT(whitepixels(699, 721), 5);
}

TEST_F(loadingscreens, progressoveragameframeissmallatthetopright)
{
    showbackground(nullptr);
    renderedframe = true;
    // fh = 57.6, fw = 576: the frame at x 433.6, y 14.4.
    showprogress(1.0f);
    EXPECT_TRUE(near(pixelat(700, 40), red)) << describe(pixelat(700, 40));
    EXPECT_TRUE(near(pixelat(500, 710), blue)) << describe(pixelat(500, 710));
    // With progressbackground on the stale background goes: a plain one is
    // drawn under the bar, and the bar moves to the bottom.
    progressbackground = 1;
    showprogress(1.0f, "caption");
    EXPECT_FALSE(renderedframe);
    EXPECT_TRUE(near(pixelat(500, 710), red)) << describe(pixelat(500, 710));
}

TEST_F(loadingscreens, progressisthrottledtotheframeratelimit)
{
    showbackground(nullptr);
    // Counts the screens drawn by the stamp each one leaves, over 300 ms of
    // calls 5 ms apart.
    auto drawn = [](float fraction) {
        int n = 0;
        lastprogress = int(SDL_GetTicks()) - 1000;
        Uint32 start = SDL_GetTicks();
        int last = lastprogress;
        while(SDL_GetTicks() - start < 300)
        {
            showprogress(fraction);
            if(lastprogress != last) n++;
            last = lastprogress;
            SDL_Delay(5);
        }
        return n;
    };
    menufps = 60;
    int n = drawn(0.5f);
    EXPECT_LE(n, 300 / 17 + 1);
    EXPECT_GE(n, 5);
    maxfps = 30; // the lower one wins
    EXPECT_LE(drawn(0.5f), 300 / 34 + 1);
    maxfps = menufps = 0;
    // Without a limit, and at fraction 0, every call draws: each one stamps.
    for(float fraction : {0.5f, 0.0f})
    {
        if(fraction == 0) menufps = 60;
        int calls = 0, stamped = 0;
        for(int i = 0; i < 20; i++)
        {
            lastprogress = -12345;
            showprogress(fraction);
            calls++;
            if(lastprogress != -12345) stamped++;
        }
        EXPECT_EQ(stamped, calls) << "fraction " << fraction;
    }
}

namespace
{
    // A server host on 127.0.0.1 serviced on a thread of its own, as a remote
    // server would be, with short time-outs so that a silent client is
    // dropped within about two seconds.
    struct testserver
    {
        ENetHost *host = nullptr;
        std::atomic<bool> running{true}, connected{false}, disconnected{false};
        std::thread thread;

        testserver()
        {
            ENetAddress address;
            enet_address_set_host(&address, "127.0.0.1");
            address.port = 0;
            host = enet_host_create(&address, 4, 1, 0, 0);
            if(!host) return;
            thread = std::thread([this] {
                while(running)
                {
                    ENetEvent ev;
                    if(enet_host_service(host, &ev, 5) <= 0) continue;
                    if(ev.type == ENET_EVENT_TYPE_CONNECT)
                    {
                        enet_peer_timeout(ev.peer, 8, 500, 1500);
                        connected = true;
                    }
                    else if(ev.type == ENET_EVENT_TYPE_DISCONNECT) disconnected = true;
                    else if(ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
                }
            });
        }
        ~testserver()
        {
            running = false;
            if(thread.joinable()) thread.join();
            if(host) enet_host_destroy(host);
        }
        ENetAddress address() const
        {
            ENetAddress a;
            enet_socket_get_address(host->socket, &a);
            enet_address_set_host(&a, "127.0.0.1");
            return a;
        }
    };

    // A client host connected to the server; null on failure.
    ENetHost *connectclient(testserver &server, ENetPeer *&peer)
    {
        ENetHost *client = enet_host_create(nullptr, 1, 1, 0, 0);
        if(!client) return nullptr;
        ENetAddress a = server.address();
        peer = enet_host_connect(client, &a, 1, 0);
        ENetEvent ev;
        for(int i = 0; i < 200 && !(server.connected && peer->state == ENET_PEER_STATE_CONNECTED); i++)
            enet_host_service(client, &ev, 10);
        return client;
    }

    // Seconds of progress screens; GLIMMERHAVN_PROGRESS_SECONDS runs the
    // full 30 seconds of a long load.
    int progressseconds()
    {
        const char *s = getenv("GLIMMERHAVN_PROGRESS_SECONDS");
        return s && atoi(s) > 0 ? atoi(s) : 4;
    }

    // Progress screens for the given time, each a few milliseconds of work
    // apart, as a loader reports them.
    void loadfor(int seconds)
    {
        Uint32 start = SDL_GetTicks();
        for(int i = 0; SDL_GetTicks() - start < Uint32(seconds) * 1000; i++)
        {
            showprogress(float(i % 1000 + 1) / 1000, "loading...");
            SDL_Delay(2);
        }
    }
}

TEST_F(loadingscreens, clientstaysconnectedthroughprogressscreens)
{
    ASSERT_EQ(enet_initialize(), 0);
    menufps = 60;
    int seconds = progressseconds();
    showbackground("loading map...");
    {
        testserver server;
        ASSERT_NE(server.host, nullptr);
        ENetPeer *peer = nullptr;
        ENetHost *client = connectclient(server, peer);
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(server.connected);
        enet_peer_timeout(peer, 8, 500, 1500);
        clientnethost = client;
        loadfor(seconds);
        EXPECT_FALSE(server.disconnected) << "the server dropped the client during " << seconds << " s of loading";
        EXPECT_EQ(peer->state, ENET_PEER_STATE_CONNECTED);
        clientnethost = nullptr;
        enet_host_destroy(client);
    }
    {
        // The same load without the client's host known to the screens: the
        // server times the silent client out.
        testserver server;
        ASSERT_NE(server.host, nullptr);
        ENetPeer *peer = nullptr;
        ENetHost *client = connectclient(server, peer);
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(server.connected);
        loadfor(minimum(seconds, 4));
        EXPECT_TRUE(server.disconnected);
        enet_host_destroy(client);
    }
    enet_deinitialize();
}

namespace
{
    void writetext(const std::string &path, const std::string &text)
    {
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
}

namespace
{
    // The program's start-up from the data folder, a shot and quit (in a
    // death-test child).
    [[noreturn]] void runstartup(const std::string &root, const std::string &home)
    {
        if(chdir(root.c_str()) != 0) _exit(99);
        std::vector<std::string> args = { "glimmerhavn", "-q" + home, "-glog.txt", "-w640", "-h480", "-t0",
                                          "-xscreenshot startup.png; quit" };
        std::vector<char *> argv;
        for(std::string &a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        shellmain(int(args.size()), argv.data());
        _exit(98);
    }
}

TEST(loadingstartup, startupshowsthebackground)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The children end through exit after SDL_Quit has unloaded the driver
    // libraries, whose blocks a leak check could only report.
    const char *lsan = getenv("LSAN_OPTIONS");
    std::string savedlsan = lsan ? lsan : "";
    setenv("LSAN_OPTIONS", (savedlsan + (savedlsan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);

    // A small data set: the shipped shaders and font, the screens' images and
    // the core texture; the program starts from it with its home inside.
    std::string root = testing::TempDir() + "loadingstartup/", home = root + "home/";
    std::string cmd = "rm -rf '" + root + "' && mkdir -p '" + root + "data' '" + root + "packages/textures' '" + home + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    for(const char *file : { "data/glsl.cfg", "data/font.cfg", "data/font.png" })
        writetext(root + file, readfile(std::string(GLIMMERHAVN_SOURCE) + "/" + file));
    writetext(root + "data/stdlib.cfg", "// library\n");
    struct { const char *name; colour c; int alpha; } images[] = {
        {"data/background.png", blue, 255}, {"data/background_detail.png", white, 0}, {"data/background_decal.png", white, 0},
        {"data/logo.png", yellow, 255}, {"data/mapshot_frame.png", white, 0}, {"data/loading_frame.png", green, 255},
        {"data/loading_bar.png", red, 255}, {"packages/textures/notexture.png", white, 255},
    };
    for(const auto &i : images) writeimage(root + i.name, i.c, i.alpha);

    // At the end of start-up, before the first frame, the screen still holds
    // what the loading screens drew: the shot is taken from it.
    EXPECT_EXIT(runstartup(root, home), testing::ExitedWithCode(0), "");
    if(lsan) setenv("LSAN_OPTIONS", savedlsan.c_str(), 1);
    else unsetenv("LSAN_OPTIONS");

    SDL_Surface *shot = IMG_Load((home + "startup.png").c_str());
    ASSERT_NE(shot, nullptr) << IMG_GetError() << "\n" << readfile(home + "log.txt");
    SDL_Surface *rgb = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(shot);
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(rgb->w, 640);
    ASSERT_EQ(rgb->h, 480);
    auto at = [&](float vx, float vy) {
        const Uint8 *p = (const Uint8 *)rgb->pixels + int(vy * 480 / 768) * rgb->pitch + int(vx * 640 / 1024) * 4;
        return colour{p[0], p[1], p[2]};
    };
    EXPECT_TRUE(near(at(20, 20), blue)) << describe(at(20, 20));
    EXPECT_TRUE(near(at(512, 200), yellow)) << describe(at(512, 200));
    // The shaders' loading progress left its frame at the bottom.
    EXPECT_TRUE(near(at(232, 704), green)) << describe(at(232, 704));
    SDL_FreeSurface(rgb);
}
