// The functions that make particles: splashes, flames, fireballs, meters,
// texts and trails; the guards of the passes, the emitters' seeding and
// replay, and the list renderers' limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "effects/emitters.h"
#include "effects/particles/particles.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/shadowmap.h"
#include "shared/runtime.h"
#include "shell/clock.h"
#include "world/testworld.h"

namespace
{
    class Partfuncs : public TestWorld
    {
    protected:
        int savedmillis = 0, savedmax = 0, savedtext = 0, savedtrail = 0;
        physobj *savedcamera = nullptr;
        physobj camera;
        void SetUp() override
        {
            TestWorld::SetUp();
            savedmillis = gamemillis;
            savedmax = maxparticles;
            savedtext = particletext;
            savedtrail = maxtrail;
            savedcamera = curcamera;
            camera.pos = vec3f(100, 100, 100);
            curcamera = &camera;
            gamemillis = 10000;
            maxparticles = 4000;
            initparticles();
        }
        void TearDown() override
        {
            clearparticles();
            gamemillis = savedmillis;
            maxparticles = savedmax;
            particletext = savedtext;
            maxtrail = savedtrail;
            curcamera = savedcamera;
            noeffects = inshadowmap = minimized = inreflection = false;
            inrefraction = 0;
            canemit = false;
            particleemitoffset = 0;
            seedingemitter = nullptr;
            initparticles();
            TestWorld::TearDown();
        }
        // The particles of a list renderer, oldest first.
        static std::vector<particle *> listed(int type)
        {
            std::vector<particle *> out;
            for(particlenode *n = static_cast<listrenderer *>(particlerenderers[type])->list; n; n = n->next)
                out.insert(out.begin(), &n->p);
            return out;
        }
        static int count(int type) { return particlerenderers[type]->countparticles(); }
    };
}

// Splashes are made on the meter renderer here: a list renderer whose
// particles can be read back, with no collide value.
TEST_F(Partfuncs, splashes)
{
    struct row
    {
        const char *what;
        int radius, num, fade;
        std::vector<int> fades;  // empty: each within 1 .. 3 x fade
    } rows[] = {
        {"ten or more: fades fall evenly from 3 x fade to 1", 5, 10, 100, {300, 267, 234, 201, 168, 134, 101, 68, 35, 1}},
        {"fewer than ten: random fades", 5, 6, 100, {}},
        {"fade 0 counts as 1 instead of dividing by zero", 5, 4, 0, {}},
        {"radius 0: at the point, not moving", 0, 12, 50, {}},
    };
    const vec3f at(110, 100, 100);
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        clearparticles();
        particlesplash(partmeter, 0x102030, r.radius, r.num, r.fade, at, 1.5f, 2);
        std::vector<particle *> ps = listed(partmeter);
        ASSERT_EQ(int(ps.size()), r.num);
        for(size_t i = 0; i < ps.size(); i++)
        {
            const particle &p = *ps[i];
            if(!r.fades.empty()) EXPECT_EQ(p.fade, r.fades[i]) << i;
            else
            {
                EXPECT_GE(p.fade, 1);
                EXPECT_LE(p.fade, 3 * std::max(r.fade, 1));
            }
            EXPECT_EQ(p.o.dist(at), 0);
            EXPECT_LE(p.d.squaredlen(), float(r.radius * r.radius));
            EXPECT_EQ(p.d.x, float(int(p.d.x)));
            EXPECT_EQ(p.gravity, 2);
            EXPECT_EQ(p.color[0] << 16 | p.color[1] << 8 | p.color[2], 0x102030);
        }
        if(r.radius == 0)
            for(particle *p : ps) EXPECT_TRUE(p->d.iszero());
    }
}

TEST_F(Partfuncs, distanceseedingandreplay)
{
    // Too far from the camera: nothing, unless an emitter is being measured
    // (then it only grows the emitter's box).
    particlesplash(partmeter, 0, 5, 10, 100, vec3f(100, 100, 100 + float(maxparticledistance) + 1), 1, 0);
    EXPECT_EQ(count(partmeter), 0);
    particlesplash(partmeter, 0, 5, 10, 100, vec3f(100, 100, 100 + float(maxparticledistance) - 1), 1, 0);
    EXPECT_EQ(count(partmeter), 10);

    clearparticles();
    particlebounds box{vec3f(1e9f, 1e9f, 1e9f), vec3f(-1e9f, -1e9f, -1e9f), -1};
    seedingemitter = &box;
    int before = newparticlecount;
    vec3f far(5000, 100, 100);
    particlesplash(partsparks, 0, 5, 10, 100, far, 1, 0);
    EXPECT_EQ(newparticle(far, far, 700, partsmoke, 0, 1), &dummyparticle);
    seedingemitter = nullptr;
    EXPECT_EQ(count(partsparks), 0);
    EXPECT_EQ(count(partsmoke), 0);
    EXPECT_EQ(newparticlecount, before);
    EXPECT_EQ(box.maxfade, 700);
    EXPECT_LE(box.bbmin.x, 5000 - 1);
    EXPECT_GE(box.bbmax.x, 5000 + 1);

    // Replaying missed time skips particles that would already be gone.
    particleemitoffset = -500;
    EXPECT_EQ(newparticle(far, far, 400, partmeter, 0, 1), &dummyparticle);
    particle *p = newparticle(far, far, 600, partmeter, 0, 1);
    EXPECT_NE(p, &dummyparticle);
    EXPECT_EQ(p->millis, gamemillis - 500);
    EXPECT_EQ(newparticlecount, before + 1);
    // A renderer number out of the table makes nothing.
    EXPECT_EQ(newparticle(far, far, 600, partrenderercount, 0, 1), &dummyparticle);
    EXPECT_EQ(newparticle(far, far, 600, -1, 0, 1), &dummyparticle);
}

TEST_F(Partfuncs, fireballsmetersandtrails)
{
    particlefireball(vec3f(100, 100, 100), 24, partexplosion, -1, 0xFF8080, 4);
    std::vector<particle *> balls = listed(partexplosion);
    ASSERT_EQ(balls.size(), 1u);
    EXPECT_EQ(balls[0]->fade, 400);
    EXPECT_FLOAT_EQ(balls[0]->growth, 20);

    particlemeter(vec3f(100, 100, 100), 1.5f, partmetervs, 0x00FF00, 0x123456);
    particlemeter(vec3f(100, 100, 100), 0.25f, partmetervs, 0x00FF00, 0);
    std::vector<particle *> meters = listed(partmetervs);
    ASSERT_EQ(meters.size(), 2u);
    EXPECT_EQ(meters[0]->meter[0], 0x12);
    EXPECT_EQ(meters[0]->meter[1], 0x34);
    EXPECT_EQ(meters[0]->meter[2], 0x56);
    EXPECT_EQ(meters[0]->meter[3], 100) << "progress past 1 is full";
    EXPECT_EQ(meters[1]->meter[3], 25);
    EXPECT_EQ(meters[1]->fade, 1);

    // A trail between equal points is one puff; otherwise two a unit, at
    // most maxtrail.
    smoketrail(vec3f(100, 100, 100), vec3f(100, 100, 100));
    EXPECT_EQ(count(partsmoke), 1);
    clearparticles();
    smoketrail(vec3f(100, 100, 100), vec3f(110, 100, 100));
    EXPECT_EQ(count(partsmoke), 20);
    clearparticles();
    maxtrail = 3;
    smoketrail(vec3f(100, 100, 100), vec3f(110, 100, 100));
    EXPECT_EQ(count(partsmoke), 3);

    // Flames and regular splashes come only on emission steps.
    smallflame(vec3f(100, 100, 100), 0xFF8000);
    EXPECT_EQ(count(partflame), 0);
    canemit = true;
    smallflame(vec3f(100, 100, 100), 0xFF8000);
    EXPECT_EQ(count(partflame), 3);
}

TEST_F(Partfuncs, texts)
{
    char text[] = "hello";
    particletextcopy(vec3f(100, 100, 110), text, 2000, 0xFF0000, 4, -8);
    particletextframe(vec3f(100, 100, 110), text, 0x00FF00);
    std::vector<particle *> ts = listed(parttext);
    ASSERT_EQ(ts.size(), 2u);
    EXPECT_NE(ts[0]->text, text) << "a rising text keeps its own copy";
    EXPECT_STREQ(ts[0]->text, "hello");
    EXPECT_EQ(ts[0]->flags & 1, 1);
    EXPECT_EQ(ts[1]->text, text) << "a one-frame text points at the caller's";
    EXPECT_EQ(ts[1]->flags & 1, 0);
    EXPECT_EQ(ts[1]->fade, 1);

    clearparticles();
    particletextcopy(vec3f(100, 100, 100 + float(maxparticletextdistance) + 1), text, 2000, 0, 4, 0);
    EXPECT_EQ(count(parttext), 0) << "too far";
    particletext = 0;
    particletextcopy(vec3f(100, 100, 100), text, 2000, 0, 4, 0);
    particletextframe(vec3f(100, 100, 100), text, 0);
    EXPECT_EQ(count(parttext), 0) << "texts off";
}

// Nothing is made while the scene is drawn a further time, in the shadow
// map or minimised; regular emission (whose callers test the first guard
// themselves) stops in reflections and refractions, and without emission
// steps, which minimising stops.
TEST_F(Partfuncs, passguards)
{
    struct row
    {
        const char *what;
        bool *flag;
        int *refraction;
        bool allowed, emits;
    } rows[] = {
        {"main view", nullptr, nullptr, true, true},
        {"extra pass (glare, reflection's scene, minimap)", &noeffects, nullptr, false, true},
        {"shadow map", &inshadowmap, nullptr, false, true},
        {"minimised", &minimized, nullptr, false, false},
        {"water reflection", &inreflection, nullptr, true, false},
        {"water refraction", nullptr, &inrefraction, true, false},
    };
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        clearparticles();
        canemit = true;
        gamemillis += 100;
        if(r.flag) *r.flag = true;
        if(r.refraction) *r.refraction = 1;
        updateparticles();
        vec3f at(100, 100, 100);
        particletextcopy(at, "x", 100, 0, 4, 0);
        particlefireball(at, 10, partexplosion, 100, 0, 4);
        particlemeter(at, 0.5f, partmeter, 0, 0);
        particleicon(at, 1, 2, parthudicon);
        smoketrail(at, at);
        newtrackedparticle(at, at, 100, partmuzzleflash1, 0, 1, &camera);
        regularsplash(partflame, at, 1, 1, 0, 2, 1, 10, 100, 0);
        int made = count(parttext) + count(partexplosion) + count(partmeter) + count(parthudicon) + count(partsmoke) +
                   count(partmuzzleflash1);
        EXPECT_EQ(made, r.allowed ? 6 : 0);
        EXPECT_EQ(count(partflame), r.emits ? 2 : 0);
        EXPECT_EQ(particlesallowed(), r.allowed);
        if(r.flag) *r.flag = false;
        if(r.refraction) *r.refraction = 0;
    }
    // While emitters replay missed time emission goes on between steps.
    canemit = false;
    EXPECT_FALSE(canemitparticles());
    particleemitoffset = -100;
    EXPECT_TRUE(canemitparticles());
}

TEST_F(Partfuncs, trackedparticlesfollowtheirowner)
{
    static physobj owner;
    owner.pos = vec3f(50, 60, 70);
    setparticlepathhook([](const physobj *o, vec3f &from, vec3f &to) {
        from = o->pos;
        to = o->pos + vec3f(0, 0, 1);
    });
    particle *p = newtrackedparticle(vec3f(0, 0, 0), vec3f(1, 1, 1), 100, partmuzzleflash1, 0, 1, &owner);
    ASSERT_NE(p, &dummyparticle);
    EXPECT_EQ(p->gravity, 0);
    int blend, age;
    vec3f o, d;
    stepparticle(particlerenderers[partmuzzleflash1], *p, blend, age, o, d, true);
    EXPECT_EQ(o.dist(owner.pos), 0);
    EXPECT_EQ(d.dist(owner.pos + vec3f(0, 0, 1)), 0);
    // Untracked renderers keep their own points whatever the slot holds.
    particle *q = newparticle(vec3f(0, 0, 0), vec3f(1, 1, 1), 100, partsparks, 0, 1);
    q->owner = &owner;
    stepparticle(particlerenderers[partsparks], *q, blend, age, o, d, true);
    EXPECT_EQ(o.dist(vec3f(0, 0, 0)), 0);
    setparticlepathhook(nullptr);
}

// A flood of texts (damage numbers from the server) keeps at most the
// limit: the oldest go, their copies with them.
TEST_F(Partfuncs, listrendererlimit)
{
    maxparticles = 10;
    initparticles();
    for(int i = 0; i < 50; i++)
    {
        std::string t = std::to_string(i);
        particletextcopy(vec3f(100, 100, 100), t.c_str(), 2000, 0, 4, 0);
    }
    std::vector<particle *> ts = listed(parttext);
    ASSERT_EQ(ts.size(), 10u);
    EXPECT_EQ(count(parttext), 10);
    for(int i = 0; i < 10; i++) EXPECT_STREQ(ts[i]->text, std::to_string(40 + i).c_str());
    // Drawing removes what faded; the count follows.
    gamemillis += 5000;
    particlestep = true;
    particlerenderers[parttext]->draw();
    EXPECT_EQ(count(parttext), 0);
    EXPECT_FALSE(particlerenderers[parttext]->hasparticles());
}
