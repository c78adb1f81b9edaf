// The md5mesh and md5anim readers on texts written here: joints, weights
// and blend combinations, block ends, empty meshes, shared skeletons,
// animation frames, and the refusal of texts whose counts, indices or
// parents do not fit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "models/md5.h"

namespace {

// Two joints (root at the origin, "upper arm" at z 2), one mesh of a
// triangle whose vertices use the weights listed.
std::string md5text(const std::string &weights = "\tweight 0 0 1 ( 1 2 3 )\n\tweight 1 1 1 ( 0 0 1 )\n"
                                                 "\tweight 2 1 0.5 ( 1 0 0 )\n\tweight 3 0 0.5 ( 0 1 0 )\n",
                    const std::string &verts = "\tvert 0 ( 0.5 0.25 ) 0 1\n\tvert 1 ( 0 0 ) 1 1\n\tvert 2 ( 1 1 ) 2 2\n",
                    const std::string &joints = "\t\"root\" -1 ( 0 0 0 ) ( 0 0 0 )\n\t\"upper arm\" 0 ( 0 0 2 ) ( 0 0 0 )\n",
                    int numverts = 3, int numweights = 4, const std::string &extra = "")
{
    // The vertex and weight counts are written as passed, not taken from the lines, so a caller
    // with its own lists must pass matching counts, or wrong ones on purpose. The joint and mesh
    // counts stay 2 and 1 whatever is passed. The text ends in a brace and a newline, which a test
    // below cuts off by length.
    return "MD5Version 10\ncommandline \"\"\n\nnumJoints 2\nnumMeshes 1\n\njoints {\n" + joints +
           "}\n\nmesh {\n\t// meshes: arm \t\n\tshader \"skin.png\"\n\n\tnumverts " + std::to_string(numverts) + "\n" + verts +
           "\n\tnumtris 1\n\ttri 0 0 2 1\n\n\tnumweights " + std::to_string(numweights) + "\n" + weights + extra + "}\n";
}

// Wraps a mesh group so that each test gets one with its skeleton already attached. Groups
// constructed with the same skeleton name share one skeleton.
struct md5group
{
    md5::md5meshgroup g;
    explicit md5group(const char *skeleton = nullptr) { g.shareskeleton(skeleton); }
    bool read(const std::string &text, float smooth = 2) { return g.parsemesh(text, "test.md5mesh", smooth); }
    // The group stores its meshes by base pointer. The cast is unchecked, so i must be the index
    // of a mesh that was read.
    skelmodel::skelmesh &mesh(int i) { return *static_cast<skelmodel::skelmesh *>(g.meshes[i]); }
    // Vertices don't hold their joints and weights; each keeps an index into the group's list of
    // combinations. The parameter hides the method of the same name, hence this->mesh.
    const blendcombo &combo(int mesh, int vert) { return g.blendcombos[this->mesh(mesh).verts[vert].blend]; }
};

TEST(Md5Mesh, JointsVerticesAndWeights)
{
    md5group r;
    ASSERT_TRUE(r.read(md5text()));
    skeleton &s = *r.g.skel;
    ASSERT_EQ(s.bonecount, 2);
    EXPECT_STREQ(s.bones[0].name, "root");
    EXPECT_STREQ(s.bones[1].name, "upper arm");
    EXPECT_EQ(s.bones[1].parent, 0);
    EXPECT_EQ(s.bones[0].firstchild, 1);
    // Bind poses from the joints, y negated.
    vec3f p = mat3x4f(s.bones[1].bindpose).transform(vec3f(0, 0, 0));
    EXPECT_NEAR(p.z, 2, 1e-6);
    ASSERT_EQ(r.g.meshes.length, 1);
    skelmodel::skelmesh &m = r.mesh(0);
    // The name comes from the "// meshes: arm" comment line inside the block, without the blanks
    // that end that line.
    EXPECT_STREQ(m.name, "arm");
    ASSERT_EQ(m.numverts, 3);
    ASSERT_EQ(m.numtris, 1);
    // In "tri 0 0 2 1" the first number is the triangle's own index; the corners 0, 2, 1 keep
    // their order.
    EXPECT_EQ(m.tris[0].vert[0], 0);
    EXPECT_EQ(m.tris[0].vert[1], 2);
    EXPECT_EQ(m.tris[0].vert[2], 1);
    EXPECT_EQ(m.verts[0].tc.x, 0.5f);
    EXPECT_EQ(m.verts[0].tc.y, 0.25f);
    // Weight positions are placed by their joints (y negated on reading).
    EXPECT_EQ(m.verts[0].pos, vec3f(1, -2, 3));
    // Weight 1 is (0, 0, 1) in joint 1, which stands at z 2, so the vertex ends up at z 3.
    EXPECT_EQ(m.verts[1].pos, vec3f(0, 0, 3));
    // 0.5 x (1, 0, 2) + 0.5 x (0, -1, 0).
    EXPECT_EQ(m.verts[2].pos, vec3f(0.5f, -0.5f, 1));
    EXPECT_EQ(r.combo(0, 1).bones[0], 1);
    EXPECT_EQ(r.combo(0, 1).weights[0], 1);
    // Equal biases: the earlier weight comes first.
    const blendcombo &c = r.combo(0, 2);
    EXPECT_EQ(c.bones[0], 1);
    EXPECT_EQ(c.bones[1], 0);
    EXPECT_EQ(c.weights[0], 0.5f);
    EXPECT_EQ(c.weights[1], 0.5f);
    // The most weights used by one vertex of the mesh: the three vertices use 1, 1 and 2.
    EXPECT_EQ(m.maxweights, 2);
    // The triangle's face normal at every corner.
    for(int i = 0; i < 3; i++) EXPECT_NEAR(m.verts[i].norm.magnitude(), 1, 1e-5);
}

TEST(Md5Mesh, BlendCombinations)
{
    // In the second case both weights of 0.1 compete for the last slot and the earlier one stays.
    // The kept weights add up to 0.9, by which each is divided. One joint may fill several slots;
    // its weights are not added together. In the first case the vertex names joint 1, but the
    // dropped weight leaves bone 0 with weight 0, and the mesh still counts one weight.
    struct
    {
        const char *what;
        std::string weights;
        int count;
        std::vector<std::pair<int, float>> combo;  // bone, weight
        int maxweights;
    } cases[] = {
        {"one weight below 0.001: no weight at all", "\tweight 0 1 0.0005 ( 0 0 0 )\n", 1, {{0, 0}}, 1},
        {"five weights: the four largest, normalised",
         "\tweight 0 0 0.1 ( 0 0 0 )\n\tweight 1 1 0.4 ( 0 0 0 )\n\tweight 2 0 0.2 ( 0 0 0 )\n"
         "\tweight 3 1 0.2 ( 0 0 0 )\n\tweight 4 0 0.1 ( 0 0 0 )\n",
         5, {{1, 0.4f / 0.9f}, {0, 0.2f / 0.9f}, {1, 0.2f / 0.9f}, {0, 0.1f / 0.9f}}, 4},
        {"a later equal weight does not replace an earlier one",
         "\tweight 0 1 0.5 ( 0 0 0 )\n\tweight 1 0 0.5 ( 0 0 0 )\n", 2, {{1, 0.5f}, {0, 0.5f}}, 2},
    };
    for(auto &c : cases)
    {
        md5group r;
        // Vertex 0 uses every weight of the case. The other two only complete the triangle and use
        // the first weight alone, so they can't raise the mesh's largest weight count.
        std::string verts = "\tvert 0 ( 0 0 ) 0 " + std::to_string(c.count) + "\n\tvert 1 ( 0 0 ) 0 1\n\tvert 2 ( 0 0 ) 0 1\n";
        ASSERT_TRUE(r.read(md5text(c.weights, verts, "\t\"a\" -1 ( 0 0 0 ) ( 0 0 0 )\n\t\"b\" 0 ( 0 0 2 ) ( 0 0 0 )\n", 3,
                                   c.count))) << c.what;
        const blendcombo &b = r.combo(0, 0);
        for(int k = 0; k < 4; k++)
        {
            // Slots past the expected list must be cleared to bone 0 and weight 0, not left unset.
            int bone = k < int(c.combo.size()) ? c.combo[k].first : 0;
            float weight = k < int(c.combo.size()) ? c.combo[k].second : 0;
            EXPECT_EQ(b.bones[k], bone) << c.what << " " << k;
            EXPECT_NEAR(b.weights[k], weight, 1e-6) << c.what << " " << k;
        }
        EXPECT_EQ(r.mesh(0).maxweights, c.maxweights) << c.what;
    }
}

TEST(Md5Mesh, BlocksNamesAndEmptyMeshes)
{
    // A quoted joint name keeps its spaces; an unquoted one ends at a blank.
    md5group names;
    ASSERT_TRUE(names.read(md5text(md5text().substr(0, 0) + "\tweight 0 0 1 ( 0 0 0 )\n", "\tvert 0 ( 0 0 ) 0 1\n\tvert 1 ( 0 0 ) 0 1\n\tvert 2 ( 0 0 ) 0 1\n",
                                   "  \"left  hand\"\t-1 ( 0 0 0 ) ( 0 0 0 )\n  plain 0 ( 0 0 2 ) ( 0 0 0 )\n", 3, 1)));
    EXPECT_STREQ(names.g.skel->bones[0].name, "left  hand");
    EXPECT_STREQ(names.g.skel->bones[1].name, "plain");

    // An indented brace does not end the mesh: the next mesh's lines up to
    // a "}" in the first column belong to the first mesh, whose vertex
    // count they change.
    std::string second = "mesh {\n\tnumverts 3\n\tvert 0 ( 0 0 ) 0 1\n\tvert 1 ( 0 0 ) 0 1\n\tvert 2 ( 0 0 ) 0 1\n"
                         "\tnumtris 1\n\ttri 0 0 1 2\n\tnumweights 1\n\tweight 0 0 1 ( 0 0 0 )\n}\n";
    std::string text = md5text();
    // Dropping the last two characters removes the closing brace and its newline, so that only the
    // indented brace stands between the two meshes.
    std::string indented = text.substr(0, text.size() - 2) + "\n  }\n" + second;
    md5group swallowed;
    ASSERT_TRUE(swallowed.read(indented));
    EXPECT_EQ(swallowed.g.meshes.length, 1);
    md5group both;
    ASSERT_TRUE(both.read(text + second));
    // The header still says one mesh, yet both are kept: the blocks found decide, not the count.
    EXPECT_EQ(both.g.meshes.length, 2);

    // A mesh without triangles or vertices is dropped; the file still loads.
    md5group empty;
    // The first added block has vertices but no triangles, the second has triangles but no
    // vertices. Neither has the lines its counts promise, and that does not refuse the file
    // either.
    ASSERT_TRUE(empty.read(text + "mesh {\n\tnumverts 2\n\tnumtris 0\n}\nmesh {\n\tnumtris 4\n}\n"));
    EXPECT_EQ(empty.g.meshes.length, 1);

    // Lines far beyond 512 characters are read whole.
    md5group longline;
    // The padding stands before values that matter: the weight's position, the vertex's weight
    // range and the joint's transform. A line cut at a fixed length would lose them, and the
    // position checked below would not come out.
    std::string pad(3000, ' ');
    ASSERT_TRUE(longline.read(md5text("\tweight 0 0 1" + pad + "( 1 2 3 )\n", "\tvert 0 ( 0 0 )" + pad + "0 1\n\tvert 1 ( 0 0 ) 0 1\n\tvert 2 ( 0 0 ) 0 1\n",
                                      "\t\"a\" -1 ( 0 0 0 ) ( 0 0 0 )\n\t\"b\" 0" + pad + "( 0 0 2 ) ( 0 0 0 )\n", 3, 1)));
    EXPECT_EQ(longline.mesh(0).verts[0].pos, vec3f(1, -2, 3));
}

TEST(Md5Mesh, RefusesTextsThatDoNotFit)
{
    std::string good = md5text();
    // Changes the first match in a copy of the good text. If the text to replace is not found, the
    // check reports it and replace() then throws out_of_range, so a case can't silently test the
    // unchanged text.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string t = good;
        size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    // Each case but the last changes one spot of a text that is known to load. With four weights,
    // a vertex that starts at weight 3 and takes 2 needs weight 4, one past the end. Joint 1 with
    // parent 1 names itself, which is refused because a parent must come before its child.
    struct
    {
        const char *what;
        std::string text;
    } cases[] = {
        {"version 11", replaced("MD5Version 10", "MD5Version 11")},
        {"no joints", replaced("numJoints 2", "numJoints 0")},
        {"257 joints", replaced("numJoints 2", "numJoints 257")},
        {"no meshes", replaced("numMeshes 1", "numMeshes 0")},
        {"a joint missing from the block", replaced("\t\"upper arm\" 0 ( 0 0 2 ) ( 0 0 0 )\n", "")},
        {"a joint too many", replaced("\t\"upper arm\"", "\t\"x\" 0 ( 0 0 0 ) ( 0 0 0 )\n\t\"upper arm\"")},
        {"a parent after its child", replaced("\t\"upper arm\" 0", "\t\"upper arm\" 1")},
        {"a parent below -1", replaced("\t\"upper arm\" 0", "\t\"upper arm\" -2")},
        {"a weight naming no joint", replaced("weight 1 1 1", "weight 1 2 1")},
        {"a negative weight joint", replaced("weight 1 1 1", "weight 1 -1 1")},
        {"weights past the weight count", replaced("vert 2 ( 1 1 ) 2 2", "vert 2 ( 1 1 ) 3 2")},
        {"a triangle corner past the vertices", replaced("tri 0 0 2 1", "tri 0 0 3 1")},
        {"more vertices than lines", replaced("numverts 3", "numverts 60000")},
        {"more triangles than lines", replaced("numtris 1", "numtris 2000000")},
        {"more weights than lines", replaced("numweights 4", "numweights 1000000")},
        {"a bias that is not a number", replaced("weight 2 1 0.5", "weight 2 1 nan")},
        {"a joint position that is not finite", replaced("( 0 0 2 )", "( 0 inf 2 )")},
        {"no skeleton at all", "mesh {\n\tnumverts 3\n\tvert 0 ( 0 0 ) 0 0\n\tnumtris 1\n}\n"},
    };
    for(auto &c : cases)
    {
        // A new group for each text, so nothing left by a refused one can affect the next.
        md5group r;
        EXPECT_FALSE(r.read(c.text)) << c.what;
    }
    md5group r;
    // The unchanged text loads, so the refusals above come from the changes and not from the text
    // they share.
    EXPECT_TRUE(r.read(good));
}

TEST(Md5Mesh, SharedSkeletonKeepsTheFirstBindPose)
{
    md5group first("md5test shared");
    ASSERT_TRUE(first.read(md5text()));
    md5group second("md5test shared");
    ASSERT_EQ(first.g.skel, second.g.skel);
    // Both groups count as users of the one skeleton.
    EXPECT_EQ(first.g.skel->sharecount, 2);
    std::string moved = md5text();
    // The 9 is the length of the replaced position. Only joint 1 moves, from z 2 to z 7, so the
    // two files disagree about its bind pose.
    moved.replace(moved.find("( 0 0 2 )"), 9, "( 0 0 7 )");
    ASSERT_TRUE(second.read(moved));
    // The first file's z 2 stays. Replacing it would change the bind pose under the first group's
    // mesh, which uses the same skeleton.
    vec3f p = mat3x4f(first.g.skel->bones[1].bindpose).transform(vec3f(0, 0, 0));
    EXPECT_NEAR(p.z, 2, 1e-6);
    // The vertices of the second file still come from its own joints.
    EXPECT_EQ(second.mesh(0).verts[1].pos, vec3f(0, 0, 8));
}

TEST(Md5Mesh, FailedShareLeavesTheBindPoseToTheNext)
{
    {
        // The inner block destroys the failed group before the next one asks for the same skeleton
        // name.
        md5group failed("md5test failed share");
        EXPECT_FALSE(failed.read("MD5Version 11\n"));
    }
    md5group next("md5test failed share");
    // A count of 1 shows that the failed group is no longer a user. The next file must then set
    // the bind pose itself, since the refused text gave none.
    EXPECT_EQ(next.g.skel->sharecount, 1);
    ASSERT_TRUE(next.read(md5text()));
    vec3f p = mat3x4f(next.g.skel->bones[1].bindpose).transform(vec3f(0, 0, 0));
    EXPECT_NEAR(p.z, 2, 1e-6);
}

// An animation of the two joints: joint 1 animates its z position.
std::string animtext(int numframes = 3, const std::string &frames = "frame 0 {\n\t2\n}\nframe 1 {\n\t2.5\n}\nframe 2 {\n\t3\n}\n",
                     const std::string &hierarchy = "\t\"root\" -1 0 0\n\t\"upperarm\" 0 4 0\n", int numjoints = 2)
{
    // In the default hierarchy, "0 4 0" means parent 0, flags 4 (bit 2, the z position) and first
    // component 0. Each frame therefore gives one number, which replaces the 2 in joint 1's base
    // position. The frame and joint counts are written as passed, so a test can make them disagree
    // with the lines. The joint is called "upperarm" here and "upper arm" in the mesh, and the two
    // still go together.
    return "MD5Version 10\ncommandline \"\"\n\nnumFrames " + std::to_string(numframes) + "\nnumJoints " +
           std::to_string(numjoints) + "\nframeRate 24\nnumAnimatedComponents 1\n\nhierarchy {\n" + hierarchy +
           "}\n\nbounds {\n\t( -1 -1 0 ) ( 1 1 4 )\n}\n\nbaseframe {\n\t( 0 0 0 ) ( 0 0 0 )\n\t( 0 0 2 ) ( 0 0 0 )\n}\n\n" + frames;
}

// Where the skinning transform of bone b in frame f puts the origin.
vec3f origin(const skeleton &s, int f, int b) { return mat3x4f(s.frames[f * s.bonecount + b]).transform(vec3f(0, 0, 0)); }

TEST(Md5Anim, FramesOfTheAnimation)
{
    md5group r;
    // The mesh is read first because it gives the skeleton the joints and bind pose that the
    // animation is checked against and measured from.
    ASSERT_TRUE(r.read(md5text()));
    skelanimrec *a = r.g.parseanim(animtext(), "walk.md5anim");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "walk.md5anim");
    EXPECT_EQ(a->frame, 0);
    EXPECT_EQ(a->range, 3);
    const skeleton &s = *r.g.skel;
    EXPECT_EQ(s.framecount, 3);
    // A skinning transform holds the movement away from the bind pose, not the joint's position.
    // Joint 1 is bound at z 2, so frame values of 2, 2.5 and 3 lift the origin by 0, 0.5 and 1.
    const float lift[3] = {0, 0.5f, 1};
    for(int f = 0; f < 3; f++)
    {
        EXPECT_NEAR(origin(s, f, 1).z, lift[f], 1e-5) << f;
        EXPECT_NEAR(origin(s, f, 0).z, 0, 1e-6) << f;
    }
    // A second animation follows the first; the same name is not read again.
    skelanimrec *b = r.g.parseanim(animtext(2, "frame 1 {\n\t4\n}\nframe 0 {\n\t2\n}\n"), "other.md5anim");
    ASSERT_NE(b, nullptr);
    // Animations lie one after another in the skeleton's frame list, so this one starts after the
    // first one's 3 frames.
    EXPECT_EQ(b->frame, 3);
    EXPECT_EQ(b->range, 2);
    // Frame 4 of the list is frame 1 of this animation: 4 less the bound 2 is 2.
    EXPECT_NEAR(origin(s, 4, 1).z, 2, 1e-5);
    // The text would be refused if it were parsed, so getting the first record back shows that the
    // name is looked up before the text is read.
    EXPECT_EQ(r.g.parseanim("not even an animation", "walk.md5anim"), r.g.skel->findskelanim("walk.md5anim", false));
    // Frames outside the count and frames before the base frame are not kept.
    std::string text = animtext(1, "frame 5 {\n\t9\n}\nframe -1 {\n\t9\n}\nframe 0 {\n\t3\n}\n");
    // Puts a frame with another value ahead of the base frame, where there is nothing yet to apply
    // it to.
    text.insert(text.find("hierarchy {"), "frame 0 {\n\t9\n}\n");
    skelanimrec *c = r.g.parseanim(text, "third.md5anim");
    ASSERT_NE(c, nullptr);
    // Only the last "frame 0" counts: 3 less the bound 2 is 1. Any of the frames holding 9 would
    // give 7.
    EXPECT_NEAR(origin(s, c->frame, 1).z, 1, 1e-5);
    // 3 + 2 + 1 frames: the dropped ones take no room in the list.
    EXPECT_EQ(s.framecount, 6);
}

TEST(Md5Anim, RefusesTextsThatDoNotFit)
{
    struct
    {
        const char *what;
        std::string text;
    } cases[] = {
        {"no frames", animtext(0)},
        {"more frames than frame lines", animtext(4)},
        {"another joint count", animtext(3, "frame 0 {\n\t2\n}\n", "\t\"root\" -1 0 0\n\t\"upperarm\" 0 4 0\n", 3)},
        {"a hierarchy line missing", animtext(3, "frame 0 {\n\t2\n}\n", "\t\"root\" -1 0 0\n")},
        {"a hierarchy parent after its joint", animtext(3, "frame 0 {\n\t2\n}\n", "\t\"root\" 1 0 0\n\t\"upperarm\" 0 4 0\n")},
        {"version 9", "MD5Version 9\n" + animtext()},
        {"no base frame", "MD5Version 10\nnumFrames 1\nnumJoints 2\nframe 0 {\n}\n"},
    };
    for(auto &c : cases)
    {
        md5group r;
        // Each case has a good mesh and a new skeleton, so the animation text alone can cause the
        // refusal.
        ASSERT_TRUE(r.read(md5text()));
        EXPECT_EQ(r.g.parseanim(c.text, "bad.md5anim"), nullptr) << c.what;
        // A refused animation must leave neither a record nor frames behind; a record left under
        // its name would be found by later lookups.
        EXPECT_EQ(r.g.skel->anims.length, 0) << c.what;
        EXPECT_EQ(r.g.skel->framecount, 0) << c.what;
    }
    // Components past the count keep the base values; a start past the
    // count takes none.
    md5group r;
    ASSERT_TRUE(r.read(md5text()));
    // The only component is 5. The root's flags ask for six from index 0 on, but just the first,
    // its x position, exists. Joint 1 starts at index 7 and gets nothing, so its z stays at the
    // base value 2. Had either joint taken the 5 as its z, the lift would not be 0.
    skelanimrec *a = r.g.parseanim(animtext(1, "frame 0 {\n\t5\n}\n", "\t\"root\" -1 63 0\n\t\"upperarm\" 0 4 7\n"), "edge.md5anim");
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(origin(*r.g.skel, 0, 1).z, 0, 1e-5);
}

TEST(Md5Anim, ReadOncePerFile)
{
    std::string dir = std::string(testing::TempDir()) + "md5anim_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::string path = dir + "/walk.md5anim";
    // The unnamed stream is closed at the end of the statement, so the file is complete on disk
    // before it is loaded.
    std::ofstream(path) << animtext();
    md5group r;
    ASSERT_TRUE(r.read(md5text()));
    // Starting from -1 shows that loadanim() fills in both values; a first frame of 0 could
    // otherwise pass unset.
    int frame = -1, numframes = -1;
    ASSERT_TRUE(r.g.loadanim(path.c_str(), frame, numframes));
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(numframes, 3);
    // Gone from the disk, the file is still known by its name.
    ASSERT_EQ(remove(path.c_str()), 0);
    // The path is the name the animation was stored under, so the second call finds the record in
    // the skeleton and needs no file.
    ASSERT_TRUE(r.g.loadanim(path.c_str(), frame, numframes));
    EXPECT_EQ(numframes, 3);
    // The second load adds no further copy of the 3 frames.
    EXPECT_EQ(r.g.skel->framecount, 3);
    // A path that is neither known to the skeleton nor on disk fails.
    EXPECT_FALSE(r.g.loadanim((dir + "/missing.md5anim").c_str(), frame, numframes));
    ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// The files store only x, y and z of a unit quaternion; w is the negative root of what remains of
// length 1. For x = 0.6 that is 1 - 0.36 = 0.64, giving -0.8. For (1, 1, 0) the remainder is -1,
// and the result is 0 instead of the root of a negative number.
TEST(Md5Anim, QuaternionW)
{
    EXPECT_EQ(md5quatw(0, 0, 0), -1);
    EXPECT_EQ(md5quatw(1, 1, 0), 0);
    EXPECT_NEAR(md5quatw(0.6f, 0, 0), -0.8f, 1e-6);
}

} // namespace
