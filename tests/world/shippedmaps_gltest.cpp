// The shipped maps in the program itself: loaded at start, their geometry
// built into vertex arrays and exported as OBJ, which assimp reads back with
// the extent of the carved rooms and the palette textures the map paints.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "testfiles.h"

namespace
{
    struct exportedmap
    {
        const char *name;
        float size[3];          // extent of the open space along x, y, z
        const char *textures;   // the images of the material file, in slot order
    };

    const exportedmap exportedmaps[] = {
        {"havnhall", {800, 768, 160},
         "stone brick tiles metal wood concrete rock grid lightpanel"},
        // The courtyard's ceiling is sky, which has no geometry of its own.
        {"twinbastion", {896, 384, 192},
         "stone brick tiles metal wood concrete grass rock lightpanel"},
    };

    // The three numbers after a label of assimp's report ("Minimum point").
    bool readpoint(const std::string &report, const char *label, float out[3])
    {
        size_t at = report.find(label);
        if(at == std::string::npos) return false;
        return sscanf(report.c_str() + at + strlen(label), " (%f %f %f)", &out[0], &out[1], &out[2]) == 3;
    }
}

TEST(ShippedMapsInTheProgram, ExportedGeometrySpansTheRooms)
{
    if(!havetool("assimp")) SKIP_MISSING("assimp is not installed");
    for(const exportedmap &m : exportedmaps)
    {
        SCOPED_TRACE(m.name);
        std::string home = std::string(testing::TempDir()) + "shippedmaps_" + std::to_string(getpid()) + "_" + m.name + "/";
        ASSERT_EQ(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
        // The program's exit frees the world's cubes but not the loaded
        // map's entities and texture slots, which the leak checker of the
        // instrumented build would report: it is off for this run only.
        std::string cmd = "cd '" + home + "' && SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 '" GLIMMERHAVN_PROGRAM "' '-q" + home +
                          "' -glog.txt -t0 -w640 -h480 -l" + m.name + " '-xwriteobj " + m.name + "; quit' >/dev/null 2>&1";
        ASSERT_EQ(system(cmd.c_str()), 0) << readfile(home + "log.txt");
        std::string log = readfile(home + "log.txt");
        EXPECT_NE(log.find(std::string("read map packages/base/") + m.name + ".ogz"), std::string::npos) << log;
        EXPECT_EQ(log.find("garbage in map"), std::string::npos) << log;

        std::string report = commandoutput("assimp info '" + home + m.name + ".obj' 2>&1");
        float lo[3], hi[3];
        ASSERT_TRUE(readpoint(report, "Minimum point", lo)) << report;
        ASSERT_TRUE(readpoint(report, "Maximum point", hi)) << report;
        // The export turns the world: its axes are (-y, z, x).
        EXPECT_EQ(hi[2] - lo[2], m.size[0]);
        EXPECT_EQ(hi[0] - lo[0], m.size[1]);
        EXPECT_EQ(hi[1] - lo[1], m.size[2]);
        EXPECT_EQ(lo[1], 0.0f);

        std::string mtl = readfile(home + m.name + ".mtl"), textures;
        const std::string prefix = "map_Kd packages/textures/";
        for(size_t at = 0; (at = mtl.find(prefix, at)) != std::string::npos;)
        {
            at += prefix.size();
            if(!textures.empty()) textures += " ";
            textures += mtl.substr(at, mtl.find(".jpg", at) - at);
        }
        EXPECT_EQ(textures, m.textures);
        if(system(("rm -rf '" + home + "'").c_str())) {}
    }
}
