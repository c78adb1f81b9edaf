// The shipped effect images, read back with ImageMagick: each file holds the
// format its name says, and the sheets have the cells the effects pick from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testfiles.h"

namespace
{
    const std::string packages = std::string(GLIMMERHAVN_SOURCE) + "/packages/";

    std::string identify(const std::string &file, const char *format)
    {
        return commandoutput("identify -format '" + std::string(format) + "' '" + packages + file + "' 2>&1");
    }

    // Mean brightness of a region (w x h + x + y) of an image, 0..1.
    double regionmean(const std::string &file, const std::string &box, const char *channel = "gray")
    {
        std::string cmd = "convert '" + packages + file + "' -crop " + box + " +repage ";
        cmd += std::string(channel) == "alpha" ? "-alpha extract" : "-colorspace gray";
        return atof(commandoutput(cmd + " -format '%[fx:mean]' info: 2>&1").c_str());
    }
}

TEST(effectimages, formatsandsheets)
{
    if(!havetool("identify")) SKIP_MISSING("ImageMagick is needed (scripts/setup.sh installs it)");
    const char *files[] = {
        "particles/scorch.png", "particles/blood.png", "particles/bullet.png", "particles/blob.png",
        "particles/base.png", "particles/smoke.png", "particles/steam.png", "particles/flames.png",
        "particles/ball1.png", "particles/ball2.png", "particles/ball3.png", "particles/flare.jpg",
        "particles/lightning.jpg", "particles/explosion.png", "particles/plasma.png", "particles/spark.png",
        "particles/snow.png", "particles/muzzleflash1.jpg", "particles/muzzleflash2.jpg",
        "particles/muzzleflash3.jpg", "particles/lensflares.png", "textures/grass_blades.png",
        "textures/waterfall.jpg", "textures/water_dudv.jpg",
    };
    for(const char *f : files)
    {
        std::string name = f;
        std::string want = name.substr(name.size() - 3) == "png" ? "PNG" : "JPEG";
        EXPECT_EQ(identify(name, "%m"), want) << name;
    }
    // Sheets of four quarters (blood decals, flames, snow) and the 4 x 4
    // lens-flare sheet: square, and something drawn in every cell.
    struct sheet
    {
        const char *file;
        int cells;
        const char *channel;
    } sheets[] = {
        {"particles/blood.png", 2, "gray"},
        {"particles/flames.png", 2, "alpha"},
        {"particles/snow.png", 2, "alpha"},
        {"particles/lensflares.png", 4, "gray"},
    };
    for(const sheet &s : sheets)
    {
        SCOPED_TRACE(s.file);
        int w = atoi(identify(s.file, "%w").c_str()), h = atoi(identify(s.file, "%h").c_str());
        ASSERT_EQ(w, h);
        ASSERT_EQ(w % s.cells, 0);
        int cell = w / s.cells;
        for(int y = 0; y < s.cells; y++)
            for(int x = 0; x < s.cells; x++)
            {
                std::string box = std::to_string(cell) + "x" + std::to_string(cell) + "+" + std::to_string(x * cell) + "+" +
                                  std::to_string(y * cell);
                EXPECT_GT(regionmean(s.file, box, s.channel), 0.02) << "cell " << x << "," << y << " is empty";
            }
    }
    // The bullet hole multiplies the world by twice its brightness: its
    // border is the neutral grey, its middle dark.
    EXPECT_NEAR(regionmean("particles/bullet.png", "4x4+0+0"), 0.5, 0.02);
    EXPECT_LT(regionmean("particles/bullet.png", "8x8+28+28"), 0.15);
    // Blob and scorch are black and blend by alpha: opaque in the middle,
    // clear at the edge.
    for(const char *f : {"particles/blob.png", "particles/scorch.png"})
    {
        int w = atoi(identify(f, "%w").c_str());
        std::string middle = "4x4+" + std::to_string(w / 2 - 2) + "+" + std::to_string(w / 2 - 2);
        EXPECT_GT(regionmean(f, middle, "alpha"), 0.5) << f;
        EXPECT_LT(regionmean(f, "4x4+0+0", "alpha"), 0.05) << f;
        EXPECT_LT(regionmean(f, middle), 0.05) << f;
    }
}
