// Skeletons: sharing, animation parts, interpolation slots, pose
// interpolation and its cache, bending by pitch, tags and pose versions.
#include <gtest/gtest.h>

#include <cmath>

#include "gl/gl.h"
#include "gl/shader.h"
#include "shell/clock.h"
#include "skelfixtures.h"

namespace {

void expectnear(const vec3f &a, const vec3f &b, float eps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Every bone of the group's skeleton weighted by one vertex, so every bone
// gets a skin slot.
void weighteverybone(skelmodel::skelmeshgroup &g)
{
    std::vector<skelvertspec> verts;
    for(int i = 0; i < g.skel->bonecount; i++) verts.push_back({vec3f(float(i), 0, 0), vec3f(0, 0, 1), makecombo({{i, 1}})});
    addskelmesh(g, verts);
}

partanimstate state(int f1, int f2, float t, int anim = 0)
{
    partanimstate s;
    s.cur.anim = anim;
    s.cur.frame1 = f1;
    s.cur.frame2 = f2;
    s.cur.t = t;
    return s;
}

struct Skeleton : ::testing::Test
{
    int savedmillis = gamemillis, savedtags = testtags;
    void SetUp() override { gamemillis = 5000; }
    void TearDown() override { gamemillis = savedmillis; testtags = savedtags; }
};

// The twenty bones of the generated skeleton: two chains off a root, with
// branches.
const std::vector<int> twentybones = {-1, 0, 1, 2, 3, 0, 5, 6, 7, 2, 9, 10, 6, 12, 13, 0, 15, 16, 17, 18};

TEST_F(Skeleton, InterpolatedPoseEqualsTheComposedFrames)
{
    skelmodel::skelmeshgroup g;
    g.shareskeleton(nullptr);
    skelfixture fx;
    fx.build(*g.skel, twentybones, 4);
    weighteverybone(g);
    g.skel->remapbones();
    ASSERT_EQ(g.skel->skinbonecount, 20);

    partanimstate as[maxanimparts];
    for(int f = 0; f < 4; f++)
    {
        as[0] = state(f, (f + 1) % 4, 0);
        posecacheentry &e = g.skel->findposecache(as, nullptr, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
        for(int b = 0; b < 20; b++)
        {
            const dualquatf &got = e.transforms[g.skel->bones[b].interpslot];
            dualquatf want = fx.skinning(*g.skel, f, b);
            for(int k = 0; k < 4; k++)
            {
                vec3f p = fx.randomvec(3);
                expectnear(got.transform(p), want.transform(p), 1e-4f);
            }
            // Same transform up to the sign of the whole quaternion.
            float sign = got.real.dot(want.real) < 0 ? -1.0f : 1.0f;
            for(int c = 0; c < 4; c++)
            {
                EXPECT_NEAR(got.real[c], sign * want.real[c], 1e-5f) << "bone " << b << " frame " << f;
                EXPECT_NEAR(got.dual[c], sign * want.dual[c], 1e-4f) << "bone " << b << " frame " << f;
            }
        }
        gamemillis++;
    }

    // Halfway between two frames every bone still moves points rigidly: its
    // real part is unit and distances are kept.
    as[0] = state(1, 2, 0.5f);
    posecacheentry &half = g.skel->findposecache(as, nullptr, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
    for(int b = 0; b < 20; b++)
    {
        const dualquatf &d = half.transforms[g.skel->bones[b].interpslot];
        EXPECT_NEAR(d.real.magnitude(), 1, 1e-5f);
        vec3f p = fx.randomvec(3), q = fx.randomvec(3);
        EXPECT_NEAR(d.transform(p).dist(d.transform(q)), p.dist(q), 1e-3f);
        expectnear(mat3x4f(d).transform(p), d.transform(p), 1e-3f);
    }
}

TEST_F(Skeleton, PoseBetweenTwoFramesIsTheirWeightedBlend)
{
    skelmodel::skelmeshgroup g;
    g.shareskeleton(nullptr);
    skelfixture fx;
    fx.build(*g.skel, twentybones, 3);
    weighteverybone(g);
    g.skel->remapbones();
    const skeleton &s = *g.skel;
    // The two frames must differ for a blend to show anything.
    for(int b = 0; b < 20; b++)
    {
        const dualquatf &a = s.frames[size_t(1) * 20 + b], &c = s.frames[size_t(2) * 20 + b];
        ASSERT_LT(std::fabs(a.real.dot(c.real)), 0.9999f) << b;
    }

    partanimstate as[maxanimparts];
    for(float t : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        gamemillis++;
        as[0] = state(1, 2, t);
        posecacheentry &e = g.skel->findposecache(as, nullptr, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
        // Each bone blends its own two stored frames, then follows its
        // parent's blended pose.
        std::vector<dualquatf> want(20);
        for(int b = 0; b < 20; b++)
        {
            dualquatf local = referenceblend({{s.frames[size_t(1) * 20 + b], 1 - t}, {s.frames[size_t(2) * 20 + b], t}});
            int parent = s.bones[b].parent;
            if(parent >= 0) want[size_t(b)].mul(want[size_t(parent)], local);
            else want[size_t(b)] = local;
            const dualquatf &got = e.transforms[s.bones[b].interpslot];
            for(int k = 0; k < 3; k++)
            {
                vec3f p = fx.randomvec(3);
                vec3f gp = got.transform(p), wp = want[size_t(b)].transform(p);
                EXPECT_NEAR(gp.x, wp.x, 1e-3f) << "bone " << b << " at " << t;
                EXPECT_NEAR(gp.y, wp.y, 1e-3f) << "bone " << b << " at " << t;
                EXPECT_NEAR(gp.z, wp.z, 1e-3f) << "bone " << b << " at " << t;
            }
        }
    }
}

TEST_F(Skeleton, BlendsBetweenAnimationsAndMaskedParts)
{
    skelmodel::skelmeshgroup g;
    g.shareskeleton(nullptr);
    skelfixture fx;
    fx.build(*g.skel, twentybones, 3);
    weighteverybone(g);
    skelmodel::skelpart p(nullptr, 0);
    p.meshes = &g;
    p.initanimparts();
    // Bones 5 and below it follow the second animation part.
    ushort list[] = {5, 0xFFFF};
    ASSERT_TRUE(p.addanimpart(list, 2));
    p.loaded();
    ASSERT_NE(p.partmask, nullptr);
    const skeleton &s = *g.skel;

    partanimstate as[maxanimparts];
    as[0] = state(0, 0, 0);
    as[1] = state(2, 2, 0);
    posecacheentry &e = g.skel->findposecache(as, &p, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
    // 5, 6, 7, 8, 12, 13, 14 are below 5; the rest follow part 0.
    const std::vector<int> below = {5, 6, 7, 8, 12, 13, 14};
    for(int b = 0; b < 20; b++)
    {
        bool inpart = std::find(below.begin(), below.end(), b) != below.end();
        EXPECT_EQ(p.partmask[b], inpart ? 1 : 0) << b;
        // A bone's transform composes its own part's frame with its
        // parent's slot, which may follow the other part.
        dualquatf want = s.frames[size_t(inpart ? 2 : 0) * 20 + b];
        if(s.bones[b].parent >= 0) want.mul(e.transforms[s.bones[s.bones[b].parent].interpslot], want);
        vec3f q = fx.randomvec(2);
        expectnear(e.transforms[s.bones[b].interpslot].transform(q), want.transform(q), 1e-4f);
    }

    // blend 0.25 of cur over prev: the real part is the normalised mix.
    gamemillis++;
    as[0] = state(1, 1, 0);
    as[0].prev = state(0, 0, 0).cur;
    as[0].blend = 0.25f;
    as[1] = as[0];
    posecacheentry &m = g.skel->findposecache(as, &p, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
    dualquatf a = s.frames[1 * 20 + 0], b = s.frames[0 * 20 + 0];
    dualquatf want(a.real * 0.25f, a.dual * 0.25f);
    want.addweighted(b, 0.75f);
    want.normalize();
    vec3f q(1, 2, 3);
    expectnear(m.transforms[s.bones[0].interpslot].transform(q), want.transform(q), 1e-4f);
}

TEST_F(Skeleton, AnimationPartMasks)
{
    skelmodel::skelmeshgroup g;
    g.shareskeleton(nullptr);
    skelfixture fx;
    fx.build(*g.skel, twentybones, 1);
    weighteverybone(g);

    struct masked
    {
        std::vector<ushort> list;
        std::vector<int> inpart;  // bones in the new part
    };
    // Lists arrive sorted, bit 0x8000 excluding a bone and its descendants.
    const masked cases[] = {
        {{2, 0xFFFF}, {2, 3, 4, 9, 10, 11}},
        {{2, 0x8000 | 9, 0xFFFF}, {2, 3, 4}},
        // First entry excluding: start from every bone.
        {{0x8000 | 5, 0xFFFF}, {0, 1, 2, 3, 4, 9, 10, 11, 15, 16, 17, 18, 19}},
        {{0x8000 | 5, 0x8000 | 15, 0xFFFF}, {0, 1, 2, 3, 4, 9, 10, 11}},
        {{15, 0x8000 | 17, 0xFFFF}, {15, 16}},
    };
    for(const masked &c : cases)
    {
        skelmodel::skelpart p(nullptr, 0);
        p.meshes = &g;
        p.initanimparts();
        ASSERT_TRUE(p.addanimpart(c.list.data(), int(c.list.size())));
        p.loaded();
        for(int b = 0; b < 20; b++)
            EXPECT_EQ(p.partmask[b], std::find(c.inpart.begin(), c.inpart.end(), b) != c.inpart.end() ? 1 : 0)
                << "bone " << b << " of case " << (&c - cases);
    }

    // Equal masks share one array; an empty list adds a part that takes no
    // bone; a fourth part is refused.
    skelmodel::skelpart p1(nullptr, 0), p2(nullptr, 1), p3(nullptr, 2);
    ushort list[] = {5, 0xFFFF}, other[] = {15, 0xFFFF};
    for(skelmodel::skelpart *p : {&p1, &p2, &p3})
    {
        p->meshes = &g;
        p->initanimparts();
        ASSERT_TRUE(p->addanimpart(p == &p3 ? other : list, 2));
    }
    EXPECT_TRUE(p1.addanimpart(nullptr, 0));
    EXPECT_EQ(p1.numanimparts, 3);
    EXPECT_FALSE(p1.addanimpart(list, 2));
    EXPECT_EQ(p1.numanimparts, 3);
    p1.loaded();
    p2.loaded();
    p3.loaded();
    EXPECT_EQ(p1.partmask, p2.partmask);
    EXPECT_NE(p1.partmask, p3.partmask);
    // Without a mask being built nothing is added.
    EXPECT_FALSE(p1.addanimpart(list, 2));
    g.users = 0;
}

TEST_F(Skeleton, InterpolationSlots)
{
    skelmodel::skelmeshgroup g;
    g.shareskeleton(nullptr);
    skelfixture fx;
    // 0 root; 1, 2 chain; 3 child of 0; 4 child of 3; 5 child of 4; 6 child of 0.
    fx.build(*g.skel, {-1, 0, 1, 0, 3, 4, 0}, 1);
    // Weights on 2 and on 1 + 6; a tag on 5; bones 3 (its ancestor) and 4
    // only through the tag; 0 only as an ancestor.
    addskelmesh(g, {{vec3f(), vec3f(0, 0, 1), makecombo({{2, 1}})},
                    {vec3f(), vec3f(0, 0, 1), makecombo({{6, 0.6f}, {1, 0.4f}})}});
    EXPECT_TRUE(g.skel->addtag("tag_weapon", 5, mat3x4f()));
    g.skel->remapbones();
    const skeleton &s = *g.skel;
    EXPECT_EQ(s.skinbonecount, 3);
    // Weighted bones first in first-use order, then tags, then ancestors.
    EXPECT_EQ(s.bones[2].interpslot, 0);
    EXPECT_EQ(s.bones[6].interpslot, 1);
    EXPECT_EQ(s.bones[1].interpslot, 2);
    EXPECT_EQ(s.bones[5].interpslot, 3);
    EXPECT_EQ(s.interpcount, 7);
    for(int b = 0; b < 7; b++)
    {
        EXPECT_GE(s.bones[b].interpslot, 0) << b;
        int p = s.bones[b].parent;
        EXPECT_EQ(s.bones[b].interpparentslot, p >= 0 ? s.bones[p].interpslot : -1) << b;
    }
    // The combination's interpolation bones are slots; empty weights copy
    // the previous one.
    const blendcombo &c = g.blendcombos[1];
    EXPECT_EQ(c.interpbones[0], 1);
    EXPECT_EQ(c.interpbones[1], 2);
    EXPECT_EQ(c.interpbones[2], 2);
    EXPECT_EQ(c.interpbones[3], 2);
    // 6 and 1 share a vertex and a parent: both in their parent's group.
    EXPECT_EQ(s.bones[6].blendgroup, 0);
    EXPECT_EQ(s.bones[1].blendgroup, 0);
    EXPECT_EQ(s.bones[2].blendgroup, 2147483647);
}

TEST_F(Skeleton, UnusedBoneIsNotInterpolated)
{
    skelmodel::skelmeshgroup g;
    g.shareskeleton(nullptr);
    skelfixture fx;
    fx.build(*g.skel, {-1, 0, 1, 0}, 1);
    addskelmesh(g, {{vec3f(), vec3f(0, 0, 1), makecombo({{2, 1}})}});
    g.skel->remapbones();
    EXPECT_EQ(g.skel->bones[3].interpslot, -1);
    EXPECT_EQ(g.skel->interpcount, 3);
}

TEST_F(Skeleton, NamesTagsAndSharing)
{
    skelmodel::skelmeshgroup a, b, c;
    a.shareskeleton("skeltest_shared");
    b.shareskeleton("skeltest_shared");
    c.shareskeleton(nullptr);
    EXPECT_EQ(a.skel, b.skel);
    EXPECT_EQ(a.skel->sharecount, 2);
    EXPECT_EQ(a.skel->owners.length, 2);
    EXPECT_NE(c.skel, a.skel);
    EXPECT_EQ(c.skel->sharecount, 0);
    EXPECT_EQ(a.animkey(), b.animkey());

    skeleton &s = *c.skel;
    s.setbones(2);
    s.bones[0].name = dupstring("root");
    s.bones[1].name = dupstring("spine");
    EXPECT_EQ(s.findbone("spine"), 1);
    EXPECT_EQ(s.findbone("spin"), -1);

    s.addskelanim("run:upper")->range = 3;
    s.addskelanim("walk")->range = 4;
    EXPECT_EQ(s.findskelanim("run", true), &s.anims[0]);
    EXPECT_EQ(s.findskelanim("run", false), nullptr);
    EXPECT_EQ(s.findskelanim("run:upper", false), &s.anims[0]);
    EXPECT_EQ(s.findskelanim("wal", true), nullptr);
    EXPECT_EQ(s.findskelanim("walk", true), &s.anims[1]);

    mat3x4f m1, m2;
    m2.d = vec3f(1, 2, 3);
    testtags = 0;
    EXPECT_TRUE(s.addtag("tag_weapon", 1, m1));
    EXPECT_FALSE(s.addtag("tag_weapon", 0, m2));
    EXPECT_EQ(s.tags[0].bone, 1);
    testtags = 1;
    EXPECT_TRUE(s.addtag("tag_weapon", 0, m2));
    EXPECT_EQ(s.tags[0].bone, 0);
    EXPECT_EQ(s.tags.length, 1);
    EXPECT_EQ(c.lookuptag("tag_weapon"), 0);
    b.skel = nullptr;  // the shared skeleton stays in the table; b leaves it to a
    a.skel->owners.removevalue(&b);
}

TEST_F(Skeleton, PitchBendsChosenBones)
{
    skelmodel::skelmeshgroup g;
    g.shareskeleton(nullptr);
    skelfixture fx;
    fx.build(*g.skel, {-1, 0}, 1, 0);
    weighteverybone(g);
    g.skel->remapbones();
    skeleton &s = *g.skel;
    const vec3f axis(0, 1, 0);
    const vec3f joint = s.bones[1].bindpose.transform(vec3f(0, 0, 0));

    struct pitchcase
    {
        float scale, offset, min, max, pitch;
        int curanim, prevanim;
        float blend;
        float angle;  // expected bend in degrees
    };
    const pitchcase cases[] = {
        {1, 0, 0, 0, 50, 0, 0, 1, 50},            // no limits: no clamp
        {1, 0, -30, 0, 50, 0, 0, 1, 0},           // clamped to the range
        {1, 0, -30, 0, -50, 0, 0, 1, -30},
        {0.5f, 10, 0, 0, 40, 0, 0, 1, 30},
        {1, 0, 0, 0, 40, 0, animnopitch, 0.5f, 20},   // half from cur, none from prev
        {1, 0, 0, 0, 40, animnopitch, 0, 0.25f, 30},  // 1 - blend
        {1, 0, 0, 0, 40, animnopitch, animnopitch, 0.5f, 0},
        {1, 0, 0, 0, 40, 0, animnopitch, 1, 40},      // prev unused at blend 1
    };
    for(const pitchcase &c : cases)
    {
        s.cleanup(false);
        s.bones[1].pitchscale = c.scale;
        s.bones[1].pitchoffset = c.offset;
        s.bones[1].pitchmin = c.min;
        s.bones[1].pitchmax = c.max;
        partanimstate as[maxanimparts];
        as[0] = state(0, 0, 0, c.curanim);
        as[0].prev = state(0, 0, 0, c.prevanim).cur;
        as[0].blend = c.blend;
        posecacheentry &e = s.findposecache(as, nullptr, c.pitch, axis, vec3f(1, 0, 0));
        const dualquatf &bent = e.transforms[s.bones[1].interpslot];
        dualquatf straight = s.frames[1];
        straight.mul(e.transforms[s.bones[0].interpslot], straight);
        // Bending turns bind-space points about the joint around the axis,
        // before the frame's own transform.
        quatf turn(axis, c.angle * float(M_PI) / 180);
        vec3f p = joint + vec3f(1, 0.5f, -2);
        expectnear(bent.transform(p), straight.transform(joint + turn.rotate(p - joint)), 1e-4f);
        expectnear(bent.transform(joint), straight.transform(joint), 1e-4f);
        EXPECT_NEAR(bent.real.dot(bent.dual), 0, 1e-4f);
    }
}

TEST_F(Skeleton, PitchTargetsAndCorrections)
{
    const vec3f axis(0, 1, 0), forward(1, 0, 0);
    // The deviation is the signed turn about the axis between the two poses.
    struct deviationcase
    {
        quatf r1, r2;
        float want;
    };
    const deviationcase deviations[] = {
        {quatf(), quatf(axis, 30 * float(M_PI) / 180), 30},
        {quatf(), quatf(axis, -50 * float(M_PI) / 180), -50},
        {quatf(axis, 10 * float(M_PI) / 180), quatf(axis, 10 * float(M_PI) / 180), 0},
        // A turn about another axis leaves the projection's direction alone.
        {quatf(), quatf(vec3f(1, 0, 0), 0.7f), 0},
    };
    for(const deviationcase &c : deviations)
        EXPECT_NEAR(skeleton::pitchdeviation(axis, forward, dualquatf(c.r1, vec3f(1, 2, 3)), dualquatf(c.r2, vec3f())), c.want, 1e-3f);

    struct correctcase
    {
        float targetmin, targetmax, scale, min, max, pitch;
        float angle;  // the correction's bend
    };
    const correctcase cases[] = {
        {0, 0, 1, 0, 0, 40, 40},
        {0, 0, 0.5f, 0, 0, 40, 20},
        {0, 0, 1, 0, 10, 40, 10},      // the correction's own limit
        {0, 0, 1, -5, 10, -40, -5},
        {-20, 20, 1, 0, 0, 40, 20},    // the target's limit on what is asked
        {0, 0, 1, 0, 0, -30, -30},
    };
    for(const correctcase &c : cases)
    {
        skelmodel::skelmeshgroup g;
        g.shareskeleton(nullptr);
        skelfixture fx;
        fx.build(*g.skel, {-1, 0, 1}, 1, 0);
        weighteverybone(g);
        skeleton &s = *g.skel;
        // Target on bone 2 in the only frame (the pose drawn), corrected by
        // bending bone 1.
        s.addpitchtarget(2, 0, c.targetmin, c.targetmax);
        s.addpitchcorrect(1, 0, c.scale, c.min, c.max);
        EXPECT_EQ(s.findpitchcorrect(1), 0);
        EXPECT_EQ(s.findpitchcorrect(2), -1);
        skelmodel::skelpart p(nullptr, 0);
        p.meshes = &g;
        p.initanimparts();
        p.loaded();
        EXPECT_EQ(s.bones[1].correction, 0);
        EXPECT_EQ(s.pitchtargets[0].correction, 0);
        ASSERT_EQ(s.pitchdeps.length, 3);

        partanimstate as[maxanimparts];
        posecacheentry &e = s.findposecache(as, &p, c.pitch, axis, forward);
        EXPECT_NEAR(s.pitchtargets[0].deviation, 0, 1e-3f);
        EXPECT_NEAR(s.pitchcorrections[0].angle, c.angle, 1e-3f);
        const vec3f joint = s.bones[1].bindpose.transform(vec3f(0, 0, 0));
        dualquatf straight;
        straight.mul(e.transforms[s.bones[0].interpslot], s.frames[1]);
        quatf turn(axis, c.angle * float(M_PI) / 180);
        vec3f q = joint + vec3f(1, 0.5f, -2);
        expectnear(e.transforms[s.bones[1].interpslot].transform(q), straight.transform(joint + turn.rotate(q - joint)), 1e-3f);
        g.users = 0;
    }
}

TEST_F(Skeleton, PoseCacheSharesEqualStates)
{
    skelmodel::skelmeshgroup g;
    g.shareskeleton(nullptr);
    skelfixture fx;
    fx.build(*g.skel, twentybones, 4);
    weighteverybone(g);
    g.skel->remapbones();
    skeleton &s = *g.skel;

    partanimstate a[maxanimparts], b[maxanimparts];
    a[0] = state(1, 2, 0.5f, 3);
    b[0] = state(1, 2, 0.5f, 7);  // other animation word, same frames
    posecacheentry *ea = &s.findposecache(a, nullptr, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
    int version = ea->version;
    posecacheentry *eb = &s.findposecache(b, nullptr, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
    EXPECT_EQ(ea, eb);
    EXPECT_EQ(eb->version, version);
    EXPECT_EQ(s.posecache.length, 1);

    // t only counts between two different frames; other pitches, frames and
    // blends are other poses.
    b[0] = state(3, 3, 0.1f);
    a[0] = state(3, 3, 0.9f);
    EXPECT_EQ(&s.findposecache(a, nullptr, 0, vec3f(0, 1, 0), vec3f(1, 0, 0)),
              &s.findposecache(b, nullptr, 0, vec3f(0, 1, 0), vec3f(1, 0, 0)));
    EXPECT_EQ(s.posecache.length, 2);
    s.findposecache(a, nullptr, 5, vec3f(0, 1, 0), vec3f(1, 0, 0));
    a[0].blend = 0.5f;
    s.findposecache(a, nullptr, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
    EXPECT_EQ(s.posecache.length, 4);

    // A new frame reuses the first entry not used in it.
    gamemillis++;
    b[0] = state(0, 1, 0.25f);
    posecacheentry &reused = s.findposecache(b, nullptr, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
    EXPECT_EQ(&reused, &s.posecache[0]);
    EXPECT_EQ(s.posecache.length, 4);
    EXPECT_GT(reused.version, version);
}

TEST_F(Skeleton, PoseVersionRestartsAndShadersForgetTheirBoneData)
{
    // A shader record that holds bone data of some version.
    shadernode &n = shadertable.access(dupstring("skeltest_shader"));
    uniformdecl &u = n.shader.uniformdecls.add();
    u.version = 12345;
    int saved = posecacheversion;
    posecacheversion = 2147483646;
    int v = -5;
    bumpposeversion(v);
    EXPECT_EQ(v, 2147483647);
    EXPECT_EQ(u.version, 12345);
    bumpposeversion(v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(posecacheversion, 0);
    EXPECT_EQ(u.version, -1);
    bumpposeversion(v);
    EXPECT_EQ(v, 1);
    posecacheversion = saved;
    n.shader.uniformdecls.shrink(0);
    shadertable.remove("skeltest_shader");
}

TEST_F(Skeleton, TagsFollowTheirBones)
{
    skelmodel::skelmeshgroup g;
    g.shareskeleton(nullptr);
    skelfixture fx;
    fx.build(*g.skel, {-1, 0, 1}, 2);
    mat3x4f offset;
    offset.d = vec3f(0, 0, 1);
    g.skel->addtag("tag_muzzle", 2, offset);
    g.skel->remapbones();
    skelmodel::skelpart p(nullptr, 0);
    p.meshes = &g;
    p.translate = vec3f(1, 0, 0);
    partlink &l = p.links.add();
    l.tag = 0;

    partanimstate as[maxanimparts];
    as[0] = state(1, 1, 0);
    posecacheentry &e = g.skel->findposecache(as, &p, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));
    g.skel->calctags(&p, &e);
    mat3x4f posed(fx.posed[1][2]);
    vec3f want = posed.transform(vec3f(0, 0, 1)) + p.translate;
    expectnear(vec3f(l.matrix.d.x, l.matrix.d.y, l.matrix.d.z), want, 1e-4f);
    EXPECT_EQ(l.matrix.d.w, 1);
    EXPECT_EQ(l.matrix.a.w, 0);

    // Without a pose the tag sits on the bind pose.
    g.skel->calctags(&p, nullptr);
    vec3f bind = mat3x4f(g.skel->bones[2].bindpose).transform(vec3f(0, 0, 1)) + p.translate;
    expectnear(vec3f(l.matrix.d.x, l.matrix.d.y, l.matrix.d.z), bind, 1e-4f);
    p.links.shrink(0);
}

TEST(SkeletonAdjust, TurnsThenMoves)
{
    dualquatf d(quatf(vec3f(0, 0, 1), 0.5f), vec3f(1, 2, 3)), before = d;
    skeladjust a;
    a.yaw = 90;
    a.translate = vec3f(0, 0, 2);
    applyskeladjust(a, d);
    vec3f p(1, 0, 0);
    quatf yaw(vec3f(0, 0, 1), float(M_PI) / 2);
    expectnear(d.transform(p), yaw.rotate(before.transform(p)) + vec3f(0, 0, 2), 1e-4f);
    EXPECT_NEAR(d.real.dot(d.dual), 0, 1e-5f);

    // All three angles keep the transform rigid.
    skeladjust b;
    b.yaw = 30;
    b.pitch = -20;
    b.roll = 75;
    applyskeladjust(b, d);
    EXPECT_NEAR(d.real.magnitude(), 1, 1e-5f);
    EXPECT_NEAR(d.real.dot(d.dual), 0, 1e-5f);
}

} // namespace
