// The SMD reader on texts written here: nodes, materials, vertex weights,
// welding, the bind pose, animation frames and the lines it ignores or
// refuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "models/smd.h"

namespace {

// One name is quoted and holds a space, the other is bare on an indented line, so tests built on
// this text cover both ways of writing a node.
const std::string nodes = "version 1\nnodes\n0 \"root bone\" -1\n  1 arm 0\nend\n";
// Bone 1 rests 2 above its parent with no rotation. The animation tests measure against this 2: a
// frame that puts the bone at z 2.5 is expected to come out as 0.5.
const std::string bindpose = "skeleton\ntime 0\n0 0 0 0 0 0 0\n1 0 0 2 0 0 0\nend\n";

// Builds one vertex line with a fixed normal of 0 0 1. The links are glued on behind v, so they
// must start with a space, and being added outside buf they can be longer than its 256 bytes.
std::string vertex(int parent, float x, float y, float z, float u, float v, const std::string &links = "")
{
    char buf[256];
    snprintf(buf, sizeof(buf), "%d %g %g %g 0 0 1 %g %g", parent, x, y, z, u, v);
    return std::string(buf) + links + "\n";
}

// Holds a mesh group whose skeleton is attached before any text is read. Two groups given the same
// skeleton name end up on one skeleton, which the shared bind pose test relies on.
struct smdgroup
{
    smd::smdmeshgroup g;
    explicit smdgroup(const char *skeleton = nullptr) { g.shareskeleton(skeleton); }
    bool read(const std::string &text) { return g.parsemesh(text); }
    skelmodel::skelmesh &mesh(int i) { return *static_cast<skelmodel::skelmesh *>(g.meshes[i]); }
    // A vertex stores only an index into the group's list of weight combinations, so the lookup
    // goes through the mesh and back to the group. The parameter hides the method of the same
    // name, hence this->.
    const blendcombo &combo(int mesh, int vert) { return g.blendcombos[this->mesh(mesh).verts[vert].blend]; }
};

TEST(SmdMesh, NodesMaterialsAndVertices)
{
    // The first triangle has corners A (1 2 3), B (0 0 4) and C (1 0 0); the second repeats A and
    // C and adds D (5 5 5). Welding in reading order numbers them 0 to 3.
    std::string text = nodes + bindpose + "triangles\n"
        "skin.bmp\n" + vertex(0, 1, 2, 3, 0.25f, 0.75f) + vertex(1, 0, 0, 4, 0, 0, " 1 0 1") + vertex(0, 1, 0, 0, 1, 1) +
        "// a comment between triangles\n\n# and more\n; and more\n"
        "skin.tga extra words\n" + vertex(0, 1, 2, 3, 0.25f, 0.75f) + vertex(0, 1, 0, 0, 1, 1) + vertex(1, 5, 5, 5, 1, 1) +
        "other\n" + vertex(0, 0, 0, 0, 0, 0) + vertex(0, 1, 0, 0, 0, 0) + vertex(0, 0, 1, 0, 0, 0) +
        "end\n";
    smdgroup r;
    ASSERT_TRUE(r.read(text));
    skeleton &s = *r.g.skel;
    ASSERT_EQ(s.bonecount, 2);
    EXPECT_STREQ(s.bones[0].name, "root bone");
    EXPECT_STREQ(s.bones[1].name, "arm");
    EXPECT_EQ(s.bones[1].parent, 0);
    EXPECT_NEAR(mat3x4f(s.bones[1].bindpose).transform(vec3f(0, 0, 0)).z, 2, 1e-6);
    // Materials differing after the dot share one mesh named before it.
    ASSERT_EQ(r.g.meshes.length, 2);
    skelmodel::skelmesh &skin = r.mesh(0), &other = r.mesh(1);
    EXPECT_STREQ(skin.name, "skin");
    EXPECT_STREQ(other.name, "other");
    // Equal vertices weld: 4 distinct over two triangles.
    ASSERT_EQ(skin.numverts, 4);
    ASSERT_EQ(skin.numtris, 2);
    // Corners are stored in reverse order.
    EXPECT_EQ(skin.tris[0].vert[0], 2);
    EXPECT_EQ(skin.tris[0].vert[1], 1);
    EXPECT_EQ(skin.tris[0].vert[2], 0);
    // The second triangle lists A, C, D, which are vertices 0, 2 and 3, so reversed it reads 3, 2,
    // 0.
    EXPECT_EQ(skin.tris[1].vert[0], 3);
    EXPECT_EQ(skin.tris[1].vert[1], 2);
    EXPECT_EQ(skin.tris[1].vert[2], 0);
    // y and the normal's y mirrored, v flipped.
    EXPECT_EQ(skin.verts[0].pos, vec3f(1, -2, 3));
    EXPECT_EQ(skin.verts[0].norm, vec3f(0, 0, 1));
    EXPECT_EQ(skin.verts[0].tc.x, 0.25f);
    // The v written was 0.75, and 1 - 0.75 gives 0.25; that it equals u here is a coincidence.
    EXPECT_EQ(skin.verts[0].tc.y, 0.25f);
    EXPECT_EQ(other.numverts, 3);
    EXPECT_EQ(other.numtris, 1);
    // No links: fully on the parent bone; a full link to another bone
    // leaves the parent nothing.
    EXPECT_EQ(r.combo(0, 0).bones[0], 0);
    EXPECT_EQ(r.combo(0, 0).weights[0], 1);
    EXPECT_EQ(r.combo(0, 1).bones[0], 0);
    EXPECT_EQ(r.combo(0, 1).weights[0], 1);
    EXPECT_EQ(r.combo(0, 1).weights[1], 0);
    EXPECT_EQ(r.combo(0, 3).bones[0], 1);
}

// Expected pairs run from the largest weight down. Links to the same bone stay separate, as in the
// five-link row, where 0.1 is dropped and the other four are divided by their sum of 0.9. The
// weight of a link to a missing bone does not pass to the parent: bone 1 gets all of it.
TEST(SmdMesh, VertexWeights)
{
    struct
    {
        const char *what;
        std::string links;
        std::vector<std::pair<int, float>> combo;
    } cases[] = {
        {"no link count", "", {{0, 1}}},
        {"links of 0.6 leave 0.4 to the parent", " 1 1 0.6", {{1, 0.6f}, {0, 0.4f}}},
        {"a link to the parent adds to its share", " 2 0 0.3 1 0.7", {{1, 0.7f}, {0, 0.3f}}},
        {"links above 1 are normalised", " 2 1 1.5 0 0.5", {{1, 0.75f}, {0, 0.25f}}},
        {"a weight of 0.001 or less is dropped", " 2 1 0.0005 0 0.9995", {{0, 1}}},
        {"a link to a bone the skeleton lacks is left out", " 2 9 0.5 1 0.5", {{1, 1}}},
        {"pairs stop at the first that does not parse", " 3 1 0.25 x 0.5", {{0, 0.75f}, {1, 0.25f}}},
        {"five bones keep the four largest", " 5 1 0.3 1 0.1 1 0.2 1 0.25 1 0.15", {{1, 0.3f / 0.9f}, {1, 0.25f / 0.9f}, {1, 0.2f / 0.9f}, {1, 0.15f / 0.9f}}},
    };
    for(auto &c : cases)
    {
        smdgroup r;
        // The other two corners differ in position from the first, so vertex 0 is the one carrying
        // the links. There is no skeleton section, and the read must still succeed.
        ASSERT_TRUE(r.read(nodes + "triangles\nm\n" + vertex(0, 0, 0, 0, 0, 0, c.links) + vertex(0, 1, 0, 0, 0, 0) +
                           vertex(0, 0, 1, 0, 0, 0) + "end\n")) << c.what;
        ASSERT_EQ(r.g.meshes.length, 1) << c.what;
        const blendcombo &b = r.combo(0, 0);
        for(int k = 0; k < 4; k++)
        {
            // Slots past the expected pairs must hold bone 0 with weight 0, so leftovers from
            // dropped links would show.
            int bone = k < int(c.combo.size()) ? c.combo[k].first : 0;
            float weight = k < int(c.combo.size()) ? c.combo[k].second : 0;
            EXPECT_EQ(b.bones[k], bone) << c.what << " " << k;
            EXPECT_NEAR(b.weights[k], weight, 1e-6) << c.what << " " << k;
        }
    }
}

TEST(SmdMesh, LinesOutOfRange)
{
    // Nodes: an index of 256, a parent at or after its child, an empty name.
    smdgroup bad;
    // Nodes 2 and 3 name a parent that is not before them and are skipped, but node 4 still makes
    // the count 5. Their slots stay blank: no name for 2, parent -1 for 3.
    ASSERT_TRUE(bad.read("version 1\nnodes\n0 a -1\n256 b 0\n2 c 2\n3 d 5\n1 \"\" 0\n4 e 0\nend\n" + bindpose +
                         "triangles\nm\n" + vertex(7, 0, 0, 0, 0, 0) + vertex(0, 1, 0, 0, 0, 0) + vertex(0, 0, 1, 0, 0, 0) +
                         "m\n" + vertex(0, 0, 0, 0, 0, 0) + vertex(0, 1, 0, 0, 0, 0) + vertex(0, 0, 1, 0, 0, 0) + "end\n"));
    const skeleton &s = *bad.g.skel;
    ASSERT_EQ(s.bonecount, 5);
    EXPECT_STREQ(s.bones[0].name, "a");
    EXPECT_STREQ(s.bones[4].name, "e");
    EXPECT_STREQ(s.bones[2].name, "");
    EXPECT_EQ(s.bones[3].parent, -1);
    // The triangle on a missing bone is dropped.
    ASSERT_EQ(bad.g.meshes.length, 1);
    EXPECT_EQ(bad.mesh(0).numtris, 1);

    // A vertex line short of its texture coordinates ends the section; a
    // material whose triangle never completed stays an empty mesh.
    smdgroup cut;
    // The first vertex of b has 8 numbers where 9 are needed. Reading stops there, so the two good
    // vertices after it and the last material line add nothing.
    ASSERT_TRUE(cut.read(nodes + "triangles\na\n" + vertex(0, 0, 0, 0, 0, 0) + vertex(0, 1, 0, 0, 0, 0) +
                         vertex(0, 0, 1, 0, 0, 0) + "b\n0 1 2 3 0 0 1 0.5\n" + vertex(0, 0, 1, 0, 0, 0) +
                         vertex(0, 0, 2, 0, 0, 0) + "a\n"));
    ASSERT_EQ(cut.g.meshes.length, 2);
    EXPECT_EQ(cut.mesh(0).numtris, 1);
    EXPECT_EQ(cut.mesh(1).numtris, 0);
    EXPECT_EQ(cut.mesh(1).numverts, 0);

    // Lines of any length, blank and comment lines inside sections.
    std::string pad(2000, ' ');
    smdgroup longlines;
    // The padding stands between fields as well as at line ends. A reader cutting lines at a
    // shorter fixed length would lose the bone's name and parent.
    ASSERT_TRUE(longlines.read("version 1\nnodes\n\n// c\n0" + pad + "root -1\nend\nskeleton\ntime 0\n# c\n0 0 0 0 0 0 0" + pad +
                               "\nend\ntriangles\nm" + pad + "\n" + vertex(0, 0, 0, 0, 0, 0, pad + "0") +
                               vertex(0, 1, 0, 0, 0, 0) + vertex(0, 0, 1, 0, 0, 0) + "end\n"));
    EXPECT_EQ(longlines.g.skel->bonecount, 1);
    EXPECT_EQ(longlines.mesh(0).numtris, 1);

    smdgroup version;
    // The nodes text brings its own "version 1" line, which must not rescue a file that has
    // already declared version 2.
    EXPECT_FALSE(version.read("version 2\n" + nodes));
    // No bones: an empty file, or triangles without nodes.
    smdgroup empty;
    EXPECT_FALSE(empty.read(""));
    smdgroup nonodes;
    EXPECT_FALSE(nonodes.read("version 1\ntriangles\nm\n" + vertex(0, 0, 0, 0, 0, 0) + vertex(0, 1, 0, 0, 0, 0) +
                              vertex(0, 0, 1, 0, 0, 0) + "end\n"));
}

TEST(SmdMesh, TooManyVerticesFailTheFile)
{
    std::string text = nodes + "triangles\n";
    // 21846 triangles of 3 vertices make 65538. Each vertex has its own x and y, so none weld and
    // the count is exact.
    for(int i = 0; i < 21846; i++)
        text += "m\n" + vertex(0, float(i), 0, 0, 0, 0) + vertex(0, float(i), 1, 0, 0, 0) + vertex(0, float(i), 2, 0, 0, 0);
    smdgroup r;
    EXPECT_FALSE(r.read(text + "end\n"));
    smdgroup fits;
    // Cutting at the last material line removes one whole triangle, leaving 21845 * 3 = 65535
    // vertices, the largest count shown to be accepted.
    EXPECT_TRUE(fits.read(text.substr(0, text.rfind("m\n")) + "end\n"));
    EXPECT_EQ(fits.mesh(0).numverts, 65535);
}

TEST(SmdMesh, SharedSkeletonKeepsTheFirstBindPose)
{
    smdgroup first("smdtest shared");
    ASSERT_TRUE(first.read(nodes + bindpose));
    smdgroup second("smdtest shared");
    // This text puts bone 1 at z 9, yet the skeleton both groups share must keep the 2 read first.
    // Neither file has triangles, which is no reason to fail.
    ASSERT_TRUE(second.read(nodes + "skeleton\ntime 0\n0 0 0 0 0 0 0\n1 0 0 9 0 0 0\nend\n"));
    EXPECT_EQ(first.g.skel->sharecount, 2);
    EXPECT_NEAR(mat3x4f(first.g.skel->bones[1].bindpose).transform(vec3f(0, 0, 0)).z, 2, 1e-6);
}

// Frames lie one after another, bonecount entries each: with two bones, bone 1 of frame 2 is entry
// 5.
vec3f origin(const skeleton &s, int f, int b) { return mat3x4f(s.frames[f * s.bonecount + b]).transform(vec3f(0, 0, 0)); }

TEST(SmdAnim, FramesOfTheAnimation)
{
    smdgroup r;
    // The bind pose has to be read first, since frame values are measured against it.
    ASSERT_TRUE(r.read(nodes + bindpose));
    // Times 0 and 2: frame 1 is a copy of frame 0; bone 1 missing from
    // frame 2 takes its value in frame 0; times out of range are unused.
    std::string anim = nodes + "skeleton\ntime 0\n0 0 0 0 0 0 0\n1 0 0 2.5 0 0 0\ntime 2\n0 0 0 1 0 0 0\n"
                       "time -1\n1 0 0 9 0 0 0\ntime 10000\n1 0 0 9 0 0 0\n7 0 0 9 0 0 0\nend\n";
    skelanimrec *a = r.g.parseanim(anim, "walk.smd");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->frame, 0);
    // The times used run from 0 to 2, so there are three frames; -1 and 10000 do not widen the
    // range.
    EXPECT_EQ(a->range, 3);
    const skeleton &s = *r.g.skel;
    ASSERT_EQ(s.framecount, 3);
    EXPECT_NEAR(origin(s, 0, 1).z, 0.5f, 1e-5);
    EXPECT_NEAR(origin(s, 1, 1).z, 0.5f, 1e-5);
    // The root has risen by 1 in this frame but bone 1 stays at 0.5, because entries are relative
    // to the parent and not accumulated.
    EXPECT_NEAR(origin(s, 2, 1).z, 0.5f, 1e-5);
    EXPECT_NEAR(origin(s, 2, 0).z, 1, 1e-5);
    // Frame 1 repeats frame 0; blending towards frame 2 would have put the root at 0.5.
    EXPECT_NEAR(origin(s, 1, 0).z, 0, 1e-5);
    // A second animation follows; the same name is not read again.
    skelanimrec *b = r.g.parseanim(nodes + "skeleton\ntime 0\n1 0 0 4 0 0 0\nend\n", "other.smd");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->frame, 3);
    EXPECT_EQ(b->range, 1);
    EXPECT_NEAR(origin(s, 3, 1).z, 2, 1e-5);
    // Empty text could not yield an animation, so getting the stored record back shows that the
    // name is looked up before the text is parsed.
    EXPECT_EQ(r.g.parseanim("", "walk.smd"), s.findskelanim("walk.smd", false));
    // Refused: other node counts, another version, no frames.
    EXPECT_EQ(r.g.parseanim("version 1\nnodes\n0 root -1\nend\nskeleton\ntime 0\nend\n", "one.smd"), nullptr);
    EXPECT_EQ(r.g.parseanim("version 3\n", "v.smd"), nullptr);
    EXPECT_EQ(r.g.parseanim(nodes + "skeleton\n0 0 0 0 0 0 0\nend\n", "none.smd"), nullptr);
    // Refused texts must leave no frames behind: 3 from the first animation and 1 from the second.
    EXPECT_EQ(s.framecount, 4);
    // A skeleton without bones reads no animation.
    smdgroup empty;
    EXPECT_EQ(empty.g.parseanim(anim, "walk.smd"), nullptr);
}

TEST(SmdAnim, ReadOncePerFile)
{
    // The process id keeps test processes running side by side out of each other's directory.
    std::string dir = std::string(testing::TempDir()) + "smdanim_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::string path = dir + "/idle.smd";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(path) << nodes << "skeleton\ntime 0\ntime 1\nend\n";
    smdgroup r;
    ASSERT_TRUE(r.read(nodes + bindpose));
    int frame = -1, numframes = -1;
    ASSERT_TRUE(r.g.loadanim(path.c_str(), frame, numframes));
    EXPECT_EQ(numframes, 2);
    ASSERT_EQ(remove(path.c_str()), 0);
    // With the file gone, this load can succeed only from what the skeleton already holds, and the
    // frame count stays 2 instead of growing to 4.
    ASSERT_TRUE(r.g.loadanim(path.c_str(), frame, numframes));
    EXPECT_EQ(r.g.skel->framecount, 2);
    EXPECT_FALSE(r.g.loadanim((dir + "/missing.smd").c_str(), frame, numframes));
    ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

} // namespace
