// Skeletal mesh groups on the processor side: combinations, packed weights,
// the choice of skinning and of blended slots, processor skinning and the
// blend cache.
#include <gtest/gtest.h>

#include <cstring>

#include "gl/gl.h"
#include "shell/clock.h"
#include "skelfixtures.h"

namespace {

// Compares each component on its own with an absolute tolerance, so a failure shows which axis is
// off.
void expectnear(const vec3f &a, const vec3f &b, float eps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Keeps the clock and the uniform limits the same for every test that uses it. The old values are
// read by the member initialisers, which run when googletest constructs a new fixture for each
// test, before SetUp changes anything.
struct Skinning : ::testing::Test
{
    int savedmillis = gamemillis, savedvs = maxvsuniforms, savedreserve = reservevpparams, savedgpu = gpuskel;
    void SetUp() override
    {
        gamemillis = 7000;
        // With 16 reserved here and a further 10 held back, 256 uniforms leave (256 - 26) / 2 =
        // 115 transforms. Tests that need a tight limit set their own.
        maxvsuniforms = 256;
        reservevpparams = 16;
    }
    void TearDown() override
    {
        // Runs even when an ASSERT ends the test early, so a changed gpuskel or limit does not
        // reach later tests.
        gamemillis = savedmillis;
        maxvsuniforms = savedvs;
        reservevpparams = savedreserve;
        gpuskel = savedgpu;
    }
};

// Scaling to bytes can miss 255 by one, and the expected bytes show the first weight taking up the
// difference. Four weights of 0.25 are 63.75 each, which round to 64 and sum to 256, so the first
// becomes 63. For 0.331, 0.331, 0.338 the rounded 84, 84, 86 sum to 254, so the first becomes 85.
TEST(SkinningWeights, PackToBytesSummingTo255)
{
    struct packcase
    {
        float w[4];
        uchar want[4];
    };
    const packcase cases[] = {
        {{0.5f, 0.25f, 0.25f, 0}, {127, 64, 64, 0}},
        {{1, 0, 0, 0}, {255, 0, 0, 0}},
        {{1.0f / 3, 1.0f / 3, 1.0f / 3, 0}, {85, 85, 85, 0}},
        {{0.25f, 0.25f, 0.25f, 0.25f}, {63, 64, 64, 64}},
        {{0.45f, 0.35f, 0.2f, 0}, {115, 89, 51, 0}},
        {{0.331f, 0.331f, 0.338f, 0}, {85, 84, 86, 0}},  // raised where below
        {{0.998f, 0.002f, 0, 0}, {254, 1, 0, 0}},
    };
    for(const packcase &c : cases)
    {
        blendcombo b;
        memcpy(b.weights, c.w, sizeof(c.w));
        // -1 means the combination has no blended slot, so its own weights and interpbones are
        // packed.
        b.interpslot = -1;
        for(int k = 0; k < 4; k++) b.interpbones[k] = uchar(k + 3);
        uchar out[8];
        packblendweights(b, out);
        int sum = out[0] + out[1] + out[2] + out[3];
        EXPECT_EQ(sum, 255) << c.w[0];
        for(int k = 0; k < 4; k++)
        {
            EXPECT_EQ(out[k], c.want[k]) << "weight " << k << " of " << c.w[0];
            // Indices are doubled because a transform fills two vec4 uniforms, the real and the
            // dual part: bone 3 starts at vector 6.
            EXPECT_EQ(out[4 + k], 2 * (k + 3));
        }
    }
    // A combination with a blended slot of its own takes that slot alone.
    blendcombo b;
    b.weights[0] = 0.5f;
    b.weights[1] = 0.5f;
    b.interpslot = 21;
    uchar out[8];
    packblendweights(b, out);
    // Full weight goes to the first index, and slot 21 becomes vector 42. All four indices name
    // the same slot, so the zero weights still point at a valid transform.
    const uchar want[8] = {255, 0, 0, 0, 42, 42, 42, 42};
    EXPECT_EQ(memcmp(out, want, 8), 0);
}

TEST_F(Skinning, CombinationsMergeAndSortByWeightCount)
{
    skelmodel::skelmeshgroup g;
    g.shareskeleton(nullptr);
    skelfixture fx;
    fx.build(*g.skel, {-1, 0, 1, 2}, 1);
    // Six vertices with four distinct weightings: the first and third match, as do the second and
    // fifth. The last has the same weights as the second but other bones, so it must stay
    // separate.
    skelmodel::skelmesh *m = addskelmesh(g, {
        {vec3f(0, 0, 0), vec3f(0, 0, 1), makecombo({{1, 1}})},
        {vec3f(1, 0, 0), vec3f(0, 0, 1), makecombo({{2, 0.5f}, {1, 0.5f}})},
        {vec3f(2, 0, 0), vec3f(0, 0, 1), makecombo({{1, 1}})},
        {vec3f(3, 0, 0), vec3f(0, 0, 1), makecombo({{3, 0.5f}, {2, 0.3f}, {1, 0.2f}})},
        {vec3f(4, 0, 0), vec3f(0, 0, 1), makecombo({{2, 0.5f}, {1, 0.5f}})},
        {vec3f(5, 0, 0), vec3f(0, 0, 1), makecombo({{2, 0.5f}, {3, 0.5f}})},
    });
    ASSERT_EQ(g.blendcombos.length, 4);
    EXPECT_EQ(g.blendcombos[0].uses, 2);
    EXPECT_EQ(g.blendcombos[1].uses, 2);
    // blendcounts[n - 1] counts the combinations with n weights, not the vertices using them: the
    // two-weight entry is 2 although three vertices have two weights.
    EXPECT_EQ(g.blendcounts[0], 1);
    EXPECT_EQ(g.blendcounts[1], 2);
    EXPECT_EQ(g.blendcounts[2], 1);
    EXPECT_EQ(g.blendcounts[3], 0);
    // Each vertex keeps its own weighting through the renumbering.
    std::vector<blendcombo> before;
    // Copied by value before the sort, since sorting moves the combinations and rewrites each
    // vertex's blend index.
    for(int i = 0; i < m->numverts; i++) before.push_back(g.blendcombos[m->verts[i].blend]);
    g.sortblendcombos();
    // Sorting puts the larger combinations first, so those that need blended slots form a run at
    // the front of the list.
    for(int i = 1; i < g.blendcombos.length; i++) EXPECT_GE(g.blendcombos[i - 1].size(), g.blendcombos[i].size());
    EXPECT_EQ(g.blendcombos[0].size(), 3);
    EXPECT_EQ(g.blendcombos[3].size(), 1);
    for(int i = 0; i < m->numverts; i++)
    {
        const blendcombo &c = g.blendcombos[m->verts[i].blend];
        EXPECT_EQ(memcmp(c.bones, before[size_t(i)].bones, 4), 0) << i;
        EXPECT_EQ(memcmp(c.weights, before[size_t(i)].weights, sizeof(c.weights)), 0) << i;
    }
}

TEST_F(Skinning, ChoiceOfSkinningAndBlendSlots)
{
    // One weight everywhere: one weight per vertex and no blended slots.
    {
        skelmodel::skelmeshgroup g;
        g.shareskeleton(nullptr);
        skelfixture fx;
        fx.build(*g.skel, {-1, 0, 1}, 2);
        // Two bones are used, but each vertex follows just one, so there is nothing to blend.
        addskelmesh(g, {{vec3f(), vec3f(0, 0, 1), makecombo({{1, 1}})}, {vec3f(), vec3f(0, 0, 1), makecombo({{2, 1}})}});
        g.sortblendcombos();
        g.skel->remapbones();
        EXPECT_TRUE(g.skel->usegpuskel());
        g.layoutblendslots(true);
        EXPECT_EQ(g.weightsused, 1);
        EXPECT_EQ(g.blendslotcount, 0);
    }

    // 70 skin bones against a budget of 120 / 2 = 60: the processor skins.
    {
        skelmodel::skelmeshgroup g;
        g.shareskeleton(nullptr);
        skelfixture fx;
        std::vector<int> parents(70);
        // A single chain: bone 0 gets parent -1 and every other bone the one before it, which
        // keeps parents ahead of children as build needs.
        for(int i = 0; i < 70; i++) parents[size_t(i)] = i - 1;
        fx.build(*g.skel, parents, 1);
        std::vector<skelvertspec> verts;
        // One vertex per bone makes all 70 count as skin bones.
        for(int i = 0; i < 70; i++) verts.push_back({vec3f(), vec3f(0, 0, 1), makecombo({{i, 1}})});
        addskelmesh(g, verts);
        g.skel->remapbones();
        ASSERT_EQ(g.skel->skinbonecount, 70);
        maxvsuniforms = 146;  // - 16 reserved - 10 = 120
        EXPECT_FALSE(g.skel->usegpuskel());
        maxvsuniforms = 166;  // 140: 70 fits
        EXPECT_TRUE(g.skel->usegpuskel());
        // The switch alone turns graphics card skinning off, even though the 70 bones still fit
        // the limit set above.
        gpuskel = 0;
        EXPECT_FALSE(g.skel->usegpuskel());
    }

    // The GPU budget lowers the weights per vertex while the uniforms can
    // hold a blended transform for every combination with more weights.
    {
        skelmodel::skelmeshgroup g;
        g.shareskeleton(nullptr);
        skelfixture fx;
        fx.build(*g.skel, {-1, 0, 1, 2}, 1);
        // One combination each of four, three and one weights, and two of two weights. Lowering
        // the weights per vertex to 1 therefore takes 1 + 1 + 2 = 4 slots.
        addskelmesh(g, {{vec3f(), vec3f(0, 0, 1), makecombo({{3, 0.4f}, {2, 0.3f}, {1, 0.2f}, {0, 0.1f}})},
                        {vec3f(), vec3f(0, 0, 1), makecombo({{3, 0.5f}, {2, 0.3f}, {1, 0.2f}})},
                        {vec3f(), vec3f(0, 0, 1), makecombo({{3, 0.5f}, {2, 0.5f}})},
                        {vec3f(), vec3f(0, 0, 1), makecombo({{1, 0.5f}, {0, 0.5f}})},
                        {vec3f(), vec3f(0, 0, 1), makecombo({{1, 1}})}});
        g.sortblendcombos();
        g.skel->remapbones();
        struct budgetcase
        {
            int vsuniforms;
            int weightsused, slots;
        };
        // budget = (vs - 26) / 2 - 4 skin bones
        const budgetcase cases[] = {
            {26 + 2 * 4, 4, 0},      // 0: nothing precomputed
            {26 + 2 * 5, 3, 1},      // 1: the four-weight combination
            {26 + 2 * 6, 2, 2},      // 2: and the three-weight one
            {26 + 2 * 7, 2, 2},      // 3: two two-weight ones do not fit
            {26 + 2 * 8, 1, 4},      // 4: every multi-weight one
            {26 + 2 * 40, 1, 4},
        };
        // The group is laid out again for each budget, so a row also checks that slots from the
        // row before are replaced. With vsuniforms 40, (40 - 26) / 2 - 4 = 3 slots are free; the
        // larger two combinations use 2, and the pair of two-weight ones would need 4 in all, so
        // weightsused stays at 2.
        for(const budgetcase &c : cases)
        {
            maxvsuniforms = c.vsuniforms;
            g.layoutblendslots(true);
            EXPECT_EQ(g.weightsused, c.weightsused) << c.vsuniforms;
            EXPECT_EQ(g.blendslotcount, c.slots) << c.vsuniforms;
            // Blended slots follow the skin bones in the same uniform array, so the first is 4
            // here. At weightsused 2 the four- and three-weight combinations get slots 4 and 5,
            // and the others keep -1.
            int slot = g.skel->skinbonecount;
            for(const blendcombo &b : g.blendcombos) EXPECT_EQ(b.interpslot, b.size() > c.weightsused ? slot++ : -1);
        }
        // Processor skinning: every multi-bone combination is blended.
        g.layoutblendslots(false);
        EXPECT_EQ(g.weightsused, 1);
        EXPECT_EQ(g.blendslotcount, 4);
    }
}

TEST_F(Skinning, ProcessorSkinsEveryVertex)
{
    skelmodel::skelmeshgroup g;
    g.shareskeleton(nullptr);
    skelfixture fx;
    // Two branches leave the root, 0-1-2 and 0-3-4, so some combinations below mix bones from
    // different branches.
    fx.build(*g.skel, {-1, 0, 1, 0, 3}, 3);
    std::vector<skelvertspec> verts;
    const std::vector<blendcombo> combos = {
        makecombo({{1, 1}}), makecombo({{4, 1}}), makecombo({{2, 0.7f}, {1, 0.3f}}),
        makecombo({{4, 0.5f}, {3, 0.3f}, {0, 0.2f}}), makecombo({{2, 0.25f}, {1, 0.25f}, {3, 0.25f}, {4, 0.25f}})};
    // The five combinations are dealt out in turn, eight vertices each.
    for(int i = 0; i < 40; i++)
        verts.push_back({fx.randomvec(5), vec3f(fx.uniform(-1, 1), fx.uniform(-1, 1), 1).normalize(), combos[size_t(i) % combos.size()]});
    skelmodel::skelmesh *m = addskelmesh(g, verts);
    g.sortblendcombos();
    g.skel->remapbones();
    // Must come before the blend entries are asked for, as it decides which combinations get a
    // blended transform for interpverts to read.
    g.layoutblendslots(false);
    const skeleton &s = *g.skel;
    const int stride = 32;
    std::vector<uchar> out(size_t(stride) * verts.size());

    for(int f = 0; f < 3; f++)
    {
        // A new time frees the cached poses of the previous pass, so this pose takes entry 0
        // again, which is the index given to findblendentry below.
        gamemillis++;
        partanimstate as[maxanimparts];
        // Both frames are the same, so the pose is the stored frame itself and can be checked
        // against the fixture's own transforms.
        as[0].cur.frame1 = as[0].cur.frame2 = f;
        posecacheentry &e = g.skel->findposecache(as, nullptr, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
        skelmodel::blendtransformentry &b = g.findblendentry(e, 0);
        m->interpverts(s, e.transforms, b.transforms, false, out.data(), stride);
        for(size_t i = 0; i < verts.size(); i++)
        {
            // Taken from the input list rather than from the mesh, whose blend indices were
            // renumbered by the sort.
            const blendcombo &c = verts[i].combo;
            std::vector<std::pair<dualquatf, float>> parts;
            // Used weights sit at the front, so the first zero ends the list. The transforms come
            // from the fixture's posed bones, not from the pose cache under test.
            for(int k = 0; k < 4 && c.weights[k]; k++) parts.push_back({fx.skinning(s, f, c.bones[k]), c.weights[k]});
            dualquatf want = referenceblend(parts);
            vec3f p, n;
            memcpy(&p, &out[i * stride], sizeof(p));
            // In each 32-byte vertex the position is read at byte 0 and the normal at byte 20.
            memcpy(&n, &out[i * stride + 20], sizeof(n));
            expectnear(p, want.transform(verts[i].pos), 2e-4f);
            // A normal is only rotated, so the dual part, which carries the translation, is left
            // out.
            expectnear(n, want.real.rotate(verts[i].norm), 1e-4f);
        }
    }

    // In the bind pose (every frame transform the identity) the skinned
    // vertices are the mesh's own.
    skeleton &ws = *g.skel;
    // Returns the index of the added frame, 3 here, after the three made by build.
    int bind = ws.addframes(1);
    gamemillis++;
    partanimstate as[maxanimparts];
    as[0].cur.frame1 = as[0].cur.frame2 = bind;
    posecacheentry &e = ws.findposecache(as, nullptr, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
    // The pose's index is its offset in the cache buffer, which ties the blend entry to that pose.
    skelmodel::blendtransformentry &b = g.findblendentry(e, int(&e - ws.posecache.buf));
    m->interpverts(ws, e.transforms, b.transforms, false, out.data(), stride);
    for(size_t i = 0; i < verts.size(); i++)
    {
        vec3f p;
        memcpy(&p, &out[i * stride], sizeof(p));
        expectnear(p, verts[i].pos, 1e-5f);
    }
}

TEST_F(Skinning, BlendCacheKeepsSixteenPosesAFrame)
{
    skelmodel::skelmeshgroup g;
    g.shareskeleton(nullptr);
    skelfixture fx;
    // Twenty frames leave one, frame 19, that the loop below does not ask for.
    fx.build(*g.skel, {-1, 0}, 20);
    addskelmesh(g, {{vec3f(1, 0, 0), vec3f(0, 0, 1), makecombo({{1, 0.5f}, {0, 0.5f}})}});
    g.skel->remapbones();
    g.layoutblendslots(false);
    ASSERT_EQ(g.blendslotcount, 1);
    skeleton &s = *g.skel;

    std::vector<skelmodel::blendtransformentry *> got;
    // The clock stands still through this loop, so no entry can be reused and each new pose takes
    // the next place in the pose cache, which grows past the sixteen blend entries.
    for(int f = 0; f < 18; f++)
    {
        partanimstate as[maxanimparts];
        as[0].cur.frame1 = as[0].cur.frame2 = f;
        posecacheentry &e = s.findposecache(as, nullptr, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
        int n = int(&e - s.posecache.buf);
        EXPECT_EQ(n, f);
        got.push_back(&g.findblendentry(e, n));
    }
    for(int f = 0; f < 15; f++) EXPECT_EQ(got[size_t(f)], &g.blendtransforms[f]) << f;
    // Pose indices from 15 up share the last blend entry, each overwriting the one before. A
    // result in that entry is therefore good only until the next such pose is asked for.
    for(int f = 15; f < 18; f++) EXPECT_EQ(got[size_t(f)], &g.blendtransforms[15]) << f;
    // The owner is the index of the pose blended last, here 17, and tells whether the entry still
    // holds the pose being asked for.
    EXPECT_EQ(g.blendtransforms[15].owner, 17);

    // The same pose asked again finds its own entry without blending again.
    partanimstate as[maxanimparts];
    as[0].cur.frame1 = as[0].cur.frame2 = 3;
    posecacheentry &e = s.findposecache(as, nullptr, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
    int version = g.blendtransforms[3].version;
    EXPECT_EQ(&g.findblendentry(e, 3), &g.blendtransforms[3]);
    // An unchanged version shows that the entry was found and not filled again.
    EXPECT_EQ(g.blendtransforms[3].version, version);

    // Next frame every entry is free again, and cleanup forgets them all.
    gamemillis++;
    // A frame not posed before, so landing in entry 0 comes from reuse and not from a match with
    // an older pose.
    as[0].cur.frame1 = as[0].cur.frame2 = 19;
    posecacheentry &next = s.findposecache(as, nullptr, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
    int n = int(&next - s.posecache.buf);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(&g.findblendentry(next, n), &g.blendtransforms[0]);
    g.cleanup();
    for(const skelmodel::blendtransformentry &b : g.blendtransforms)
    {
        EXPECT_EQ(b.owner, -1);
        EXPECT_EQ(b.transforms, nullptr);
    }
    // Cleaning up the group empties the skeleton's pose cache as well as the blend entries made
    // from it.
    EXPECT_TRUE(s.posecache.empty());
}

} // namespace
