// End to end: the program bakes lightmaps with calclight on a test world and
// the shipped maps, byte for byte alike on any number of worker threads; the
// bake commands' refusals and cases; Escape during a bake; and what the bake
// looks like on screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testfiles.h"

namespace
{
    const std::string source = GLIMMERHAVN_SOURCE;

    struct mapsource
    {
        const char *name, *root;
    };
    const mapsource litroom = {"lit_room", "/tests/data"};

    class calclight_program : public testing::Test
    {
    protected:
        std::string base;

        void SetUp() override
        {
            base = testing::TempDir() + "calclight_" + std::to_string(getpid()) + "/";
            ASSERT_EQ(system(("rm -rf '" + base + "' && mkdir -p '" + base + "'").c_str()), 0);
        }
        void TearDown() override
        {
            if(!HasFailure()) (void)system(("rm -rf '" + base + "'").c_str());
        }

        // Runs the program on a map in a home of its own with the script;
        // the log.
        std::string run(const std::string &home, const mapsource &m, const std::string &script, int w = 320, int h = 240)
        {
            std::string dir = base + home + "/";
            EXPECT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
            std::string log = dir + "log.txt";
            std::string out = commandoutput("cd '" + dir + "' && SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 timeout -k 10 300 '" GLIMMERHAVN_PROGRAM
                                            "' -q'" + dir + "' -k'" + source + m.root + "' -g'" + log + "' -t0 -w" +
                                            std::to_string(w) + " -h" + std::to_string(h) + " -l" + m.name + " '-x" + script +
                                            "' >/dev/null 2>&1; echo status $?");
            EXPECT_NE(out.find("status 0"), std::string::npos) << out << readfile(log);
            return readfile(log);
        }

        // The lightmap pages "dumplms" wrote into a home, in order, and their
        // count.
        std::string pages(const std::string &home, const char *map, int &count)
        {
            std::string all;
            count = 0;
            for(;; count++)
            {
                std::string png = base + home + "/lightmap_" + map + "_" + std::to_string(count) + ".png";
                if(access(png.c_str(), R_OK)) break;
                all += readfile(png);
            }
            return all;
        }
    };

    int summarytiles(const std::string &log)
    {
        size_t at = log.find("generated ");
        return at == std::string::npos ? -1 : atoi(log.c_str() + at + 10);
    }
}

// lit_room and each shipped map bake to the same pages and the same saved
// map on 1, 2, 4, 8 and all processors' worth of workers.
TEST_F(calclight_program, everythreadcountbakesthesamebytes)
{
    const mapsource maps[] = {litroom, {"havnhall", ""}, {"twinbastion", ""}};
    for(const mapsource &m : maps)
    {
        SCOPED_TRACE(m.name);
        std::string firstpages, firstmap;
        int firsttiles = -1;
        for(int n : {1, 2, 4, 8, 0})
        {
            SCOPED_TRACE(n);
            std::string home = std::string(m.name) + "_" + std::to_string(n);
            std::string log = run(home, m, "lightthreads " + std::to_string(n) + "; calclight 1; dumplms; savemap baked; quit");
            int tiles = summarytiles(log);
            EXPECT_GT(tiles, 20) << log;
            EXPECT_NE(log.find("% of "), std::string::npos) << log;
            EXPECT_NE(log.find(" seconds)"), std::string::npos) << log;
            int count;
            std::string png = pages(home, m.name, count);
            EXPECT_GT(count, 0);
            std::string saved = commandoutput("gzip -dc '" + base + home + "/packages/base/baked.ogz' 2>&1");
            EXPECT_GT(saved.size(), size_t(512 * 512));
            if(firsttiles < 0)
            {
                firstpages = png;
                firstmap = saved;
                firsttiles = tiles;
                continue;
            }
            EXPECT_EQ(tiles, firsttiles);
            EXPECT_TRUE(png == firstpages) << "pages differ from one thread's";
            EXPECT_TRUE(saved == firstmap) << "the saved map differs from one thread's";
        }
    }
}

// The saved bake loads with the map: the same pages come back out.
TEST_F(calclight_program, thebakesavesandloads)
{
    run("save", litroom, "calclight 1; dumplms; savemap baked; quit");
    int count;
    std::string baked = pages("save", "lit_room", count);
    ASSERT_GT(count, 0);
    // The saved map, read back from the same home, without a new bake.
    std::string log = run("save", {"baked", "/tests/data"}, "dumplms; quit");
    EXPECT_NE(log.find("read map packages/base/baked.ogz"), std::string::npos) << log;
    EXPECT_EQ(log.find("generated "), std::string::npos) << log;
    int again;
    std::string loaded = pages("save", "baked", again);
    EXPECT_EQ(again, count);
    EXPECT_TRUE(loaded == baked) << "the loaded pages differ from the baked ones";
}

// The commands' refusals and the cases the bake promises.
TEST_F(calclight_program, commandcases)
{
    {
        SCOPED_TRACE("outside edit mode");
        std::string log = run("refused", litroom, "patchlight; clearlightmaps; calclight 2; quit");
        size_t first = log.find("operation only allowed in edit mode");
        ASSERT_NE(first, std::string::npos) << log;
        EXPECT_NE(log.find("operation only allowed in edit mode", first + 1), std::string::npos) << log;
        EXPECT_NE(log.find("valid range for calclight quality is -1..1"), std::string::npos) << log;
        EXPECT_EQ(log.find("generated "), std::string::npos) << log;
    }
    {
        SCOPED_TRACE("in edit mode");
        std::string log = run("edit", litroom, "edittoggle; calclight 1; patchlight; clearlightmaps; dumplms; quit");
        EXPECT_GT(summarytiles(log), 20) << log;
        EXPECT_NE(log.find("patched 0 lightmaps using 0% of 1 textures"), std::string::npos) << log;
        EXPECT_EQ(log.find("operation only allowed"), std::string::npos) << log;
        int count;
        pages("edit", "lit_room", count);
        EXPECT_EQ(count, 0) << "clearlightmaps left pages";
    }
    {
        SCOPED_TRACE("quality -1 takes its own settings");
        run("low_a", litroom, "lmshadows 0; lmaa 3; lerptjoints 1; calclight -1; dumplms; quit");
        run("low_b", litroom, "lmshadows 2; lmaa 0; lerptjoints 0; calclight -1; dumplms; quit");
        run("low_c", litroom, "lmshadows 1; lmaa 0; lerptjoints 0; calclight 0; dumplms; quit");
        run("high", litroom, "lmshadows 2; lmaa 3; lerptjoints 1; calclight 0; dumplms; quit");
        int a, b, c, d;
        std::string pa = pages("low_a", "lit_room", a), pb = pages("low_b", "lit_room", b), pc = pages("low_c", "lit_room", c),
                    pd = pages("high", "lit_room", d);
        ASSERT_GT(a, 0);
        EXPECT_TRUE(pa == pb) << "calclight -1 followed the lm settings";
        EXPECT_TRUE(pa == pc) << "calclight -1 is not shadows 1, no anti-aliasing, no t-joints";
        EXPECT_FALSE(pa == pd) << "the settings of quality 0 change nothing";
    }
}

// On screen: lit_room before and after calclight. The warm light at (112,
// 400, 224) throws a pool on the ceiling at the top right as seen from the
// start (the white light over the pillar is the spotlight's, which points
// down); the ceiling left of the first pillar is far from every light's
// pool. Lit, the pool is much brighter than the ambient ceiling, and both
// change from the unlit view in opposite directions.
TEST_F(calclight_program, alightspoolshowsonscreen)
{
    if(!havetool("convert")) SKIP_MISSING("ImageMagick is needed (scripts/setup.sh installs it)");
    std::string log = run("screen", litroom,
                          "hudgun 0; consize 0; sleep 1500 [screenshot unlit.png; calclight 1; sleep 1000 [screenshot lit.png; quit]]",
                          640, 480);
    EXPECT_GT(summarytiles(log), 20) << log;
    auto grey = [&](const char *image, const char *box) {
        std::string out = commandoutput("convert '" + base + "screen/" + image + "' -crop " + box +
                                        " +repage -colorspace gray -format '%[fx:mean*255]' info: 2>&1");
        return out.empty() || !isdigit(static_cast<unsigned char>(out[0])) ? -1.0 : atof(out.c_str());
    };
    const char *pool = "40x20+560+25", *far = "40x20+200+95";
    double litpool = grey("lit.png", pool), litfar = grey("lit.png", far);
    double unlitpool = grey("unlit.png", pool), unlitfar = grey("unlit.png", far);
    ASSERT_GE(unlitpool, 0);
    ASSERT_GE(litpool, 0);
    EXPECT_GT(litpool, litfar * 3) << "no pool of light";
    // Unlit, both boxes show the same ceiling texture alike.
    EXPECT_NEAR(unlitpool, unlitfar, 20);
    EXPECT_GT(litpool, unlitpool) << "the pool is not brighter than full-bright";
    EXPECT_LT(litfar, unlitfar / 2) << "far from the lights the ceiling is not at the ambient level";
}

// Escape during a bake: the bake stops with "calclight aborted", no worker
// thread stays behind, the pages made so far are there and the map still
// draws. The key is sent once the program's worker threads exist.
TEST_F(calclight_program, escapeabortsthebake)
{
    if(!getenv("DISPLAY")) SKIP_MISSING("no display");
    ASSERT_TRUE(havetool("xdotool")) << "xdotool is needed (scripts/setup.sh installs it)";
    std::string dir = base + "escape/";
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    // big_open bakes for seconds on two threads; the check waits for the
    // threads by name and for a second of their work, then for the abort in
    // the log, then counts them.
    std::string script =
        "cd '" + dir + "' && SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 '" GLIMMERHAVN_PROGRAM "' -q'" + dir + "' -k'" +
        source + "/tests/data' -g'" + dir + "log.txt' -t0 -w320 -h240 -lbig_open "
        "'-xlightthreads 2; calclight 1; dumplms; sleep 1500 [screenshot after.png; quit]' >/dev/null 2>&1 & pid=$!; "
        "i=0; until grep -qx 'lightmap worker' /proc/$pid/task/*/comm 2>/dev/null; do i=$((i+1)); [ $i -gt 1200 ] && break; sleep 0.05; done; "
        // A second of the workers' processor time, however loaded the
        // machine: some pages are done by then.
        "i=0; until [ $(cat /proc/$pid/task/*/stat 2>/dev/null | awk '$2 == \"(lightmap\" { t += $15 + $16 } END { print t + 0 }') -ge 100 ]; "
        "do i=$((i+1)); [ $i -gt 2400 ] && break; sleep 0.05; done; " +
        // A key sent to a window on a busy shared display can go missing:
        // Escape is sent again every half second while the workers run.
        findwindowscript + "keys=0; "
        "i=0; until grep -q 'calclight aborted' '" + dir + "log.txt' 2>/dev/null; do "
        "[ $(cat /proc/$pid/task/*/comm 2>/dev/null | grep -cx 'lightmap worker') -gt 0 ] || break; "
        "[ $((i % 10)) -eq 0 ] && xdotool key --window $w Escape && keys=$((keys+1)); "
        "i=$((i+1)); [ $i -gt 600 ] && break; sleep 0.05; done; echo keys $keys; "
        "i=0; until grep -q 'calclight aborted' '" + dir + "log.txt' 2>/dev/null; do i=$((i+1)); [ $i -gt 600 ] && break; sleep 0.05; done; "
        "echo workers $(cat /proc/$pid/task/*/comm 2>/dev/null | grep -cx 'lightmap worker'); "
        "wait $pid; echo status $?";
    std::ofstream(dir + "escape.sh") << script << "\n";
    std::string out = commandoutput("timeout -k 10 300 sh '" + dir + "escape.sh' 2>&1");
    std::string log = readfile(dir + "log.txt");
    EXPECT_NE(out.find("status 0"), std::string::npos) << out << log;
    EXPECT_NE(out.find("workers 0"), std::string::npos) << out;
    EXPECT_NE(log.find("calclight aborted"), std::string::npos) << out << log;
    EXPECT_EQ(log.find("generated "), std::string::npos) << out << log;
    int count;
    pages("escape", "big_open", count);
    EXPECT_GT(count, 0) << "the pages made before the abort are gone";
    EXPECT_EQ(access((dir + "after.png").c_str(), R_OK), 0) << "the map did not draw after the abort";
}
