// The MD2 and MD3 readers on files written here: what they build, the
// format's conversions, and the refusal of files whose counts, offsets or
// indices do not fit the bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framefiles.h"
#include "models/md2.h"
#include "models/md3.h"
#include "physics/dynent.h"
#include "testfiles.h"

namespace {

using namespace framefile;

// The pointer borrows the string's own buffer, so the string has to outlive the parse and must not
// be resized during it.
const unsigned char *bytesof(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

// Passes the string's size along with its bytes, because a binary file holds zeros and its length
// can't be found from the contents. A test that cares about the reason for a refusal passes why;
// the others leave it null.
bool readmd2(const std::string &file, md2::md2meshgroup &g, const char **why = nullptr)
{
    return g.parse(bytesof(file), file.size(), why);
}

// The cast is unchecked: i must be below g.meshes.length and the element must really be a
// vertmesh, so call this only after a successful parse that is known to have built that mesh.
vertmodel::vertmesh &meshof(vertmodel::vertmeshgroup &g, int i) { return *static_cast<vertmodel::vertmesh *>(g.meshes[i]); }

// Copies the index triples into nested vectors, so that a whole list is compared in one
// expectation, including its length, its order and the winding of each triangle.
std::vector<std::vector<int>> trianglesof(const std::vector<meshtri> &tris)
{
    std::vector<std::vector<int>> out;
    for(const meshtri &t : tris) out.push_back({t.vert[0], t.vert[1], t.vert[2]});
    return out;
}

// Feeds readglcommands bare word arrays instead of whole files. In the strip of 4 the second
// triangle is expected as 1, 3, 2 and not 1, 2, 3, since every other triangle of a strip runs the
// opposite way round. A fan keeps its first entry in each triangle.
TEST(Md2Reader, CommandListsBecomeTriangles)
{
    struct
    {
        const char *what;
        std::vector<glcommand> commands;
        // Output vertices, one per distinct pair of file vertex and texture coordinate. The
        // welding case has six entries, but its fan repeats two of the strip's, so 4 remain.
        // Vertex 0 used with s = 0 and s = 0.5 counts twice.
        int verts;
        // Expected triangles, indexing the output vertices and not the file's. A command of one or
        // two entries gives no triangle, yet its entries still count as vertices.
        std::vector<std::vector<int>> tris;
    } cases[] = {
        {"strip of 4", {{false, {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}, {1, 1, 3}}}}, 4, {{0, 1, 2}, {1, 3, 2}}},
        {"fan of 5", {{true, {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}, {1, 1, 3}, {2, 2, 4}}}}, 5,
         {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
        {"one vertex, two texture coordinates", {{false, {{0, 0, 0}, {1, 0, 1}, {0.5f, 0, 0}}}}, 3, {{0, 1, 2}}},
        {"equal entries in two commands weld",
         {{false, {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}}}, {true, {{0, 1, 2}, {1, 0, 1}, {1, 1, 3}}}}, 4,
         {{0, 1, 2}, {2, 1, 3}}},
        {"commands of one and two entries", {{false, {{0, 0, 0}}}, {true, {{0, 0, 1}, {0, 0, 2}}}}, 3, {}},
    };
    for(auto &c : cases)
    {
        std::vector<int> words;
        for(const glcommand &cmd : c.commands)
        {
            // The sign carries the kind of command: a strip of 4 is written as 4, a fan of 5 as
            // -5.
            words.push_back(cmd.fan ? -int(cmd.entries.size()) : int(cmd.entries.size()));
            for(const glentry &e : cmd.entries)
            {
                int s, t;
                // Texture coordinates share the int array with counts and indices, so their bit
                // patterns are copied; a conversion would turn 0.5 into 0.
                memcpy(&s, &e.s, 4);
                memcpy(&t, &e.t, 4);
                words.insert(words.end(), {s, t, e.vert});
            }
        }
        words.push_back(0);
        std::vector<vec2f> tcs;
        std::vector<ushort> vindices;
        std::vector<meshtri> tris;
        // The 8 is the number of file vertices, so indices 0 to 7 are accepted; the cases go no
        // higher than 4.
        ASSERT_TRUE(md2::md2meshgroup::readglcommands(words.data(), int(words.size()), 8, tcs, vindices, tris)) << c.what;
        EXPECT_EQ(int(tcs.size()), c.verts) << c.what;
        EXPECT_EQ(vindices.size(), tcs.size()) << c.what;
        EXPECT_EQ(trianglesof(tris), c.tris) << c.what;
    }
    // Counts that run past the words, and vertices beyond the file's.
    std::vector<vec2f> tcs;
    std::vector<ushort> vindices;
    std::vector<meshtri> tris;
    // The first array announces 3 entries, which need 9 words, but only 6 follow. The second holds
    // the lowest int, whose negation does not fit an int, so a reader can't simply flip the sign
    // to get a fan's length. The last two name vertices 8 and -1 where 0 to 7 exist.
    const int past[] = {3, 0, 0, 0, 0, 0, 1}, negative[] = {-2147483647 - 1, 0}, beyond[] = {1, 0, 0, 8, 0},
              below[] = {1, 0, 0, -1, 0};
    EXPECT_FALSE(md2::md2meshgroup::readglcommands(past, 7, 8, tcs, vindices, tris));
    EXPECT_FALSE(md2::md2meshgroup::readglcommands(negative, 2, 8, tcs, vindices, tris));
    EXPECT_FALSE(md2::md2meshgroup::readglcommands(beyond, 5, 8, tcs, vindices, tris));
    EXPECT_FALSE(md2::md2meshgroup::readglcommands(below, 5, 8, tcs, vindices, tris));
}

TEST(Md2Reader, FramesAndConversion)
{
    md2shape s;
    s.numverts = 200;
    s.numframes = 3;
    // Only three of the 200 file vertices are named, so the mesh gets 3 vertices per frame, in the
    // order of the commands. Indices 199 and 170 are above 127 and show that the packed bytes are
    // read as unsigned.
    s.commands = {{false, {{0.25f, 0.75f, 199}, {1, 0, 5}, {0, 1, 170}}}};
    md2::md2meshgroup g;
    ASSERT_TRUE(readmd2(md2file(s), g));
    EXPECT_EQ(g.framecount, 3);
    EXPECT_EQ(g.tagcount, 0);
    ASSERT_EQ(g.meshes.length, 1);
    vertmodel::vertmesh &m = meshof(g, 0);
    EXPECT_EQ(m.name, nullptr);
    ASSERT_EQ(m.numverts, 3);
    ASSERT_EQ(m.numtris, 1);
    EXPECT_EQ(m.texcoords[0].x, 0.25f);
    EXPECT_EQ(m.texcoords[0].y, 0.75f);
    // File vertex j of frame f is packed as (j, f, 2j) with scale (1, 1, 0.5)
    // and normal index j % 162; y is mirrored.
    for(int f = 0; f < 3; f++)
    {
        const int file[3] = {199, 5, 170};
        for(int k = 0; k < 3; k++)
        {
            // Output vertices lie frame after frame, three to a frame: f = 2, k = 1 is element 7,
            // built from file vertex 5.
            const vertmodel::vert &v = m.verts[f * 3 + k];
            int j = file[k];
            // The expected z wraps as the packed byte does: for j = 199, 2j = 398 is stored as
            // 142, and the scale of 0.5 makes it 71. The matching normal index is 199 % 162 = 37.
            EXPECT_EQ(v.pos, vec3f(float(j), -float(f), float(uchar(2 * j)) * 0.5f)) << f << " " << k;
            const float *n = md2normals[j % 162];
            EXPECT_EQ(v.norm, vec3f(n[0], -n[1], n[2]));
        }
    }
    // The table's ends as published.
    EXPECT_EQ(vec3f(md2normals[0][0], md2normals[0][1], md2normals[0][2]), vec3f(-0.525731f, 0, 0.850651f));
    EXPECT_EQ(vec3f(md2normals[161][0], md2normals[161][1], md2normals[161][2]), vec3f(-0.688191f, -0.587785f, -0.425325f));
}

// Compares the built-in normal table with the one the script prints, number by number and exactly.
// Without the assimp tool the test is skipped.
TEST(Md2Reader, NormalTableMatchesAssimp)
{
    if(!havetool("assimp")) SKIP_MISSING("assimp (assimp-utils) is not installed");
    std::string table = commandoutput("/usr/bin/python3 " GLIMMERHAVN_SOURCE "/tools/genmd2normals/genmd2normals.py");
    std::vector<float> values;
    // Picks the numbers out of the text whatever separates them. Any digit or minus sign outside a
    // number starts a parse as well, so stray ones in the output would upset the count checked
    // below.
    for(const char *p = table.c_str(); *p;)
    {
        char *end;
        if(*p == '-' || (*p >= '0' && *p <= '9'))
        {
            values.push_back(strtof(p, &end));
            p = end;
        }
        else p++;
    }
    ASSERT_EQ(values.size(), 162u * 3) << table;
    for(int i = 0; i < 162; i++)
        for(int k = 0; k < 3; k++) EXPECT_EQ(md2normals[i][k], values[3 * i + k]) << i << " " << k;
}

TEST(Md2Reader, ShortCommandBlockEndsTheList)
{
    // The file ends inside its command block: the missing words are zero,
    // so the list ends at the first of them.
    md2shape s;
    s.commands = {{false, {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}}}, {false, {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}}}};
    std::string file = md2file(s);
    // Cuts the closing 0 (4 bytes) and the whole second command, one count and nine entry words.
    // The header still announces 21 command words while the file holds 10, so the word after the
    // first triangle reads as a count of 0.
    file.resize(file.size() - 4 - 4 * 10);
    md2::md2meshgroup g;
    ASSERT_TRUE(readmd2(file, g));
    EXPECT_EQ(meshof(g, 0).numtris, 1);
    EXPECT_EQ(meshof(g, 0).numverts, 3);
}

// Each case but one changes a single thing in, or cuts short, a file that reads well, and the last
// expectation reads that file unchanged. A refusal can therefore be put down to the change.
TEST(Md2Reader, RefusesFilesThatDoNotFit)
{
    std::string good = md2file(md2shape());
    // Works on a copy, so that good stays intact for the next case.
    auto with = [&](size_t at, int32_t v) {
        bytes b{good};
        b.put32(at, v);
        return b.b;
    };
    // One file vertex with 200 different texture coordinates becomes 200 output vertices, and 1000
    // frames make that 200,000, from a file of 46,476 bytes. Its counts and offsets all fit; only
    // the expansion is out of proportion.
    md2shape many;
    many.numverts = 1;
    many.numframes = 1000;
    many.commands = {{false, {}}};
    for(int i = 0; i < 200; i++) many.commands[0].entries.push_back({float(i), 0, 0});
    // With 4 vertices a frame takes 40 + 16 = 56 bytes, so the two frames start at 68 and 124 and
    // the commands at 180. Within a command, 4 bytes of count come before entries of 12 bytes: the
    // vertex of the first entry is at 180 + 4 + 8 = 192.
    struct
    {
        const char *what;
        std::string file;
    } cases[] = {
        {"version 7", with(4, 7)},
        {"magic IDP3", "IDP3" + good.substr(4)},
        {"frame count 0", with(md2numframes, 0)},
        {"frame count 1001", with(md2numframes, 1001)},
        {"command count 0", with(md2numglcmds, 0)},
        {"command count above 1,048,576", with(md2numglcmds, 1048577)},
        {"vertex count 0", with(md2numverts, 0)},
        {"frame size below its vertices", with(md2framesize, 40 + 4 * 3)},
        {"frames past the end", with(md2ofsframes, int32_t(good.size()) - 40)},
        {"negative frames offset", with(md2ofsframes, -4)},
        {"commands past the end", with(md2ofsglcmds, int32_t(good.size()) + 4)},
        {"command vertex beyond the file's", with(68 + 2 * (40 + 16) + 4 + 8, 4)},
        {"normal index 162", [&] { std::string f = good; f[68 + 40 + 3] = char(162); return f; }()},
        {"header cut short", good.substr(0, 67)},
        {"more vertices than bytes", md2file(many)},
        {"frame scale not finite", with(68 + 56 + 4, 0x7f800000)},
        {"texture coordinate not finite", with(68 + 2 * 56 + 4 + 12 + 4, 0x7fc00000)},
    };
    for(auto &c : cases)
    {
        md2::md2meshgroup g;
        EXPECT_FALSE(readmd2(c.file, g)) << c.what;
    }
    md2::md2meshgroup g;
    EXPECT_TRUE(readmd2(good, g));
}

// Checks the frame, range and speed that getdefaultanim picks for an animation number. The two
// dead cases differ only in their seed and get different frames, and the swim case shows that bits
// set above the number leave the choice as it is.
TEST(Md2Part, StandardAnimations)
{
    md2 model("md2test");
    // The part is held by reference and also listed in model.parts, so model has to stay alive
    // while p is used.
    md2::md2part &p = model.addmd2part();
    EXPECT_EQ(model.parts.length, 1);
    EXPECT_EQ(p.index, 0);
    EXPECT_EQ(p.pitchscale, 1);
    dynent d;
    d.maxspeed = 100;
    struct
    {
        const char *what;
        int anim;
        uint seed;
        dynent *d;
        int frame, range;
        float speed;  // expected speed; 0: unchanged
    } cases[] = {
        {"dead, seed 4", 0, 4, nullptr, 189, 1, 0},
        {"dead, seed 3", 0, 3, nullptr, 197, 1, 0},
        {"dying, seed 2", 1, 2, nullptr, 178, 6, 0},
        {"idle", 2, 0, nullptr, 0, 40, 0},
        {"forward at top speed 100", 3, 0, &d, 40, 6, 55},
        {"swim at top speed 100, direction bits", 24 | 0x180, 0, &d, 40, 6, 55},
        {"forward without an entity", 3, 0, nullptr, 40, 6, 100},
        {"attack 3", 16, 0, nullptr, 46, 8, 0},
        {"gun shoot", 31, 0, nullptr, 7, 18, 0},
        {"vwep idle (32)", 32, 0, nullptr, 0, 1, 0},
        {"37", 37, 0, nullptr, 0, 1, 0},
    };
    for(auto &c : cases)
    {
        animchoice a;
        // A marker that no case expects as a speed, so a speed left alone can be told from one
        // that was set.
        a.speed = 7;
        p.getdefaultanim(a, c.anim, c.seed, c.d);
        EXPECT_EQ(a.frame, c.frame) << c.what;
        EXPECT_EQ(a.range, c.range) << c.what;
        EXPECT_FLOAT_EQ(a.speed, c.speed ? c.speed : 7) << c.what;
    }
}

// The MD3 counterpart of readmd2; the refusal test reads the message that parse leaves in why.
bool readmd3(const std::string &file, md3::md3meshgroup &g, const char **why = nullptr)
{
    return g.parse(bytesof(file), file.size(), why);
}

// The low byte is the angle from the z axis, the high byte the angle around it, both in steps of 2
// pi / 255. That is why 64 falls just past a quarter turn and gives z = -0.00616 instead of 0. The
// y of the result is mirrored, as it is for positions.
TEST(Md3Reader, PackedNormals)
{
    struct
    {
        ushort packed;
        vec3f normal;
    } cases[] = {
        {0, vec3f(0, 0, 1)},
        {64, vec3f(0.99998f, 0, -0.00616f)},
        {64 | 64 << 8, vec3f(-0.00616f, -0.99996f, -0.00616f)},
        {128, vec3f(-0.01232f, 0, -0.99992f)},
    };
    for(auto &c : cases)
    {
        vec3f n = md3normal(c.packed);
        // The tolerance is far below 0.006, so steps of 2 pi / 256 would fail here.
        for(int k = 0; k < 3; k++) EXPECT_NEAR(n[k], c.normal[k], 1e-4) << c.packed << " " << k;
        EXPECT_NEAR(n.magnitude(), 1, 1e-5);
    }
}

// A tag with identity axes and origin (1, 2, z); tests give each record its own z to tell which
// one was read.
md3tag tag(const std::string &name, float z)
{
    return {name, {1, 2, z}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
}

TEST(Md3Reader, SurfacesFramesAndTags)
{
    md3shape s;
    s.numframes = 2;
    s.numtags = 3;
    s.surfaces[0].numverts = 4;
    s.surfaces[0].tris = {0, 1, 2, 2, 1, 3};
    md3surface second;
    second.name = std::string(64, 'n');
    s.surfaces.push_back(second);
    // Six records, frame 0's three and then frame 1's. The names of frame 1 differ on purpose, to
    // show that they are not taken over.
    s.tags = {tag("tag_a", 0), tag("", 1), tag("tag_c", 2), tag("later", 10), tag("tag_b1", 11), tag("x", 12)};
    md3::md3meshgroup g;
    ASSERT_TRUE(readmd3(md3file(s), g));
    EXPECT_EQ(g.framecount, 2);
    ASSERT_EQ(g.meshes.length, 2);
    vertmodel::vertmesh &a = meshof(g, 0), &b = meshof(g, 1);
    EXPECT_STREQ(a.name, "body");
    // A name filling its 64 bytes is cut there.
    EXPECT_EQ(std::string(b.name), std::string(64, 'n'));
    ASSERT_EQ(a.numverts, 4);
    ASSERT_EQ(a.numtris, 2);
    // The constructor takes a pointer range, so the 2 relies on numtris having been asserted just
    // before.
    EXPECT_EQ(trianglesof(std::vector<meshtri>(a.tris, a.tris + 2)), (std::vector<std::vector<int>>{{0, 1, 2}, {2, 1, 3}}));
    EXPECT_EQ(a.texcoords[3].x, 0.75f);
    EXPECT_EQ(a.texcoords[3].y, 0.25f);
    // Vertex j of frame f at (j, f, -1), y mirrored.
    EXPECT_EQ(a.verts[4 + 3].pos, vec3f(3, -1, -1));
    EXPECT_EQ(a.verts[2].pos, vec3f(2, 0, -1));
    EXPECT_EQ(a.verts[2].norm, vec3f(0, 0, 1));
    // 2 frames of 3 tags: names from the first frame only, an empty one
    // stays unnamed.
    ASSERT_EQ(g.tagcount, 3);
    EXPECT_STREQ(g.tags[0].name, "tag_a");
    EXPECT_EQ(g.tags[1].name, nullptr);
    EXPECT_STREQ(g.tags[2].name, "tag_c");
    for(int i = 3; i < 6; i++) EXPECT_EQ(g.tags[i].name, nullptr);
    EXPECT_EQ(g.lookuptag("tag_c"), 2);
    // This name stands only in frame 1, so the lookup must not find it.
    EXPECT_EQ(g.lookuptag("tag_b1"), -1);
    EXPECT_EQ(g.lookuptag(""), -1);
    // Record 4 is frame 1's tag 1; origins and axes mirror y.
    EXPECT_EQ(g.tags[4].transform.d, vec3f(1, -2, 11));
    EXPECT_EQ(g.tags[4].transform.a, vec3f(1, 0, 0));
    EXPECT_EQ(g.tags[4].transform.b, vec3f(0, 1, 0));
    EXPECT_EQ(g.tags[4].transform.c, vec3f(0, 0, 1));
}

// Identity axes can't show which signs change, so all nine values differ here. Each axis has its y
// negated, and the second axis is then negated as a whole: (4, 5, 6) becomes (4, -5, 6) and then
// (-4, 5, -6).
TEST(Md3Reader, TagAxesMirrorY)
{
    md3shape s;
    s.numtags = 1;
    s.tags = {{"t", {4, 5, 6}, {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
    md3::md3meshgroup g;
    ASSERT_TRUE(readmd3(md3file(s), g));
    EXPECT_EQ(g.tags[0].transform.a, vec3f(1, -2, 3));
    EXPECT_EQ(g.tags[0].transform.b, vec3f(-4, 5, -6));
    EXPECT_EQ(g.tags[0].transform.c, vec3f(7, -8, 9));
    EXPECT_EQ(g.tags[0].transform.d, vec3f(4, -5, 6));
}

TEST(Md3Reader, EndOffsetZeroRepeatsTheSurface)
{
    md3shape s;
    s.surfaces[0].endoffset = 0;
    bytes b{md3file(s)};
    // The file still holds one surface. Its end offset of 0 puts the second surface at the same
    // place as the first, so both meshes come from the same bytes.
    b.put32(md3numsurfaces, 2);
    md3::md3meshgroup g;
    ASSERT_TRUE(readmd3(b.b, g));
    ASSERT_EQ(g.meshes.length, 2);
    for(int i = 0; i < 2; i++)
    {
        EXPECT_STREQ(meshof(g, i).name, "body");
        EXPECT_EQ(meshof(g, i).numtris, 1);
    }
    // Named again, a surface filling most of the file would take more than
    // the file holds.
    s.surfaces[0].numverts = 60;
    bytes big{md3file(s)};
    md3::md3meshgroup once;
    ASSERT_TRUE(readmd3(big.b, once));
    big.put32(md3numsurfaces, 2);
    md3::md3meshgroup twice;
    EXPECT_FALSE(readmd3(big.b, twice));
}

TEST(Md3Reader, RefusesFilesThatDoNotFit)
{
    md3shape s;
    s.numtags = 1;
    s.tags = {tag("t", 0)};
    std::string good = md3file(s);
    // The surface follows the 108-byte header and one tag record of 64 + 12 + 36 = 112 bytes.
    // Offsets in the cases count from here: its triangles start at 108, its texture coordinates at
    // 120.
    size_t surface = 108 + 112;
    auto with = [&](size_t at, int32_t v) {
        bytes b{good};
        b.put32(at, v);
        return b.b;
    };
    // The index 65536 + 1 would become a valid 1 if cut to 16 bits, so it has to be checked at
    // full width. A vertex count of 4 runs past the end by just one 8-byte position.
    struct
    {
        const char *what;
        std::string file;
        bool header;  // refused with "md3: corrupted header"
    } cases[] = {
        {"version 16", with(4, 16), true},
        {"magic IDP2", "IDP2" + good.substr(4), true},
        {"header cut short", good.substr(0, 100), true},
        {"frame count 0", with(md3numframes, 0), false},
        {"frame count -1", with(md3numframes, -1), false},
        {"frame count 1025", with(md3numframes, 1025), false},
        {"tag count past the end", with(md3numtags, 4), false},
        {"negative tag count", with(md3numtags, -1), false},
        {"tags offset past the end", with(md3ofstags, int32_t(good.size())), false},
        {"surface count past the end", with(md3numsurfaces, 2), false},
        {"huge surface count", with(md3numsurfaces, 0x7fffffff), false},
        {"surfaces offset negative", with(md3ofssurfaces, -108), false},
        {"vertex count past the end", with(surface + 80, 4), false},
        {"vertex count above 65,536", with(surface + 80, 65537), false},
        {"negative triangle count", with(surface + 84, -1), false},
        {"triangle count past the end", with(surface + 84, 100), false},
        {"triangle index at the vertex count", with(surface + 108 + 8, 3), false},
        {"triangle index above 16 bits", with(surface + 108 + 8, 65536 + 1), false},
        {"triangles offset past the end", with(surface + 88, 1 << 20), false},
        {"texture coordinates offset negative", with(surface + 96, -1000), false},
        {"vertices offset past the end", with(surface + 100, int32_t(good.size())), false},
        {"tag origin not finite", with(108 + 68, 0x7f800000), false},
        {"texture coordinate not finite", with(surface + 108 + 12 + 4, 0x7fc00000), false},
    };
    for(auto &c : cases)
    {
        md3::md3meshgroup g;
        const char *why = nullptr;
        EXPECT_FALSE(readmd3(c.file, g, &why)) << c.what;
        // A null why can't be made into a string below, so this stops the test instead of carrying
        // on.
        ASSERT_NE(why, nullptr) << c.what;
        // Compares both ways: a case with header false also fails if it is refused with the header
        // message.
        EXPECT_EQ(std::string(why) == "md3: corrupted header", c.header) << c.what << ": " << why;
    }
    md3::md3meshgroup g;
    EXPECT_TRUE(readmd3(good, g));
}

// With no surfaces the frame count comes from the file header alone, and the tags are still read
// for all 30 frames.
TEST(Md3Reader, TagOnlyFile)
{
    md3shape s;
    s.numframes = 30;
    s.surfaces.clear();
    s.numtags = 2;
    for(int f = 0; f < 30; f++)
    {
        s.tags.push_back(tag("tag_barrel", float(f)));
        s.tags.push_back(tag("tag_flash", float(f)));
    }
    md3::md3meshgroup g;
    ASSERT_TRUE(readmd3(md3file(s), g));
    EXPECT_EQ(g.meshes.length, 0);
    EXPECT_EQ(g.framecount, 30);
    EXPECT_EQ(g.lookuptag("tag_flash"), 1);
    // Record 29 * 2 + 1 = 59 is the last one, and its z of 29 shows that it belongs to the last
    // frame.
    EXPECT_EQ(g.tags[29 * 2 + 1].transform.d, vec3f(1, -2, 29));
}

} // namespace
