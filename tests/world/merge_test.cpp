/*
 * Builds small worlds of solid cubes and checks what face merging, remipping and merge dropping
 * leave in each diza: its merged bits, its surfaces and their vertices. The tests place cubes
 * through a shared fixture, run the world code, then read the outcome back from the tree and its
 * ext. Bit n of merged stands for face n, so 0x20 is face 5, the top. Stored vertices count in
 * eighths of a world unit: a cube at 8 of size 8 spans 64 to 128. The globals maxmerge, minface
 * and mipvis steer the code under test and outlive a test, so the fixture puts them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "render/va.h"
#include "testworld.h"
#include "world/world.h"

namespace {

class MergeWorld : public TestWorld
{
protected:
    int savedmaxmerge = 0, savedminface = 0, savedmipvis = 0;

    void SetUp() override
    {
        TestWorld::SetUp();
        // Saved after the base set-up, so TearDown restores the values that were in force when the
        // test body began.
        savedmaxmerge = maxmerge;
        savedminface = minface;
        savedmipvis = mipvis;
    }

    void TearDown() override
    {
        maxmerge = savedmaxmerge;
        minface = savedminface;
        mipvis = savedmipvis;
        TestWorld::TearDown();
    }

    // Makes the cube of this size at p a solid leaf with one texture on all six faces. p must be a
    // multiple of size, otherwise the cube found starts elsewhere and the origin check fails. The
    // reference returned points into the world tree, so a test can edit the cube in place and see
    // what a later merge did to it.
    diza &place(const ivec3 &p, int size, int tex = 1)
    {
        ivec3 o;
        int s;
        diza &c = findcubeat(p, size, o, s);
        EXPECT_EQ(o, p);
        if(c.children) dropchildren(c);
        solidfaces(c);
        for(int n = 0; n < 6; n++) c.texture[n] = ushort(tex);
        return c;
    }

    // The low four bits of numverts hold the vertex count and 0x20 is a flag beside it: 0x24 gives
    // 4, while 0x20 alone gives 0. A diza without ext also counts as 0, so callers need no null
    // check.
    static int surfacecount(const diza &c, int n) { return c.ext ? c.ext->surfaces[n].numverts & 0x0f : 0; }

    // The merged outline of face n as (x, y, z) eighths.
    static std::vector<ivec3> outline(const diza &c, int n)
    {
        std::vector<ivec3> v;
        for(int k = 0; k < surfacecount(c, n); k++)
        {
            // A surface's verts is an offset into the one vertex array its ext keeps for all
            // faces. With a count of 0 the loop never gets here, so a null ext is not touched.
            const facevert &f = c.ext->verts()[c.ext->surfaces[n].verts + k];
            v.push_back(ivec3(f.x, f.y, f.z));
        }
        return v;
    }

    // Compares bounds, not vertex order, because the merge may start its outline at any corner.
    // The count of four comes first: it guards v[0] and shows that no vertex is left along the
    // joined edges.
    static void expectbox(const std::vector<ivec3> &v, const ivec3 &lo, const ivec3 &hi)
    {
        ASSERT_EQ(v.size(), 4u);
        ivec3 mn = v[0], mx = v[0];
        for(const ivec3 &p : v) for(int a = 0; a < 3; a++) { mn[a] = std::min(mn[a], p[a]); mx[a] = std::max(mx[a], p[a]); }
        EXPECT_EQ(mn, lo);
        EXPECT_EQ(mx, hi);
    }
};

} // namespace

TEST_F(MergeWorld, TwoFacesBecomeOneRectangle)
{
    diza &a = place(ivec3(8, 8, 8), 8), &b = place(ivec3(16, 8, 8), 8);
    mergeworldfaces();
    ASSERT_TRUE(a.merged & 0x20);
    ASSERT_TRUE(b.merged & 0x20);
    // Either cube may end up holding the merged outline, so the owner is found by which one has
    // vertices. The other keeps its merged bit but stores none.
    const diza &owner = surfacecount(a, 5) ? a : b, &other = &owner == &a ? b : a;
    EXPECT_EQ(owner.ext->surfaces[5].numverts, 4 | 0x20);
    EXPECT_EQ(owner.ext->surfaces[5].lmid[0], 2);
    // The cubes cover x 8 to 24 and y 8 to 16 with their top at z 16; times eight, that is 64 to
    // 192, 64 to 128 and 128.
    expectbox(outline(owner, 5), ivec3(64, 64, 128), ivec3(192, 128, 128));
    ASSERT_NE(other.ext, nullptr);
    EXPECT_EQ(other.ext->surfaces[5].numverts, 0x20);
    EXPECT_EQ(other.ext->surfaces[5].lmid[0], 0);
    // The faces between them are hidden; the far x faces stand alone.
    EXPECT_FALSE(a.merged & 0x01 && b.merged & 0x02);
}

TEST_F(MergeWorld, DifferentTexturesOrBlocksDoNotMerge)
{
    diza &a = place(ivec3(8, 8, 8), 8, 3), &b = place(ivec3(16, 8, 8), 8, 4);
    // These two share a texture and touch at x = 64, so only the block border there can keep them
    // apart.
    diza &c = place(ivec3(56, 200, 8), 8), &d = place(ivec3(64, 200, 8), 8);
    // Merged bits left from before are cleared.
    a.merged = b.merged = c.merged = d.merged = 0x20;
    mergeworldfaces();
    EXPECT_FALSE(a.merged & 0x20);
    EXPECT_FALSE(b.merged & 0x20);
    EXPECT_FALSE(c.merged & 0x20);
    EXPECT_FALSE(d.merged & 0x20);
    // The +y faces of c and d lie in the same plane but in different 64 blocks.
    EXPECT_FALSE(c.merged & 0x08);
}

TEST_F(MergeWorld, NoMergingWithMaxmergeZero)
{
    maxmerge = 0;
    diza &a = place(ivec3(8, 8, 8), 8), &b = place(ivec3(16, 8, 8), 8);
    mergeworldfaces();
    EXPECT_EQ(a.merged, 0);
    EXPECT_EQ(b.merged, 0);
}

TEST_F(MergeWorld, RowsOfThreeLoseTheirInnerVertices)
{
    // Rows along x and along y; every face of each row's long sides merges.
    diza *row[2][3];
    for(int k = 0; k < 3; k++)
    {
        // Row 0 covers x 8 to 32 and row 1 covers y 136 to 160, each within a single 64 block, so
        // no block border cuts a row.
        row[0][k] = &place(ivec3(8 + 8 * k, 8, 8), 8);
        row[1][k] = &place(ivec3(200, 136 + 8 * k, 8), 8);
    }
    mergeworldfaces();
    // Faces 0 and 1 look along x, 2 and 3 along y, 4 and 5 along z, the odd one being the high
    // side. Only the long sides are listed. For row 0 the top runs from 8 * 8 = 64 to 32 * 8 = 256
    // in x.
    struct facecase { int row, n; ivec3 lo, hi; } cases[] = {
        {0, 5, ivec3(64, 64, 128), ivec3(256, 128, 128)}, {0, 4, ivec3(64, 64, 64), ivec3(256, 128, 64)},
        {0, 2, ivec3(64, 64, 64), ivec3(256, 64, 128)}, {0, 3, ivec3(64, 128, 64), ivec3(256, 128, 128)},
        {1, 5, ivec3(1600, 1088, 128), ivec3(1664, 1280, 128)}, {1, 0, ivec3(1600, 1088, 64), ivec3(1600, 1280, 128)},
        {1, 1, ivec3(1664, 1088, 64), ivec3(1664, 1280, 128)},
    };
    for(const auto &fc : cases)
    {
        int owners = 0;
        for(int k = 0; k < 3; k++)
        {
            const diza &c = *row[fc.row][k];
            EXPECT_TRUE(c.merged & (1 << fc.n)) << "row " << fc.row << " face " << fc.n;
            // Every piece carries the merged bit, but just one may hold the outline; the others
            // are skipped and the owner count settles it.
            if(!surfacecount(c, fc.n)) continue;
            owners++;
            expectbox(outline(c, fc.n), fc.lo, fc.hi);
        }
        EXPECT_EQ(owners, 1) << "row " << fc.row << " face " << fc.n;
    }
}

TEST_F(MergeWorld, GridsAndLongRowsBecomeOneRectangle)
{
    // A 3 x 3 patch and a row of five, all one texture: each top is one
    // rectangle owned by one diza.
    std::vector<diza *> patch, row;
    for(int x = 0; x < 3; x++) for(int y = 0; y < 3; y++) patch.push_back(&place(ivec3(8 + 8 * x, 8 + 8 * y, 8), 8));
    for(int k = 0; k < 5; k++) row.push_back(&place(ivec3(136 + 8 * k, 200, 8), 8));
    mergeworldfaces();
    // The patch spans 8 to 32 both ways, hence 64 to 256. The row spans x 136 to 176, hence 1088
    // to 1408.
    struct groupcase { std::vector<diza *> *cubes; ivec3 lo, hi; } cases[] = {
        {&patch, ivec3(64, 64, 128), ivec3(256, 256, 128)}, {&row, ivec3(1088, 1600, 128), ivec3(1408, 1664, 128)}};
    for(const auto &gc : cases)
    {
        int owners = 0;
        for(diza *c : *gc.cubes)
        {
            EXPECT_TRUE(c->merged & 0x20);
            if(!surfacecount(*c, 5)) continue;
            owners++;
            expectbox(outline(*c, 5), gc.lo, gc.hi);
        }
        EXPECT_EQ(owners, 1);
    }
}

TEST_F(MergeWorld, HalfCoveredLargeFaceIsTrimmed)
{
    diza &a = place(ivec3(64, 64, 64), 16);
    ivec3 o;
    int s;
    diza &above = findcubeat(ivec3(64, 64, 80), 16, o, s);
    ASSERT_EQ(s, 16);
    ASSERT_TRUE(splitcube(above));
    // These 8-unit children touch the top of a over y 64 to 72, leaving y 72 to 80 in view, which
    // is 576 to 640 in eighths. The merged bit is then set although no second face joined.
    solidfaces(above.children[0]);
    solidfaces(above.children[1]);   // the y-low half of the cube above
    mergeworldfaces();
    ASSERT_TRUE(a.merged & 0x20);
    expectbox(outline(a, 5), ivec3(512, 576, 640), ivec3(640, 640, 640));

    // With trimming off the face stays as it was.
    minface = 0;
    // The second run must also undo the first: the trimmed outline goes, and the surface returns
    // to the plain state with no stored vertices.
    mergeworldfaces();
    EXPECT_FALSE(a.merged & 0x20);
    EXPECT_EQ(a.ext->surfaces[5].lmid[0], 2);
    EXPECT_EQ(a.ext->surfaces[5].numverts, 0x20);
}

TEST_F(MergeWorld, SameOutlineKeepsItsLighting)
{
    diza &a = place(ivec3(8, 8, 8), 8), &b = place(ivec3(16, 8, 8), 8);
    mergeworldfaces();
    diza &owner = surfacecount(a, 5) ? a : b;
    facesurf *s = &owner.ext->surfaces[5];
    facevert *v = owner.ext->verts() + s->verts;
    // Rotate the stored outline by one and mark it as lit.
    facevert first = v[0];
    // The ranges overlap, hence memmove. The loop is the same but now starts at its second vertex,
    // so the next merge has to recognise it whatever corner it begins with.
    memmove(v, v + 1, 3 * sizeof(facevert));
    v[3] = first;
    for(int k = 0; k < 4; k++) v[k].u = ushort(100 + k);
    // A value other than the 2 a fresh merge writes, so keeping it proves the old surface was
    // taken over. The u values do the same for each vertex and its place.
    s->lmid[0] = 9;
    mergeworldfaces();
    // Looked up again, since the merge may have moved the surface's vertices.
    s = &owner.ext->surfaces[5];
    v = owner.ext->verts() + s->verts;
    EXPECT_EQ(s->lmid[0], 9);
    for(int k = 0; k < 4; k++) EXPECT_EQ(v[k].u, 100 + k);
}

TEST_F(MergeWorld, EdgeRuns)
{
    // Runs are joined in place: the survivors stand at the front and their number is returned.
    // These two share u 0 to 8 and meet at v = 8, although the later one comes first.
    mergerun runs[] = {{0, 8, 8, 16}, {0, 8, 0, 8}};
    ASSERT_EQ(mergeedgeruns(runs, 2), 1);
    EXPECT_EQ(runs[0].ustart, 0);
    EXPECT_EQ(runs[0].uend, 8);
    EXPECT_EQ(runs[0].vstart, 0);
    EXPECT_EQ(runs[0].vend, 16);

    // The first two meet at u = 8 and become 0 to 16. The third starts at 20, and the gap from 16
    // keeps it separate.
    mergerun side[] = {{8, 16, 0, 8}, {0, 8, 0, 8}, {20, 24, 0, 8}};
    ASSERT_EQ(mergeedgeruns(side, 3), 2);
    EXPECT_EQ(side[0].ustart, 0);
    EXPECT_EQ(side[0].uend, 16);
    EXPECT_EQ(side[1].ustart, 20);

    // Four squares need joins along both axes: two pairs along u, say, and then the two wide runs
    // along v.
    mergerun grid[] = {{0, 8, 0, 8}, {8, 16, 0, 8}, {0, 8, 8, 16}, {8, 16, 8, 16}};
    ASSERT_EQ(mergeedgeruns(grid, 4), 1);
    EXPECT_EQ(grid[0].uend, 16);
    EXPECT_EQ(grid[0].vend, 16);
}

TEST_F(MergeWorld, FaceGridAndTwist)
{
    facevert square[4] = {{64, 64, 128, 0, 0, 0}, {192, 64, 128, 0, 0, 0}, {192, 128, 128, 0, 0, 0}, {64, 128, 128, 0, 0, 0}};
    // The result is a power of two exponent, 5 for 32. A 16 block would not do, because 8 to 24
    // crosses its border at 16.
    EXPECT_EQ(mergedfacegrid(ivec3(8, 8, 8), 8, square, 4), 5);   // spans 8..24: the 32 block
    EXPECT_EQ(mergedfacegrid(ivec3(16, 8, 8), 16, square, 4), 5);
    EXPECT_EQ(quadtwist(square, 4, 8), 0);
    EXPECT_EQ(quadtwist(square, 3, 8), 0);
    // Lifts one corner a whole unit off the z = 128 plane of the other three, so the quad is no
    // longer flat.
    square[3].z = 136;
    EXPECT_NE(quadtwist(square, 4, 8), 0);
}

TEST_F(MergeWorld, RemipJoinsIdenticalChildren)
{
    diza &c = place(ivec3(128, 128, 128), 64);
    ASSERT_TRUE(splitcube(c));
    for(int i = 0; i < 8; i++) c.children[i].material = matglass;
    int before = cubeoctetcount;
    // Takes the cube's origin and the size of its children, here half of 64. Joining frees one set
    // of eight children, so the octet count falls by one.
    EXPECT_TRUE(remipcube(c, ivec3(128, 128, 128), 32));
    EXPECT_EQ(c.children, nullptr);
    EXPECT_EQ(cubeoctetcount, before - 1);
    EXPECT_TRUE(isentirelysolid(c));
    EXPECT_EQ(c.material, matglass);
    EXPECT_EQ(c.visible, 0x7f);   // every side showed, plus 0x40
    ASSERT_NE(c.ext, nullptr);
    EXPECT_EQ(c.ext->surfaces[2].lmid[0], 2);

    // Different textures on visible faces keep the children; the parent still
    // gets solid words and mipped textures.
    diza &d = place(ivec3(256, 128, 128), 64);
    ASSERT_TRUE(splitcube(d));
    // Face 1 of child 5 lies on the outer +x side, so joining would lose a texture that can be
    // seen.
    d.children[5].texture[1] = 7;
    EXPECT_FALSE(remipcube(d, ivec3(256, 128, 128), 32));
    ASSERT_NE(d.children, nullptr);
    EXPECT_TRUE(isentirelysolid(d));
    EXPECT_EQ(d.children[5].texture[1], 7);
    // A differing texture on a hidden face does not matter.
    d.children[5].texture[1] = 1;
    d.children[5].texture[0] = 7;   // faces child 4, solid
    EXPECT_TRUE(remipcube(d, ivec3(256, 128, 128), 32));
}

TEST_F(MergeWorld, RemipOfShapesAndMaterials)
{
    // A split slab comes back as the slab.
    diza &s = place(ivec3(128, 128, 128), 64);
    s.faces[2] = 0x40404040;
    // The slab fills the lower four children and leaves the upper four empty, so the join has to
    // rebuild the height from both layers.
    ASSERT_TRUE(splitcube(s));
    EXPECT_TRUE(remipcube(s, ivec3(128, 128, 128), 32));
    EXPECT_EQ(s.children, nullptr);
    EXPECT_EQ(s.faces[2], 0x40404040u);

    // Solid children of differing materials with a non-solid one do not join.
    diza &m = place(ivec3(256, 128, 128), 64);
    m.faces[2] = 0x40404040;
    ASSERT_TRUE(splitcube(m));
    m.children[4].material = matwater;   // the upper, empty children
    m.children[5].material = matlava;
    EXPECT_FALSE(remipcube(m, ivec3(256, 128, 128), 32));

    // An alpha child only joins when every child has exactly its material.
    diza &g = place(ivec3(384, 128, 128), 64);
    ASSERT_TRUE(splitcube(g));
    g.children[3].material = matalpha;
    EXPECT_FALSE(remipcube(g, ivec3(384, 128, 128), 32));
    for(int i = 0; i < 8; i++) g.children[i].material = matalpha;
    EXPECT_TRUE(remipcube(g, ivec3(384, 128, 128), 32));
    EXPECT_EQ(g.material, matalpha);
}

TEST_F(MergeWorld, MipvisRefusesPartlyVisibleSides)
{
    // A solid wall half in front of the cube's +x side.
    diza &c = place(ivec3(128, 128, 128), 64);
    // Together these blocks cover the lower half of the +x side, z 128 to 160: children 1 and 3
    // are hidden there while 5 and 7 still show.
    place(ivec3(192, 128, 128), 32);
    place(ivec3(192, 160, 128), 32);
    ASSERT_TRUE(splitcube(c));
    mipvis = 1;
    EXPECT_FALSE(remipcube(c, ivec3(128, 128, 128), 32));
    // The refusal left the children in place, so the same cube can be tried again with only the
    // setting changed.
    mipvis = 0;
    EXPECT_TRUE(remipcube(c, ivec3(128, 128, 128), 32));
}

TEST_F(MergeWorld, RemipTwiceKeepsEverySurface)
{
    // A fixed seed, so that a failure shows up again on the next run.
    std::mt19937 rng(3);
    // A floor of 8-unit cubes with two textures, some lowered to slabs, and a
    // few bigger blocks standing on it.
    for(int x = 0; x < 256; x += 8)
        for(int y = 0; y < 256; y += 8)
        {
            diza &c = place(ivec3(x, y, 0), 8, 1 + rng() % 2);
            if(rng() % 5 == 0) c.faces[2] = 0x40404040;
        }
    for(int k = 0; k < 10; k++)
    {
        int size = 16 << (rng() % 2);
        // Origins are multiples of the size, as place requires: for size 32, x and y run from 0 to
        // 224 in steps of 32.
        diza &c = place(ivec3(int(rng() % (256 / size)) * size, int(rng() % (256 / size)) * size, size), size, 3);
        if(k % 2) splitcube(c);
    }
    int before = cubeoctetcount;
    remipall(true);
    EXPECT_LE(cubeoctetcount, before);
    // Snapshot every extension's surfaces and vertices.
    std::vector<std::vector<uchar>> first;
    // Walks the tree with its own stack in a fixed order, parents included, so two snapshots of
    // equally shaped trees can be compared record by record.
    auto snapshot = [](std::vector<std::vector<uchar>> &out)
    {
        std::vector<const diza *> stack;
        for(int i = 0; i < 8; i++) stack.push_back(&worldroot[i]);
        while(!stack.empty())
        {
            const diza *c = stack.back();
            stack.pop_back();
            if(c->children) for(int i = 0; i < 8; i++) stack.push_back(&c->children[i]);
            // Byte 0 is the merged mask, which the count of merged records below relies on. When
            // faces[0] is not zero, twelve more bytes follow and are overwritten with the three
            // face words.
            std::vector<uchar> bytes(c->faces[0] ? 13 : 1, c->merged);
            if(c->faces[0]) memcpy(&bytes[1], c->faces, 12);
            if(c->ext)
            {
                const uchar *s = reinterpret_cast<const uchar *>(c->ext->surfaces);
                // Surfaces are taken as raw bytes, so a changed vertex offset or lmid shows up as
                // well as a changed count.
                bytes.insert(bytes.end(), s, s + sizeof(c->ext->surfaces));
                for(int n = 0; n < 6; n++)
                {
                    int count = c->ext->surfaces[n].numverts & 0x0f;
                    const uchar *v = reinterpret_cast<const uchar *>(c->ext->verts() + c->ext->surfaces[n].verts);
                    bytes.insert(bytes.end(), v, v + count * sizeof(facevert));
                }
            }
            out.push_back(bytes);
        }
    };
    snapshot(first);
    int merged = 0;
    for(const auto &b : first) if(b[0]) merged++;
    // Makes sure there was something to compare: without merges the second pass would match
    // trivially.
    EXPECT_GT(merged, 10);
    int octets = cubeoctetcount;
    remipall(true);
    EXPECT_EQ(cubeoctetcount, octets);
    std::vector<std::vector<uchar>> second;
    snapshot(second);
    ASSERT_EQ(first.size(), second.size());
    for(size_t i = 0; i < first.size(); i++) EXPECT_EQ(first[i], second[i]) << i;
}

TEST_F(MergeWorld, DropMergesForgetsSurfacesAndArrays)
{
    diza &a = place(ivec3(8, 8, 8), 8), &b = place(ivec3(16, 8, 8), 8);
    mergeworldfaces();
    ASSERT_TRUE(a.merged && b.merged);
    ivec3 o;
    int s;
    // The cube from 0 to 32 contains both placed cubes, which lie within 8 to 24, so dropping from
    // here reaches them.
    diza &parent = findcubeat(ivec3(0, 0, 0), 32, o, s);   // holds both
    ASSERT_TRUE(parent.children);
    // An array without merged faces stops the walk: nothing below changes.
    vertexarray plain;
    plain.mergeflags = 0;
    // The parent needs an ext before an array can be hung on it.
    growcubeextra(parent, 0);
    parent.ext->va = &plain;
    dropmerges(parent);
    EXPECT_EQ(parent.ext->va, &plain);
    EXPECT_TRUE(a.merged);
    // One with merged faces is destroyed and the subtree forgets its merges.
    vertexarray *withmerges = new vertexarray;
    withmerges->mergeflags = 1;
    allvertexarrays.add(withmerges);
    vertexarraycount++;
    parent.ext->va = withmerges;
    parent.ext->tjoints = 12;
    dropmerges(parent);
    EXPECT_EQ(parent.ext->va, nullptr);
    EXPECT_EQ(parent.ext->tjoints, -1);
    EXPECT_EQ(allvertexarrays.find(withmerges), -1);
    EXPECT_EQ(vertexarraycount, 0);
    for(const diza *c : {&a, &b})
    {
        EXPECT_EQ(c->merged, 0);
        ASSERT_NE(c->ext, nullptr);
        // All six faces return to the state of an unmerged face: lmid 2, the flag 0x20 and no
        // vertices.
        for(int n = 0; n < 6; n++)
        {
            EXPECT_EQ(c->ext->surfaces[n].lmid[0], 2);
            EXPECT_EQ(c->ext->surfaces[n].numverts, 0x20);
        }
    }
}
