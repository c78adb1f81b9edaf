// The model fixtures our generator writes, read back by assimp as the
// independent reader, and the model inspector that the model tests drive.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "modelinfo.h"
#include "modeltool.h"
#include "testfiles.h"
#include "testmodel.h"

namespace {

// Checks generated model files from two sides: assimp reads them as an outside reference, and the
// model inspector, run as a separate program through runtool, reports what the game's loaders made
// of them. The tests then search both texts for counts, names and bounds and compare them after
// converting axes and scale. The generated folder is shared by the whole run, and fixturecopy adds
// altered models beside the originals so that the inspector finds them under the same root.
// Scripts and dumps go to folders made per test, which are emptied before use. One test builds its
// model in memory instead.
std::string scratchfolder(const char *what)
{
    // The process id keeps test programs running side by side out of each other's folders.
    std::string dir = std::string(testing::TempDir()) + "ghmodels_" + what + "_" + std::to_string(getpid());
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    return dir;
}

// The generated fixture folder, written once for the whole program.
const std::string &fixtures()
{
    static std::string dir;
    // The name is stored before the generator runs, so a failing generator is reported once and
    // not started again by the next caller.
    if(dir.empty())
    {
        dir = scratchfolder("fixtures");
        std::string cmd = "/usr/bin/python3 " GLIMMERHAVN_SOURCE "/tests/models/genmodels.py '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    }
    return dir;
}

// The number after "label:" in assimp's report, -1 when it is missing.
int assimpcount(const std::string &report, const std::string &label)
{
    // The leading newline ties the label to the start of a line, so it cannot match inside a
    // longer name. The offset skips that newline and the colon, 5 + 2 = 7 characters for "Faces",
    // and atoi passes over the spaces before the number.
    size_t at = report.find("\n" + label + ":");
    if(at == std::string::npos) return -1;
    return atoi(report.c_str() + at + label.size() + 2);
}

TEST(ModelFixtures, AssimpReadsEveryGeneratedFile)
{
    if(!havetool("assimp")) SKIP_MISSING("assimp (assimp-utils) is not installed");
    struct fixture
    {
        const char *file;
        int meshes, faces, animations, bones;  // -1: not compared (assimp's reader drops it)
        const char *minimum, *maximum;
    } cases[] = {
        // assimp turns the z-up formats md2 and md3 to y up.
        {"md2box/tris.md2", 1, 12, -1, 0, "(-1.000000 0.000000 -1.000000)", "(1.000000 4.000000 1.000000)"},
        {"md3box/tris.md3", 1, 12, -1, 0, "(-1.000000 0.000000 -1.000000)", "(1.000000 4.000000 1.000000)"},
        // The md5anim beside the mesh is read with it.
        {"walker/walker.md5mesh", 1, 12, 1, 2, "(-1.000000 0.000000 -1.000000)", "(1.000000 4.000000 1.000000)"},
        {"smdbox/smdbox.smd", 1, 12, 1, 2, "(-1.000000 -1.000000 0.000000)", "(1.000000 1.000000 4.000000)"},
        {"objbox/tris.obj", 2, 12, 0, 0, "(-1.000000 -1.000000 0.000000)", "(1.000000 1.000000 4.000000)"},
        {"objfan/tris.obj", 2, 598, 0, 0, "(-1.000000 -1.000000 1.000000)", "(1.000000 1.000000 3.000000)"},
        // assimp's IQM reader takes the meshes only.
        {"iqmbox/iqmbox.iqm", 1, 12, -1, -1, "(-1.000000 0.000000 -1.000000)", "(1.000000 4.000000 1.000000)"},
        {"iqmfigure/figure.iqm", 1, 64, -1, -1, "(-1.000000 0.000000 -1.600000)", "(4.000000 6.000000 1.000000)"},
    };
    for(const fixture &c : cases)
    {
        std::string path = fixtures() + "/packages/models/" + c.file;
        std::string report = commandoutput("assimp info '" + path + "' 2>&1");
        // Stops the test here, since counts and bounds taken from a failed import would only add
        // misleading failures.
        ASSERT_NE(report.find("Importing file ...                   OK"), std::string::npos) << c.file << "\n" << report;
        EXPECT_EQ(assimpcount(report, "Meshes"), c.meshes) << c.file;
        EXPECT_EQ(assimpcount(report, "Faces"), c.faces) << c.file;
        // The -1 in the table has to be tested for: assimpcount also returns -1 for a missing
        // label, so comparing it would demand that the line be absent.
        if(c.animations >= 0)
        {
            EXPECT_EQ(assimpcount(report, "Animations"), c.animations) << c.file;
        }
        if(c.bones >= 0)
        {
            EXPECT_EQ(assimpcount(report, "Bones"), c.bones) << c.file;
        }
        // The run of spaces belongs to assimp's column layout and the numbers are compared as
        // text, six decimals included.
        EXPECT_NE(report.find(std::string("Minimum point      ") + c.minimum), std::string::npos) << c.file << "\n" << report;
        EXPECT_NE(report.find(std::string("Maximum point      ") + c.maximum), std::string::npos) << c.file << "\n" << report;
    }
    // The smd animation file alone is a skeleton with its three frames.
    std::string anim = commandoutput("assimp info '" + fixtures() + "/packages/models/smdbox/idle.smd' 2>&1");
    // These two calls use the file by itself, without the mesh the earlier loop read.
    EXPECT_EQ(assimpcount(anim, "Animations"), 1);
    EXPECT_EQ(assimpcount(anim, "Bones"), 2);
}

TEST(ModelTool, RunsHeadless)
{
    std::string dir = scratchfolder("tool");
    int status = -1;
    std::string out = runtool(dir, "exec /dev/null", status);
    EXPECT_EQ(status, 0) << out;

    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before the tool opens it.
    std::ofstream(dir + "/hello.cfg") << "echo hello (+ 2 3)\nenvmapmodels 0; echo $envmapmodels\n";
    out = runtool(dir, "exec hello.cfg", status);
    EXPECT_EQ(status, 0) << out;
    // The sum shows that the expression was evaluated, and the 0 that the variable took the value
    // set on the same line.
    EXPECT_NE(out.find("hello 5\n0\n"), std::string::npos) << out;

    out = runtool(dir, "exec nosuch.cfg", status);
    // A script that cannot be found must show in the exit status, unlike the empty one above,
    // which ends with 0.
    EXPECT_EQ(status, 1) << out;

    out = runtool(dir, "idents", status);
    EXPECT_EQ(status, 0);
    for(const char *name : {"echo", "exec", "envmapmodels", "bumpmodels"})
        EXPECT_NE(out.find(std::string("\n") + name + "\n"), std::string::npos) << name;

    out = runtool(dir, "-k'" + fixtures() + "' info missing", status);
    // A model that fails to load ends with 1, the same status as a missing script; the unknown
    // command below has its own, 2.
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("could not load model: missing"), std::string::npos) << out;

    out = runtool(dir, "frobnicate", status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(ModelTool, MapModelTable)
{
    std::string dir = scratchfolder("mapmodels");
    // Five entries are cut to 2; asking for 9 leaves 2, since a reset only shortens the table; -1
    // empties it. After three more are added, index 7 is out of range and gives an empty name,
    // while index 2 gives z, hence "<>z".
    std::ofstream(dir + "/mm.cfg") << "mmodel a; mmodel b; mmodel c; mmodel d; mmodel e\n"
                                      "mapmodelreset 2; echo (nummapmodels)\n"
                                      "mapmodelreset 9; echo (nummapmodels)\n"
                                      "mapmodelreset -1; echo (nummapmodels)\n"
                                      "mmodel x; mmodel y; mmodel z\n"
                                      "echo (concatword [<] (mapmodelname 7) [>] (mapmodelname 2))\n"
                                      "echo (mapmodelloaded -1) (mapmodelloaded 0)\n"
                                      "clearmodel nosuch\n";
    // Run as map settings run.
    int status = -1;
    std::string out = runtool(dir, "-o exec mm.cfg", status);
    EXPECT_EQ(status, 0) << out;
    // The whole output is compared, so a stray message or a line out of order fails the test as
    // well as a wrong value.
    EXPECT_EQ(out, "2\n2\n0\n<>z\n0 0\nmodel nosuch is not loaded\n");
    // Written to a regular file the same lines come out whole and in order.
    out = runtool(dir, "-o exec mm.cfg > out.txt; cat out.txt", status);
    // The command line ends in cat, so it is the text and not the status that tells whether the
    // tool did its work.
    EXPECT_EQ(out, "2\n2\n0\n<>z\n0 0\nmodel nosuch is not loaded\n");
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(ModelTool, Report)
{
    // Registers an in-memory file: two meshes of 12 and 2 triangles, three frames and two tags.
    // The head below gives only its mesh, and the report shows it with one frame.
    testfiles().push_back({"tool/body", {12, 2}, 3, {{"tag_head", vec3f(0, 0, 16)}, {"tag_hand", vec3f(4, 0, 8)}}});
    testfiles().push_back({"tool/head", {6}});
    testmodel m("reported");
    m.defaultfiles = {"tool/body", "tool/head"};
    ASSERT_TRUE(m.load());
    // Linking needs both parts loaded, so it follows load(). The null part on the second tag is a
    // link too and is reported as -1.
    m.parts[0]->link(m.parts[1], "tag_head");
    m.parts[0]->link(nullptr, "tag_hand");
    // The arguments come back in the report as "anim 0 4 frame 1 range 2 speed 10". The extra last
    // argument of the next call has no place in its line.
    m.parts[0]->setanim(0, 4, 1, 2, 10);
    m.parts[0]->setanim(1, 7, 0, 3, 0, 1);
    EXPECT_EQ(describemodel(&m),
              "type obj\n"
              "parts 2\n"
              "part 0 frames 3 meshes 2 bones 0\n"
              "  mesh 0 name mesh0 verts 4 tris 12\n"
              "  mesh 1 name mesh1 verts 4 tris 2\n"
              "  tags tag_head tag_hand\n"
              "  link 1 tag_head\n"
              "  link -1 tag_hand\n"
              "  anim 0 4 frame 1 range 2 speed 10\n"
              "  anim 1 7 frame 0 range 3 speed 0\n"
              "part 1 frames 1 meshes 1 bones 0\n"
              "  mesh 0 name mesh0 verts 4 tris 6\n"
              "bbox center 0 0 2.5 radius 0.25 0.25 2.5\n");
    // The file list and the mesh groups are shared with the other tests of this program, so the
    // entries made here are taken out again.
    testfiles().clear();
    clearsharedmeshgroups();
}

// The three numbers of assimp's "Minimum point" or "Maximum point" line.
vec3f assimppoint(const std::string &report, const std::string &label)
{
    // A report without the line yields the zero point and no failure of its own; the comparison in
    // the caller has to catch it.
    vec3f p(0, 0, 0);
    size_t at = report.find(label + "      (");
    // The offset passes the label, six spaces and the opening bracket, so the scan starts at the
    // first number.
    if(at != std::string::npos) sscanf(report.c_str() + at + label.size() + 7, "%f %f %f", &p.x, &p.y, &p.z);
    return p;
}

TEST(ModelTool, ObjModelsMatchAssimp)
{
    if(!havetool("assimp")) SKIP_MISSING("assimp (assimp-utils) is not installed");
    std::string dir = scratchfolder("objinfo");
    struct
    {
        const char *name;
        bool sameverts;  // assimp's vertex joining is complete for this file
    } cases[] = {{"objbox", false}, {"objfan", true}};
    for(auto &c : cases)
    {
        std::string file = fixtures() + "/packages/models/" + c.name + "/tris.obj";
        std::string report = commandoutput("assimp info '" + file + "' 2>&1");
        int status = -1;
        std::string out = runtool(dir, "-k'" + fixtures() + "' info " + c.name, status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_NE(out.find("type obj\nparts 1\n"), std::string::npos) << out;
        // The message is expected together with status 0: a missing skin is reported but does not
        // stop the model from loading.
        EXPECT_NE(out.find(std::string("could not load model skin for packages/models/") + c.name + "/tris.obj"),
                  std::string::npos) << out;
        // Mesh by mesh: assimp lists "    i (name): [verts / bones / faces | ...]".
        int meshes = assimpcount(report, "Meshes");
        // Meshes are numbered from 0, so with two in assimp's report there must be no "mesh 2 ".
        // Together with the loop below, which finds 0 and 1, this proves equal counts. The
        // trailing space keeps 2 from matching 20.
        EXPECT_EQ(out.find("mesh " + std::to_string(meshes) + " "), std::string::npos) << out;
        size_t list = report.find("Meshes:  (name)");
        ASSERT_NE(list, std::string::npos) << report;
        for(int i = 0; i < meshes; i++)
        {
            std::string key = "\n    " + std::to_string(i) + " (";
            // Searching from the mesh list onward keeps a similar line earlier in the report from
            // being taken for a mesh.
            size_t at = report.find(key, list);
            ASSERT_NE(at, std::string::npos) << report;
            char name[64] = "";
            int verts = -1, bones = -1, faces = -1;
            // The name ends at its closing bracket and is limited to 63 characters, leaving room
            // for the terminator in the 64-byte array.
            ASSERT_EQ(sscanf(report.c_str() + at + key.size(), "%63[^)]): [%d / %d / %d", name, &verts, &bones, &faces), 4);
            std::string mine = "mesh " + std::to_string(i) + " name " + name + " verts ";
            size_t m = out.find(mine);
            ASSERT_NE(m, std::string::npos) << mine << "\n" << out;
            int myverts = -1, mytris = -1;
            ASSERT_EQ(sscanf(out.c_str() + m + mine.size(), "%d tris %d", &myverts, &mytris), 2);
            EXPECT_EQ(mytris, faces) << c.name << " " << name;
            // Vertex counts depend on how far equal vertices were merged, so they are compared
            // only where both sides finish that; triangle counts must agree either way.
            if(c.sameverts)
            {
                EXPECT_EQ(myverts, verts) << c.name << " " << name;
            }
        }
        // Our box is assimp's turned by (x, y, z) -> (z, -x, y), at the load scale of a quarter.
        vec3f lo = assimppoint(report, "Minimum point"), hi = assimppoint(report, "Maximum point");
        // Negating x swaps its ends, so the new minimum of y comes from the old maximum of x. The
        // objbox corners (-1, -1, 0) and (1, 1, 4) become (0, -1, -1) and (4, 1, 1).
        vec3f mlo(lo.z, -hi.x, lo.y), mhi(hi.z, -lo.x, hi.y);
        vec3f center, radius;
        size_t b = out.find("bbox center ");
        ASSERT_NE(b, std::string::npos) << out;
        ASSERT_EQ(sscanf(out.c_str() + b, "bbox center %f %f %f radius %f %f %f", &center.x, &center.y, &center.z,
                         &radius.x, &radius.y, &radius.z), 6);
        for(int k = 0; k < 3; k++)
        {
            // For objbox along the first axis this is 0.25 * (0 + 4) / 2 = 0.5, and the radius
            // below is 0.5 as well; the other two axes give a centre of 0 and a radius of 0.25.
            EXPECT_NEAR(center[k], 0.25f * (mlo[k] + mhi[k]) / 2, 1e-4) << c.name << " " << k;
            EXPECT_NEAR(radius[k], 0.25f * (mhi[k] - mlo[k]) / 2, 1e-4) << c.name << " " << k;
        }
    }
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// A copy of a fixture folder under another name, with extra files.
std::string fixturecopy(const std::string &from, const std::string &to,
                        const std::vector<std::pair<std::string, std::string>> &files = {})
{
    std::string dir = fixtures() + "/packages/models/" + to;
    // The star stands outside the quotes so that the shell expands it. Whatever stood under the
    // new name is removed first, including folders nested in it.
    EXPECT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "' && cp '" + fixtures() + "/packages/models/" + from +
                      "'/* '" + dir + "'").c_str()), 0);
    // Written after the copy, so a file given here replaces a copied one of the same name.
    for(auto &f : files) std::ofstream(dir + "/" + f.first) << f.second;
    return dir;
}

TEST(ModelTool, FrameModelsMatchAssimp)
{
    if(!havetool("assimp")) SKIP_MISSING("assimp (assimp-utils) is not installed");
    std::string dir = scratchfolder("frameinfo");
    struct
    {
        // A null tags entry means that tags are not checked for that model.
        const char *name, *file, *type, *tags;
    } cases[] = {{"md2box", "tris.md2", "md2", nullptr}, {"md3box", "tris.md3", "md3", "  tags tag_weapon\n"}};
    for(auto &c : cases)
    {
        std::string report = commandoutput("assimp info '" + fixtures() + "/packages/models/" + c.name + "/" + c.file + "' 2>&1");
        int status = -1;
        std::string out = runtool(dir, "-k'" + fixtures() + "' info " + c.name, status);
        ASSERT_EQ(status, 0) << out;
        // The line break after "bones 0" is part of the search, so a count that merely starts with
        // 0 would not pass.
        EXPECT_NE(out.find(std::string("type ") + c.type + "\nparts 1\npart 0 frames 2 meshes 1 bones 0\n"), std::string::npos)
            << out;
        // The box's 8 corners with their texture coordinates; assimp's faces.
        EXPECT_NE(out.find(" verts 8 tris " + std::to_string(assimpcount(report, "Faces")) + "\n"), std::string::npos)
            << out << report;
        if(c.tags)
        {
            EXPECT_NE(out.find(c.tags), std::string::npos) << out;
        }
        // The skin beside the file: no message.
        EXPECT_EQ(out.find("could not load model skin"), std::string::npos) << out;
        // assimp turns the z-up box to y up; ours is mirrored in y, at a quarter.
        vec3f lo = assimppoint(report, "Minimum point"), hi = assimppoint(report, "Maximum point");
        vec3f center, radius;
        size_t b = out.find("bbox center ");
        ASSERT_NE(b, std::string::npos) << out;
        ASSERT_EQ(sscanf(out.c_str() + b, "bbox center %f %f %f radius %f %f %f", &center.x, &center.y, &center.z,
                         &radius.x, &radius.y, &radius.z), 6);
        // assimp's y is our height. The box runs from 0 to 4 there, so centre and radius are both
        // 0.25 * 4 / 2 = 0.5. Our y takes its radius from assimp's z, and mirroring leaves a
        // radius unchanged.
        EXPECT_NEAR(center.z, 0.25f * (lo.y + hi.y) / 2, 1e-4) << c.name;
        EXPECT_NEAR(radius.x, 0.25f * (hi.x - lo.x) / 2, 1e-4) << c.name;
        EXPECT_NEAR(radius.y, 0.25f * (hi.z - lo.z) / 2, 1e-4) << c.name;
        EXPECT_NEAR(radius.z, 0.25f * (hi.y - lo.y) / 2, 1e-4) << c.name;
    }
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(ModelTool, FrameModelConfigurations)
{
    std::string dir = scratchfolder("frameconfig");
    // md2 runs the md2.cfg of its parent folder when its own has none.
    fixturecopy("md2box", "md2parent", {{"md2.cfg", "md2anim idle 1 1 25\necho parent script\n"}});
    // Has to follow the copy of its parent, because copying to md2parent again would delete this
    // folder. No script is given here, so the parent's is the one that must run.
    fixturecopy("md2box", "md2parent/child");
    // md3 parts linked at the file's tag.
    fixturecopy("md3box", "md3linked", {{"md3.cfg", "md3load tris.md3; md3load tris.md3; md3link 0 1 tag_weapon 0 0 0\n"
                                                    "md3anim idle 0 2 10\n"}});
    // A skeletal script: a tag on a bone, an animation file and a missing one.
    fixturecopy("walker", "md5configured", {{"md5.cfg", "md5load walker.md5mesh; md5tag top tag_top 0 0 1 0 0 0\n"
                                                        "md5anim idle walker.md5anim 12; md5anim forward missing.md5anim\n"}});
    std::string corrupt = fixturecopy("md3box", "md3corrupt");
    {
        // Opening for both reading and writing keeps the rest of the file, where writing alone
        // would truncate it. The inner block closes the stream, so the changed byte is on disk
        // before the tool reads it.
        std::fstream f(corrupt + "/tris.md3", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4);
        f.put(16);
    }
    struct
    {
        const char *name;
        int status;
        // These texts are looked for one by one, in no fixed order. Idle is reported as index 2,
        // so "md2anim idle 1 1 25" must come back as "anim 0 2 frame 1 range 1 speed 25".
        std::vector<std::string> lines;
    } cases[] = {
        {"md2parent/child", 0, {"parent script\n", "type md2\nparts 1\n", "  anim 0 2 frame 1 range 1 speed 25\n"}},
        {"md3linked", 0, {"type md3\nparts 2\n", "  link 1 tag_weapon\n",
                          "  anim 0 2 frame 0 range 2 speed 10\n"}},
        {"md3corrupt", 1, {"md3: corrupted header\n", "could not load model: md3corrupt"}},
        {"md5configured", 0, {"could not load md5 anim file packages/models/md5configured/missing.md5anim\n",
                              "type md5\nparts 1\npart 0 frames 3 meshes 1 bones 2\n", "  tags tag_top\n",
                              "  anim 0 2 frame 0 range 3 speed 12\n"}},
    };
    for(auto &c : cases)
    {
        int status = -1;
        std::string out = runtool(dir, "-k'" + fixtures() + "' info " + c.name, status);
        // A missing animation file only prints a message and the model still loads with 0, while a
        // corrupted mesh header fails the load with 1.
        EXPECT_EQ(status, c.status) << c.name << "\n" << out;
        for(const std::string &l : c.lines) EXPECT_NE(out.find(l), std::string::npos) << c.name << ": " << l << "\n" << out;
    }
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// The number in `attr="n"` of the first element named tag in assimp's XML dump.
int dumpcount(const std::string &dump, const std::string &tag, const std::string &attr = "num")
{
    // The space after the tag stops it from matching a longer tag that begins the same way.
    size_t at = dump.find("<" + tag + " ");
    if(at == std::string::npos) return -1;
    // The search does not stop at the end of the element, so the tag asked for must carry the
    // attribute itself, or a later element's number is returned.
    at = dump.find(attr + "=\"", at);
    return at == std::string::npos ? -1 : atoi(dump.c_str() + at + attr.size() + 2);
}

TEST(ModelTool, SkeletalModelsMatchAssimp)
{
    if(!havetool("assimp")) SKIP_MISSING("assimp (assimp-utils) is not installed");
    std::string dir = scratchfolder("skelinfo");
    // The smd model reads its animation through its script.
    fixturecopy("smdbox", "smdanimated", {{"smd.cfg", "smdload smdbox.smd; smdanim idle idle.smd\n"}});
    struct
    {
        // The walker names its mesh file twice because assimp picks up the animation lying beside
        // it; the smd animation is a file of its own and is dumped separately.
        const char *name, *mesh, *anim, *type;
        bool yup;  // assimp turns the file to y up
    } cases[] = {
        {"walker", "walker.md5mesh", "walker.md5mesh", "md5", true},
        {"smdanimated", "smdbox.smd", "idle.smd", "smd", false},
    };
    for(auto &c : cases)
    {
        std::string folder = fixtures() + "/packages/models/" + c.name + "/";
        std::string report = commandoutput("assimp info '" + folder + c.mesh + "' 2>&1");
        // The && prints the dump only if this run of assimp wrote it, so a failure cannot pass off
        // the previous case's dump.xml as its own; the text is then empty and the counts become
        // -1.
        std::string dump = commandoutput("assimp dump '" + folder + c.anim + "' '" + dir + "/dump.xml' >/dev/null 2>&1 && cat '" +
                                         dir + "/dump.xml'");
        int status = -1;
        std::string out = runtool(dir, "-k'" + fixtures() + "' info " + c.name, status);
        ASSERT_EQ(status, 0) << out;
        // Frames: assimp's keys per channel; bones: its bones and channels.
        int frames = dumpcount(dump, "PositionKeyList"), bones = assimpcount(report, "Bones");
        // Holds when the animation has one channel for every bone, which also makes the bone count
        // usable in the next check.
        EXPECT_EQ(dumpcount(dump, "NodeAnimList"), bones) << c.name;
        EXPECT_NE(out.find(std::string("type ") + c.type + "\nparts 1\npart 0 frames " + std::to_string(frames) +
                           " meshes 1 bones " + std::to_string(bones) + "\n"), std::string::npos) << out << dump;
        EXPECT_NE(out.find(" verts 8 tris " + std::to_string(assimpcount(report, "Faces")) + "\n"), std::string::npos)
            << out << report;
        // Ours is mirrored in y, at a quarter.
        vec3f lo = assimppoint(report, "Minimum point"), hi = assimppoint(report, "Maximum point");
        // Only the two axes are exchanged, with no regard to sign, which is enough for radii and
        // for the height. The walker's (-1, 0, -1) to (1, 4, 1) becomes (-1, -1, 0) to (1, 1, 4).
        if(c.yup)
        {
            lo = vec3f(lo.x, lo.z, lo.y);
            hi = vec3f(hi.x, hi.z, hi.y);
        }
        vec3f center, radius;
        size_t b = out.find("bbox center ");
        ASSERT_NE(b, std::string::npos) << out;
        ASSERT_EQ(sscanf(out.c_str() + b, "bbox center %f %f %f radius %f %f %f", &center.x, &center.y, &center.z,
                         &radius.x, &radius.y, &radius.z), 6);
        // Height is the one centre compared. The radii that follow should come out as 0.25, 0.25
        // and 0.5 for both models.
        EXPECT_NEAR(center.z, 0.25f * (lo.z + hi.z) / 2, 1e-4) << c.name;
        for(int k = 0; k < 3; k++) EXPECT_NEAR(radius[k], 0.25f * (hi[k] - lo[k]) / 2, 1e-4) << c.name << " " << k;
    }
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

} // namespace

TEST(ModelTool, ModelScriptCommands)
{
    std::string dir = scratchfolder("scriptcmds");
    int status = -1;
    std::string out = runtool(dir, "idents", status);
    EXPECT_EQ(status, 0);
    // Every type's configuration commands, by type word.
    struct
    {
        const char *word;
        // Exact totals of the names beginning with the word, so adding or removing such a command
        // means changing the number here.
        int count;
    } types[] = {{"md2", 3}, {"md3", 19}, {"md5", 24}, {"obj", 18}, {"smd", 24}, {"iqm", 24}};
    for(auto &t : types)
    {
        int n = 0;
        // Counts the lines that start with the word. Moving on by one character is enough, since
        // the next match needs a newline of its own.
        for(size_t at = 0; (at = out.find(std::string("\n") + t.word, at)) != std::string::npos; at++)
            // The shadow map's depth-peel setting shares the prefix.
            if(out.compare(at + 1, 12, "smdepthpeel\n")) n++;
        EXPECT_EQ(n, t.count) << t.word;
    }
    // The last lines call model commands while no model is being loaded, which must print a
    // message and leave the script running.
    std::ofstream(dir + "/anims.cfg") << "echo (findanims \"attack *\")\n"
                                         "echo (findanims \"gun *|vwep *\")\n"
                                         "echo (concatword [<] (findanims \"hold*\") [>])\n"
                                         "echo (concatword [<] (mdlname) [>])\n"
                                         "md3load x.md3; iqmadjust root 0 0 0 4 8 12\n";
    out = runtool(dir, "exec anims.cfg", status);
    EXPECT_EQ(status, 0) << out;
    // The mdlname message comes before its "<>" because the inner command runs before echo prints,
    // and the name it returns is empty. A pattern that matches no animation likewise gives an
    // empty list.
    EXPECT_EQ(out, "14 15 16 17 18 19 20\n30 31 32 33\n<>\nnot loading a model\n<>\nnot loading an md3\nnot loading an iqm\n");
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}
