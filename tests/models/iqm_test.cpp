// The IQM model on the generated files: counts and bounds against assimp,
// bind poses and animated poses against the poses the generator wrote, blend
// combinations, animations read once by name, shared skeletons, and damaged
// or cut files refused without a stray access.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "models/iqm.h"
#include "models/iqmfile.h"
#include "modeltool.h"
#include "testfiles.h"
#include "ui/console.h"

namespace {

const std::string &fixtureroot()
{
    static std::string dir;
    if(dir.empty())
    {
        dir = std::string(testing::TempDir()) + "ghiqmmodel_" + std::to_string(getpid());
        std::string cmd = "rm -rf '" + dir + "' && /usr/bin/python3 " GLIMMERHAVN_SOURCE "/tests/models/genmodels.py '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    }
    return dir;
}

std::string fixture(const char *file) { return fixtureroot() + "/packages/models/" + file; }

std::vector<unsigned char> readbytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string scratchfile(const char *name, const std::vector<unsigned char> &bytes)
{
    std::string path = std::string(testing::TempDir()) + "ghiqm_" + std::to_string(getpid()) + "_" + name + ".iqm";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

unsigned get32(const std::vector<unsigned char> &d, size_t at) { return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | unsigned(d[at + 3]) << 24; }
void put32(std::vector<unsigned char> &d, size_t at, unsigned v)
{
    for(int k = 0; k < 4; k++) d[at + k] = (v >> (8 * k)) & 0xFF;
}
void putfloat(std::vector<unsigned char> &d, size_t at, float f)
{
    unsigned v;
    memcpy(&v, &f, 4);
    put32(d, at, v);
}

// A group read from a file as the model's mesh files are (its own skeleton
// unless a sharing name is given), with its animations too when asked.
struct group
{
    iqm::iqmmeshgroup *g = new iqm::iqmmeshgroup;
    bool ok;
    group(const std::string &path, const char *skeleton = nullptr, bool anims = false)
    {
        g->shareskeleton(skeleton);
        g->name = dupstring(path.c_str());
        ok = g->loadiqm(path.c_str(), true, anims);
    }
    ~group() { delete g; }
    skelmodel::skelmesh &mesh(int i) { return *static_cast<skelmodel::skelmesh *>(g->meshes[i]); }
    skeleton &skel() { return *g->skel; }
};

int assimpcount(const std::string &report, const std::string &label)
{
    size_t at = report.find("\n" + label + ":");
    return at == std::string::npos ? -1 : atoi(report.c_str() + at + label.size() + 2);
}

vec3f assimppoint(const std::string &report, const std::string &label)
{
    vec3f p(0, 0, 0);
    size_t at = report.find(label + "      (");
    if(at != std::string::npos) sscanf(report.c_str() + at + label.size() + 7, "%f %f %f", &p.x, &p.y, &p.z);
    return p;
}

bool nearidentity(const dualquatf &d, float eps)
{
    return std::fabs(d.real.x) < eps && std::fabs(d.real.y) < eps && std::fabs(d.real.z) < eps &&
           std::fabs(d.real.w - 1) < eps && std::fabs(d.dual.x) < eps && std::fabs(d.dual.y) < eps &&
           std::fabs(d.dual.z) < eps && std::fabs(d.dual.w) < eps;
}

void expectnear(const vec3f &a, const vec3f &b, float eps, const std::string &what)
{
    for(int k = 0; k < 3; k++) EXPECT_NEAR(a[k], b[k], eps) << what << " component " << k;
}

TEST(IqmModel, GeneratedFilesMatchAssimp)
{
    // assimp's IQM importer reads the vertices and faces of all meshes into
    // one mesh and no joints or animations: those come from what the
    // generator wrote.
    struct
    {
        const char *file;
        int bones;
        std::vector<const char *> anims;
        int frames;
    } cases[] = {
        {"iqmbox/iqmbox.iqm", 2, {"idle"}, 3},
        {"iqmfigure/figure.iqm", 4, {"idle", "wave"}, 7},
    };
    bool assimp = havetool("assimp");
    for(auto &c : cases)
    {
        std::string path = fixture(c.file);
        group g(path, nullptr, true);
        ASSERT_TRUE(g.ok) << c.file;
        int verts = 0, tris = 0;
        vec3f lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        for(int i = 0; i < g.g->meshes.length; i++)
        {
            skelmodel::skelmesh &m = g.mesh(i);
            verts += m.numverts;
            tris += m.numtris;
            m.calcbb(lo, hi, mat3x4f());
        }
        EXPECT_EQ(g.skel().bonecount, c.bones) << c.file;
        ASSERT_EQ(g.skel().anims.length, int(c.anims.size())) << c.file;
        for(size_t i = 0; i < c.anims.size(); i++) EXPECT_EQ(std::string(g.skel().anims[int(i)].name), path + ":" + c.anims[i]);
        EXPECT_EQ(g.skel().framecount, c.frames) << c.file;
        if(!assimp) continue;
        std::string report = commandoutput("assimp info '" + path + "' 2>&1");
        EXPECT_EQ(verts, assimpcount(report, "Vertices")) << c.file;
        EXPECT_EQ(tris, assimpcount(report, "Faces")) << c.file;
        // assimp turns the file's z up to y up, (x, y, z) -> (x, z, -y); we
        // mirror its y: (x, -y, z).
        vec3f alo = assimppoint(report, "Minimum point"), ahi = assimppoint(report, "Maximum point");
        expectnear(lo, vec3f(alo.x, alo.z, alo.y), 1e-4f, std::string(c.file) + " minimum");
        expectnear(hi, vec3f(ahi.x, ahi.z, ahi.y), 1e-4f, std::string(c.file) + " maximum");
    }
    if(!assimp) SKIP_MISSING("assimp (assimp-utils) is not installed");
}

TEST(IqmModel, PosesOfTheFigure)
{
    group g(fixture("iqmfigure/figure.iqm"), nullptr, true);
    ASSERT_TRUE(g.ok);
    skeleton &s = g.skel();
    ASSERT_EQ(s.bonecount, 4);
    EXPECT_STREQ(s.bones[2].name, "chest");
    EXPECT_EQ(s.bones[3].parent, 2);
    // The first frame of each animation holds every bone in its bind pose:
    // its stored transform is the identity.
    for(int f : {0, 3})
        for(int b = 0; b < s.bonecount; b++) EXPECT_TRUE(nearidentity(s.frame(f, b), 1e-4f)) << "frame " << f << " bone " << b;
    // Idle frame 2 bends the spine 20 degrees about x at its joint (0, 0, 2):
    // a vertex of the third ring, which rides the spine alone, follows.
    skelmodel::skelmesh &body = g.mesh(0);
    const skelmodel::skelvert &v = body.verts[9];
    vec3f file(v.pos.x, -v.pos.y, v.pos.z);
    float a = 20 * float(M_PI / 180);
    vec3f rel = file - vec3f(0, 0, 2);
    vec3f bent(rel.x, rel.y * std::cos(a) - rel.z * std::sin(a), rel.y * std::sin(a) + rel.z * std::cos(a));
    bent = bent + vec3f(0, 0, 2);
    expectnear(s.frame(2, 1).transform(v.pos), vec3f(bent.x, -bent.y, bent.z), 1e-4f, "bent vertex");
    // The last wave frame lifts the root by 0.3.
    const skelmodel::skelvert &low = body.verts[0];
    expectnear(s.frame(6, 0).transform(low.pos), low.pos + vec3f(0, 0, 0.3f), 1e-4f, "lifted vertex");
    // Meshes: one to four weights on the body, two on the arm.
    EXPECT_EQ(body.maxweights, 4);
    EXPECT_EQ(g.mesh(1).maxweights, 2);
    const blendcombo &four = g.g->blendcombos[body.verts[20].blend];
    const float want[4] = {100 / 255.0f, 60 / 255.0f, 50 / 255.0f, 45 / 255.0f};
    const int bones[4] = {2, 1, 0, 3};
    for(int k = 0; k < 4; k++)
    {
        EXPECT_NEAR(four.weights[k], want[k], 1e-5f) << k;
        EXPECT_EQ(four.bones[k], bones[k]) << k;
    }
    // Combinations sorted by weight count, most first.
    for(int i = 1; i < g.g->blendcombos.length; i++)
        EXPECT_GE(g.g->blendcombos[i - 1].size(), g.g->blendcombos[i].size());
    // Tangent frames from the tangent array: each turns z to the vertex's
    // normal and x to its tangent (mirrored like it); w keeps the handedness.
    ASSERT_TRUE(body.tangents);
    std::vector<unsigned char> bytes = readbytes(fixture("iqmfigure/figure.iqm"));
    iqmfile f;
    std::string error;
    ASSERT_TRUE(parseiqm(bytes.data(), bytes.size(), true, false, f, error)) << error;
    ASSERT_EQ(f.tangents.size(), size_t(4 * 36));
    for(int k = 0; k < body.numverts; k++)
    {
        const quatf &t = body.tangents[k];
        EXPECT_NEAR(t.magnitude(), 1, 1e-4f) << k;
        expectnear(t.rotate(vec3f(0, 0, 1)), body.verts[k].norm, 1e-4f, "normal " + std::to_string(k));
        const float *ft = &f.tangents[size_t(k) * 4];
        expectnear(t.rotate(vec3f(1, 0, 0)), vec3f(ft[0], -ft[1], ft[2]), 1e-4f, "tangent " + std::to_string(k));
        EXPECT_EQ(t.w < 0, ft[3] < 0) << k;
    }
}

// Array type codes changed in place: 9 is a type the reader skips.
void droparray(std::vector<unsigned char> &d, unsigned type)
{
    unsigned n = get32(d, 44), ofs = get32(d, 52);
    for(unsigned i = 0; i < n; i++)
        if(get32(d, ofs + 20 * i) == type) put32(d, ofs + 20 * i, 9);
}

TEST(IqmModel, FilesWithoutSomeArrays)
{
    std::vector<unsigned char> figure = readbytes(fixture("iqmfigure/figure.iqm"));
    ASSERT_GT(figure.size(), size_t(iqmheadersize));
    {
        // Without weights every vertex shares one combination of no weight.
        std::vector<unsigned char> d = figure;
        droparray(d, 4);
        group g(scratchfile("noblend", d));
        ASSERT_TRUE(g.ok);
        ASSERT_EQ(g.g->blendcombos.length, 1);
        EXPECT_EQ(g.g->blendcombos[0].uses, 36);
        EXPECT_EQ(g.g->blendcombos[0].weights[0], 0);
        EXPECT_EQ(g.mesh(0).maxweights, 1);
    }
    {
        // Tangents without normals are left out: their frames would need the
        // normals.
        std::vector<unsigned char> d = figure;
        droparray(d, 2);
        group g(scratchfile("nonormals", d));
        ASSERT_TRUE(g.ok);
        EXPECT_FALSE(g.mesh(0).tangents);
        EXPECT_EQ(g.mesh(0).verts[5].norm, vec3f(0, 0, 0));
    }
    {
        // A mesh without triangles is dropped with a message; the rest stays.
        std::vector<unsigned char> d = figure;
        put32(d, get32(d, 40) + 24 + 20, 0);
        std::string path = scratchfile("emptyarm", d);
        group g(path);
        ASSERT_TRUE(g.ok);
        ASSERT_EQ(g.g->meshes.length, 1);
        EXPECT_STREQ(g.mesh(0).name, "body");
        ASSERT_GT(conlines.count, 0);
        EXPECT_EQ(std::string(conlines.line(0).text), "empty mesh in " + path);
    }
}

TEST(IqmModel, DamagedAndCutFilesAreRefused)
{
    std::vector<unsigned char> box = readbytes(fixture("iqmbox/iqmbox.iqm"));
    ASSERT_GT(box.size(), size_t(iqmheadersize));
    // A bare header with zero counts: no mesh file, but an animation file
    // that adds nothing.
    std::vector<unsigned char> bare(box.begin(), box.begin() + iqmheadersize);
    std::fill(bare.begin() + 24, bare.end(), 0);
    put32(bare, 20, iqmheadersize);
    std::string barepath = scratchfile("bare", bare);
    EXPECT_FALSE(group(barepath).ok);
    {
        group g(fixture("iqmbox/iqmbox.iqm"));
        ASSERT_TRUE(g.ok);
        EXPECT_TRUE(g.g->loadiqm(barepath.c_str(), false, true));
        EXPECT_EQ(g.skel().anims.length, 0);
        EXPECT_EQ(g.skel().framecount, 0);
    }
    std::vector<unsigned char> big = box;
    put32(big, 20, 16777217);
    EXPECT_FALSE(group(scratchfile("big", big)).ok);
    EXPECT_FALSE(group(fixtureroot() + "/nosuch.iqm").ok);
    // Cut anywhere short of its end, the file is refused as mesh and as
    // animation file.
    group host(fixture("iqmbox/iqmbox.iqm"));
    ASSERT_TRUE(host.ok);
    for(size_t n = 0; n < box.size(); n += 7)
    {
        std::string path = scratchfile("cut", std::vector<unsigned char>(box.begin(), box.begin() + long(n)));
        EXPECT_FALSE(group(path).ok) << n;
        EXPECT_FALSE(host.g->loadiqm(path.c_str(), false, true)) << n;
    }
    EXPECT_EQ(host.skel().anims.length, 0);
    // Frames of constant channels take no bytes: their count is bounded by
    // the frame store, not by the file.
    std::vector<unsigned char> still = box;
    put32(still, get32(still, 80) + 88 + 4, 0);     // joint 1's pose: no channel
    put32(still, 92, 0x80000000u);                  // frames
    put32(still, 96, 0);                            // values per frame
    put32(still, get32(still, 88) + 8, 0x80000000u);  // the animation's frames
    {
        group g(scratchfile("stillframes", still), nullptr, true);
        EXPECT_FALSE(g.ok);
        EXPECT_EQ(g.skel().framecount, 0);
    }
    put32(still, 92, 5);
    put32(still, get32(still, 88) + 8, 5);
    EXPECT_TRUE(group(scratchfile("stillframes5", still), nullptr, true).ok);
    // Animations need a pose for every bone of the skeleton they go to.
    group figure(fixture("iqmfigure/figure.iqm"));
    ASSERT_TRUE(figure.ok);
    EXPECT_FALSE(figure.g->loadiqm(fixture("iqmbox/iqmbox.iqm").c_str(), false, true));
    EXPECT_EQ(figure.skel().framecount, 0);
}

TEST(IqmModel, AnimationsAreReadOnceAndFoundByName)
{
    std::vector<unsigned char> bytes = readbytes(fixture("iqmfigure/figure.iqm"));
    std::string path = scratchfile("anims", bytes);
    group g(path);
    ASSERT_TRUE(g.ok);
    int frame = -1, range = -1;
    ASSERT_TRUE(g.g->loadanim((path + ":wave").c_str(), frame, range));
    EXPECT_EQ(frame, 3);
    EXPECT_EQ(range, 4);
    // The file is not read again: every animation of it came with the first.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_TRUE(g.g->loadanim((path + ":idle").c_str(), frame, range));
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(range, 3);
    ASSERT_TRUE(g.g->loadanim(path.c_str(), frame, range));
    EXPECT_EQ(frame, 0);
    EXPECT_FALSE(g.g->loadanim((path + ":nosuch").c_str(), frame, range));
    // "idle" alone is a name of no file.
    EXPECT_FALSE(g.g->loadanim("idle", frame, range));
    EXPECT_EQ(g.skel().anims.length, 2);
    EXPECT_EQ(g.skel().framecount, 7);
}

TEST(IqmModel, SharedSkeletons)
{
    // The second group's file leaves the bones and bind poses alone.
    std::string name = "iqmshared" + std::to_string(getpid());
    group first(fixture("iqmfigure/figure.iqm"), name.c_str());
    ASSERT_TRUE(first.ok);
    std::vector<dualquatf> poses;
    for(int b = 0; b < first.skel().bonecount; b++) poses.push_back(first.skel().bones[b].bindpose);
    group second(fixture("iqmbox/iqmbox.iqm"), name.c_str());
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.g->skel, first.g->skel);
    EXPECT_EQ(first.skel().sharecount, 2);
    ASSERT_EQ(first.skel().bonecount, 4);
    for(int b = 0; b < 4; b++)
    {
        EXPECT_EQ(first.skel().bones[b].bindpose.real, poses[size_t(b)].real) << b;
        EXPECT_EQ(first.skel().bones[b].bindpose.dual, poses[size_t(b)].dual) << b;
    }
    // The other way round the figure weights bones the two-bone skeleton
    // lacks: refused.
    std::string other = name + "b";
    group box(fixture("iqmbox/iqmbox.iqm"), other.c_str());
    ASSERT_TRUE(box.ok);
    EXPECT_FALSE(group(fixture("iqmfigure/figure.iqm"), other.c_str()).ok);
}

TEST(IqmModel, FramesKeepToTheFirstFramesHemisphere)
{
    // The root's rotation offset turned to (0, 0, 0, -1): the same turn from
    // the other hemisphere, stored negated.
    std::vector<unsigned char> d = readbytes(fixture("iqmbox/iqmbox.iqm"));
    putfloat(d, get32(d, 80) + 8 + 4 * 6, -1);
    group g(scratchfile("hemisphere", d), nullptr, true);
    ASSERT_TRUE(g.ok);
    for(int f = 0; f < 3; f++)
    {
        EXPECT_GT(g.skel().frame(f, 0).real.w, 0.99f) << f;
        EXPECT_TRUE(nearidentity(g.skel().frame(f, 0), 1e-5f)) << f;
    }
}

} // namespace

TEST(ModelTool, IqmModels)
{
    std::string dir = std::string(testing::TempDir()) + "ghiqmtool_" + std::to_string(getpid());
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    int status = -1;
    // Without a configuration: the file named after the folder, no animation.
    std::string out = runtool(dir, "-k'" + fixtureroot() + "' info iqmbox", status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("type iqm\nparts 1\npart 0 frames 1 meshes 1 bones 2\n  mesh 0 name box verts 8 tris 12\n"),
              std::string::npos) << out;
    // Through iqm.cfg: meshes, a tag, animations by file and name, and a bare
    // file name taking the file's first animation.
    out = runtool(dir, "-k'" + fixtureroot() + "' info iqmfigure", status);
    ASSERT_EQ(status, 0) << out;
    for(const char *line : {"part 0 frames 7 meshes 2 bones 4\n", "  mesh 0 name body verts 28 tris 52\n",
                            "  mesh 1 name arm verts 8 tris 12\n", "  tags tag_weapon\n",
                            "  anim 0 2 frame 0 range 3 speed 0\n", "  anim 0 3 frame 3 range 4 speed 0\n",
                            "  anim 0 14 frame 0 range 3 speed 0\n",
                            // x -1..4, y -1.6..1 (mirrored), z 0..6, at a quarter.
                            "bbox center 0.375 -0.075 0.75 radius 0.625 0.325 0.75\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    EXPECT_EQ(out.find("could not"), std::string::npos) << out;
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}
