// The shipped maps in the program itself: loaded at start, their geometry
// built into vertex arrays and exported as OBJ, which assimp reads back with
// the extent of the carved rooms, one mesh per slot and the palette textures
// the map paints; and their index buffers, read back in this program, hold
// no triangle that repeats a corner.
#include "gl/glcontext.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gl/shader.h"
#include "render/va.h"
#include "testfiles.h"
#include "world/mapfile.h"
#include "world/testworld.h"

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
        // The courtyard's ceiling is sky, which has no geometry of its own;
        // its pools reach 4 below the floor.
        {"twinbastion", {896, 384, 196},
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

        std::string obj = readfile(home + m.name + ".obj");
        int groups = 0;
        for(size_t at = obj.find("\ng slot"); at != std::string::npos; at = obj.find("\ng slot", at + 1)) groups++;
        ASSERT_GT(groups, 0);
        std::string report = commandoutput("assimp info '" + home + m.name + ".obj' 2>&1");
        // One mesh per slot: assimp splits off a mesh of lines for any
        // triangle that repeats a corner.
        size_t meshes = report.find("Meshes:");
        ASSERT_NE(meshes, std::string::npos) << report;
        EXPECT_EQ(atoi(report.c_str() + meshes + strlen("Meshes:")), groups) << report;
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

// The new-game menu's games as its buttons start them: the mode, the map and
// the chosen number of bots, which join the local game. The run ends once
// the bots are in (or after a minute).
TEST(ShippedMapsInTheProgram, NewGameStartsTheModeWithTheChosenBots)
{
    const struct { int mode; const char *map, *modename; int bots; } games[] = {
        {20, "twinbastion", "collect", 3},
        {0, "havnhall", "ffa", 0},
        {-3, "glimmerdeep", "SP", 0},
    };
    for(const auto &g : games)
    {
        SCOPED_TRACE(g.map);
        std::string home = std::string(testing::TempDir()) + "newgame_" + std::to_string(getpid()) + "_" + g.map + "/";
        ASSERT_EQ(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
        std::string script = "newgamebots = " + std::to_string(g.bots) + "; startnewgame " + std::to_string(g.mode) + " " + g.map +
                             "; waitbots = [if (>= (listlen (listclients 1 1)) " + std::to_string(g.bots + 1) +
                             ") [echo bots in; quit] [sleep 100 waitbots]]; sleep 100 waitbots; sleep 60000 quit";
        std::string cmd = "cd '" + home + "' && SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 '" GLIMMERHAVN_PROGRAM "' '-q" + home +
                          "' -glog.txt -t0 -w640 -h480 '-x" + script + "' >/dev/null 2>&1";
        ASSERT_EQ(system(cmd.c_str()), 0) << readfile(home + "log.txt");
        std::string log = readfile(home + "log.txt");
        EXPECT_NE(log.find(std::string("read map packages/base/") + g.map + ".ogz"), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("game mode is ") + g.modename), std::string::npos) << log;
        EXPECT_NE(log.find("bots in"), std::string::npos) << log;
        int joins = 0;
        for(size_t at = log.find("join: bot"); at != std::string::npos; at = log.find("join: bot", at + 1)) joins++;
        EXPECT_EQ(joins, g.bots) << log;
        EXPECT_EQ(log.find("could not"), std::string::npos) << log;
        if(system(("rm -rf '" + home + "'").c_str())) {}
    }
}

namespace
{
    class ShippedMapsGeometry : public TestWorldHome
    {
    protected:
        void SetUp() override
        {
            REQUIRE_GL();
            makehome("shippedgeometry_", "packages");
            // The maps and their textures are read from the checkout.
            ASSERT_EQ(chdir(GLIMMERHAVN_SOURCE), 0);
            if(!shadersloaded) loadshaders();
            ASSERT_TRUE(shadersloaded);
        }
    };

    // The triangles of an index list that repeat a corner, as text.
    std::string repeatedcorners(const std::vector<ushort> &ix)
    {
        std::string out;
        for(size_t t = 0; t + 2 < ix.size(); t += 3)
            if(ix[t] == ix[t + 1] || ix[t + 1] == ix[t + 2] || ix[t + 2] == ix[t])
                out += " (" + std::to_string(ix[t]) + " " + std::to_string(ix[t + 1]) + " " + std::to_string(ix[t + 2]) + ")";
        return out;
    }
}

TEST_F(ShippedMapsGeometry, NoTriangleRepeatsACorner)
{
    for(const char *name : {"havnhall", "twinbastion", "glimmerdeep"})
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(readmapfile(name));
        ASSERT_GT(worldtricount, 0);
        int triangles = 0;
        for(const vertexarray *va : allvertexarrays)
        {
            growarray<ushort> ix;
            growarray<worldvertex> vs;
            if(!readvertexarray(va, ix, vs)) continue;
            EXPECT_EQ(repeatedcorners(std::vector<ushort>(ix.begin(), ix.end())), "");
            triangles += ix.length / 3;
            int sky = va->edgeskyindices + va->skytexindices;
            if(!sky || !va->skyindexbuffer) continue;
            std::vector<ushort> skyix(static_cast<size_t>(sky));
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, va->skyindexbuffer);
            glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(va->skyindexoffset), GLsizeiptr(sky * 2), skyix.data());
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            EXPECT_EQ(repeatedcorners(skyix), "");
        }
        // Every range of every array was read.
        EXPECT_EQ(triangles, worldtricount);
    }
}

// The shaders the renderer looks up by name as it draws are deferred at the
// start; a map's default settings make every one ready before its first
// frame.
TEST_F(ShippedMapsGeometry, TheFirstMapMakesTheDrawingShadersReady)
{
    std::vector<std::string> drawn = {"particle", "particlenotexture", "particlesoft", "particlesoft8",
        "explosion", "explosionglare", "explosionsoft", "explosionsoft8", "skybox", "skyboxglare", "skyfog",
        "overbrightdecal", "saturatedecal", "cubemap", "screenrect", "bbquery", "fogworld", "shadowmapreceiver",
        "blendbrush", "noglareworld", "noglareblendworld", "noglarealphaworld", "depthfxworld", "depthfxsplitworld"};
    for(int radius = 1; radius <= 7; radius++)
        for(const char *axis : {"blurx", "blury"}) drawn.push_back(axis + std::to_string(radius));
    ASSERT_TRUE(readmapfile("havnhall"));
    for(const std::string &name : drawn)
    {
        shaderprogram *s = lookupvalidshader(name.c_str());
        ASSERT_NE(s, nullptr) << name;
        EXPECT_NE(s->detailshader->program, 0u) << name;
    }
}
