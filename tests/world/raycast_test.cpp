#include <cmath>
#include <thread>
#include <vector>

#include "physics/physics.h"
#include "game/game.h"
#include "render/camera.h"
#include "testworld.h"

namespace {

class Rays : public TestWorld
{
protected:
    // Root children 0..3 (z below half) solid, 4..7 empty.
    void solidlowerhalf(int scale)
    {
        makeworld(scale, facesempty);
        for(int i = 0; i < 4; i++) solidfaces(worldroot[i]);
    }
};

TEST_F(Rays, StraightDownOntoAFloor)
{
    solidlowerhalf(10);
    rayhitnormal = vec3f(5, 5, 5);
    float d = castray(vec3f(100, 100, 1000), vec3f(0, 0, -1), 0, 0);
    EXPECT_NEAR(d, 488, 0.2);
    EXPECT_EQ(rayhitnormal, vec3f(0, 0, 1));
    // With a radius shorter than the drop the radius comes back.
    EXPECT_FLOAT_EQ(castray(vec3f(100, 100, 1000), vec3f(0, 0, -1), 100, 0), 100);
    // Axis-parallel rays in the empty half walk to the world's edge.
    EXPECT_NEAR(castray(vec3f(100, 100, 700), vec3f(1, 0, 0), 0, 0), 924, 0.3);
    EXPECT_NEAR(castray(vec3f(100, 100, 700), vec3f(0, -1, 0), 0, 0), 100, 0.3);
    EXPECT_NEAR(castray(vec3f(100, 100, 700), vec3f(0, 0, 1), 0, 0), 324, 0.3);
    // A slanted ray meets the floor where geometry says.
    vec3f dir = vec3f(1, 1, -1).normalized();
    float s = castray(vec3f(100, 100, 700), dir, 0, 0);
    EXPECT_NEAR(100 + 700 - (700 + dir.z * s) + 0, 100 + 188, 0.3);
}

// A ray that starts on a leaf boundary and runs all but parallel to it (the
// sine of 90 or 270 degrees leaves such a part) still meets the wall ahead.
TEST_F(Rays, AlmostParallelToALeafBoundary)
{
    // The west half of the world (x below 512) solid.
    makeworld(10, facesempty);
    for(int i : {0, 2, 4, 6}) solidfaces(worldroot[i]);
    const float tiny[] = {4.371139e-8f, 1e-6f, 1e-5f, 1e-4f};
    for(float e : tiny)
        for(float sign : {-1.0f, 1.0f})
        {
            SCOPED_TRACE(e * sign);
            for(const vec3f &o : {vec3f(600, 512, 700), vec3f(600, 256, 640), vec3f(700, 448, 512)})
            {
                EXPECT_NEAR(castray(o, vec3f(-1, e * sign, 0), 0, 0), o.x - 512, 0.2) << o.y;
                EXPECT_NEAR(castray(o, vec3f(-1, 0, e * sign), 0, 0), o.x - 512, 0.2) << o.z;
                EXPECT_NEAR(castray(o, vec3f(-1, e * sign, 0), 1000, 0), o.x - 512, 0.2) << o.y;
            }
        }
}

TEST_F(Rays, StartsAndMisses)
{
    EXPECT_EQ(castray(vec3f(10, 10, 10), vec3f(0, 0, 0), 0, 0), 0);
    // An empty world: the distance to the edge.
    EXPECT_NEAR(castray(vec3f(10, 10, 10), vec3f(0, 0, 1), 0, 0), 1014, 0.3);
    // From outside pointing away: -1, or the radius.
    EXPECT_EQ(castray(vec3f(-10, 10, 10), vec3f(-1, 0, 0), 0, 0), -1);
    EXPECT_EQ(castray(vec3f(-10, 10, 10), vec3f(-1, 0, 0), 50, 0), 50);
    // Parallel to the world outside it: never enters.
    EXPECT_EQ(castray(vec3f(-10, 10, 10), vec3f(0, 1, 0), 0, 0), -1);
    // From outside into a solid world: the entry distance.
    // Stopping in the first leaf without a plane hit leaves the normal alone.
    solidlowerhalf(10);
    rayhitnormal = vec3f(5, 5, 5);
    EXPECT_NEAR(castray(vec3f(-10, 100, 100), vec3f(1, 0, 0), 0, 0), 10, 0.2);
    EXPECT_EQ(rayhitnormal, vec3f(5, 5, 5));
}

TEST_F(Rays, TinyDirectionComponentsCountAsNone)
{
    // Small leaves around starts that sit on a leaf's side, where the walk
    // measures a distance of zero along the tiny component.
    solidlowerhalf(10);
    lookupcube(ivec3(64, 64, 640), 64);
    lookupcube(ivec3(128, 64, 640), 64);
    struct { vec3f o, dir; } cases[] = {
        { vec3f(64, 100, 660), vec3f(-1e-39f, 1, 0) },
        { vec3f(128, 100, 660), vec3f(-1e-39f, 0, 1) },
        { vec3f(64, 70, 660), vec3f(-1e-38f, 0.6f, -0.8f) },
        { vec3f(-10, 100, 660), vec3f(1, -1e-39f, 0) },
    };
    for(const auto &c : cases)
    {
        vec3f plain = c.dir;
        for(int d = 0; d < 3; d++) if(std::fabs(plain[d]) < 1e-30f) plain[d] = 0;
        float want = castray(c.o, plain, 0, 0), got = castray(c.o, c.dir, 0, 0);
        EXPECT_TRUE(std::isfinite(got)) << c.o.x << " " << c.o.y << " " << c.o.z;
        EXPECT_NEAR(got, want, 0.5f) << c.o.x << " " << c.o.y << " " << c.o.z;
    }
}

TEST_F(Rays, SkipStartPassesTheStartingDiza)
{
    solidlowerhalf(10);
    EXPECT_EQ(castray(vec3f(100, 100, 100), vec3f(0, 0, 1), 0, 0), 0);
    // A small solid cube up in the empty half stops it.
    diza &c = lookupcube(ivec3(64, 64, 896), 64);
    solidfaces(c);
    float d = castray(vec3f(100, 100, 100), vec3f(0, 0, 1), 0, rayskipstart);
    EXPECT_NEAR(d, 796, 0.3);
    EXPECT_EQ(rayhitnormal, vec3f(0, 0, -1));
}

TEST_F(Rays, MaterialsAndSizeStops)
{
    diza &glass = lookupcube(ivec3(512, 0, 0), 64);
    glass.material = matglass;
    vec3f o(100, 10, 10);
    EXPECT_NEAR(castray(o, vec3f(1, 0, 0), 0, 0), 924, 0.3);
    EXPECT_NEAR(castray(o, vec3f(1, 0, 0), 0, rayglass), 412, 0.3);
    EXPECT_NEAR(castray(o, vec3f(1, 0, 0), 0, raymaterial), 412, 0.3);
    // A non-empty diza of the requested size.
    diza &bump = lookupcube(ivec3(0, 0, 512), 32);
    solidfaces(bump);
    bump.edges[8] = 0x40;   // one z edge half height: not entirely solid
    bump.visible = 0x80;
    EXPECT_NEAR(castray(vec3f(10, 10, 700), vec3f(0, 0, -1), 0, 0, 32), 700 - 544, 0.3);
    EXPECT_GT(castray(vec3f(10, 10, 700), vec3f(0, 0, -1), 0, raynosizestop, 32), 700 - 544 + 1);
}

TEST_F(Rays, FloorNormalAndSightLine)
{
    solidlowerhalf(10);
    vec3f n(7, 7, 7);
    EXPECT_FLOAT_EQ(floornormalbelow(vec3f(100, 100, 522), n), 8);
    EXPECT_EQ(n, vec3f(7, 7, 7));
    EXPECT_NEAR(floornormalbelow(vec3f(100, 100, 517), n), 5, 0.2);
    EXPECT_EQ(n, vec3f(0, 0, 1));
    EXPECT_EQ(floornormalbelow(vec3f(100, 100, 0), n), -1);
    vec3f hit;
    EXPECT_TRUE(sightline(vec3f(100, 100, 600), vec3f(900, 700, 800), hit));
    EXPECT_EQ(hit, vec3f(900, 700, 800));
    EXPECT_TRUE(sightline(vec3f(1, 2, 600), vec3f(1, 2, 600), hit));
    EXPECT_FALSE(sightline(vec3f(100, 100, 600), vec3f(100, 100, 400), hit));
    EXPECT_NEAR(hit.z, 512, 0.2);
}

TEST_F(Rays, EntityBoxesAndModels)
{
    boxtree(addmodel("block", vec3f(10, 10, 10), true));
    octaentsize = 64;
    subdivideworld(64);
    int light = addent(entlight, vec3f(300, 100, 100));
    int mm = addent(entmapmodel, vec3f(600, 100, 100), 0, 0);
    relinkents();
    vec3f o(100, 100, 100), dir(1, 0, 0);
    EXPECT_NEAR(castray(o, dir, 0, 0), 924, 0.3);   // entities not asked for
    rayhitent = -1;
    EXPECT_NEAR(castray(o, dir, 0, rayents | rayentboxes), 198, 0.01);
    EXPECT_EQ(rayhitent, light);
    EXPECT_EQ(rayhitorient, 0);
    rayhitent = -1;
    EXPECT_NEAR(castray(o, dir, 0, rayents | raymodels), 490, 0.01);
    EXPECT_EQ(rayhitent, mm);
    EXPECT_EQ(rayhitorient, -1);
    // The no-collision flag hides the model from non-shadow rays.
    worldents[mm]->flags |= entflagnocollide;
    EXPECT_NEAR(castray(o, dir, 0, rayents | raymodels), 924, 0.3);
    // Shadow rays end at the first entity.
    EXPECT_LE(castray(o, dir, 0, rayents | rayentboxes | rayshadow), 198);
}

TEST_F(Rays, PickIncludesEntitiesOutsideTheWorld)
{
    game::createlocalplayer();
    dynent *p = game::dynentbyindex(0);
    ASSERT_TRUE(p);
    vec3f savedpos = p->pos, savedview = viewdir;
    p->pos = vec3f(-50, 100, 100);
    viewdir = vec3f(-1, 0, 0);
    int out = addent(entlight, vec3f(-100, 100, 100));
    relinkents();
    ASSERT_EQ(outsideents.find(out), 0);
    int orient, ent;
    float d = pickentonray(rayents | rayentboxes, orient, ent);
    EXPECT_NEAR(d, 48, 0.01);
    EXPECT_EQ(ent, out);
    EXPECT_EQ(orient, 1);
    p->pos = savedpos;
    viewdir = savedview;
}

// Solid by the same clip record the walk uses: inside the box and behind
// every plane.
bool pointsolid(const vec3f &p)
{
    ivec3 ip(int(std::floor(p.x)), int(std::floor(p.y)), int(std::floor(p.z)));
    for(int d = 0; d < 3; d++) if(ip[d] < 0 || ip[d] >= mapsize) return false;
    ivec3 o;
    int size;
    const diza &c = findcubeat(ip, 0, o, size);
    if(isempty(c)) return false;
    if(isentirelysolid(c)) return true;
    cubeplanes pl;
    buildclipplanes(c, o, size, pl, false);
    for(int d = 0; d < 3; d++) if(std::fabs(p[d] - pl.centre[d]) > pl.halfsize[d]) return false;
    for(int i = 0; i < pl.count; i++) if(pl.planes[i].dist(p) > 0) return false;
    return true;
}

void deform(diza *octet, int size, std::mt19937 &rng)
{
    for(int i = 0; i < 8; i++)
    {
        diza &c = octet[i];
        if(size > 32 && rng() % 3)
        {
            splitcube(c);
            deform(c.children, size / 2, rng);
            continue;
        }
        int kind = rng() % 4;
        if(kind == 0) emptyfaces(c);
        else if(kind == 1) solidfaces(c);
        else
        {
            do
            {
                solidfaces(c);
                for(int k = 0, pushes = 1 + rng() % 4; k < pushes; k++)
                {
                    int corner = rng() % 8, d = rng() % 3;
                    ivec3 v = getcubecorner(c, corner);
                    v[d] = (corner >> d) & 1 ? 8 - int(rng() % 5) : int(rng() % 5);
                    setcubecorner(c, corner, v);
                }
            } while(!validcubeshape(c));
        }
        c.visible = 0x80;
    }
}

TEST_F(Rays, RandomRaysAgreeWithFineStepping)
{
    std::mt19937 rng(11);
    int checked = 0, agreed = 0;
    for(int world = 0; world < 4; world++)
    {
        makeworld(8, facesempty);
        deform(worldroot, 128, rng);
        std::uniform_real_distribution<float> coord(0.5f, 255.5f), unit(-1, 1);
        for(int r = 0; r < 250; r++)
        {
            vec3f o(coord(rng), coord(rng), coord(rng));
            if(pointsolid(o)) continue;
            vec3f dir(unit(rng), unit(rng), unit(rng));
            if(dir.magnitude() < 0.2f) continue;
            dir.normalize();
            float got = castray(o, dir, 0, 0);
            float want = -1;
            for(float t = 0; t < 450; t += 0.005f)
            {
                vec3f p = o + dir * t;
                bool inworld = p.x >= 0 && p.y >= 0 && p.z >= 0 && p.x < mapsize && p.y < mapsize && p.z < mapsize;
                if(!inworld) { want = t; break; }
                if(pointsolid(p)) { want = t; break; }
            }
            checked++;
            if(std::fabs(got - want) < 0.25f) agreed++;
            else ADD_FAILURE() << "ray " << o.x << " " << o.y << " " << o.z << " dir " << dir.x << " " << dir.y << " " << dir.z << ": " << got << " vs " << want;
        }
    }
    EXPECT_GT(checked, 250);
    EXPECT_EQ(agreed, checked);
}

TEST_F(Rays, ShadowRaysPastSky)
{
    solidlowerhalf(10);
    for(int i = 0; i < 4; i++) worldroot[i].texture[5] = 0;   // sky on the top faces
    vec3f o(100, 100, 700), down(0, 0, -1);
    EXPECT_NEAR(lightblockray(o, down, 1e16f, rayshadow), 188, 0.2);
    EXPECT_EQ(lightblockray(o, down, 1e16f, rayshadow | raypastsky), 1e16f);
    EXPECT_EQ(lightblockray(o, vec3f(0, 0, 1), 1000, rayshadow), 1000);
    // Alpha leaves let shadow rays through, out of the world: no hit.
    worldroot[1].material = matalpha;
    EXPECT_EQ(lightblockray(vec3f(600, 100, 700), down, 1e16f, rayshadow), 1e16f);
}

TEST_F(Rays, PrivateCachesFromManyThreads)
{
    std::mt19937 rng(5);
    makeworld(9, facesempty);
    deform(worldroot, 256, rng);
    // Map models in the nodes the rays pass: the workers read the entity
    // lists and model tables too.
    boxtree(addmodel("crate", vec3f(6, 6, 6), true));
    for(int i = 0; i < 40; i++) addent(entmapmodel, vec3f(float(rng() % 500), float(rng() % 500), float(rng() % 500)), int(rng() % 360), 0);
    relinkents();
    std::uniform_real_distribution<float> coord(0.5f, 511.5f), unit(-1, 1);
    struct ray { vec3f o, dir; };
    std::vector<ray> rays;
    while(rays.size() < 4000)
    {
        vec3f dir(unit(rng), unit(rng), unit(rng));
        if(dir.magnitude() < 0.2f) continue;
        rays.push_back({vec3f(coord(rng), coord(rng), coord(rng)), dir.normalized()});
    }
    std::vector<float> want(rays.size());
    for(size_t i = 0; i < rays.size(); i++) want[i] = lightblockray(rays[i].o, rays[i].dir, 1e16f, rayshadow | rayents | raymodels);
    std::vector<std::vector<float>> got(8, std::vector<float>(rays.size()));
    std::vector<std::thread> workers;
    for(int t = 0; t < 8; t++)
    {
        workers.emplace_back([&, t] {
            cubeplanecache *cache = newcubeplanecache();
            resetprivatecubeplanecache(cache);
            for(size_t i = 0; i < rays.size(); i++)
            {
                size_t k = (i + size_t(t) * 500) % rays.size();
                got[t][k] = lightblockraycached(cache, rays[k].o, rays[k].dir, 1e16f, rayshadow | rayents | raymodels);
            }
            deletecubeplanecache(cache);
        });
    }
    for(std::thread &w : workers) w.join();
    for(int t = 0; t < 8; t++) ASSERT_EQ(got[t], want) << "thread " << t;
}

TEST_F(Rays, PlaneCacheStamps)
{
    makeworld(8, facesempty);
    diza &c = lookupcube(ivec3(0, 0, 0), 32);
    solidfaces(c);
    c.edges[0] = 0x40;
    c.visible = 0x80;
    const cubeplanes &a = cachedcubeplanes(c, ivec3(0, 0, 0), 32, false, 1);
    vec3f centre = a.centre;
    // A change shows only after the cache is invalidated.
    solidfaces(c);
    EXPECT_EQ(cachedcubeplanes(c, ivec3(0, 0, 0), 32, false, 1).centre, centre);
    resetcubeplanecache();
    EXPECT_EQ(cachedcubeplanes(c, ivec3(0, 0, 0), 32, false, 1).centre, vec3f(16, 16, 16));
    // Wrapping the stamp clears every entry.
    cubeplanestamp = -2;
    resetcubeplanecache();
    EXPECT_EQ(cubeplanestamp, 2);
    cubeplanecache *p = newcubeplanecache();
    EXPECT_EQ(p->stamp, -1);
    resetprivatecubeplanecache(p);
    EXPECT_EQ(p->stamp, 1);
    resetprivatecubeplanecache(p);
    EXPECT_EQ(p->stamp, 2);
    deletecubeplanecache(p);
}

} // namespace
