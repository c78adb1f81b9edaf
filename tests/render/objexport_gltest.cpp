// The OBJ export of the world's vertex arrays, checked with assimp's reader
// and against the geometry the arrays hold.
#include "gl/glcontext.h"

#include <set>
#include <sstream>
#include <string>

#include "render/va.h"
#include "script/script.h"
#include "testfiles.h"
#include "world/testworld.h"
#include "world/solidcube.h"

namespace
{
    class ObjExport : public TestWorldHome
    {
    protected:
        void SetUp() override
        {
            REQUIRE_GL();
            makehome("objexport_", "media/map");
        }

        diza &place(const ivec3 &p, int size, int tex) { return placesolidcube(p, size, tex); }

        static int arraytriangles()
        {
            int n = 0;
            for(const vertexarray *va : allvertexarrays) n += va->totaltris();
            return n;
        }

        // The lines of a file that start with the prefix.
        std::vector<std::string> lines(const std::string &file, const std::string &prefix)
        {
            std::vector<std::string> out;
            std::istringstream in(readfile(home + file));
            for(std::string l; std::getline(in, l);)
                if(!l.compare(0, prefix.size(), prefix)) out.push_back(l);
            return out;
        }
    };
}

TEST_F(ObjExport, assimpreadsthemapwithameshperslot)
{
    if(!havetool("assimp")) SKIP_MISSING("assimp-utils is not installed");
    // Cubes of three slots, some touching so that slots share corners.
    for(int x = 0; x < 6; x++)
        for(int y = 0; y < 3; y++) place(ivec3(256 + 16 * x, 256 + 8 * y, 256), 8, 1 + (x + y) % 3);
    place(ivec3(512, 512, 512), 32, 2);
    rebuildgeometry(false);
    int tris = arraytriangles();
    ASSERT_GT(tris, 0);

    runscript("writeobj t");
    std::string obj = home + "t.obj";
    ASSERT_FALSE(readfile(obj).empty());
    std::string info = commandoutput("cd '" + home + "' && assimp info t.obj 2>&1");
    auto count = [&](const char *label) {
        size_t at = info.find(label);
        return at == std::string::npos ? -1 : atoi(info.c_str() + at + strlen(label));
    };
    EXPECT_EQ(count("Faces:"), tris) << info;
    EXPECT_EQ(count("Meshes:"), 3) << info;
    for(const char *m : {"slot1 (mesh", "slot2 (mesh", "slot3 (mesh"}) EXPECT_NE(info.find(m), std::string::npos) << info;

    // Slots appear once each, ascending, in both files; the material file
    // names the fallback texture while texture slots carry no images.
    std::vector<std::string> groups = lines("t.obj", "g "), mtls = lines("t.mtl", "newmtl ");
    EXPECT_EQ(groups, (std::vector<std::string>{"g slot1", "g slot2", "g slot3"}));
    EXPECT_EQ(mtls, (std::vector<std::string>{"newmtl slot1", "newmtl slot2", "newmtl slot3"}));
    EXPECT_EQ(lines("t.obj", "mtllib "), std::vector<std::string>{"mtllib t.mtl"});
    // Shared corners are written once.
    std::vector<std::string> vs = lines("t.obj", "v ");
    EXPECT_EQ(std::set<std::string>(vs.begin(), vs.end()).size(), vs.size());

    // The same map exported again gives the same bytes.
    ASSERT_EQ(system(("cp '" + obj + "' '" + home + "first.obj' && cp '" + home + "t.mtl' '" + home + "first.mtl'").c_str()), 0);
    runscript("writeobj t");
    EXPECT_EQ(system(("cmp -s '" + obj + "' '" + home + "first.obj'").c_str()), 0);
    EXPECT_EQ(system(("cmp -s '" + home + "t.mtl' '" + home + "first.mtl'").c_str()), 0);
}

TEST_F(ObjExport, alphafacesareexportedwiththeirslot)
{
    // A glass-like cube (alpha material) of slot 3 beside an opaque one of
    // slot 2: both are written, each in its own group.
    place(ivec3(64, 64, 64), 16, 2);
    diza &glass = place(ivec3(128, 64, 64), 16, 3);
    glass.material = matalpha;
    rebuildgeometry(false);
    int alphatris = 0;
    for(const vertexarray *va : allvertexarrays) alphatris += va->backalphatris + va->frontalphatris;
    ASSERT_EQ(alphatris, 12);

    runscript("writeobj glass");
    std::vector<std::string> groups = lines("glass.obj", "g ");
    EXPECT_EQ(groups, (std::vector<std::string>{"g slot2", "g slot3"}));
    std::vector<std::string> fs = lines("glass.obj", "f ");
    EXPECT_EQ(int(fs.size()), arraytriangles());
    EXPECT_EQ(int(fs.size()), 24);
    // The glass cube's twelve triangles are slot 3's group, the last one.
    std::string obj = readfile(home + "glass.obj");
    size_t g3 = obj.find("g slot3\n");
    ASSERT_NE(g3, std::string::npos);
    int inslot3 = 0;
    for(size_t at = obj.find("\nf ", g3); at != std::string::npos; at = obj.find("\nf ", at + 1)) inslot3++;
    EXPECT_EQ(inslot3, 12);
}

TEST_F(ObjExport, positionsarecentredwithheightsecond)
{
    // One 8-cube at 8..16 on x and y, 0..8 on z: the centre moves x and y
    // by -12 and z by 0; the file's axes are (-y, z, x).
    place(ivec3(8, 8, 0), 8, 1);
    rebuildgeometry(false);
    runscript("writeobj one");
    std::vector<std::string> vs = lines("one.obj", "v ");
    std::set<std::string> want;
    for(int a : {-4, 4})
        for(int b : {0, 8})
            for(int c : {-4, 4}) want.insert("v " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    EXPECT_EQ(std::set<std::string>(vs.begin(), vs.end()), want);
    EXPECT_EQ(vs.size(), 8u);
    // Faces reverse the arrays' winding: every corner index is valid.
    std::vector<std::string> fs = lines("one.obj", "f ");
    EXPECT_EQ(int(fs.size()), arraytriangles());
    for(const std::string &f : fs)
    {
        int p[3], t[3];
        ASSERT_EQ(sscanf(f.c_str(), "f %d/%d %d/%d %d/%d", &p[0], &t[0], &p[1], &t[1], &p[2], &t[2]), 6) << f;
        for(int k = 0; k < 3; k++) EXPECT_TRUE(p[k] >= 1 && p[k] <= 8) << f;
    }
}

TEST_F(ObjExport, headersonlywithoutarraysandnameskeptinthehome)
{
    // No arrays built: the headers and empty lines only.
    runscript("writeobj empty");
    EXPECT_EQ(readfile(home + "empty.obj"), "# obj file of Vorn 2 level\n\nmtllib empty.mtl\n\n\n\n");
    EXPECT_EQ(readfile(home + "empty.mtl"), "# mtl file of Vorn 2 level\n\n");

    // Names that leave the home folder write nothing; a folded ".." stays inside.
    std::string outside = home + "../objexport_outside_" + std::to_string(getpid());
    for(const std::string &name : {std::string("../objexport_outside_") + std::to_string(getpid()), outside})
    {
        runscript(("writeobj \"" + name + "\"").c_str());
        EXPECT_TRUE(readfile(outside + ".obj").empty()) << name;
        EXPECT_TRUE(readfile(outside + ".mtl").empty()) << name;
    }
    runscript("writeobj a/../b");
    EXPECT_FALSE(readfile(home + "b.obj").empty());
    // Missing folders are made; the reference to the material file is the
    // normalised name as given, relative to the home folder.
    runscript("writeobj sub/./c");
    EXPECT_NE(readfile(home + "sub/c.obj").find("\nmtllib sub/c.mtl\n"), std::string::npos);
    EXPECT_FALSE(readfile(home + "sub/c.mtl").empty());
    if(system(("rm -f '" + outside + ".obj' '" + outside + ".mtl'").c_str())) {}
}
