// Ragdolls: the rd commands and the set-up of a description, the step
// clock, contact and expiry, constraints, the eye, and bodies dropped into a
// walled room that must come to rest above the floor without passing through
// the floor or a wall.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../physics/visiblefaces.h"
#include "models/iqm.h"
#include "models/obj.h"
#include "models/ragdoll.h"
#include "physics/dynent.h"
#include "script/script.h"
#include "shell/clock.h"
#include "ui/console.h"
#include "world/testworld.h"

namespace {

// A world of 256 with a floor (its top at z 16) and walls 16 thick on all
// four sides; water fills the room up to z 64 when asked.
struct room : TestWorld
{
    static constexpr float floortop = 16, wallin = 16, wallout = 240;
    int savedmillis = 0, savedstep = 0;

    void SetUp() override
    {
        TestWorld::SetUp();
        initargidents();
        makeworld(8, facesempty);
        ivec3 o;
        int s;
        for(int x = 0; x < 256; x += 16)
            for(int y = 0; y < 256; y += 16)
                for(int z = 0; z < 256; z += 16)
                {
                    bool wall = x < wallin || x >= wallout || y < wallin || y >= wallout;
                    if(z < floortop || wall) solidfaces(findcubeat(ivec3(x, y, z), 16, o, s));
                }
        markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
        resetcubeplanecache();
        savedmillis = gamemillis;
        savedstep = framestep;
        gamemillis = 10000;
        framestep = 0;
    }
    void TearDown() override
    {
        gamemillis = savedmillis;
        framestep = savedstep;
        TestWorld::TearDown();
    }

    void flood()
    {
        ivec3 o;
        int s;
        for(int x = 16; x < 240; x += 16)
            for(int y = 16; y < 240; y += 16)
                for(int z = 16; z < 64; z += 16) findcubeat(ivec3(x, y, z), 16, o, s).material = matwater;
    }

    // Runs frames of ms until the game time reaches end.
    template<class F> void runframes(dynent &d, int ms, int end, F each)
    {
        while(gamemillis < end)
        {
            gamemillis += ms;
            framestep = ms;
            updateragdoll(&d);
            each();
        }
    }
};

// A box-shaped body: eight corners of a w x w x h box, its six faces' first
// triangles, and every pair of corners held at its distance.
struct body
{
    ragdollskel skel;
    body(float w, float h, float radius)
    {
        for(int z = 0; z < 2; z++)
            for(int y = 0; y < 2; y++)
                for(int x = 0; x < 2; x++)
                {
                    ragdollskel::vert &v = skel.verts.add();
                    v.pos = vec3f(x * w, y * w, z * h);
                    v.radius = radius;
                }
        int tris[6][3] = {{0, 1, 3}, {4, 6, 7}, {0, 4, 5}, {2, 3, 7}, {0, 2, 6}, {1, 5, 7}};
        for(auto &t : tris) skel.tris.add(ragdollskel::tri{{t[0], t[1], t[2]}});
        for(int a = 0; a < 8; a++)
            for(int b = a + 1; b < 8; b++)
            {
                float d = skel.verts[a].pos.dist(skel.verts[b].pos);
                skel.distlimits.add(ragdollskel::distlimit{{a, b}, d, d});
            }
        skel.eye = 7;
        setupragdollskel(skel);
        setuprotfrictions(skel);
        skel.loaded = true;
    }

    // An instance at o, turned by rot, moving with vel (units per second).
    ragdolldata *place(const vec3f &o, const mat3f &rot, const vec3f &vel)
    {
        ragdolldata *r = initragdolldata(&skel, 1);
        float dt = ragdolltimestepmin / 1000.0f;
        for(int i = 0; i < skel.verts.length; i++)
        {
            r->verts[i].pos = o + rot.transform(skel.verts[i].pos);
            r->verts[i].oldpos = r->verts[i].pos - vel * dt;
        }
        r->timestep = dt;
        r->phase = 12345;
        r->calctris();
        r->calcbounds();
        return r;
    }
};

typedef room RagdollSim;

TEST_F(RagdollSim, StepsOfTheFrameClock)
{
    body b(8, 8, 2);
    dynent d;
    d.ragdoll = b.place(vec3f(100, 100, 150), mat3f(), vec3f());
    ragdolldata &r = *d.ragdoll;
    // Paused: nothing moves and the eye stays.
    d.pos = vec3f(1, 2, 3);
    gamemillis += 50;
    framestep = 0;
    vec3f before = r.verts[0].pos;
    updateragdoll(&d);
    EXPECT_EQ(r.lastmove, 10000);
    EXPECT_EQ(r.verts[0].pos, before);
    EXPECT_EQ(d.pos, vec3f(1, 2, 3));
    // 23 ms (with the 50 paused ms spent first) runs whole steps of 10 and
    // keeps less than 10 for the next frame.
    r.lastmove = gamemillis - 23;
    framestep = 23;
    updateragdoll(&d);
    EXPECT_EQ(gamemillis - r.lastmove, 3);
    EXPECT_NE(r.verts[0].pos, before);
    EXPECT_FLOAT_EQ(r.timestep, 0.01f);
    // 4 ms runs none.
    int last = r.lastmove;
    gamemillis += 1;
    framestep = 4;
    updateragdoll(&d);
    EXPECT_EQ(r.lastmove, last);
    // 7 ms runs one of 7.
    gamemillis += 3;
    updateragdoll(&d);
    EXPECT_EQ(r.lastmove, last + 7);
    EXPECT_FLOAT_EQ(r.timestep, 0.007f);
}

TEST_F(RagdollSim, ContactAndExpiry)
{
    for(bool water : {false, true})
    {
        if(water) flood();
        body b(8, 8, 2);
        dynent d;
        // Resting on the floor, the corners' spheres on its top.
        d.ragdoll = b.place(vec3f(100, 100, floortop + 2.5f), mat3f(), vec3f());
        ragdolldata &r = *d.ragdoll;
        int start = gamemillis, firstcontact = 0;
        runframes(d, 10, start + 6000, [&] {
            if(!firstcontact && r.collidemillis) firstcontact = r.lastmove;
        });
        ASSERT_GT(firstcontact, 0) << water;
        EXPECT_EQ(r.collidemillis - firstcontact, water ? 3000 : 1500) << water;
        EXPECT_EQ(d.inliquid, water ? int(matwater) : 0);
        // Stopped: later frames move nothing.
        std::vector<vec3f> still;
        for(int i = 0; i < 8; i++) still.push_back(r.verts[i].pos);
        runframes(d, 10, gamemillis + 200, [] {});
        for(int i = 0; i < 8; i++) EXPECT_EQ(r.verts[i].pos, still[size_t(i)]) << i;
        gamemillis = 10000;
    }
}

TEST_F(RagdollSim, BelowZeroIsLiftedAndCounts)
{
    // Outside the room, below the world: the floor of the world is z 0.
    makeworld(8, facesempty);
    resetcubeplanecache();
    ragdollskel skel;
    skel.verts.add().pos = vec3f(0, 0, 0);
    skel.loaded = true;
    ragdolldata *r = initragdolldata(&skel, 1);
    r->verts[0].pos = r->verts[0].oldpos = vec3f(50, 50, -3);
    dynent d;
    stepragdoll(r, &d, 0.01f);
    EXPECT_EQ(r->verts[0].pos.z, 0);
    EXPECT_GE(r->collisions, 1);
    EXPECT_EQ(r->collidemillis, gamemillis + ragdollexpireoffset);
    deleteragdolldata(r);
}

TEST_F(RagdollSim, DistanceLimitMeetsInTheMiddle)
{
    ragdollskel skel;
    skel.verts.add().pos = vec3f(0, 0, 0);
    skel.verts.add().pos = vec3f(30, 0, 0);
    skel.distlimits.add(ragdollskel::distlimit{{0, 1}, 10, 20});
    skel.loaded = true;
    int savedconstrain = ragdollconstrain;
    ragdollconstrain = 1;
    ragdolldata *r = initragdolldata(&skel, 1);
    for(int i = 0; i < 2; i++) r->verts[i].pos = r->verts[i].oldpos = vec3f(100 + 30 * i, 100, 150);
    dynent d;
    stepragdoll(r, &d, 0.005f);
    // Both fall alike; each end moves 5 toward the middle.
    EXPECT_NEAR(r->verts[0].pos.x, 105, 1e-4f);
    EXPECT_NEAR(r->verts[1].pos.x, 125, 1e-4f);
    EXPECT_NEAR(r->verts[0].pos.z, r->verts[1].pos.z, 1e-5f);
    EXPECT_LT(r->verts[0].pos.z, 150);
    // At scale 2 the same limit holds the ends 20 x 2 apart.
    ragdolldata *big = initragdolldata(&skel, 2);
    for(int i = 0; i < 2; i++) big->verts[i].pos = big->verts[i].oldpos = vec3f(100 + 50 * i, 100, 150);
    stepragdoll(big, &d, 0.005f);
    EXPECT_NEAR(big->verts[1].pos.x - big->verts[0].pos.x, 40, 1e-4f);
    ragdollconstrain = savedconstrain;
    deleteragdolldata(r);
    deleteragdolldata(big);
}

TEST_F(RagdollSim, EyeSmoothing)
{
    body b(8, 8, 2);
    float savedsmooth = ragdolleyesmooth;
    for(float smooth : {0.0f, 1.0f})
    {
        ragdolleyesmooth = smooth;
        dynent d;
        d.ragdoll = b.place(vec3f(100, 100, 150), mat3f(), vec3f());
        d.ragdoll->offset = vec3f(0, 0, 4);
        d.pos = vec3f(10, 20, 30);
        gamemillis = d.ragdoll->lastmove + 10;
        framestep = 10;
        updateragdoll(&d);
        vec3f eye = d.ragdoll->verts[7].pos + vec3f(0, 0, 4);
        if(smooth == 0) EXPECT_EQ(d.pos, eye);
        else EXPECT_EQ(d.pos, vec3f(10, 20, 30));
    }
    ragdolleyesmooth = savedsmooth;
}

TEST_F(RagdollSim, BodiesComeToRestInsideTheRoom)
{
    // Dropped anywhere in the room, turned any way, thrown at up to 150
    // units per second: the body never leaves the room's inside and stops
    // within the expiry time after it lands.
    for(int seed = 0; seed < 40; seed++)
    {
        std::mt19937 rng{unsigned(seed)};
        auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        body b(uniform(4, 12), uniform(6, 20), uniform(1, 3));
        vec3f axis(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
        if(axis.magnitude() < 0.1f) axis = vec3f(0, 0, 1);
        mat3f rot;
        rot.rotationabout(uniform(0, 6.28f), axis.normalized());
        vec3f vel(uniform(-150, 150), uniform(-150, 150), uniform(-50, 60));
        dynent d;
        d.ragdoll = b.place(vec3f(uniform(60, 180), uniform(60, 180), uniform(40, 100)), rot, vel);
        ragdolldata &r = *d.ragdoll;
        int start = gamemillis;
        float lowest = 1e9f;
        bool inside = true;
        runframes(d, 16, start + 8000, [&] {
            for(int i = 0; i < b.skel.verts.length; i++)
            {
                const vec3f &p = r.verts[i].pos;
                lowest = std::min(lowest, p.z);
                if(p.z <= floortop || p.x <= wallin || p.x >= wallout || p.y <= wallin || p.y >= wallout) inside = false;
            }
        });
        EXPECT_TRUE(inside) << "seed " << seed;
        EXPECT_GT(lowest, floortop) << "seed " << seed;
        ASSERT_GT(r.collidemillis, 0) << "seed " << seed;
        EXPECT_LE(r.collidemillis, start + 8000) << "seed " << seed;
        // At rest: the last steps moved it hardly at all, and its shape held.
        for(int i = 0; i < b.skel.verts.length; i++)
            EXPECT_LT(r.verts[i].pos.dist(r.verts[i].oldpos), 0.5f) << "seed " << seed << " vertex " << i;
        for(const ragdollskel::distlimit &l : b.skel.distlimits)
            EXPECT_NEAR(r.verts[l.vert[0]].pos.dist(r.verts[l.vert[1]].pos), l.mindist, 0.25f * l.mindist + 1)
                << "seed " << seed;
        gamemillis = 10000;
    }
}

// ---------------------------------------------------------------------------
// Descriptions through the rd commands

const char *newestline() { return conlines.count ? conlines.line(0).text : ""; }

class RagdollDescription : public testing::Test
{
protected:
    iqm m{"ragdolltest"};
    iqm::iqmmeshgroup *g = new iqm::iqmmeshgroup;

    void SetUp() override
    {
        initargidents();
        // Four bones in a chain, no meshes.
        g->shareskeleton(nullptr);
        g->name = dupstring("ragdolltest.iqm");
        g->skel->setbones(4);
        for(int i = 0; i < 4; i++) g->skel->bones[i].parent = i - 1;
        g->skel->linkchildren();
        animmodel::part &p = m.addpart();
        p.meshes = g;
        p.initanimparts();
        loadingmodel = &m;
    }
    void TearDown() override
    {
        loadingmodel = nullptr;
        delete g;
    }
    ragdollskel *rd() { return g->skel->ragdoll; }
};

TEST_F(RagdollDescription, CommandsAndSetup)
{
    runscript("rdvert 0 0 0 0; rdvert 4 0 0 2; rdvert 0 4 0 1; rdvert 4 4 0 1; rdvert 2 2 4 -1; "
              "rdvert 10 0 0 1; rdvert 11 0 0 1; rdvert 10 1 0 1");
    runscript("rdtri 0 1 2; rdtri 2 3 4; rdtri 5 6 7");
    runscript("rdjoint 0 0 0 1 2; rdjoint 1 1 2 3; rdjoint 2 1 2; rdjoint 3 2 5; rdjoint 4 0 0 1 2");
    runscript("rdlimitdist 0 1 5 3; rdlimitdist 1 2 2 8; rdlimitrot 0 1 90 0 0 0 1; rdeye 4; rdanimjoints 1");
    ASSERT_TRUE(rd());
    ragdollskel &s = *rd();
    ASSERT_EQ(s.verts.length, 8);
    EXPECT_EQ(s.verts[0].radius, 1);
    EXPECT_EQ(s.verts[1].radius, 2);
    EXPECT_EQ(s.verts[4].radius, 1);
    // The joint on bone 4 is past the four bones: not added.
    ASSERT_EQ(s.joints.length, 4);
    EXPECT_EQ(s.joints[2].vert[2], INT_MIN);
    EXPECT_EQ(s.distlimits[0].mindist, 5);
    EXPECT_EQ(s.distlimits[0].maxdist, 5);
    EXPECT_EQ(s.distlimits[1].maxdist, 8);
    EXPECT_NEAR(s.rotlimits[0].maxangle, float(M_PI / 2), 1e-6f);
    EXPECT_EQ(s.eye, 4);
    EXPECT_TRUE(s.animjoints);
    EXPECT_FALSE(s.loaded);

    m.parts[0]->loaded();
    ASSERT_EQ(rd(), &s);
    EXPECT_TRUE(s.loaded);
    // Vertex 2 is used by three joints, 5 by one, 6 by none.
    EXPECT_NEAR(s.verts[2].weight, 1.0f / 3, 1e-6f);
    EXPECT_EQ(s.verts[5].weight, 1);
    EXPECT_EQ(s.verts[6].weight, 0);
    EXPECT_NEAR(s.joints[0].weight, 1.0f / 3, 1e-6f);
    // With one vertex the joint's origin is that vertex: its frame's inverse
    // takes it to the origin.
    EXPECT_EQ(s.joints[3].weight, 1);
    vec3f at = s.joints[3].orient.transform(s.verts[5].pos);
    EXPECT_NEAR(at.magnitude(), 0, 1e-5f);
    // Triangles (0 1 2), (2 3 4), (5 6 7): one friction pair.
    ASSERT_EQ(s.rotfrictions.length, 1);
    EXPECT_EQ(s.rotfrictions[0].tri[0], 0);
    EXPECT_EQ(s.rotfrictions[0].tri[1], 1);
    // Every joint's bone is interpolated and knows its joint.
    for(int b = 0; b < 4; b++)
    {
        EXPECT_GE(g->skel->bones[b].interpslot, 0) << b;
        EXPECT_EQ(g->skel->bones[b].ragdolljoint, b) << b;
    }

    // Once set up, the commands change nothing and print nothing.
    int lines = conlines.count;
    runscript("rdvert 1 1 1 1; rdtri 0 0 0; rdeye 1; rdanimjoints 0; rdlimitdist 0 1 1 1");
    EXPECT_EQ(s.verts.length, 8);
    EXPECT_EQ(s.tris.length, 3);
    EXPECT_EQ(s.eye, 4);
    EXPECT_TRUE(s.animjoints);
    EXPECT_EQ(s.distlimits.length, 2);
    EXPECT_EQ(conlines.count, lines);
}

TEST_F(RagdollDescription, BadIndicesLeaveNoRagdoll)
{
    runscript("rdvert 0 0 0 1; rdvert 1 0 0 1; rdtri 0 1 2");
    ASSERT_TRUE(rd());
    m.parts[0]->loaded();
    EXPECT_FALSE(rd());
    EXPECT_NE(std::string(newestline()).find("ragdoll of ragdolltest"), std::string::npos) << newestline();
}

TEST_F(RagdollDescription, OnlyWhileASkeletalModelLoads)
{
    loadingmodel = nullptr;
    runscript("rdvert 0 0 0 1");
    EXPECT_STREQ(newestline(), "not loading a model");
    obj o("notskeletal");
    loadingmodel = &o;
    runscript("rdtri 0 1 2");
    EXPECT_STREQ(newestline(), "not loading a skeletal model");
    loadingmodel = &m;
    EXPECT_FALSE(rd());
}

} // namespace
