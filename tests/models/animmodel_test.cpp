// The animated-model core: frame choice, variants and blending, parts and
// links, the loading steps, bounds, collision meshes and the mesh cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "gl/gl.h"
#include "gl/texture.h"
#include "models/animmodel.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shell/clock.h"
#include "testmodel.h"
#include "ui/console.h"

namespace {

class ModelCore : public testing::Test
{
protected:
    int savedmillis = 0;
    std::vector<animmodel *> models;

    void SetUp() override
    {
        savedmillis = gamemillis;
        gamemillis = 100000;
        testreads() = 0;
    }
    void TearDown() override
    {
        for(animmodel *m : models) delete m;
        clearsharedmeshgroups();
        testfiles().clear();
        gamemillis = savedmillis;
    }

    // A loaded model of one part from a file of the test format.
    testmodel *loaded(const char *name, const testfile &f)
    {
        testfiles().push_back(f);
        testmodel *m = new testmodel(name);
        models.push_back(m);
        m->defaultfiles = {f.name};
        EXPECT_TRUE(m->load());
        return m;
    }
};

const char *newestline() { return conlines.count ? conlines.line(0).text : ""; }

TEST_F(ModelCore, FramesShownNow)
{
    struct framecase
    {
        const char *what;
        int anim, frame, range, age;  // age: gamemillis - basetime
        int frame1, frame2;
        float t;
    } cases[] = {
        {"loop, halfway into the third frame", animloop, 4, 4, 250, 6, 7, 0.5f},
        {"loop, last frame wraps to the first", animloop, 4, 4, 350, 7, 4, 0.5f},
        {"loop, second time round", animloop, 4, 4, 450, 4, 5, 0.5f},
        {"once, past its end holds the last frame", 0, 4, 4, 1000, 7, 7, 0},
        {"once, before its end", 0, 4, 4, 120, 5, 6, 0.2f},
        {"a single frame has no time", animloop, 9, 1, 777, 9, 9, 0},
        {"backward, first frames", animbackward, 10, 5, 50, 14, 13, 0.5f},
        {"backward loop wraps", animloop | animbackward, 10, 5, 450, 10, 14, 0.5f},
    };
    for(const framecase &c : cases)
    {
        animchoice a;
        a.anim = c.anim;
        a.frame = c.frame;
        a.range = c.range;
        a.basetime = gamemillis - c.age;
        framepair p;
        calcanimstate(p, a);
        EXPECT_EQ(p.frame1, c.frame1) << c.what;
        EXPECT_EQ(p.frame2, c.frame2) << c.what;
        EXPECT_FLOAT_EQ(p.t, c.t) << c.what;
        EXPECT_EQ(p.anim, c.anim) << c.what;
    }
    // With animfixedtime the base time is the elapsed time itself.
    animchoice a;
    a.anim = animloop | animfixedtime;
    a.frame = 0;
    a.range = 4;
    a.basetime = 250;
    framepair p;
    calcanimstate(p, a);
    EXPECT_EQ(p.frame1, 2);
    EXPECT_FLOAT_EQ(p.t, 0.5f);
}

TEST_F(ModelCore, AnimationChoice)
{
    testmodel *m = loaded("choice", {"core/choice", {2}, 40});
    animmodel::part &p = *m->parts[0];
    enum { idle = 4, run = 6, shoot = 9 };
    p.setanim(0, idle, 0, 10, 25);       // 25 frames per second: 40 ms per frame
    p.setanim(0, idle, 10, 5, 0);        // a second variant at the default speed
    p.setanim(0, run, 20, 8, 0, 1);
    p.setanim(0, shoot, 30, 5, 0, 1);
    p.setanim(0, shoot + 1, 35, 5, 0, 2);

    struct choicecase
    {
        const char *what;
        int anim, basetime, basetime2;
        int frame, range, animout, basetimeout;
        float speed;
    } cases[] = {
        {"variant by base time: 0", idle, 0, 0, 0, 10, idle, 0, 40},
        {"variant by base time: 1", idle, 1, 0, 10, 5, idle, 1, 100},
        {"every frame of the group", animall | animloop, 5, 0, 0, 40, animall | animloop, 5, 100},
        {"no variants: the default animation", 20, 5, 0, 0, 1, 20, 5, 100},
        {"secondary of equal priority stays secondary", run | (shoot << animsecondary), 3, 7, 20, 8, run, 3, 100},
        {"secondary of higher priority wins with its base time", run | ((shoot + 1) << animsecondary), 3, 7, 35, 5,
         shoot + 1, 7, 100},
        {"secondary without a primary", 21 | (shoot << animsecondary), 3, 7, 30, 5, shoot, 7, 100},
        {"flags of the request are kept", run | animnopitch | animshapeonly, 3, 0, 20, 8,
         run | animnopitch | animshapeonly, 3, 100},
        {"given speed", 20 | animgivenspeed, 5, 33, 0, 1, 20 | animgivenspeed, 5, 33},
        {"hold the first frame", run | animfirst, 3, 0, 20, 1, run | animfirst, 3, 100},
        {"hold the last frame", run | animlast, 3, 0, 27, 1, run | animlast, 3, 100},
        {"clamped keeps its range", run | animclamp, 3, 0, 20, 8, run | animclamp, 3, 100},
        {"looping clears the fixed time", run | animloop | animfixedtime, 3, 0, 20, 8, run | animloop, 3, 100},
    };
    for(const choicecase &c : cases)
    {
        animchoice a;
        int aitime = 120;
        ASSERT_TRUE(p.calcanim(0, c.anim, c.basetime, c.basetime2, nullptr, -1, a, aitime)) << c.what;
        EXPECT_EQ(a.frame, c.frame) << c.what;
        EXPECT_EQ(a.range, c.range) << c.what;
        EXPECT_EQ(a.anim, c.animout) << c.what;
        EXPECT_EQ(a.basetime, c.basetimeout) << c.what;
        EXPECT_FLOAT_EQ(a.speed, c.speed) << c.what;
        EXPECT_EQ(a.seed, 0u) << c.what;
    }

    // The entity's address seeds the variant and, for looping animations
    // without a base time, the phase.
    dynent d;
    uint seed = uint(uintptr_t(&d));
    animchoice a;
    int aitime = 0;
    ASSERT_TRUE(p.calcanim(0, idle, 0, 0, &d, -1, a, aitime));
    EXPECT_EQ(a.seed, seed);
    EXPECT_EQ(a.frame, seed % 2 ? 10 : 0);
    ASSERT_TRUE(p.calcanim(0, run | animloop, 0, 0, &d, -1, a, aitime));
    EXPECT_EQ(a.basetime, -int(uintptr_t(&d) & 0xfff));

    // Frames outside the group: a first frame beyond it fails, a range
    // beyond it is cut.
    testfiles().push_back({"core/short", {2}, 3});
    animmodel::part &q = m->addpart();
    q.meshes = loadsharedmeshes(m, "core/short");
    struct framecheck
    {
        int anim;
        bool ok;
        int frame, range;
    } checks[] = {{animall, true, 0, 3}, {animlast | animall, true, 2, 1}};
    for(const framecheck &c : checks)
    {
        ASSERT_EQ(q.calcanim(0, c.anim, 0, 0, nullptr, -1, a, aitime), c.ok);
        EXPECT_EQ(a.frame, c.frame);
        EXPECT_EQ(a.range, c.range);
    }
    // A variant made for a longer group, seen through a shorter one.
    q.meshes = loadsharedmeshes(m, "core/choice");
    q.setanim(0, idle, 2, 30, 0);
    q.meshes = loadsharedmeshes(m, "core/short");
    EXPECT_FALSE(q.calcanim(0, idle | animlast, 0, 0, nullptr, -1, a, aitime));
    EXPECT_TRUE(q.calcanim(0, idle, 0, 0, nullptr, -1, a, aitime));
    EXPECT_EQ(a.frame, 2);
    EXPECT_EQ(a.range, 1);
}

TEST_F(ModelCore, Blending)
{
    testmodel *m = loaded("blend", {"core/blend", {2}, 40});
    animmodel::part &p = *m->parts[0];
    p.setanim(0, 1, 0, 10, 0);
    p.setanim(0, 2, 10, 10, 0);
    p.setanim(0, 3, 20, 4, 0);
    dynent d;
    d.lastdrawn = gamemillis;
    animblend &e = d.animblends[1];
    animchoice a;
    int aitime = 120;

    // A first use shows the animation at once: the previous one is placed
    // twice the blend time in the past.
    ASSERT_TRUE(p.calcanim(0, 1, 500, 0, &d, 1, a, aitime));
    EXPECT_EQ(e.cur.frame, 0);
    EXPECT_EQ(e.prev.frame, 0);
    EXPECT_EQ(e.switchtime, gamemillis - 240);
    EXPECT_EQ(e.lastkey, p.meshes->animkey());

    // A switch starts a blend; a second one within half the blend time keeps
    // blending from the older animation, a later one from the newer.
    gamemillis += 1000;
    d.lastdrawn = gamemillis;
    ASSERT_TRUE(p.calcanim(0, 2, 500, 0, &d, 1, a, aitime));
    EXPECT_EQ(e.prev.frame, 0);
    EXPECT_EQ(e.cur.frame, 10);
    EXPECT_EQ(e.switchtime, gamemillis);
    gamemillis += 50;
    d.lastdrawn = gamemillis;
    ASSERT_TRUE(p.calcanim(0, 3, 500, 0, &d, 1, a, aitime));
    EXPECT_EQ(e.prev.frame, 0);
    EXPECT_EQ(e.cur.frame, 20);
    gamemillis += 60;
    d.lastdrawn = gamemillis;
    ASSERT_TRUE(p.calcanim(0, 2, 500, 0, &d, 1, a, aitime));
    EXPECT_EQ(e.prev.frame, 0);
    EXPECT_EQ(e.cur.frame, 10);
    gamemillis += 61;
    d.lastdrawn = gamemillis;
    ASSERT_TRUE(p.calcanim(0, 1, 500, 0, &d, 1, a, aitime));
    EXPECT_EQ(e.prev.frame, 10);
    EXPECT_EQ(e.cur.frame, 0);

    // The same choice again changes nothing; only the base time follows a
    // fixed-time animation.
    int switched = e.switchtime;
    gamemillis += 10;
    d.lastdrawn = gamemillis;
    ASSERT_TRUE(p.calcanim(0, 1, 500, 0, &d, 1, a, aitime));
    EXPECT_EQ(e.switchtime, switched);
    ASSERT_TRUE(p.calcanim(0, 1 | animfixedtime, 500, 0, &d, 1, a, aitime));
    EXPECT_EQ(e.switchtime, gamemillis);
    ASSERT_TRUE(p.calcanim(0, 1 | animfixedtime, 777, 0, &d, 1, a, aitime));
    EXPECT_EQ(e.cur.basetime, 777);
    EXPECT_EQ(e.switchtime, gamemillis);

    // Not drawn for longer than the blend time: the new animation shows at once.
    gamemillis += 1000;
    ASSERT_TRUE(p.calcanim(0, 2, 500, 0, &d, 1, a, aitime));
    EXPECT_EQ(e.prev.frame, 10);
    EXPECT_EQ(e.cur.frame, 10);
    EXPECT_EQ(e.switchtime, gamemillis - 240);

    // Another animation source resets the slot.
    testfiles().push_back({"core/blend2", {2}, 40});
    animmodel::part &q = m->addpart();
    q.meshes = loadsharedmeshes(m, "core/blend2");
    q.setanim(0, 3, 30, 4, 0);
    d.lastdrawn = gamemillis;
    ASSERT_TRUE(q.calcanim(0, 3, 500, 0, &d, 1, a, aitime));
    EXPECT_EQ(e.prev.frame, 30);
    EXPECT_EQ(e.lastkey, q.meshes->animkey());

    // Clamped animations cap the blend time at range x speed x 0.0005.
    int capped = 120;
    ASSERT_TRUE(p.calcanim(0, 3 | animclamp, 500, 0, &d, 1, a, capped));
    EXPECT_EQ(capped, 0);
    capped = 120;
    ASSERT_TRUE(p.calcanim(0, 3 | animclamp | animgivenspeed, 500, 1000, &d, 1, a, capped));
    EXPECT_EQ(capped, 2);

    // A ragdoll stops blending unless the animation is the ragdoll's.
    d.ragdoll = reinterpret_cast<ragdolldata *>(&d);
    ASSERT_TRUE(p.calcanim(0, 2, 500, 0, &d, 1, a, aitime));
    EXPECT_EQ(e.cur.range, 0);
    EXPECT_EQ(e.prev.range, 0);
    EXPECT_EQ(e.switchtime, -1);
    ASSERT_TRUE(p.calcanim(0, 2 | animragdoll, 500, 0, &d, 1, a, aitime));
    EXPECT_EQ(e.cur.range, 10);
    d.ragdoll = nullptr;

    // Without an entity, or with no slot (or one past the entity's), the
    // choice is made without touching any slot.
    animblend before = d.animblends[2];
    ASSERT_TRUE(p.calcanim(0, 1, 500, 0, &d, -1, a, aitime));
    ASSERT_TRUE(p.calcanim(0, 1, 500, 0, &d, maxanimblends, a, aitime));
    EXPECT_EQ(d.animblends[2].switchtime, before.switchtime);
}

TEST_F(ModelCore, SetAnimRefusals)
{
    testmodel *m = loaded("setanim", {"core/setanim", {2}, 10});
    animmodel::part &p = *m->parts[0];
    coninfo("before");
    p.setanim(3, 1, 0, 1, 0);
    p.setanim(-1, 1, 0, 1, 0);
    EXPECT_STREQ(newestline(), "before");
    EXPECT_EQ(p.anims[0], nullptr);

    struct refused
    {
        int frame, range;
        const char *message;
    } cases[] = {
        {-1, 1, "invalid frame -1, range 1 in model setanim"},
        {0, 0, "invalid frame 0, range 0 in model setanim"},
        {5, 6, "invalid frame 5, range 6 in model setanim"},
        {10, 1, "invalid frame 10, range 1 in model setanim"},
    };
    for(const refused &c : cases)
    {
        p.setanim(0, 1, c.frame, c.range, 0);
        EXPECT_STREQ(newestline(), c.message);
    }
    EXPECT_EQ(p.anims[0], nullptr);
    p.setanim(1, 1, 4, 6, 0);
    ASSERT_NE(p.anims[1], nullptr);
    EXPECT_EQ(p.anims[1][1].length, 1);
    EXPECT_EQ(p.anims[1][1][0].frame, 4);
}

TEST_F(ModelCore, LoadSteps)
{
    testfiles().push_back({"core/load", {2, 3}});
    struct loadcase
    {
        const char *what;
        bool flips;
        std::vector<std::string> files;
        bool ok;
    } cases[] = {
        {"one part", false, {"core/load"}, true},
        {"y flipped", true, {"core/load"}, true},
        {"two parts", false, {"core/load", "core/load"}, true},
        {"no default parts", false, {}, false},
        {"a part without meshes", false, {"core/load", "core/missing"}, false},
    };
    for(const loadcase &c : cases)
    {
        testmodel *m = new testmodel(c.what);
        models.push_back(m);
        m->flips = c.flips;
        m->defaultfiles = c.files;
        m->scale = 2;
        m->translate = vec3f(1, 2, 3);
        ASSERT_EQ(m->load(), c.ok) << c.what;
        if(!c.ok) continue;
        EXPECT_FLOAT_EQ(m->scale, 0.5f) << c.what;
        vec3f want(1, c.flips ? -2 : 2, 3);
        EXPECT_EQ(m->translate, want) << c.what;
        EXPECT_EQ(m->parts[0]->translate, want) << c.what;
        EXPECT_EQ(m->parts[0]->skins.length, 2) << c.what;
        EXPECT_EQ(m->parts[0]->skins[1].owner, m->parts[0]) << c.what;
        // One flush per added part and one after loading.
        EXPECT_EQ(m->flushes, int(c.files.size()) + 1) << c.what;
    }
    // Every loaded part counts as a user of the one shared group.
    animmodel::meshgroup *g = loadsharedmeshes(models[0], "core/load");
    EXPECT_EQ(g->users, 4);
}

TEST_F(ModelCore, SharedMeshGroups)
{
    testmodel *a = loaded("a", {"core/shared", {5}});
    testmodel *b = loaded("b", {"core/shared", {5}});
    EXPECT_EQ(a->parts[0]->meshes, b->parts[0]->meshes);
    EXPECT_EQ(a->parts[0]->meshes->users, 2);
    EXPECT_STREQ(a->parts[0]->meshes->name, "core/shared");
    EXPECT_EQ(testreads(), 1);

    // A failed read leaves nothing in the cache, so the next request reads again.
    EXPECT_EQ(loadsharedmeshes(a, "core/none"), nullptr);
    EXPECT_EQ(sharedmeshgroups.find("core/none"), nullptr);
    EXPECT_EQ(loadsharedmeshes(a, "core/none"), nullptr);
    EXPECT_EQ(testreads(), 3);

    EXPECT_TRUE(hasframes(a->parts[0]->meshes, 0, 1));
    EXPECT_FALSE(hasframes(a->parts[0]->meshes, 0, 2));
    EXPECT_FALSE(hasframes(a->parts[0]->meshes, -1, 1));
}

TEST_F(ModelCore, CollisionMeshes)
{
    testmodel *m = loaded("bih", {"core/bih", {40000, 100, 16384, 16385}});
    animmodel::part &p = *m->parts[0];
    gltexture alpha;
    alpha.type = texturealpha;
    p.skins[0].tex = &alpha;
    p.skins[1].cullface = false;
    m->parts[0]->meshes->meshes[1]->noclip = true;
    mat3x4f xf;
    xf.translate(vec3f(5, 0, 0));

    growarray<bihmesh> list;
    addbihmeshes(p.meshes, p.skins, list, xf);
    struct want
    {
        int mesh, first, numtris, flags;
    } wants[] = {
        {0, 0, 16384, bihmesh::alphatest | bihmesh::cullface},
        {0, 16384, 16384, bihmesh::alphatest | bihmesh::cullface},
        {0, 32768, 7232, bihmesh::alphatest | bihmesh::cullface},
        {1, 0, 100, bihmesh::noclip},
        {2, 0, 16384, bihmesh::cullface},
        {3, 0, 16384, bihmesh::cullface},
        {3, 16384, 1, bihmesh::cullface},
    };
    ASSERT_EQ(list.length, int(sizeof(wants) / sizeof(wants[0])));
    for(int i = 0; i < list.length; i++)
    {
        const want &w = wants[i];
        const testmesh *mesh = static_cast<const testmesh *>(p.meshes->meshes[w.mesh]);
        EXPECT_EQ(list[i].tris, mesh->tris.data() + 3 * w.first) << "record " << i;
        EXPECT_EQ(list[i].numtris, w.numtris) << "record " << i;
        EXPECT_EQ(list[i].flags, w.flags) << "record " << i;
        EXPECT_EQ(list[i].tex, w.mesh ? nullptr : &alpha) << "record " << i;
        EXPECT_EQ(list[i].xform.d, vec3f(5, 0, 0)) << "record " << i;
        EXPECT_EQ(list[i].posstride, int(sizeof(testmesh::vert))) << "record " << i;
    }

    // The model's hierarchy is built once, from every part's meshes under
    // the model's scale.
    bihtree *t = m->setbih();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(m->setbih(), t);
    EXPECT_EQ(t->nummeshes, list.length);
    EXPECT_EQ(t->meshes[0].xform.a, vec3f(0.25f, 0, 0));
}

TEST_F(ModelCore, BoundsAndLinks)
{
    // A body of 2 x 2 x 4 with a head linked at its top tag.
    testfiles().push_back({"core/body", {12}, 1, {{"tag_head", vec3f(0, 0, 16)}}});
    testfiles().push_back({"core/head", {12}, 1, {}, vec3f(-4, -4, 0), vec3f(4, 4, 8)});
    testmodel *m = new testmodel("linked");
    models.push_back(m);
    m->defaultfiles = {"core/body", "core/head"};
    ASSERT_TRUE(m->load());
    animmodel::part &body = *m->parts[0], &head = *m->parts[1];

    // A model without parts keeps whatever box it was given.
    testmodel empty("empty");
    vec3f c(7, 7, 7), r(-1, -1, -1);
    empty.calcbb(c, r);
    EXPECT_EQ(c, vec3f(7, 7, 7));
    EXPECT_EQ(r, vec3f(-1, -1, -1));

    // Unlinked, the box is the body's under the quartered scale.
    m->calcbb(c, r);
    EXPECT_EQ(c, vec3f(0, 0, 0.5f));
    EXPECT_EQ(r, vec3f(0.25f, 0.25f, 0.5f));

    ASSERT_TRUE(body.link(&head, "tag_head", vec3f(0, 0, 4)));
    EXPECT_FALSE(body.link(&head, "tag_none"));
    m->calcbb(c, r);
    // The head stands at 16 + 4 units (4 + 1 scaled) and is 8 high (2 scaled).
    EXPECT_EQ(c, vec3f(0, 0, 3.5f));
    EXPECT_EQ(r, vec3f(1, 1, 3.5f));

    // The cached box adds bbextend once; the collision box takes the overrides.
    m->bbextend = vec3f(1, 0, 0);
    m->boundbox(c, r);
    EXPECT_EQ(r, vec3f(2, 1, 3.5f));
    m->bbextend = vec3f(5, 5, 5);
    m->boundbox(c, r);
    EXPECT_EQ(r, vec3f(2, 1, 3.5f));
    m->collideheight = 10;
    EXPECT_FLOAT_EQ(m->collisionbounds(c, r), vec3f(2, 1, 5).magnitude());
    EXPECT_EQ(c, vec3f(0, 0, 5));

    // Collision meshes follow the links: the head's at its tag.
    bihtree *t = m->setbih();
    ASSERT_EQ(t->nummeshes, 2);
    EXPECT_EQ(t->meshes[1].xform.d, vec3f(0, 0, 5));

    // The base orientation turns the box: a yaw of 90 swaps x and y.
    testfiles().push_back({"core/wide", {12}, 1, {}, vec3f(-8, -4, 0), vec3f(8, 4, 4)});
    testmodel *w = loaded("wide", testfiles().back());
    w->yawoffset = 90;
    w->calcbb(c, r);
    EXPECT_NEAR(r.x, 1, 1e-5f);
    EXPECT_NEAR(r.y, 2, 1e-5f);
    w->yawoffset = 0;
    w->pitchoffset = 90;
    w->calcbb(c, r);
    EXPECT_NEAR(r.x, 0.5f, 1e-5f);
    EXPECT_NEAR(r.z, 2, 1e-5f);
}

TEST_F(ModelCore, LinkLoopsAndUnlink)
{
    std::vector<std::pair<std::string, vec3f>> tags = {{"tag_a", vec3f()}, {"tag_b", vec3f()}};
    testfiles().push_back({"core/tagged", {2}, 1, tags});
    testmodel *m = new testmodel("loops");
    models.push_back(m);
    m->defaultfiles = {"core/tagged", "core/tagged", "core/tagged"};
    ASSERT_TRUE(m->load());
    animmodel::part &a = *m->parts[0], &b = *m->parts[1], &c = *m->parts[2];

    EXPECT_FALSE(a.link(&a, "tag_a"));
    ASSERT_TRUE(a.link(&b, "tag_a"));
    ASSERT_TRUE(b.link(&c, "tag_a"));
    EXPECT_FALSE(c.link(&a, "tag_b"));
    EXPECT_FALSE(c.link(&b, "tag_b"));
    // A part may be linked twice (a diamond is not a loop), and a link
    // without a part only reports a tag.
    EXPECT_TRUE(a.link(&c, "tag_b"));
    EXPECT_TRUE(c.link(nullptr, "tag_b"));
    EXPECT_EQ(a.links.length, 2);
    EXPECT_EQ(c.links.length, 1);
    vec3f centre, radius;
    m->calcbb(centre, radius);

    // Unlinking finds the last link to the part, here or further down.
    EXPECT_TRUE(a.unlink(&c));
    EXPECT_EQ(a.links.length, 1);
    EXPECT_TRUE(a.unlink(&c));
    EXPECT_EQ(b.links.length, 0);
    EXPECT_FALSE(a.unlink(&c));

    // Chains deeper than the limit are refused.
    testmodel *deep = new testmodel("deep");
    models.push_back(deep);
    deep->defaultfiles.assign(maxlinkdepth + 2, "core/tagged");
    ASSERT_TRUE(deep->load());
    for(int i = 0; i < maxlinkdepth; i++) ASSERT_TRUE(deep->parts[i]->link(deep->parts[i + 1], "tag_a")) << i;
    EXPECT_FALSE(deep->parts[maxlinkdepth]->link(deep->parts[maxlinkdepth + 1], "tag_a"));
}

TEST_F(ModelCore, SettersReachEverySkin)
{
    testfiles().push_back({"core/skins", {2, 3}});
    testmodel *m = new testmodel("skins");
    models.push_back(m);
    m->defaultfiles = {"core/skins", "core/skins"};
    // A setter before loading loads the default parts first.
    m->setspec(0.5f);
    ASSERT_EQ(m->parts.length, 2);
    gltexture env;
    m->setglow(2, 0.5f, 0.01f);
    m->setenvmap(0.2f, 0.8f, &env);
    m->setenvmap(0.9f, 0, nullptr);
    m->setalphatest(0.3f);
    m->setcullface(false);
    for(animmodel::part *p : m->parts)
        for(const modelskin &s : p->skins)
        {
            EXPECT_FLOAT_EQ(s.spec, 0.5f);
            EXPECT_FLOAT_EQ(s.glowpulse, 0.01f);
            EXPECT_FLOAT_EQ(s.envmapmin, 0.2f);
            EXPECT_FLOAT_EQ(s.envmapmax, 0.8f);
            EXPECT_EQ(s.envmap, &env);
            EXPECT_FLOAT_EQ(s.alphatest, 0.3f);
            EXPECT_FALSE(s.cullface);
        }
    EXPECT_TRUE(m->envmapped());
}

} // namespace
