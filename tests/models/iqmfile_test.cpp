// The IQM record reader on the generated box: its counts against assimp's,
// the blending rule, and a table of damaged copies (cut short, fields and
// records changed) that must be refused, or read, without a stray access.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "models/iqmfile.h"
#include "testfiles.h"

namespace {

// Runs the model generator once per test process and keeps the path of the box it wrote in a
// static string, so later calls only return it. boxfile() reads that file afresh into bytes. The
// tests parse those bytes as they are or change a copy with put32() first. The process id in the
// directory name keeps test programs running side by side apart. A failed generator run is
// reported here but does not stop the caller; the size checks in the tests do that.
const std::string &boxpath()
{
    static std::string path;
    if(path.empty())
    {
        std::string dir = std::string(testing::TempDir()) + "ghiqm_" + std::to_string(getpid());
        std::string cmd = "rm -rf '" + dir + "' && /usr/bin/python3 " GLIMMERHAVN_SOURCE "/tests/models/genmodels.py '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
        path = dir + "/packages/models/iqmbox/iqmbox.iqm";
    }
    return path;
}

// A file that can't be opened gives an empty vector and no error, which is why callers compare the
// size with the header size before they read any field.
std::vector<unsigned char> boxfile()
{
    std::ifstream in(boxpath(), std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a little-endian 32-bit field. There is no bounds check, so at + 3 must lie inside the
// data. The top byte is cast to unsigned because a value from 128 up, shifted by 24, does not fit
// an int.
unsigned get32(const std::vector<unsigned char> &d, size_t at) { return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | unsigned(d[at + 3]) << 24; }
void put32(std::vector<unsigned char> &d, size_t at, unsigned v)
{
    // Byte k takes bits 8k to 8k + 7, lowest first: version 3 is written as 3, 0, 0, 0.
    for(int k = 0; k < 4; k++) d[at + k] = (v >> (8 * k)) & 0xFF;
}

TEST(IqmFile, GeneratedBoxMatchesAssimp)
{
    std::vector<unsigned char> d = boxfile();
    ASSERT_GT(d.size(), size_t(iqmheadersize));
    iqmfile f;
    std::string error;
    ASSERT_TRUE(parseiqm(d.data(), d.size(), true, true, f, error)) << error;
    ASSERT_EQ(f.meshes.size(), 1u);
    EXPECT_EQ(f.meshes[0].name, "box");
    EXPECT_EQ(f.meshes[0].numverts, 8u);
    EXPECT_EQ(f.meshes[0].numtris, 12u);
    EXPECT_EQ(f.positions.size(), 8u);
    EXPECT_EQ(f.texcoords.size(), 8u);
    EXPECT_EQ(f.normals.size(), 8u);
    EXPECT_TRUE(f.tangents.empty());
    // Four joint indices for each of the 8 vertices.
    EXPECT_EQ(f.blendindices.size(), 32u);
    ASSERT_EQ(f.joints.size(), 2u);
    EXPECT_EQ(f.joints[0].name, "root");
    EXPECT_EQ(f.joints[0].parent, -1);
    EXPECT_EQ(f.joints[1].name, "top");
    EXPECT_EQ(f.joints[1].parent, 0);
    EXPECT_EQ(f.joints[1].translate, vec3f(0, 0, 2));
    ASSERT_EQ(f.anims.size(), 1u);
    EXPECT_EQ(f.anims[0].name, "idle");
    EXPECT_EQ(f.anims[0].numframes, 3u);
    EXPECT_EQ(f.poses.size(), 2u);
    // Mask 4 is bit 2 alone, the z translation, so this pose takes one value from each frame. That
    // gives the 3 values below for 3 frames.
    EXPECT_EQ(f.poses[1].mask, 4u);
    EXPECT_EQ(f.frames.size(), 3u);
    EXPECT_EQ(f.frames[2], 65535);
    // The bounds start from a real vertex, not from zero, so that a box lying wholly to one side
    // of the origin would still be measured correctly.
    vec3f lo = f.positions[0], hi = f.positions[0];
    for(const vec3f &p : f.positions)
        for(int k = 0; k < 3; k++)
        {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }

    // The reader's own results are checked before this point, so they are tested on machines
    // without assimp too.
    if(!havetool("assimp")) SKIP_MISSING("assimp (assimp-utils) is not installed");
    std::string report = commandoutput("assimp info '" + boxpath() + "' 2>&1");
    // Finds a label only at the start of a line and reads the number after its colon. The 2 added
    // to the label's length steps over the newline and the colon; atoi skips the blanks. A missing
    // label gives -1, which no count can equal.
    auto count = [&](const char *label) {
        size_t at = report.find(std::string("\n") + label + ":");
        return at == std::string::npos ? -1 : atoi(report.c_str() + at + strlen(label) + 2);
    };
    EXPECT_EQ(count("Meshes"), int(f.meshes.size()));
    EXPECT_EQ(count("Faces"), int(f.meshes[0].numtris));
    // assimp turns the file's z up to y up: (x, y, z) -> (x, z, -y).
    char want[128];
    // Negating y swaps its ends: a y range of -1 to 3 becomes -3 to 1, so the smallest turned
    // value is -hi.y and the largest is -lo.y. The numbers are compared as printed text, so
    // spacing and decimals must match the report.
    snprintf(want, sizeof(want), "Minimum point      (%f %f %f)", lo.x, lo.z, -hi.y);
    EXPECT_NE(report.find(want), std::string::npos) << want << "\n" << report;
    snprintf(want, sizeof(want), "Maximum point      (%f %f %f)", hi.x, hi.z, -lo.y);
    EXPECT_NE(report.find(want), std::string::npos) << want << "\n" << report;
}

TEST(IqmFile, Blending)
{
    // Weights are divided by their own sum, not by 255: 100, 100 and 50 add up to 250 and give
    // 0.4, 0.4 and 0.2. Slots are ordered by falling weight, and equal weights keep their file
    // order, so 10, 40, 20, 30 on joints 1 to 4 gives joints 2, 4, 3, 1. Zero weights leave bone 0
    // with weight 0. When all four are zero there is nothing to divide by, and the count is still
    // 1.
    struct
    {
        unsigned char indices[4], weights[4];
        int count;
        float w[4];
        int bones[4];
    } cases[] = {
        {{5, 7, 9, 11}, {0, 255, 0, 0}, 1, {1, 0, 0, 0}, {7, 0, 0, 0}},
        {{5, 7, 9, 11}, {100, 100, 50, 0}, 3, {0.4f, 0.4f, 0.2f, 0}, {5, 7, 9, 0}},
        {{1, 2, 3, 4}, {10, 40, 20, 30}, 4, {0.4f, 0.3f, 0.2f, 0.1f}, {2, 4, 3, 1}},
        {{1, 2, 3, 4}, {0, 0, 0, 0}, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for(auto &c : cases)
    {
        iqmblend b = iqmvertexblend(c.indices, c.weights);
        EXPECT_EQ(b.count, c.count);
        for(int k = 0; k < 4; k++)
        {
            EXPECT_NEAR(b.weights[k], c.w[k], 1e-6) << k;
            EXPECT_EQ(b.bones[k], c.bones[k]) << k;
        }
    }
}

TEST(IqmFile, DamagedCopies)
{
    const std::vector<unsigned char> box = boxfile();
    ASSERT_GT(box.size(), size_t(iqmheadersize));
    // All offsets come from the undamaged header, before a case can overwrite them.
    unsigned arrays = get32(box, 52), meshes = get32(box, 40), tris = get32(box, 60), joints = get32(box, 72);
    unsigned text = get32(box, 32), textlen = get32(box, 28), poses = get32(box, 80);
    struct
    {
        const char *what;
        // A plain function pointer accepts only lambdas without captures, so the offsets reach
        // each change through the at array.
        void (*change)(std::vector<unsigned char> &d, const unsigned *at);
        // Expected results when only meshes and when only animations are asked for. Damage to a
        // part that just one of them needs must not refuse the other; damage to the header, the
        // text or the joint list as a whole refuses both.
        bool meshesok, animsok;
    } cases[] = {
        {"unchanged", [](std::vector<unsigned char> &, const unsigned *) {}, true, true},
        {"version 3", [](std::vector<unsigned char> &d, const unsigned *) { put32(d, 16, 3); }, false, false},
        {"magic", [](std::vector<unsigned char> &d, const unsigned *) { d[3] = 'x'; }, false, false},
        {"file size over 16 MiB", [](std::vector<unsigned char> &d, const unsigned *) { put32(d, 20, 16777217); }, false, false},
        {"file size beyond the bytes", [](std::vector<unsigned char> &d, const unsigned *) { put32(d, 20, unsigned(d.size()) + 1); }, false, false},
        {"file size below the header", [](std::vector<unsigned char> &d, const unsigned *) { put32(d, 20, 100); }, false, false},
        {"huge mesh count", [](std::vector<unsigned char> &d, const unsigned *) { put32(d, 36, 0x10000000); }, false, true},
        {"mesh offset at the end", [](std::vector<unsigned char> &d, const unsigned *) { put32(d, 40, unsigned(d.size()) - 4); }, false, true},
        {"huge vertex count", [](std::vector<unsigned char> &d, const unsigned *) { put32(d, 48, 0xFFFFFFFF); }, false, true},
        {"array offset wraps", [](std::vector<unsigned char> &d, const unsigned *at) { put32(d, at[0] + 16, 0xFFFFFFF0); }, false, true},
        {"positions with two components", [](std::vector<unsigned char> &d, const unsigned *at) { put32(d, at[0] + 12, 2); }, false, true},
        {"texcoords as a 2-component tangent", [](std::vector<unsigned char> &d, const unsigned *at) { put32(d, at[0] + 20, 3); }, false, true},
        {"texcoords as a type-6 array", [](std::vector<unsigned char> &d, const unsigned *at) { put32(d, at[0] + 20, 6); }, true, true},
        {"no positions", [](std::vector<unsigned char> &d, const unsigned *at) { put32(d, at[0], 9); }, false, true},
        {"mesh vertices beyond the arrays", [](std::vector<unsigned char> &d, const unsigned *at) { put32(d, at[1] + 8, 1); }, false, true},
        {"mesh triangles beyond the list", [](std::vector<unsigned char> &d, const unsigned *at) { put32(d, at[1] + 20, 13); }, false, true},
        {"triangle vertex outside its mesh", [](std::vector<unsigned char> &d, const unsigned *at) { put32(d, at[2] + 4, 8); }, false, true},
        {"mesh name beyond the text", [](std::vector<unsigned char> &d, const unsigned *at) { put32(d, at[1], at[5]); }, false, true},
        {"text without an end", [](std::vector<unsigned char> &d, const unsigned *at) { memset(&d[at[4]], 'a', at[5]); }, false, false},
        {"joint its own parent", [](std::vector<unsigned char> &d, const unsigned *at) { put32(d, at[3] + 48 + 4, 1); }, false, false},
        {"joints beyond the file", [](std::vector<unsigned char> &d, const unsigned *) { put32(d, 68, 0x01000000); }, false, false},
        {"blend index beyond the joints", [](std::vector<unsigned char> &d, const unsigned *) { put32(d, 68, 1); }, false, true},
        {"fewer poses than joints", [](std::vector<unsigned char> &d, const unsigned *) { put32(d, 76, 1); }, true, false},
        {"pose takes more values than a frame", [](std::vector<unsigned char> &d, const unsigned *at) { put32(d, at[6] + 4, 0x3FF); }, true, false},
        {"frames beyond the file", [](std::vector<unsigned char> &d, const unsigned *) { put32(d, 92, 0x7FFFFFFF); }, true, false},
        // 4294836226 x 2147549185 values of 2 bytes wrap to 4 bytes in 64 bits.
        {"frame block size wraps", [](std::vector<unsigned char> &d, const unsigned *) { put32(d, 92, 4294836226u); put32(d, 96, 2147549185u); }, true, false},
        {"animation beyond the frames", [](std::vector<unsigned char> &d, const unsigned *) { put32(d, 92, 2); }, true, false},
    };
    // The order here is the meaning of at[0] to at[6] in the changes above. at[5] is a length, the
    // others are file offsets. Joint records are 48 bytes long, so at[3] + 48 + 4 is the parent
    // field of joint 1.
    const unsigned at[7] = {arrays, meshes, tris, joints, text, textlen, poses};
    for(auto &c : cases)
    {
        // Each case starts from a fresh copy, so damage never adds up.
        std::vector<unsigned char> d = box;
        c.change(d, at);
        iqmfile f;
        std::string error;
        EXPECT_EQ(parseiqm(d.data(), d.size(), true, false, f, error), c.meshesok) << c.what << ": " << error;
        // The second call gets f and error as the first one left them, even after a refusal.
        EXPECT_EQ(parseiqm(d.data(), d.size(), false, true, f, error), c.animsok) << c.what << ": " << error;
    }
    // Cut anywhere short of its end, the file is refused.
    for(size_t n = 0; n < box.size(); n++)
    {
        // The header, where enough of it is left, still names the full file size. A length of 0 is
        // tried as well.
        std::vector<unsigned char> cut(box.begin(), box.begin() + long(n));
        iqmfile f;
        std::string error;
        EXPECT_FALSE(parseiqm(cut.data(), cut.size(), true, true, f, error)) << n;
    }
    // A bare header with zero counts has no mesh but is a valid animation file.
    std::vector<unsigned char> bare(box.begin(), box.begin() + iqmheadersize);
    // The first 24 bytes hold the magic, the version and the file size. Everything after them is a
    // count, an offset or flags, and is cleared.
    for(size_t k = 24; k < size_t(iqmheadersize); k++) bare[k] = 0;
    // Without the new size the header would still claim the whole box and be refused as longer
    // than its bytes.
    put32(bare, 20, iqmheadersize);
    iqmfile f;
    std::string error;
    EXPECT_FALSE(parseiqm(bare.data(), bare.size(), true, false, f, error));
    EXPECT_TRUE(parseiqm(bare.data(), bare.size(), false, true, f, error)) << error;
}

} // namespace
