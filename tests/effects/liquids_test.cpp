// Water and lava: colour settings, the shader choice, the level of detail and
// wave mesh, the water-plane records and the grouping of water tops.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "effects/liquids.h"
#include "effects/materials.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/occlusion.h"
#include "render/geometry.h"
#include "render/va.h"
#include "script/script.h"
#include "world/octree.h"
#include "world/solidcube.h"
#include "world/testworld.h"

namespace
{
    // Checks the liquid code from its settings down to the finished surfaces, mostly by filling
    // plain structures and comparing results with values worked out by hand. Settings, camera and
    // reflection records are globals, so tests and fixtures save what they change or reset it
    // before use. WaterRecords feeds surfaces to addreflection and looks at the records they
    // claim, and WaterVisibility builds on it to attach occlusion queries. MaterialSetup collects
    // surfaces in a vertex array inside a small test world and lets setupmaterials fill in depth,
    // light, runs and ends.
    std::string bytes(const uchar *c)
    {
        char s[16];
        snprintf(s, sizeof(s), "%02X%02X%02X", c[0], c[1], c[2]);
        return s;
    }

    TEST(LiquidColours, ZeroTakesTheDefaultButFallColoursStayZero)
    {
        initargidents();
        setvar("watercolour", 0x102030);
        EXPECT_EQ(bytes(getwatercolour(0)), "102030");
        setvar("watercolour", 0);
        EXPECT_EQ(bytes(getwatercolour(0)), "144650");
        setvar("lava3colour", 0x010203);
        // The setting names count from 1 and the index from 0, so lava3colour is index 2. Index 0
        // keeps its own default meanwhile, as the variants do not share a value.
        EXPECT_EQ(bytes(getlavacolour(2)), "010203");
        EXPECT_EQ(bytes(getlavacolour(0)), "FF4000");
        setvar("lava3colour", 0);
        EXPECT_EQ(bytes(getlavacolour(2)), "FF4000");
        setvar("waterfallcolour", 0x0000FF);
        EXPECT_EQ(bytes(getwaterfallcolour(0)), "0000FF");
        setvar("waterfallcolour", 0);
        EXPECT_EQ(bytes(getwaterfallcolour(0)), "000000");
        // The variant index is the material's low two bits.
        setvar("water2fog", 77);
        // 0x04 | 1 has the low bits 1 and reads water2fog; plain 0x04 has 0 and reads the first
        // variant, still at 150.
        EXPECT_EQ(getwaterfog(0x04 | 1), 77);
        EXPECT_EQ(getwaterfog(0x04), 150);
        setvar("water2fog", 150);
    }

    TEST(WaterShaders, ChoiceOverEverySetting)
    {
        struct row
        {
            // Refraction wins over reflection when both are on, and fade matters only together
            // with refraction. The environment map counts only while reflection is off: 1,1,0,1
            // gives waterrefract, but 0,1,0,1 gives waterenvrefract. The glare pass and target 2
            // override all four settings and have no shader for the underside.
            int reflect, refract, fade, env;
            bool glare;
            int target;
            const char *main, *under;
        } rows[] = {
            {0, 0, 0, 0, false, 0, "water", "underwater"},
            {1, 0, 0, 0, false, 0, "waterreflect", "underwater"},
            {0, 1, 0, 0, false, 0, "waterrefract", "underwaterrefract"},
            {0, 1, 1, 0, false, 0, "waterfade", "underwaterfade"},
            {1, 1, 1, 0, false, 0, "waterfade", "underwaterfade"},
            {1, 1, 0, 1, false, 0, "waterrefract", "underwaterrefract"},
            {1, 0, 1, 1, false, 0, "waterreflect", "underwater"},
            {0, 0, 0, 1, false, 0, "waterenv", "underwater"},
            {0, 0, 1, 1, false, 0, "waterenv", "underwater"},
            {0, 1, 0, 1, false, 0, "waterenvrefract", "underwaterrefract"},
            {0, 1, 1, 1, false, 0, "waterenvfade", "underwaterfade"},
            {1, 1, 1, 1, true, 0, "waterglare", nullptr},
            {1, 1, 1, 1, false, 2, "notexture", nullptr},
        };
        int saved[4] = {waterreflect, waterrefract, waterfade, waterenvmap};
        for(const row &r : rows)
        {
            waterreflect = r.reflect;
            waterrefract = r.refract;
            waterfade = r.fade;
            waterenvmap = r.env;
            watershadernames n = choosewatershaders(r.glare, r.target);
            SCOPED_TRACE(testing::Message() << r.reflect << r.refract << r.fade << r.env << r.glare << r.target);
            EXPECT_STREQ(n.main, r.main);
            if(r.under) EXPECT_STREQ(n.under, r.under);
            else EXPECT_EQ(n.under, nullptr);
        }
        waterreflect = saved[0];
        waterrefract = saved[1];
        waterfade = saved[2];
        waterenvmap = saved[3];
    }

    class WaterCamera : public testing::Test
    {
    protected:
        // The global curcamera points at this member during a test, so TearDown must put the old
        // pointer back before the fixture goes away.
        physobj camera, *savedcamera = nullptr;
        int savedlod = 0, savedsubdiv = 0;
        void SetUp() override
        {
            savedcamera = curcamera;
            curcamera = &camera;
            savedlod = waterlod;
            savedsubdiv = watersubdiv;
        }
        void TearDown() override
        {
            curcamera = savedcamera;
            waterlod = savedlod;
            watersubdiv = savedsubdiv;
        }
    };

    TEST_F(WaterCamera, LevelOfDetailSteps)
    {
        // The step is 1 << (distance / (32 << lod) + subdiv). With lod 1 and subdiv 2, a height of
        // 40 gives 40 / 64 = 0 and a step of 4, while 140 gives 2 and a step of 16. In the last
        // row the level runs into the tens of thousands, more than an int can be shifted by, so
        // INT_MAX stands for one undivided block.
        struct row
        {
            vec3f camera;
            int x, y, z, size, lod, subdiv, step;
        } rows[] = {
            // Above the block: the height difference alone counts.
            {vec3f(10, 10, 100), 0, 0, 60, 64, 1, 2, 1 << (40 / 64 + 2)},
            {vec3f(10, 10, 200), 0, 0, 60, 64, 1, 2, 1 << (140 / 64 + 2)},
            {vec3f(10, 10, 200), 0, 0, 60, 64, 0, 0, 1 << (140 / 32)},
            // Beside a large block: closer than nothing is level 0.
            {vec3f(-1, 256, 60), 0, 0, 60, 512, 0, 0, 1},
            // Far away: no tessellation at all.
            {vec3f(1e6f, 1e6f, 60), 0, 0, 60, 64, 0, 3, INT_MAX},
        };
        for(const row &r : rows)
        {
            camera.pos = r.camera;
            waterlod = r.lod;
            watersubdiv = r.subdiv;
            EXPECT_EQ(calcwatersubdiv(r.x, r.y, r.z, r.size), r.step) << r.camera.x << " " << r.camera.z;
        }
    }

    TEST(WaterWaves, BorderStillAtStartAndWavesBounded)
    {
        // At time 0 every border point sits at the surface.
        for(int i = 0; i <= 64; i += 8)
        {
            // The surface lies 1.1 below the block's top, so 60 becomes 58.9. This walks the edge
            // at y 0 and the next line the edge at x 64, with different steps, because
            // neighbouring blocks of unequal detail must meet there without a gap.
            EXPECT_NEAR(waterwaveheight(float(i), 0, 0, 0, 60, 64, 4, 0), 58.9f, 1e-4f);
            EXPECT_NEAR(waterwaveheight(64, float(i), 0, 0, 60, 64, 8, 0), 58.9f, 1e-4f);
        }
        float lo = 1e9f, hi = -1e9f;
        for(int millis = 0; millis < 20000; millis += 333)
            for(int x = 0; x <= 64; x += 4)
                for(int y = 0; y <= 64; y += 4)
                {
                    float z = waterwaveheight(float(x), float(y), 0, 0, 60, 64, 4, millis);
                    lo = std::min(lo, z);
                    hi = std::max(hi, z);
                }
        // The waves swing at most 0.4 to either side of 58.9; the extra 1e-4 allows for float
        // rounding.
        EXPECT_GE(lo, 58.9f - 0.4f - 1e-4f);
        EXPECT_LE(hi, 58.9f + 0.4f + 1e-4f);
        EXPECT_GT(hi - lo, 0.3f);   // it does wave
    }

    class WaterRecords : public testing::Test
    {
    protected:
        materialsurface surfs[20];
        int savedtarget = 0;
        // The minimap's view: records are claimed without making textures,
        // so no GL is needed.
        void SetUp() override
        {
            savedtarget = viewtarget;
            viewtarget = 2;
            // The records outlive a test and keep pointers to its surfaces, so the lists are
            // emptied and the ages zeroed here before anything new is added.
            cleanreflections();
            for(waterreflection &r : reflections)
            {
                r.age = 0;
                r.surfaces.shrink(0);
            }
            nreflections = 0;
            memset(static_cast<void *>(surfs), 0, sizeof(surfs));
            for(int i = 0; i < 20; i++)
            {
                surfs[i].orient = 5;
                surfs[i].material = 0x04;
                // Each surface gets its own height, 8 to 160, and therefore its own plane;
                // recordof can then find a record by height alone.
                surfs[i].origin = ivec3(0, 0, 8 * (i + 1));
                surfs[i].usize = surfs[i].vsize = 8;
                surfs[i].waterdepth = short(i);
            }
        }
        void TearDown() override { viewtarget = savedtarget; }
        // The frame's ageing, as `queryreflections` does after gathering.
        void endframe()
        {
            for(waterreflection &r : reflections) r.age++;
        }
        // Looks at the height and not at the material, so with two variants at one height it
        // returns the first record found, or -1 if there is none.
        int recordof(int height)
        {
            for(int i = 0; i < maxreflections; i++)
                if(reflections[i].height == height) return i;
            return -1;
        }
    };

    TEST_F(WaterRecords, SeventeenthPlaneGetsNoneAndSamePlaneJoins)
    {
        // The planes at heights 8 to 128 take the 16 records; the one at 136 finds none free,
        // since none of them is older than this frame.
        for(int i = 0; i < 17; i++) addreflection(&surfs[i]);
        EXPECT_EQ(nreflections, 16);
        EXPECT_EQ(recordof(surfs[16].origin.z), -1);
        // A second surface of a claimed plane joins its record and raises the depth.
        materialsurface more = surfs[3];
        // 99 is more than the 3 this plane was claimed with, and the record keeps the greater
        // depth.
        more.waterdepth = 99;
        addreflection(&more);
        int r = recordof(surfs[3].origin.z);
        ASSERT_GE(r, 0);
        EXPECT_EQ(reflections[r].surfaces.length, 2);
        EXPECT_EQ(reflections[r].depth, 99);
        EXPECT_EQ(nreflections, 16);
        // Another variant at the same height is a different plane.
        materialsurface other = surfs[3];
        other.material = 0x05;
        // With the table full this surface gets no record of its own either, and it must not slip
        // into the one at its height.
        addreflection(&other);
        EXPECT_EQ(reflections[r].surfaces.length, 2);
    }

    TEST_F(WaterRecords, OldestIsRecycled)
    {
        // The emptied table is filled in order, so plane 0 sits in record 0, the slot expected to
        // be reused below.
        for(int i = 0; i < 16; i++) addreflection(&surfs[i]);
        endframe();
        // Next frame only planes 1..15 are seen; plane 0 ages.
        nreflections = 0;
        for(int i = 1; i < 16; i++) addreflection(&surfs[i]);
        endframe();
        nreflections = 0;
        for(int i = 1; i < 16; i++) addreflection(&surfs[i]);
        // Plane 0 has been through two endframe calls since it was last added, the others through
        // one, so its record is the oldest and gives way.
        addreflection(&surfs[16]);
        EXPECT_EQ(recordof(surfs[0].origin.z), -1);
        int r = recordof(surfs[16].origin.z);
        ASSERT_GE(r, 0);
        EXPECT_EQ(r, 0);
        // A query left from the former plane would decide the visibility of the new one, so a
        // recycled record starts without it.
        EXPECT_EQ(reflections[r].prevquery, nullptr);
        EXPECT_EQ(nreflections, 16);
    }

    TEST_F(WaterRecords, UnqueriedRecordIsVisible)
    {
        addreflection(&surfs[0]);
        // Without a query nothing is known about the plane, and the unknown must count as visible
        // or the water would lose its reflection.
        EXPECT_TRUE(reflectionvisible(reflections[0]));
    }

    TEST(WaterGroups, TopsJoinOnSharedEdgesOnly)
    {
        // For an upward top usize runs along x and vsize along y. The structure is zeroed first so
        // that fields not set here have a known value.
        auto top = [](int material, int x, int y, int z, int usize, int vsize) {
            materialsurface m;
            memset(static_cast<void *>(&m), 0, sizeof(m));
            m.orient = 5;
            m.material = ushort(material);
            m.origin = ivec3(x, y, z);
            m.usize = ushort(usize);
            m.vsize = ushort(vsize);
            return m;
        };
        struct row
        {
            materialsurface a, b;
            bool join;
        } rows[] = {
            {top(4, 0, 0, 64, 16, 16), top(4, 16, 0, 64, 16, 16), true},    // side by side in x
            {top(4, 0, 0, 64, 16, 16), top(4, 8, 16, 64, 16, 16), true},    // in y, overlapping half
            {top(4, 0, 0, 64, 16, 16), top(4, 16, 16, 64, 16, 16), false},  // corner only
            {top(4, 0, 0, 64, 16, 16), top(5, 16, 0, 64, 16, 16), false},   // another variant
            {top(4, 0, 0, 64, 16, 16), top(4, 16, 0, 48, 16, 16), false},   // another height
            {top(4, 0, 0, 64, 16, 16), top(4, 32, 0, 64, 16, 16), false},   // a gap
        };
        for(const row &r : rows)
        {
            EXPECT_EQ(watertopsjoin(r.a, r.b), r.join) << r.b.origin.x << "," << r.b.origin.y;
            // Joining must not depend on which of the two surfaces comes first.
            EXPECT_EQ(watertopsjoin(r.b, r.a), r.join);
        }
    }

    TEST(WaterGroups, UnionFindJoinsChains)
    {
        matunionfind uf;
        uf.unite(0, 1);
        uf.unite(2, 3);
        EXPECT_NE(uf.find(0), uf.find(2));
        // One link between members of two sets merges the sets whole: 0 and 2 were never united
        // directly, yet now share a root.
        uf.unite(1, 3);
        for(int i = 0; i < 4; i++) EXPECT_EQ(uf.find(i), uf.find(0));
        uf.unite(5, 5);
        // The nodes grow to the highest index named, here 5 + 1. Index 4 was never named and is a
        // set of its own.
        EXPECT_EQ(uf.nodes.length, 6);
        EXPECT_EQ(uf.find(4), 4);
        EXPECT_EQ(uf.find(5), 5);
    }
}

namespace
{
    TEST(WaterTextures, SideIsHalvedToTheLimit)
    {
        // The first argument is a power of two: 1 << 10 = 1024 is halved once to fit 512, 1 << 8 =
        // 256 already fits, and 1 << 6 = 64 is halved twice to reach 16.
        EXPECT_EQ(reflecttexside(10, 512), 512);
        EXPECT_EQ(reflecttexside(8, 512), 256);
        EXPECT_EQ(reflecttexside(10, 2048), 1024);
        EXPECT_EQ(reflecttexside(6, 16), 16);
    }

    TEST(WaterPasses, RingOrderRefreshesEveryPlaneInTurn)
    {
        bool seen[maxreflections] = {};
        seen[2] = seen[5] = seen[9] = true;
        int order[maxreflections];
        int last = 0;
        std::string frames;
        for(int frame = 0; frame < 4; frame++)
        {
            // The search starts after last and wraps round. After 2 and 5 the next frame takes 9
            // and then 2 again, so with three planes and two passes none waits more than one
            // frame.
            int n = pickreflections(last, 2, seen, order);
            ASSERT_EQ(n, 2);
            for(int i = 0; i < n; i++) frames += std::to_string(order[i]) + " ";
            // The last plane drawn has to be handed to the next call; with a fixed start the same
            // two planes would be picked each time and 9 never.
            last = order[n - 1];
            frames += "| ";
        }
        EXPECT_EQ(frames, "2 5 | 9 2 | 5 9 | 2 5 | ");
        // Never more than the planes there are, and none without any.
        EXPECT_EQ(pickreflections(0, 8, seen, order), 3);
        bool none[maxreflections] = {};
        EXPECT_EQ(pickreflections(7, 8, none, order), 0);
    }

    class WaterVisibility : public WaterRecords
    {
    protected:
        int savedoqwater = 0, savedoqfrags = 0;
        occlusionquery now, before;
        void SetUp() override
        {
            WaterRecords::SetUp();
            savedoqwater = oqwater;
            savedoqfrags = oqfrags;
            // With a limit of 8 fragments, the 0 and 100 used in the rows fall clearly on the
            // hidden and the seen side.
            oqfrags = 8;
        }
        void TearDown() override
        {
            oqwater = savedoqwater;
            oqfrags = savedoqfrags;
            // The record is global but the queries are members of the fixture, so the pointers
            // must go before the fixture does.
            reflections[0].query = reflections[0].prevquery = nullptr;
            WaterRecords::TearDown();
        }
    };

    TEST_F(WaterVisibility, HiddenNeedsBothFramesToAgree)
    {
        waterreflection &r = reflections[0];
        struct row
        {
            int oq, nowfragments, beforefragments;   // -2: no query
            bool visible;
        } rows[] = {
            {0, 0, 0, true},      // queries off: always seen
            {1, 0, -2, false},    // this frame's verdict alone
            {1, 100, -2, true},
            {2, 0, 0, false},     // both frames hidden
            {2, 0, 100, true},    // last frame saw it
            {2, 100, 0, true},
            {2, -2, 0, true},     // no query this frame (pool full)
        };
        for(const row &c : rows)
        {
            oqwater = c.oq;
            now = occlusionquery();
            before = occlusionquery();
            // A query speaks for a record only while it names that record as its owner, so both
            // must be set for the rows to have an effect.
            now.owner = before.owner = &r;
            now.fragments = c.nowfragments;
            before.fragments = c.beforefragments;
            r.query = c.nowfragments == -2 ? nullptr : &now;
            r.prevquery = c.beforefragments == -2 ? nullptr : &before;
            EXPECT_EQ(reflectionvisible(r), c.visible) << c.oq << " " << c.nowfragments << " " << c.beforefragments;
        }
        // A query taken over by another owner says nothing about this record.
        oqwater = 1;
        now.owner = &reflections[1];
        now.fragments = 0;
        r.query = &now;
        r.prevquery = nullptr;
        EXPECT_TRUE(reflectionvisible(r));
    }

    TEST(WaterScissor, BoundsOfTheSurfacesOnScreen)
    {
        // Camera at the origin looking down -z of eye space; world = eye.
        mat4f proj;
        // With a 90 degree view the half width seen at distance 100 is 100. The small surface
        // reaches 10 to either side, about -0.1 to 0.1 on screen, which is roughly pixels 115 to
        // 141 of 256 and well inside the bounds checked below.
        proj.perspective(90, 1, 1, 1000);
        waterreflection r;
        materialsurface m;
        memset(static_cast<void *>(&m), 0, sizeof(m));
        m.orient = 5;
        m.material = 4;
        // The record holds a pointer, so changing m in the loop changes what the next call sees.
        r.surfaces.add(&m);
        int savedvfc = reflectvfc;
        reflectvfc = 1;
        struct row
        {
            ivec3 origin;
            int size;
            bool scissor;
        } rows[] = {
            {ivec3(-10, -10, -100), 20, true},        // small, ahead
            {ivec3(-5000, -5000, -100), 10000, false}, // covers the screen
            {ivec3(-10, -10, 200), 20, false},         // behind the camera
        };
        for(const row &c : rows)
        {
            m.origin = c.origin;
            m.usize = m.vsize = ushort(std::min(c.size, 65535));
            // The bounds go in as the whole screen and come back narrowed to the surface.
            vec2f low(-1, -1), high(1, 1);
            int x = -1, y = -1, w = -1, h = -1;
            bool got = calcreflectionscissor(r, 256, proj, low, high, x, y, w, h);
            EXPECT_EQ(got, c.scissor) << c.origin.z << " " << c.size;
            if(!got) continue;
            EXPECT_GT(x, 100);
            EXPECT_LT(x + w, 156);
            EXPECT_GT(w, 0);
            EXPECT_GT(h, 0);
            EXPECT_GT(low.x, -0.5f);
            EXPECT_LT(high.x, 0.5f);
        }
        // Without the narrowed frustum the bounds stay the whole screen.
        reflectvfc = 0;
        m.origin = rows[0].origin;
        m.usize = m.vsize = 20;
        vec2f low(-1, -1), high(1, 1);
        int x, y, w, h;
        // The scissor box is still found; only low and high are left as they were.
        EXPECT_TRUE(calcreflectionscissor(r, 256, proj, low, high, x, y, w, h));
        EXPECT_EQ(low.x, -1);
        EXPECT_EQ(high.y, 1);
        reflectvfc = savedvfc;
        r.surfaces.shrink(0);
    }
}

namespace
{
    // setupmaterials over one hand-made vertex array of the empty world.
    class MaterialSetup : public TestWorld
    {
    protected:
        vertexarray va;
        std::vector<materialsurface> surfs;
        int savedcaustics = 0;
        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            savedcaustics = caustics;
            caustics = 0;
        }
        void TearDown() override
        {
            // The list is global and va is a member, so it has to leave the list before the
            // fixture ends. Its materials belong to surfs, so that pointer is dropped as well.
            allvertexarrays.removevalue(&va);
            va.materials = nullptr;
            caustics = savedcaustics;
            TestWorld::TearDown();
        }
        // The returned reference holds only until the next add, which may move the vector's
        // storage.
        materialsurface &add(int orient, int material, int x, int y, int z, int usize, int vsize)
        {
            materialsurface m;
            memset(static_cast<void *>(&m), 0, sizeof(m));
            m.orient = uchar(orient);
            m.material = ushort(material);
            m.origin = ivec3(x, y, z);
            m.usize = ushort(usize);
            m.vsize = ushort(vsize);
            m.visibility = 1;
            surfs.push_back(m);
            return surfs.back();
        }
        void run()
        {
            // Takes the address of the vector's storage, so every add must come before run. Setup
            // then covers just the array appended here.
            va.materials = surfs.data();
            va.materialcount = int(surfs.size());
            allvertexarrays.add(&va);
            setupmaterials(allvertexarrays.length - 1, 1);
        }
    };

    TEST_F(MaterialSetup, JoinedTopsShareTheMeanDepth)
    {
        // Floors at z 0..64 under the first top and 0..32 under the second:
        // the tops at z 128 see 128 - 1.1 - 64 and 128 - 1.1 - 32 of water.
        placesolidcube(ivec3(0, 0, 0), 64, 1);
        placesolidcube(ivec3(64, 0, 0), 32, 1);
        placesolidcube(ivec3(256, 256, 0), 64, 1);
        add(5, 0x04, 0, 0, 128, 64, 32);     // over the high floor
        add(5, 0x04, 64, 0, 128, 32, 32);    // beside it in x: joins
        add(5, 0x04, 96, 32, 128, 32, 32);   // touches the second at a corner only
        add(5, 0x05, 32, 32, 128, 32, 32);   // another variant above the first
        add(5, 0x04, 256, 256, 128, 64, 64); // far away, alone
        run();
        // The mean is weighted by area: 62.9 over 2048 units and 94.9 over 1024 give 225996.8 /
        // 3072, about 73.6, cut to 73. An unweighted mean would be 78.9.
        double first = (128 - 1.1 - 64) * 64 * 32, second = (128 - 1.1 - 32) * 32 * 32;
        int mean = int((first + second) / (64 * 32 + 32 * 32));
        EXPECT_NEAR(surfs[0].waterdepth, mean, 1);
        EXPECT_EQ(surfs[1].waterdepth, surfs[0].waterdepth);
        // No block lies under the third top, and a shared corner does not bring it into the group,
        // so it keeps its own depth.
        EXPECT_NE(surfs[2].waterdepth, mean);
        EXPECT_NEAR(surfs[4].waterdepth, 128 - 1.1 - 64, 1);
        EXPECT_EQ(surfs[0].lightsource, surfs[1].lightsource);
        // Runs of like surfaces: the first three water tops, then the
        // variant, then the last top alone.
        EXPECT_EQ(surfs[0].skipcount, 2);
        EXPECT_EQ(surfs[3].skipcount, 0);
        EXPECT_EQ(surfs[4].skipcount, 0);
    }

    TEST_F(MaterialSetup, LongRunsStartANewHead)
    {
        // Glass panes (no caustics, no light): 70000 alike surfaces.
        for(int i = 0; i < 70000; i++) add(0, 0x0c, 0, i % 256, 0, 1, 1);
        run();
        // 65535 is the most a 16-bit count can hold, so the first head covers surfaces 0 to 65535.
        // Surface 65536 starts the next run and counts the 4463 after it.
        EXPECT_EQ(surfs[0].skipcount, 65535);
        EXPECT_EQ(surfs[65536].skipcount, 70000 - 65536 - 1);
        EXPECT_EQ(surfs[1].skipcount, 0);
    }

    TEST_F(MaterialSetup, FallStandingInWaterKnowsItsFoot)
    {
        // A water column at x 128..160 standing in a pool at z 0..32; its
        // west side (orient 0) from z 32 to 96.
        ivec3 o;
        int s;
        // Fills the cube at x 96..128, y 128..160, z 0..32 with water. It touches the fall's foot
        // from the west, the side an orient 0 surface faces.
        findcubeat(ivec3(100, 128, 16), 32, o, s).material = 0x04;
        add(0, 0x04, 128, 128, 32, 32, 64);
        add(0, 0x04, 128, 192, 128, 32, 32);   // nothing below: no bit 0
        run();
        // Bit 0 stands for the lower end: set for the fall whose foot at z 32 meets the pool's
        // top, clear for the one that ends in the air at z 128.
        EXPECT_EQ(surfs[0].liquidends & 1, 1);
        EXPECT_EQ(surfs[1].liquidends & 1, 0);
    }
}
