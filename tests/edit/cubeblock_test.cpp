// Diza blocks: the packed coding byte for byte, the readers' refusals, and
// a copy out of the world pasted back elsewhere.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "edit/cubeblock.h"
#include "edit/selection.h"
#include "shared/packing.h"
#include "shared/stream.h"
#include "testfiles.h"
#include "world/testworld.h"

namespace
{
    typedef std::vector<uchar> bytes;

    // Low byte first, whatever the host's order. The cast to uint keeps the shifts of a negative
    // value well defined: -1 comes out as four 0xFF bytes.
    void addint(bytes &b, int v)
    {
        for(int k = 0; k < 4; k++) b.push_back(uchar(uint(v) >> (8 * k)));
    }
    // Eight ints, 32 bytes in all: origin at offset 0, size at 12, grid at 24, orient at 28. No
    // value is checked, so the refusal tests can put bad ones here.
    bytes header(ivec3 o, ivec3 s, int grid, int orient)
    {
        bytes b;
        for(int v : {o.x, o.y, o.z, s.x, s.y, s.z, grid, orient}) addint(b, v);
        return b;
    }
    // A leaf as the coding has it: material, edges, textures.
    void addleaf(bytes &b, int material = 0, uchar edge = 0x80, int tex = 1)
    {
        // This first byte is where a branch would have 0xFF, so a material whose low byte is 0xFF
        // cannot be used here.
        b.push_back(uchar(material));
        b.push_back(uchar(material >> 8));
        for(int k = 0; k < 12; k++) b.push_back(edge);
        for(int n = 0; n < 6; n++)
        {
            b.push_back(uchar(tex));
            b.push_back(uchar(tex >> 8));
        }
    }

    bytes pack(const cubeblock &b)
    {
        growarray<uchar> out;
        EXPECT_TRUE(packcubeblock(b, out));
        return bytes(out.buf, out.buf + out.length);
    }

    // The bytes come by value, so the reader works on its own copy. Whatever b holds on entry is
    // handed to the reader, which replaces it; the caller owns the result.
    bool unpack(bytes in, cubeblock *&b, bool *overread = nullptr)
    {
        bytebuf buf(in.data(), int(in.size()));
        bool ok = unpackcubeblock(b, buf);
        if(overread) *overread = buf.overread();
        return ok;
    }

    class CubeBlocks : public TestWorld
    {
    protected:
        // The list can hold null, because copy also records a block that create refused.
        void TearDown() override
        {
            for(cubeblock *b : blocks) freecubeblock(b);
            TestWorld::TearDown();
        }
        // Copies a region of the world into a block that the fixture frees. A cubesize of 0 means
        // the cubes are as large as the grid.
        cubeblock *copy(ivec3 o, ivec3 s, int grid, int orient = 0, int cubesize = 0)
        {
            blockheader h;
            h.origin = o;
            h.size = s;
            h.grid = grid;
            h.orient = orient;
            cubeblock *b = cubeblock::create(h, cubesize ? cubesize : grid);
            blocks.push_back(b);
            return b;
        }
        std::vector<cubeblock *> blocks;
    };

    // Compares what the coding carries. For a branch only its children count, not its own faces or
    // material; merged and ext are never looked at, so tests must check those on their own.
    bool samecube(const diza &a, const diza &b)
    {
        if(!!a.children != !!b.children) return false;
        if(a.children)
        {
            for(int i = 0; i < 8; i++) if(!samecube(a.children[i], b.children[i])) return false;
            return true;
        }
        return !memcmp(a.edges, b.edges, 12) && !memcmp(a.texture, b.texture, sizeof(a.texture)) && a.material == b.material;
    }
}

TEST_F(CubeBlocks, thecodingbyteforbyte)
{
    // One solid leaf of a fresh world: material 0, edges 0x80, textures 1.
    makeworld(10, facessolid);
    cubeblock *one = copy(ivec3(0, 0, 0), ivec3(1, 1, 1), 512);
    ASSERT_TRUE(one);
    bytes want = header(ivec3(0, 0, 0), ivec3(1, 1, 1), 512, 0);
    // The leaf is spelled out here instead of going through addleaf, so the expected bytes do not
    // depend on that helper.
    want.insert(want.end(), {0x00, 0x00});
    want.insert(want.end(), 12, 0x80);
    for(int n = 0; n < 6; n++) want.insert(want.end(), {0x01, 0x00});
    bytes got = pack(*one);
    // 32 header bytes and one leaf of 26: 2 for material, 12 for edges, 12 for textures.
    EXPECT_EQ(got.size(), 58u);
    EXPECT_EQ(got, want);
    std::string file = testing::TempDir() + "one_leaf.bin";
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the file is read back.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(got.data()), std::streamsize(got.size()));
    EXPECT_EQ(readbytes(file), want);

    // A subdivided diza with leaf children: 255, then eight leaves.
    worldroot[1].material = matwater;
    // The children take over the water set on the parent, which is why each of the eight leaves
    // below is expected to have it.
    splitcube(worldroot[1]);
    cubeblock *split = copy(ivec3(512, 0, 0), ivec3(1, 1, 1), 512, 5);
    ASSERT_TRUE(split);
    got = pack(*split);
    want = header(ivec3(512, 0, 0), ivec3(1, 1, 1), 512, 5);
    want.push_back(0xFF);
    for(int i = 0; i < 8; i++) addleaf(want, matwater);
    // 32 for the header, 1 for the branch mark and 8 * 26 = 208 for the leaves.
    EXPECT_EQ(got.size(), 241u);
    EXPECT_EQ(got, want);
    EXPECT_EQ(split->leafcount(), 8);

    // Both read back to what they were, through a buffer and a stream.
    cubeblock *back = nullptr;
    // Starts as true so that the check below passes only if the buffer really reported no
    // overread.
    bool overread = true;
    ASSERT_TRUE(unpack(got, back, &overread));
    EXPECT_FALSE(overread);
    EXPECT_EQ(back->origin, ivec3(512, 0, 0));
    EXPECT_EQ(back->orient, 5);
    EXPECT_TRUE(samecube(back->cubes()[0], split->cubes()[0]));
    EXPECT_EQ(pack(*back), got);
    freecubeblock(back);
    back = nullptr;
    stream *f = opendiskfile("cubeblock_split.bin", "w+b");
    ASSERT_TRUE(f);
    EXPECT_TRUE(writecubeblock(*split, f));
    EXPECT_EQ(f->position(), 241);
    ASSERT_TRUE(f->seek(0));
    EXPECT_TRUE(readcubeblock(back, f));
    // The stream's end is no cube: a block of two fails there.
    ASSERT_TRUE(f->seek(12));
    int two = 2;
    // Offset 12 is size.x, so the header now asks for two cubes while the file still has the bytes
    // of one.
    f->write(&two, 4);
    ASSERT_TRUE(f->seek(0));
    cubeblock *cut = nullptr;
    EXPECT_FALSE(readcubeblock(cut, f));
    EXPECT_EQ(cut, nullptr);
    delete f;
    remove("cubeblock_split.bin");
    ASSERT_TRUE(back);
    EXPECT_TRUE(samecube(back->cubes()[0], split->cubes()[0]));
    freecubeblock(back);
}

TEST_F(CubeBlocks, writersrefuseemptyblocks)
{
    // The last size has the product 1, so create does make a block; the writer has to look at each
    // side, not at the count alone.
    for(ivec3 size : {ivec3(0, 1, 1), ivec3(1, 0, 1), ivec3(-1, -1, 1)})
    {
        cubeblock *b = copy(ivec3(0, 0, 0), size, 8);
        ASSERT_TRUE(b);
        growarray<uchar> out;
        EXPECT_FALSE(packcubeblock(*b, out));
        // The refusal comes before the first byte, so a caller's buffer is not left with half a
        // header.
        EXPECT_EQ(out.length, 0);
    }
    // Negative sizes whose product is negative make no block at all.
    EXPECT_FALSE(copy(ivec3(0, 0, 0), ivec3(-1, 1, 1), 8));
}

TEST_F(CubeBlocks, readersrefusebadblocks)
{
    bytes leaf;
    addleaf(leaf);
    // The number of leaves is given apart from the size, so that a case can make the two disagree:
    // 4 x 1 x 1 with 3 leaves has 78 bytes where 104 are needed.
    auto block = [&](ivec3 s, int grid, int orient, int leaves) {
        bytes b = header(ivec3(0, 0, 0), s, grid, orient);
        for(int i = 0; i < leaves; i++) b.insert(b.end(), leaf.begin(), leaf.end());
        return b;
    };
    bytes branchrun = header(ivec3(0, 0, 0), ivec3(1, 1, 1), 16, 0);
    // Each byte opens another branch, so only the depth limit from the grid, not the end of the
    // data, stops the descent early.
    branchrun.insert(branchrun.end(), 4096, 0xFF);
    // Four levels of branches are what a grid of 16 holds; a fifth is not.
    bytes deepest = header(ivec3(0, 0, 0), ivec3(1, 1, 1), 16, 0), deeper = deepest;
    // Each branch halves the edge: 16, 8, 4, 2, down to leaves of edge 1. The fifth branch in
    // deeper would have to split edge 1. Both get enough leaves, so depth alone decides between
    // them.
    for(int k = 0; k < 4; k++) deepest.push_back(0xFF);
    for(int i = 0; i < 4 * 7 + 8; i++) deepest.insert(deepest.end(), leaf.begin(), leaf.end());
    for(int k = 0; k < 5; k++) deeper.push_back(0xFF);
    for(int i = 0; i < 5 * 7 + 8; i++) deeper.insert(deeper.end(), leaf.begin(), leaf.end());
    // The other three are copied while water is still a bare header; each then gets a single leaf
    // that differs only in its material.
    bytes water = header(ivec3(0, 0, 0), ivec3(1, 1, 1), 8, 0), lavavariant = water, nomaterial = water, highbit = water;
    addleaf(water, matwater | matclip | matdeath | matalpha);
    addleaf(lavavariant, matlava + 3);
    addleaf(nomaterial, 2);
    addleaf(highbit, 0x800);
    bytes shortleaf = block(ivec3(1, 1, 1), 8, 0, 1);
    // Leaves 57 of the 58 bytes, so the last texture index lacks its high byte.
    shortleaf.pop_back();
    bytes shortheader = block(ivec3(1, 1, 1), 8, 0, 0);
    shortheader.resize(20);
    struct
    {
        const char *what;
        bytes in;
        bool ok;
        // The expected count of top level cubes, compared only when the read succeeds; a branch
        // counts as one however many leaves it has.
        int cubes;
    } cases[] = {
        {"one leaf", block(ivec3(1, 1, 1), 8, 0, 1), true, 1},
        {"empty block", block(ivec3(0, 4, 4), 8, 0, 0), true, 0},
        {"grid 0", block(ivec3(1, 1, 1), 0, 0, 1), false, 0},
        {"grid 8192", block(ivec3(1, 1, 1), 8192, 0, 1), false, 0},
        {"grid 4096", block(ivec3(1, 1, 1), 4096, 0, 1), true, 1},
        {"grid 24", block(ivec3(1, 1, 1), 24, 0, 1), false, 0},
        {"orient 6", block(ivec3(1, 1, 1), 8, 6, 1), false, 0},
        {"negative size", block(ivec3(-1, -1, 1), 8, 0, 1), false, 0},
        {"size 1024 x 1024 x 2", block(ivec3(1024, 1024, 2), 8, 0, 1), false, 0},
        {"sizes whose product wraps", block(ivec3(65536, 65536, 1), 8, 0, 1), false, 0},
        {"sizes whose product passes 64 bits", block(ivec3(INT_MAX, INT_MAX, INT_MAX), 8, 0, 1), false, 0},
        {"header cut short", shortheader, false, 0},
        {"leaf cut short", shortleaf, false, 0},
        {"fewer bytes than 26 a cube", block(ivec3(4, 1, 1), 8, 0, 3), false, 0},
        {"a run of branches", branchrun, false, 0},
        {"branches as deep as the grid", deepest, true, 1},
        {"a branch below edge 1", deeper, false, 0},
        {"known materials", water, true, 1},
        {"a volume's variant", lavavariant, true, 1},
        {"a variant without volume", nomaterial, false, 0},
        {"an unknown flag", highbit, false, 0},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        // The holder's old block goes whatever the outcome.
        makeworld(10, facessolid);
        blockheader old;
        old.size = ivec3(1, 1, 1);
        cubeblock *b = cubeblock::create(old, 8);
        // Taken while the old block is still alive, so the check at the end allows the count to
        // fall but not to rise.
        int octets = cubeoctetcount;
        EXPECT_EQ(unpack(t.in, b), t.ok);
        if(t.ok)
        {
            ASSERT_TRUE(b);
            EXPECT_EQ(b->count(), t.cubes);
            freecubeblock(b);
        }
        else EXPECT_EQ(b, nullptr);
        // Octets made before a failure are freed with the block.
        EXPECT_LE(cubeoctetcount, octets);
    }
}

TEST_F(CubeBlocks, copyandpastebackmakesfreshoctets)
{
    makeworld(10, facesempty);
    // A 64 diza at the origin with two levels of children, merged faces and
    // render data that a copy must not keep.
    ivec3 o;
    int size;
    diza &src = findcubeat(ivec3(0, 0, 0), 64, o, size);
    solidfaces(src);
    splitcube(src);
    emptyfaces(src.children[3]);
    src.children[5].material = matglass;
    src.children[6].texture[2] = 7;
    splitcube(src.children[7]);
    // Sets the bits of all six faces, so a copy that kept them would show.
    for(int i = 0; i < 8; i++) src.children[i].merged = 0x3F;
    brightencube(src.children[0]);
    int before = cubeoctetcount;
    cubeblock *b = copy(ivec3(0, 0, 0), ivec3(1, 1, 1), 64);
    ASSERT_TRUE(b);
    // One octet for the children of the 64 cube and one for those of child 7.
    EXPECT_EQ(cubeoctetcount, before + 2);
    // Seven unsplit children and the eight below child 7; the emptied child 3 counts as a leaf
    // too.
    EXPECT_EQ(b->leafcount(), 15);
    const diza &stored = b->cubes()[0];
    EXPECT_TRUE(samecube(stored, src));
    // The block must own its octets: with shared ones, an edit of the world would change the copy,
    // and freeing both would free them twice.
    EXPECT_NE(stored.children, src.children);
    EXPECT_EQ(stored.children[0].ext, nullptr);
    EXPECT_EQ(stored.children[0].merged, 0);

    // Pasted at (128, 0, 0) over a solid leaf.
    diza &dst = findcubeat(ivec3(128, 0, 0), 64, o, size);
    solidfaces(dst);
    // Counted again after the lookup, which may itself split cubes on the way to (128, 0, 0).
    before = cubeoctetcount;
    putcube(stored, dst);
    EXPECT_EQ(cubeoctetcount, before + 2);
    EXPECT_TRUE(samecube(dst, src));
    ASSERT_TRUE(dst.children);
    // The paste copies once more, so the block can be pasted again or freed without touching the
    // world.
    EXPECT_NE(dst.children, stored.children);
    EXPECT_NE(dst.children[7].children, stored.children[7].children);
    for(int i = 0; i < 8; i++)
    {
        EXPECT_EQ(dst.children[i].merged, 0);
        EXPECT_EQ(dst.children[i].ext, nullptr);
    }
    // Freeing the block gives its two octets back.
    before = cubeoctetcount;
    freecubeblock(b);
    // The block is already freed, and TearDown would free it a second time if it stayed in the
    // list.
    blocks.clear();
    EXPECT_EQ(cubeoctetcount, before - 2);
}
