// End to end: the player standing on the floor of a test world has a blob
// shadow under the feet, drawn alike by the batched path of GL 3 and later,
// its staging work-around and the client-memory path of GL 2.1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testfiles.h"

namespace
{
    // Mean grey level (0..255) of a box of an image.
    double meangrey(const std::string &image, const char *box)
    {
        std::string out = commandoutput("convert '" + image + "' -crop " + box +
                                        " +repage -colorspace gray -format '%[fx:mean*255]' info: 2>&1");
        return out.empty() || !(isdigit(static_cast<unsigned char>(out[0]))) ? -1 : atof(out.c_str());
    }
}

TEST(blobshots, underthefeetonallpaths)
{
    if(!havetool("convert")) SKIP_MISSING("ImageMagick is needed (scripts/setup.sh installs it)");
    const std::string source = GLIMMERHAVN_SOURCE;
    std::string home = testing::TempDir() + "blobshots_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
    struct path
    {
        const char *name, *env, *settings;
        bool gl3;
    } paths[] = {
        {"mapped", "", "", true},
        {"staging", "", "intel_mapbufferrange_bug 1; ", true},
        {"gl21", "MESA_GL_VERSION_OVERRIDE=2.1 ", "", false},
    };
    // lit_room has a single start: every run shows the player from behind
    // in the same place. Blobs only stand in for shadow maps. The boxes lie
    // on the floor left and right of the feet, where the legs never are.
    const char *boxes[2] = {"42x22+250+418", "42x22+350+418"};
    double first[2] = {0, 0};
    for(const path &p : paths)
    {
        SCOPED_TRACE(p.name);
        std::string n = p.name;
        std::string script = std::string("hudgun 0; consize 0; shadowmap 0; thirdperson 1; ") + p.settings +
                             "echo (concatword glversion- $glversion); sleep 2500 [screenshot " + n + "-on.png; blobs 0; "
                             "sleep 300 [screenshot " + n + "-off.png; blobs 1; sleep 300 [screenshot " + n + "-again.png; quit]]]";
        std::string log = home + n + ".txt";
        std::string run = commandoutput("cd '" + home + "' && " + p.env +
                                        "SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 timeout -k 10 120 '" GLIMMERHAVN_PROGRAM
                                        "' -q'" + home + "' -k'" + source + "/tests/data' -g'" + log +
                                        "' -t0 -w640 -h480 -llit_room '-x" + script + "' >/dev/null 2>&1; echo status $?");
        ASSERT_NE(run.find("status 0"), std::string::npos) << run << readfile(log);
        std::string text = readfile(log);
        EXPECT_EQ(text.find("could not load"), std::string::npos) << text;
        size_t at = text.find("glversion-");
        ASSERT_NE(at, std::string::npos) << text;
        int version = atoi(text.c_str() + at + 10);
        if(p.gl3) EXPECT_GE(version, 300);
        else EXPECT_LT(version, 300);
        for(int b = 0; b < 2; b++)
        {
            double on = meangrey(home + n + "-on.png", boxes[b]), off = meangrey(home + n + "-off.png", boxes[b]),
                   again = meangrey(home + n + "-again.png", boxes[b]);
            ASSERT_GE(on, 0);
            EXPECT_LT(on, off - 10) << "no blob beside the feet, box " << b;
            EXPECT_NEAR(on, again, 1) << "box " << b;
            if(&p == &paths[0]) first[b] = on;
            else EXPECT_NEAR(on, first[b], 1) << "this path draws the blob differently, box " << b;
        }
    }
    if(!HasFailure()) (void)system(("rm -rf '" + home + "'").c_str());
}
