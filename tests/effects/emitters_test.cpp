// The particle entities and their emitters: what each kind emits, the
// shapes, the editor's description, the emission step, culling, replay of
// missed time, seeding and the edit-mode names and markers.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <set>
#include <string>

#include "edit/editmode.h"
#include "edit/entedit.h"
#include "effects/emitters.h"
#include "effects/particles/lensflares.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/occlusion.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "shared/strings.h"
#include "shell/clock.h"
#include "world/testworld.h"

namespace
{
    // Stands in for a renderer and keeps every particle it is given, with
    // the real renderer's kind, collide value and box growth.
    struct recorder : partrenderer
    {
        partrenderer *real;
        std::deque<particle> made;

        explicit recorder(partrenderer *real)
            : partrenderer(real->texname, real->texclamp, real->type, real->collide), real(real)
        {
        }
        ~recorder() override { clear(); }
        void clear() override
        {
            for(particle &p : made)
                if(kind() == partkindtext && p.flags & 1) delete[] p.text;
            made.clear();
        }
        particle *addparticle(const vec3f &o, const vec3f &d, int fade, int colour, float size, int gravity) override
        {
            particle p{};
            p.o = o;
            p.d = d;
            p.fade = fade;
            p.gravity = gravity;
            p.millis = gamemillis + particleemitoffset;
            p.color[0] = uchar(colour >> 16);
            p.color[1] = uchar(colour >> 8);
            p.color[2] = uchar(colour);
            p.size = size;
            made.push_back(p);
            return &made.back();
        }
        void draw() override {}
        bool hasparticles() override { return !made.empty(); }
        int countparticles() override { return int(made.size()); }
        void growbounds(vec3f &bbmin, vec3f &bbmax, int &maxfade, const vec3f &o, const vec3f &d, int fade, float size,
                        int gravity) override
        {
            real->growbounds(bbmin, bbmax, maxfade, o, d, fade, size, gravity);
        }
    };

    int colourof(const particle &p) { return p.color[0] << 16 | p.color[1] << 8 | p.color[2]; }

    class Emitters : public TestWorld
    {
    protected:
        recorder *recorders[partrenderercount] = {};
        partrenderer *saved[partrenderercount] = {};
        int savedmillis = 0;
        physobj *savedcamera = nullptr;
        physobj camera;
        vec4f savedplanes[frustumplanecount];
        float savedfog = 0;
        const vec3f at = vec3f(500, 500, 500);

        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            savedmillis = gamemillis;
            savedcamera = curcamera;
            camera.pos = at + vec3f(0, -20, 0);
            curcamera = &camera;
            gamemillis = 10000;
            for(int k = 0; k < frustumplanecount; k++) savedplanes[k] = frustumplanes[k];
            savedfog = fogdistance;
            showall();
            for(int i = 0; i < partrenderercount; i++)
            {
                saved[i] = particlerenderers[i];
                recorders[i] = new recorder(saved[i]);
                particlerenderers[i] = recorders[i];
            }
            clearemitters();
        }
        void TearDown() override
        {
            clearemitters();
            for(int i = 0; i < partrenderercount; i++)
            {
                particlerenderers[i] = saved[i];
                delete recorders[i];
            }
            for(int k = 0; k < frustumplanecount; k++) frustumplanes[k] = savedplanes[k];
            fogdistance = savedfog;
            gamemillis = savedmillis;
            curcamera = savedcamera;
            canemit = false;
            editmode = false;
            selectedents.shrink(0);
            particleemitoffset = 0;
            seedingemitter = nullptr;
            emitmillis = 17;
            showparticles = cullparticles = replayparticles = 1;
            seedparticles = 3000;
            setvar("water3fallcolour", 0);
            setvar("water4colour", 0x144650);
            setvar("water4fallcolour", 0);
            TestWorld::TearDown();
        }
        // Every sphere in view, or every one outside the left plane.
        void showall()
        {
            for(vec4f &p : frustumplanes) p = vec4f(0, 0, 0, 0);
            fogdistance = 1e6f;
        }
        void hideall() { frustumplanes[frustumleft] = vec4f(0, 0, 0, -1e7f); }
        std::deque<particle> &made(int type) { return recorders[type]->made; }
        void forget()
        {
            for(recorder *r : recorders) r->clear();
        }
        int total()
        {
            int n = 0;
            for(recorder *r : recorders) n += r->countparticles();
            return n;
        }
        worldent &particleent(int a1, int a2 = 0, int a3 = 0, int a4 = 0, int a5 = 0, const vec3f *o = nullptr)
        {
            int i = addent(entparticles, o ? *o : at, a1, a2, a3);
            worldents[i]->attr4 = short(a4);
            worldents[i]->attr5 = short(a5);
            return *worldents[i];
        }
    };
}

// Fire with every attribute 0: radius 1.5, height 0.5, its own colour, and
// the smoke 2 units above.
TEST_F(Emitters, firewithzeroattributes)
{
    canemit = true;
    makeparticles(particleent(0));
    ASSERT_EQ(made(partflame).size(), 3u);
    for(const particle &p : made(partflame))
    {
        EXPECT_EQ(colourof(p), 0x903020);
        EXPECT_FLOAT_EQ(p.size, 1.0f) << "min(radius, height) x 2";
        EXPECT_LE(std::fabs(p.o.x - at.x), 1.5f);
        EXPECT_LE(std::fabs(p.o.y - at.y), 1.5f);
        EXPECT_EQ(p.o.z, at.z);
        EXPECT_EQ(p.gravity, -15);
    }
    ASSERT_EQ(made(partsmoke).size(), 1u);
    EXPECT_EQ(made(partsmoke)[0].o.z, at.z + 2);
    EXPECT_EQ(colourof(made(partsmoke)[0]), 0x303020);
    // Between emission steps a fire makes nothing.
    forget();
    canemit = false;
    makeparticles(particleent(0));
    EXPECT_EQ(total(), 0);
}

// A fountain's own colour, or that of a water variant (its fall colour, or
// the water colour when the fall colour is black); variants past the last
// take the last.
TEST_F(Emitters, fountainvariants)
{
    setvar("water3fallcolour", 0x112233);
    setvar("water4colour", 0x445566);
    setvar("water4fallcolour", 0);
    struct row
    {
        const char *what;
        int attr3, colour;
    } rows[] = {
        {"its own 12-bit colour", 0x00F, 0x0F0FFF},
        {"variant 0: the water colour (no fall colour)", 0, 0x144650},
        {"variant 2: its fall colour", -2, 0x112233},
        {"-9: the last variant, fall colour black", -9, 0x445566},
    };
    canemit = true;
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        forget();
        makeparticles(particleent(2, 0, r.attr3));
        ASSERT_EQ(made(partstreak1).size(), 4u);
        for(const particle &p : made(partstreak1))
        {
            EXPECT_EQ(colourof(p), r.colour);
            EXPECT_FLOAT_EQ(p.size, 0.6f);
            EXPECT_EQ(p.gravity, 2);
            EXPECT_GE(p.o.z, at.z);
            EXPECT_LT(p.o.z, at.z + 10) << "up to 9 units along +z";
        }
    }
}

// Beams and single particles: the end point along the attribute's axis, the
// kind's renderer, size and gravity.
TEST_F(Emitters, singlebeamkinds)
{
    struct row
    {
        const char *what;
        int attr1, attr2, attr3, type;
        vec3f end;
        float size;
        int gravity;
    } rows[] = {
        {"lightning: a 50-unit bolt along +y", 7, 2, 49, partlightning, vec3f(0, 50, 0), 1.0f, 0},
        {"tape along +z", 4, 0, 9, partstreak, vec3f(0, 0, 10), 0.28f, 0},
        {"steam along +x", 9, 1, 4, partsteam, vec3f(5, 0, 0), 2.4f, -20},
        {"trail along -z", 10, 3, 0, partstreak1, vec3f(0, 0, -1), 0.6f, 2},
        {"snow along -x", 13, 4, 19, partsnow, vec3f(-20, 0, 0), 0.5f, 20},
        {"-y; a negative length counts as 0", 7, 5, -30, partlightning, vec3f(0, 0, 0), 1.0f, 0},
        {"a negative direction still picks an axis", 7, -1, 9, partlightning, vec3f(0, -10, 0), 1.0f, 0},
    };
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        forget();
        makeparticles(particleent(r.attr1, r.attr2, r.attr3, 0xF80));
        ASSERT_EQ(made(r.type).size(), 1u);
        const particle &p = made(r.type)[0];
        EXPECT_EQ(p.o, at);
        EXPECT_EQ(p.d, at + r.end);
        EXPECT_EQ(p.fade, 1);
        EXPECT_EQ(colourof(p), 0xFF8F0F);
        EXPECT_FLOAT_EQ(p.size, r.size);
        EXPECT_EQ(p.gravity, r.gravity);
        EXPECT_EQ(total(), 1);
    }
}

// Fireballs, meters and kinds that have no effect of their own.
TEST_F(Emitters, fireballsmetersandunknownkinds)
{
    makeparticles(particleent(3, 7, 0xF00));
    ASSERT_EQ(made(partexplosion).size(), 1u);
    EXPECT_FLOAT_EQ(made(partexplosion)[0].growth, 8);
    EXPECT_EQ(colourof(made(partexplosion)[0]), 0xFF0F0F);

    struct row
    {
        int attr1, progress, type, shown;
    } meters[] = {{5, 40, partmeter, 40}, {6, 150, partmetervs, 100}, {5, -5, partmeter, 0}};
    for(const row &r : meters)
    {
        forget();
        makeparticles(particleent(r.attr1, r.progress, 0x0F0, 0x00F));
        ASSERT_EQ(made(r.type).size(), 1u) << r.attr1;
        const particle &m = made(r.type)[0];
        EXPECT_EQ(colourof(m), 0x0FFF0F);
        EXPECT_EQ(m.meter[0] << 16 | m.meter[1] << 8 | m.meter[2], 0x0F0FFF);
        EXPECT_EQ(m.meter[3], r.shown);
    }

    // An unknown kind names itself outside edit mode, and says nothing in it.
    forget();
    makeparticles(particleent(20));
    ASSERT_EQ(made(parttext).size(), 1u);
    EXPECT_STREQ(made(parttext)[0].text, "particles 20?");
    EXPECT_EQ(colourof(made(parttext)[0]), 0x6496FF);
    EXPECT_EQ(made(parttext)[0].fade, 1);
    forget();
    editmode = true;
    makeparticles(particleent(20));
    EXPECT_EQ(total(), 0);
}

// Shapes, read on the lightning renderer, whose particles keep both points.
TEST_F(Emitters, shapes)
{
    canemit = true;
    const float r = 16;
    struct row
    {
        const char *what;
        int dir;
        float fromcentre, tocentre;  // distance of each point from p; -1 unchecked
    } rows[] = {
        {"circle", 2, 0, r},
        {"sphere", 21, 0, r},
        {"sphere reversed: from the surface to the centre", 21 | 32, r, 0},
        {"shape 27 at the entity", 27, 0, 0},
        {"shape 28 at the entity", 28, 0, 0},
        {"shape 29 at the entity", 29, 0, 0},
        {"shape 30 at the entity", 30, 0, 0},
        {"shape 31 at the entity", 31, 0, 0},
        {"31 reversed is still the point", 31 | 32, 0, 0},
    };
    for(const row &t : rows)
    {
        SCOPED_TRACE(t.what);
        forget();
        regularshape(partlightning, int(r), 0xFFFFFF, t.dir, 100, at, 1, 0);
        ASSERT_EQ(made(partlightning).size(), 5u);
        for(const particle &p : made(partlightning))
        {
            EXPECT_NEAR(p.o.dist(at), t.fromcentre, 1e-3f);
            EXPECT_NEAR(p.d.dist(at), t.tocentre, 1e-3f);
            EXPECT_GE(p.fade, 1);
            EXPECT_LE(p.fade, 300);
        }
    }
    // A cylinder about z runs from r below the ring to r above it.
    forget();
    regularshape(partlightning, int(r), 0, 3, 100, at, 1, 0);
    for(const particle &p : made(partlightning))
    {
        EXPECT_NEAR(p.o.z, at.z - r, 1e-3f);
        EXPECT_NEAR(p.d.z, at.z + r, 1e-3f);
        EXPECT_NEAR(vec3f(p.d.x, p.d.y, at.z).dist(at), r, 1e-3f);
    }
    // Other renderers get a velocity of length 200 along the shape, or none
    // where both points are the same.
    forget();
    regularshape(partsparks, int(r), 0, 21 | 32, 100, at, 1, 0);
    regularshape(partsparks, int(r), 0, 30, 100, at, 1, 0);
    ASSERT_EQ(made(partsparks).size(), 10u);
    for(int i = 0; i < 5; i++)
    {
        const particle &p = made(partsparks)[i];
        EXPECT_NEAR(p.d.magnitude(), 200, 1e-2f);
        EXPECT_LT((p.o + p.d.normalized() * r).dist(at), 1e-2f) << "towards the centre";
        EXPECT_TRUE(made(partsparks)[5 + i].d.iszero());
    }
    // Thinning: near the camera every particle stays; far off nearly none.
    forget();
    for(int i = 0; i < 40; i++) regularshape(partlightning, 4, 0, 27 | 64, 100, at, 1, 0);
    EXPECT_EQ(made(partlightning).size(), 200u);
    forget();
    camera.pos = at + vec3f(float(maxparticledistance) * 2, 0, 0);
    for(int i = 0; i < 40; i++) regularshape(partlightning, 4, 0, 27 | 64, 100, at, 1, 0);
    EXPECT_LT(made(partlightning).size(), 3u);
    // Between emission steps no shape is made.
    forget();
    canemit = false;
    regularshape(partlightning, 4, 0, 27, 100, at, 1, 0);
    EXPECT_EQ(total(), 0);
}

// The editor's description: colours in hex where the kind has them; false
// for kinds without a form of their own.
TEST_F(Emitters, describeparticleentity)
{
    struct row
    {
        int a1, a2, a3, a4, a5;
        const char *text;  // null: no form of its own
    } rows[] = {
        {0, 150, 50, 0x789, 3, "particles 0 150 50 0x789 3"},
        {4, 300, 9, 0xF, -2, "particles 4 300 9 0x00F -2"},
        {13, 0, 0, -1, 0, "particles 13 0 0 0xFFFF 0"},
        {8, 1, 2, 0xABC, 4, "particles 8 1 2 0xABC 4"},
        {3, 10, 0xF00, 4, 5, "particles 3 10 0xF00 4 5"},
        {5, 50, 0xF00, 0x0F0, 7, "particles 5 50 0xF00 0x0F0 7"},
        {6, 50, 1, 2, 0, "particles 6 50 0x001 0x002 0"},
        {1, 1, 2, 3, 4, nullptr},
        {2, 1, 2, 3, 4, nullptr},
        {32, 255, 0, 0, 0, nullptr},
        {20, 0, 0, 0, 0, nullptr},
    };
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.a1);
        worldent &e = particleent(r.a1, r.a2, r.a3, r.a4, r.a5);
        char buf[260] = "unchanged";
        EXPECT_EQ(describeparticleentity(e, buf), r.text != nullptr);
        if(r.text)
        {
            EXPECT_STREQ(buf, r.text);
        }
        // The editor's entity text uses it, and its plain form otherwise.
        char shown[260];
        formatentity(e, shown, sizeof(shown));
        std::string plain = "particles " + std::to_string(r.a1) + " " + std::to_string(r.a2) + " " +
                            std::to_string(r.a3) + " " + std::to_string(r.a4) + " " + std::to_string(r.a5);
        EXPECT_STREQ(shown, r.text ? r.text : plain.c_str());
    }
}

// The emission step: one per step however long the frame, its time kept on
// a multiple of emitmillis; none while minimised.
TEST_F(Emitters, emissionstep)
{
    particleent(11, 100, 100, 0xFFF);  // a flame: 3 particles a step
    struct row
    {
        int advance;
        bool emits;
    } frames[] = {{0, true}, {40, true}, {10, false}, {4, true}, {16, false}, {1, true}, {1000, true}};
    gamemillis = 1000;
    for(const row &f : frames)
    {
        gamemillis += f.advance;
        forget();
        updateparticles();
        EXPECT_EQ(canemit, f.emits) << gamemillis;
        EXPECT_EQ(made(partflame).size(), f.emits ? 3u : 0u) << gamemillis;
    }
    // After the 40 ms frame at 1040 the step began at 1037 (1040 - 1040 % 17):
    // 1050 is too early, 1054 is the next step.
    minimized = true;
    gamemillis += 100;
    updateparticles();
    minimized = false;
    EXPECT_FALSE(canemit);
}

// Culling and replay: an emitter hidden for a while replays the time it
// missed, up to its longest fade, when it comes back into view; one that
// was only too far away does not.
TEST_F(Emitters, replayofculledtime)
{
    // Shaped tape particles with fades of 1..30000 ms: nearly every step
    // leaves a particle with its own start time.
    particleent(4, 256 + 27, 0, 0xFFF, 10000);
    struct row
    {
        const char *what;
        bool far, hide, replay;
        int maxfade, steps;
    } rows[] = {
        {"hidden 2 s, longest fade 1000: 59 steps from 1000 ms back", false, true, true, 1000, 59},
        {"hidden, then too far away for the last second: nothing to replay", true, true, true, 1000, 0},
        {"replay off", false, true, false, 1000, 0},
        {"a longest fade of 5 or less", false, true, true, 5, 0},
        {"never hidden", false, false, true, 1000, 0},
    };
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        replayparticles = r.replay;
        gamemillis = 10000;
        showall();
        camera.pos = at + vec3f(0, -20, 0);
        seedemitters();
        ASSERT_EQ(emitters.length, 1);
        emitters[0].maxfade = r.maxfade;
        updateparticles();
        for(int t = 40; t <= 2000; t += 40)
        {
            gamemillis = 10000 + t;
            bool far = r.far && t > 1000;
            if(r.hide && !far) hideall();
            if(far) camera.pos = at + vec3f(0, float(maxparticledistance) + 100, 0);
            updateparticles();
        }
        showall();
        camera.pos = at + vec3f(0, -20, 0);
        forget();
        gamemillis = 12040;
        updateparticles();
        std::set<int> starts;
        for(const particle &p : made(partstreak)) starts.insert(p.millis);
        EXPECT_EQ(starts.count(gamemillis), 1u) << "the step of this frame";
        starts.erase(gamemillis);
        EXPECT_EQ(int(starts.size()), r.steps);
        if(r.steps)
        {
            EXPECT_EQ(*starts.begin(), gamemillis - r.maxfade);
            EXPECT_EQ(*starts.rbegin(), gamemillis - r.maxfade + 17 * (r.steps - 1));
            for(const particle &p : made(partstreak)) EXPECT_GE(p.millis + p.fade, gamemillis) << "already faded";
        }
    }
}

// Seeding measures each emitter without making particles; seedparticles 0
// measures none, and an unmeasured emitter is never culled; 1..9 still
// ends.
TEST_F(Emitters, seeding)
{
    particleent(7, 2, 49, 0xFFF);  // a 50-unit bolt along +y
    struct row
    {
        int seed;
        bool measured;
    } rows[] = {{3000, true}, {5, true}, {1, true}, {0, false}};
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.seed);
        seedparticles = r.seed;
        forget();
        seedemitters();
        EXPECT_EQ(total(), 0) << "seeding only measures";
        ASSERT_EQ(emitters.length, 1);
        const particleemitter &em = emitters[0];
        EXPECT_EQ(em.lastemit, -r.seed);
        if(r.measured)
        {
            EXPECT_EQ(em.maxfade, 1);
            EXPECT_NEAR(em.centre.dist(at + vec3f(0, 25, 0)), 0, 1e-3f);
            EXPECT_GE(em.radius, 25);
            EXPECT_LE(em.cullmin.y, int(at.y) - 1);
            EXPECT_GE(em.cullmax.y, int(at.y) + 51);
        }
        else EXPECT_EQ(em.maxfade, -1);
        // Hidden from view: a measured emitter is skipped, an unmeasured one
        // runs.
        hideall();
        gamemillis += 100;
        updateparticles();
        showall();
        EXPECT_EQ(made(partlightning).size(), r.measured ? 0u : 1u);
    }
}

// The list follows the entities: an entity change empties it and the next
// frame rebuilds it; in edit mode names and markers show, and emitters run
// only with showparticles.
TEST_F(Emitters, entitychangesandeditmode)
{
    particleent(7, 2, 9);
    int light = addent(entlight, at + vec3f(5, 0, 0), 100);
    updateparticles();
    ASSERT_EQ(emitters.length, 1);
    int second = addent(entparticles, at + vec3f(0, 5, 0), 7, 2, 9);
    updateentlinksat(1, second);
    EXPECT_TRUE(emittersrebuild);
    EXPECT_EQ(emitters.length, 0);
    forget();
    updateparticles();
    EXPECT_EQ(emitters.length, 2);
    EXPECT_EQ(made(partlightning).size(), 2u);

    editmode = true;
    selectedents.add(light);
    struct row
    {
        int showparticles;
        size_t bolts;
    } rows[] = {{1, 2}, {0, 0}};
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.showparticles);
        showparticles = r.showparticles;
        forget();
        gamemillis += 100;
        updateparticles();
        EXPECT_EQ(made(partlightning).size(), r.bolts);
        // Every entity named in green, the selected light also in orange.
        std::multiset<std::string> names;
        int orange = 0;
        for(const particle &p : made(parttext))
        {
            names.insert(p.text);
            if(colourof(p) == 0xFF4B19) orange++;
            else EXPECT_EQ(colourof(p), 0x1EC850);
        }
        EXPECT_EQ(names, (std::multiset<std::string>{"light", "light", "particles", "particles"}));
        EXPECT_EQ(orange, 1);
        EXPECT_EQ(made(partglow).size(), 6u) << "two marker particles an entity";
    }
}

// Flare entities reach the flare list through the frame: 34 and 35 are
// sun-like, the odd ones sparkle, the colour is the low bytes of attributes
// 2..4; the list starts empty every frame and measuring adds none.
TEST_F(Emitters, flareentities)
{
    vec3f savedviewdir = viewdir;
    viewdir = vec3f(0, 1, 0);
    for(int kind = 32; kind <= 35; kind++)
    {
        worldent &e = particleent(kind, 0x1C8, 10, 20);
        e.o = at + vec3f(0, float(kind - 32), 0);  // all on the view axis
    }
    seedemitters();
    EXPECT_EQ(lensflares.countparticles(), 0) << "measuring made flares";
    for(int frame = 0; frame < 2; frame++)
    {
        gamemillis += 20;
        updateparticles();
        ASSERT_EQ(lensflares.countparticles(), 4);
    }
    for(int i = 0; i < 4; i++)
    {
        const flare &f = lensflares.flares[i];
        int kind = 32 + int(std::lround(f.o.y - at.y));
        SCOPED_TRACE(kind);
        EXPECT_EQ(f.sparkle, (kind & 1) == 1);
        EXPECT_EQ(f.color[0], 0xC8);
        EXPECT_EQ(f.color[1], 10);
        EXPECT_EQ(f.color[2], 20);
        // Sun-like flares grow with their distance; the others have the
        // fixed size.
        EXPECT_FLOAT_EQ(f.size, kind >= 34 ? f.o.dist(camera.pos) * float(flaresize) * 0.01f : float(flaresize) * 0.2f);
    }
    viewdir = savedviewdir;
}
