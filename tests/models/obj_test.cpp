// The OBJ reader on small texts written here: fans, welding, index forms and
// their range checks, groups and names, read and computed normals, lines of
// any length, the 16-bit vertex limit and the file-name check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "models/obj.h"

namespace {

// Parses in its constructor, so a test builds one from a text and then looks at ok and the meshes.
// The text is passed with its length.
struct group
{
    vertmodel::vertmeshgroup g;
    bool ok;
    group(const std::string &text, float smooth = 2) { ok = parseobj(text.data(), text.size(), &g, smooth); }
    // The list holds base-class pointers, and the cast relies on parseobj making vertmesh objects.
    // The index must be below g.meshes.length.
    vertmodel::vertmesh &mesh(int i) { return *static_cast<vertmodel::vertmesh *>(g.meshes[i]); }
};

// Position i is (i, 10i, 100i), so a value tells both its vertex and its axis: number 4 is (4, 40,
// 400).
std::string positions(int n)
{
    std::string s;
    for(int i = 1; i <= n; i++) s += "v " + std::to_string(i) + " " + std::to_string(10 * i) + " " + std::to_string(100 * i) + "\n";
    return s;
}

TEST(ObjReader, MeshesOfTheText)
{
    struct meshcase
    {
        const char *name;  // null: none
        // verts counts distinct corners after welding. A face of n references gives n - 2
        // triangles, and none below three references: the eight in the out-of-range case give 6.
        int verts, tris;
    };
    struct
    {
        const char *what;
        std::string text;
        std::vector<meshcase> meshes;
    } cases[] = {
        {"fan of four references", positions(12) + "f 1/2/3 4/5/6 7/8/9 10/11/12\n", {{nullptr, 4, 2}}},
        {"repeated references weld", positions(4) + "f 1 2 3\nf 1 3 4\n", {{nullptr, 4, 2}}},
        {"same position, other texture", positions(3) + "vt 0 0\nvt 1 1\nf 1/1 2/1 3/1\nf 1/2 2/1 3/1\n", {{nullptr, 4, 2}}},
        {"faces before a group, empty group name", positions(3) + "f 1 2 3\ng\nf 3 2 1\ng  legs \t\r\nf 1 2 3\n",
         {{nullptr, 3, 1}, {nullptr, 3, 1}, {"legs", 3, 1}}},
        {"two groups without faces between", positions(3) + "g a\ng b\nf 1 2 3\n", {{"b", 3, 1}}},
        {"one and two references", positions(3) + "f 1\nf 2 3\n", {{nullptr, 3, 0}}},
        {"trailing comment ends the face", positions(4) + "f 1 2 3 # 4\n", {{nullptr, 3, 1}}},
        {"text inside the face ends it", positions(4) + "f 1 2 x 3 4\n", {{nullptr, 2, 0}}},
        {"indices out of range weld to one empty corner",
         positions(3) + "f 1 2 3 4 -4 0 99999999999999999999 -99999999999999999999\n", {{nullptr, 4, 6}}},
        {"no faces", positions(3) + "g only\n", {}},
        {"crlf lines and tabs", "v 0 0 0\r\nv 1 0 0\r\nv\t0 1 0\r\n\tf 1 2 3\r\n", {{nullptr, 3, 1}}},
        {"other lines ignored", "# c\no thing\ns 1\nusemtl m\nmtllib x.mtl\nvp 1 2\n" + positions(3) + "f 1 2 3\n",
         {{nullptr, 3, 1}}},
    };
    for(auto &c : cases)
    {
        group r(c.text);
        EXPECT_TRUE(r.ok) << c.what;
        // Stops the test on a mismatch, since the loop below indexes the meshes by the expected
        // count.
        ASSERT_EQ(r.g.meshes.length, int(c.meshes.size())) << c.what;
        EXPECT_EQ(r.g.framecount, 1);
        for(size_t i = 0; i < c.meshes.size(); i++)
        {
            vertmodel::vertmesh &m = r.mesh(int(i));
            if(c.meshes[i].name)
            {
                EXPECT_STREQ(m.name, c.meshes[i].name) << c.what;
            }
            else
            {
                EXPECT_EQ(m.name, nullptr) << c.what;
            }
            EXPECT_EQ(m.numverts, c.meshes[i].verts) << c.what;
            EXPECT_EQ(m.numtris, c.meshes[i].tris) << c.what;
            EXPECT_EQ(m.group, &r.g);
            // Triangles index the vertices of their own mesh, so an index must stay below that
            // mesh's count.
            for(int t = 0; t < m.numtris; t++)
                for(int k = 0; k < 3; k++) EXPECT_LT(m.tris[t].vert[k], m.numverts) << c.what;
        }
    }
}

TEST(ObjReader, CornersAndConversion)
{
    std::string text = positions(12);
    // The number is pasted behind "0.", so entry 5 reads 0.5, while entry 10 reads 0.10, the same
    // value as entry 1.
    for(int i = 1; i <= 12; i++) text += "vt 0." + std::to_string(i) + " 0.25\n";
    for(int i = 1; i <= 12; i++) text += "vn " + std::to_string(i) + " 2 3\n";
    text += "f 1/2/3 4/5/6 7/8/9 10/11/12\nf -1 0 1//3 1/2\n";
    group r(text);
    ASSERT_EQ(r.g.meshes.length, 1);
    vertmodel::vertmesh &m = r.mesh(0);
    // Nothing welds here: the second face shares positions with the first, but its corners differ
    // in texture or normal, and a corner is compared as a whole.
    ASSERT_EQ(m.numverts, 8);
    ASSERT_EQ(m.numtris, 4);
    // Each face is a fan around its first corner, with the order reversed. The axis change mirrors
    // the model, so without the reversal the triangles would face the other way.
    const int tris[4][3] = {{2, 1, 0}, {3, 2, 0}, {6, 5, 4}, {7, 6, 4}};
    for(int t = 0; t < 4; t++)
        for(int k = 0; k < 3; k++) EXPECT_EQ(m.tris[t].vert[k], tris[t][k]) << t;
    // Position (x, y, z) is kept as (z, -x, y); v flips; normals turn alike.
    EXPECT_EQ(m.verts[1].pos, vec3f(400, -4, 40));
    EXPECT_EQ(m.texcoords[1].x, 0.5f);
    EXPECT_EQ(m.texcoords[1].y, 0.75f);
    EXPECT_EQ(m.verts[1].norm, vec3f(3, -6, 2));
    // -1 is the last position, 0 is none, 1//3 has no texture, 1/2 no normal.
    EXPECT_EQ(m.verts[4].pos, vec3f(1200, -12, 120));
    EXPECT_EQ(m.verts[5].pos, vec3f(0, 0, 0));
    EXPECT_EQ(m.texcoords[6].x, 0.0f);
    // Stays 0 and not 1: a missing texture coordinate does not go through the flip of v.
    EXPECT_EQ(m.texcoords[6].y, 0.0f);
    EXPECT_EQ(m.verts[6].norm, vec3f(3, -3, 2));
    EXPECT_EQ(m.verts[7].norm, vec3f(0, 0, 0));
}

TEST(ObjReader, NormalsComputedUntilTheFileHasSome)
{
    // The first mesh ends before any "vn": its normals are built; the
    // second keeps the read ones (zero where a corner names none).
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\ng a\nf 1 2 3\ng b\nvn 0 0 5\nf 1//1 2 3\n";
    // Both values must give the same normals, because each corner of the first mesh belongs to a
    // single face and there is nothing to blend.
    for(float smooth : {2.0f, 0.5f})
    {
        group r(text, smooth);
        ASSERT_EQ(r.g.meshes.length, 2);
        vertmodel::vertmesh &a = r.mesh(0), &b = r.mesh(1);
        for(int i = 0; i < 3; i++)
        {
            // The face's normal (0, 0, 1) turned to (1, 0, 0).
            EXPECT_NEAR(a.verts[i].norm.x, 1, 1e-6) << smooth;
            EXPECT_NEAR(a.verts[i].norm.y, 0, 1e-6);
            EXPECT_NEAR(a.verts[i].norm.z, 0, 1e-6);
        }
        // The read normal (0, 0, 5) is turned but keeps its length.
        EXPECT_EQ(b.verts[0].norm, vec3f(5, 0, 0));
        EXPECT_EQ(b.verts[1].norm, vec3f(0, 0, 0));
    }
}

TEST(ObjReader, LongLinesStayWhole)
{
    // A face of 400 references on one line, and a comment whose tail would
    // read as a position if the line were cut.
    std::string text = positions(400) + "# " + std::string(600, 'x') + "\nv 9 9 9\n" + "#" + std::string(510, ' ') + "v 7 7 7\nf";
    for(int i = 1; i <= 400; i++) text += " " + std::to_string(i);
    text += "\nf -1 -2 -3\n";
    // The second comment puts "v 7 7 7" behind 511 characters, where a reader taking 511 at a time
    // would start its next piece.
    group r(text);
    ASSERT_EQ(r.g.meshes.length, 1);
    vertmodel::vertmesh &m = r.mesh(0);
    // The long face gives 398 triangles and the short one adds 1.
    EXPECT_EQ(m.numtris, 399);
    // Of the short face's corners only the new position 401 is added; 400 and 399 weld to the long
    // face's.
    EXPECT_EQ(m.numverts, 401);
    // -1 is "v 9 9 9": the padded comment added nothing.
    EXPECT_EQ(m.verts[400].pos, vec3f(9, -9, 9));
}

TEST(ObjReader, MeshBeyondSixteenBitIndicesIsRefused)
{
    std::string text = positions(3);
    for(int i = 0; i < 21846; i++) text += "vt " + std::to_string(i) + " 0\n";
    std::string faces;
    // Each face has a texture entry of its own, so no corners weld and every face costs three
    // vertices: 21846 faces need 65538.
    for(int i = 1; i <= 21846; i++)
        faces += "f 1/" + std::to_string(i) + " 2/" + std::to_string(i) + " 3/" + std::to_string(i) + "\n";
    group r(text + faces);
    EXPECT_FALSE(r.ok);
    // Cutting the last face leaves 21845, so 65535 vertices, which still fit.
    group fits(text + faces.substr(0, faces.rfind("f ")));
    EXPECT_TRUE(fits.ok);
    EXPECT_EQ(fits.mesh(0).numverts, 65535);
}

TEST(ObjReader, FileNames)
{
    std::string dir = std::string(testing::TempDir()) + "ghobj_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    obj model("objnames");
    struct
    {
        const char *file;
        bool loads;
    } cases[] = {{"a.obj", true}, {"b.OBJ", true}, {"c.ob", false}, {"d.objx", false}, {"obj", false}, {"missing.obj", false}};
    for(auto &c : cases)
    {
        std::string path = dir + "/" + c.file;
        // Apart from missing.obj, each file holds the same valid triangle, so a refusal can only
        // come from its name.
        if(strcmp(c.file, "missing.obj")) std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
        animmodel::meshgroup *g = model.newmeshes(path.c_str(), meshloadargs());
        EXPECT_EQ(g != nullptr, c.loads) << c.file;
        if(g)
        {
            EXPECT_STREQ(g->name, path.c_str());
            EXPECT_EQ(g->meshes.length, 1);
        }
        // newmeshes hands the group over to the caller. For a refused file g is null, and deleting
        // null does nothing.
        delete g;
    }
    EXPECT_EQ(model.type(), modelobj);
    EXPECT_TRUE(model.flipy());
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

} // namespace
