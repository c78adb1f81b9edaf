// World collision, map models and the dynamic-object grid.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alloccount.h"
#include "physics/physics.h"
#include "script/script.h"
#include "visiblefaces.h"
#include "world/testworld.h"

namespace
{

// Raw pointers to objects that live in the test bodies, so a test must refill this list itself,
// and TearDown empties it once those objects are gone.
std::vector<physobj *> gameobjects;

// Feeds gameobjects to the physics code through dynobjgame, answering null for an index at or past
// the end.
physobj *gameobject(int i) { return i < int(gameobjects.size()) ? gameobjects[size_t(i)] : nullptr; }

// One call of standson. The position is a copy taken during the call, so it still shows where the
// lower object was if that object moves later.
struct standing
{
    physobj *obj, *under;
    vec3f underpos;
};
std::vector<standing> standings;

void standson(physobj &obj, physobj &under) { standings.push_back({&obj, &under, under.pos}); }

// A 256 world: a floor of 16-unit cubes over x, y 0..128 and z 0..16, a
// floating block at (96..112, 96..112, 64..80), and a slope at
// (32..48, 64..80, 16..32) whose top falls from z 32 at x 32 to z 24 at x 48.
class PhysicsWorld : public TestWorld
{
protected:
    // The order matters: the geometry comes first, then the visible faces worked out from it, then
    // the plane cache reset, so that no planes from an earlier world are used. The object grid is
    // cleared last, once the object list is empty.
    void SetUp() override
    {
        TestWorld::SetUp();
        initargidents();
        makeworld(8, facesempty);
        ivec3 o;
        int s;
        for(int x = 0; x < 128; x += 16)
            for(int y = 0; y < 128; y += 16) solidfaces(findcubeat(ivec3(x, y, 0), 16, o, s));
        solidfaces(findcubeat(ivec3(96, 96, 64), 16, o, s));
        // Made solid first, then two of its vertical edges are cut to half of 16, which puts the
        // top at 16 + 8 = 24 on the high x side and leaves it at 32 on the low side.
        diza &slope = findcubeat(ivec3(32, 64, 16), 16, o, s);
        solidfaces(slope);
        // z edges at the high x side end half way up.
        slope.edges[8 + 1] = 0x40;
        slope.edges[8 + 3] = 0x40;
        // mapsize / 2 is the size of the root's eight children, 128 in this 256 world.
        markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
        resetcubeplanecache();
        dynobjgame = {gameobject, standson};
        gameobjects.clear();
        standings.clear();
        cleardynobjgrid();
    }
    // Unhooks the callbacks before emptying the list they read, and puts dynentsize back to 7
    // because a test may have changed the cell size.
    void TearDown() override
    {
        dynobjgame = {nullptr, nullptr};
        gameobjects.clear();
        setvar("dynentsize", 7);
        TestWorld::TearDown();
    }

    // Sets only position, collide type and kind; radius, heights and state keep the defaults of
    // physobj, and the numbers in the tests below depend on them.
    static physobj player(const vec3f &pos, int collidetype = collideellipse, int kind = physplayer)
    {
        physobj o;
        o.pos = pos;
        o.collidetype = uchar(collidetype);
        o.kind = uchar(kind);
        return o;
    }
};

// Compares each component to within 1e-4. It also serves for box centres and half-extents, with
// the last argument naming the failing case.
void expectnormal(const vec3f &got, const vec3f &want, const std::string &what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

} // namespace

// Runs each placement through three collide types, which must all agree on hit, normal and
// overlap. Most cases start half a unit deep, so that direction, cutoff or depth decides the
// result.
TEST_F(PhysicsWorld, SidesFloorAndSlope)
{
    // A player is 8.2 wide and 15 tall (14 below pos, 1 above). The floating
    // block's middle height is 72: pos.z 78.5 centres the player on it.
    const float in = 0.5f, r = 4.1f;
    // The slope's top drops 8 over a run of 16, so the direction square to it is (8, 0, 16) before
    // normalizing.
    const vec3f slopenormal = vec3f(8, 0, 16).normalized();
    struct worldcase
    {
        const char *what;
        vec3f pos, dir;
        // Compared with how squarely the movement meets the face. Direction (1, 1, 0) meets the -x
        // side at 1 / sqrt(2), about 0.71 of its length: short of a cutoff of 0.8, so no hit, but
        // past 0.5, so a hit.
        float cutoff;
        bool hit;
        vec3f normal;
        // True where the object overlaps the world but the overlap was not turned into a hit, as
        // when it moves away or is 6 units deep in the floor.
        bool inside;
    } cases[] = {
        {"-x side", vec3f(96 - r + in, 104, 78.5f), vec3f(1, 0, 0), 0, true, vec3f(-1, 0, 0), false},
        {"+x side", vec3f(112 + r - in, 104, 78.5f), vec3f(-1, 0, 0), 0, true, vec3f(1, 0, 0), false},
        {"-y side", vec3f(104, 96 - r + in, 78.5f), vec3f(0, 1, 0), 0, true, vec3f(0, -1, 0), false},
        {"+y side", vec3f(104, 112 + r - in, 78.5f), vec3f(0, -1, 0), 0, true, vec3f(0, 1, 0), false},
        {"-z side, head bump", vec3f(104, 104, 64 - 1 + in), vec3f(0, 0, 1), 0, true, vec3f(0, 0, -1), false},
        {"+z side, landing", vec3f(104, 104, 80 + 14 - in), vec3f(0, 0, -1), 0, true, vec3f(0, 0, 1), false},
        {"-x side, zero movement", vec3f(96 - r + in, 104, 78.5f), vec3f(0, 0, 0), 0, true, vec3f(-1, 0, 0), false},
        {"-x side, moving away", vec3f(96 - r + in, 104, 78.5f), vec3f(-1, 0, 0), 0, false, vec3f(0, 0, 0), true},
        {"-x side, glancing past the cutoff", vec3f(96 - r + in, 104, 78.5f), vec3f(1, 1, 0), 0.8f, false, vec3f(0, 0, 0), true},
        {"-x side, glancing within the cutoff", vec3f(96 - r + in, 104, 78.5f), vec3f(1, 1, 0), 0.5f, true, vec3f(-1, 0, 0), false},
        {"clear of the block", vec3f(96 - r - in, 104, 78.5f), vec3f(1, 0, 0), 0, false, vec3f(0, 0, 0), false},
        {"floor", vec3f(50, 50, 16 + 14 - in), vec3f(0, 0, -1), 0, true, vec3f(0, 0, 1), false},
        {"floor, zero movement", vec3f(50, 50, 16 + 14 - in), vec3f(0, 0, 0), 0, true, vec3f(0, 0, 1), false},
        {"floor, deeper than the step margin", vec3f(50, 50, 16 + 14 - 6), vec3f(0, 0, -1), 0, false, vec3f(0, 0, 0), true},
        {"floor, rising out", vec3f(50, 50, 16 + 14 - in), vec3f(0, 0, 1), 0, false, vec3f(0, 0, 0), true},
        {"above the floor", vec3f(50, 50, 16 + 14 + in), vec3f(0, 0, -1), 0, false, vec3f(0, 0, 0), false},
        {"slope", vec3f(40, 72, 28 - 0.3f + 14), vec3f(0, 0, -1), 0, true, slopenormal, false},
        {"slope, zero movement", vec3f(40, 72, 28 - 0.3f + 14), vec3f(0, 0, 0), 0, true, slopenormal, false},
        {"above the slope", vec3f(40, 72, 28 + 3 + 14), vec3f(0, 0, -1), 0, false, vec3f(0, 0, 0), false},
    };
    for(int type : {collideellipse, collideorientedbox, collidepreciseellipse})
        for(const worldcase &c : cases)
        {
            std::string what = std::string(c.what) + ", collide type " + std::to_string(type);
            physobj obj = player(c.pos, type);
            // The first false leaves other objects out of the test, which is why collisionhit must
            // stay null even when the world is hit.
            EXPECT_EQ(collideobj(obj, c.dir, c.cutoff, false, false), c.hit) << what;
            // The result globals describe the latest collideobj call, so they are read before the
            // next one. Cases without a hit expect a zero normal, which also shows that nothing is
            // left over from the case before.
            expectnormal(collisionnormal, c.normal, what);
            EXPECT_EQ(collisioninside > 0, c.inside) << what;
            EXPECT_EQ(collisionhit, nullptr) << what;
        }

    // A type that never collides, and an object outside the world.
    physobj none = player(vec3f(50, 50, 16 + 14 - in), collidenone);
    // The same overlap as the "floor" case, which hits, so the collide type alone makes the
    // difference.
    EXPECT_FALSE(collideobj(none, vec3f(0, 0, -1), 0, false, false));
    // At x -20 with a half width of 4.1 the object ends at -15.9, wholly outside the world, though
    // its height would overlap the floor.
    physobj outside = player(vec3f(-20, 50, 16 + 14 - in));
    EXPECT_FALSE(collideobj(outside, vec3f(0, 0, -1), 0, false, false));
}

// Rewrites one cube for each row and tries five object kinds against it. A clip material blocks
// only some kinds, while solid geometry or glass in the same cube blocks them all.
TEST_F(PhysicsWorld, ClipMaterialsAgainstObjectKinds)
{
    // A 16 cube at (160, 160, 64), the object centred inside it.
    ivec3 o;
    int s;
    diza &c = findcubeat(ivec3(160, 160, 64), 16, o, s);
    struct materialcase
    {
        const char *what;
        bool solid;
        int material;
        // Indexed by the object's kind value, which the loop below counts from 0 to 4.
        bool blocks[5]; // player, monster, movable, camera, bouncer
    } cases[] = {
        {"noclip", true, matnoclip, {false, false, false, false, false}},
        {"clip", false, matclip, {true, true, true, false, false}},
        {"clip over solid geometry", true, matclip, {true, true, true, true, true}},
        {"glass and clip", false, matglass | matclip, {true, true, true, true, true}},
        {"gameclip", false, matgameclip, {false, true, false, false, false}},
        {"gameclip over solid geometry", true, matgameclip, {true, true, true, true, true}},
        {"water over nothing", false, matwater, {false, false, false, false, false}},
        {"no material, solid", true, matair, {true, true, true, true, true}},
        {"no material, empty", false, matair, {false, false, false, false, false}},
    };
    for(const materialcase &m : cases)
    {
        // The cube is edited in place, so its visible faces and cached planes must be worked out
        // again before the next collision test.
        setfaces(c, m.solid ? facessolid : facesempty);
        c.material = ushort(m.material);
        markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
        resetcubeplanecache();
        for(int kind = 0; kind < 5; kind++)
        {
            // At z 78.5 the object spans 64.5 to 79.5, within the cube's 64 to 80, and 163.9 to
            // 172.1 in x and y, within 160 to 176.
            physobj obj = player(vec3f(168, 168, 72 + 6.5f), collideellipse, kind);
            bool hit = collideobj(obj, vec3f(0, 0, 0), 0, false, false);
            // An object this deep in the cube may be reported as an overlap instead of a hit, so
            // either one counts as blocked.
            EXPECT_EQ(hit || collisioninside, m.blocks[kind]) << m.what << ", kind " << kind;
        }
    }
}

// Pushes an object half a unit into a map model's -x side, with box and ellipse shapes on both
// sides, then checks the two ways of switching the collision off: a flag on the entity and a
// setting on the model.
TEST_F(PhysicsWorld, MapModels)
{
    model *m = addmodel("crate", vec3f(5, 5, 10), true);
    m->bbcenter = vec3f(0, 0, 10);
    int id = addent(entmapmodel, vec3f(200, 40, 16), 0, 0);
    relinkent(id);
    // Checked up front so that the cases expecting no hit cannot pass merely because the entity
    // was never linked.
    ASSERT_TRUE(worldents[id]->flags & entflaglinked);

    struct modelcase
    {
        const char *what;
        int collidetype;
        bool ellipse;
        int flags;
        bool hit;
        vec3f normal;
    } cases[] = {
        {"box model, round object", collideellipse, false, 0, true, vec3f(-1, 0, 0)},
        {"ellipse model, round object", collideellipse, true, 0, true, vec3f(-1, 0, 0)},
        {"box model, box object", collideorientedbox, false, 0, true, vec3f(-1, 0, 0)},
        {"ellipse model, box object", collideorientedbox, true, 0, true, vec3f(-1, 0, 0)},
        {"no-collide entity", collideellipse, false, entflagnocollide, false, vec3f(0, 0, 0)},
        {"no-collide entity, box object", collideorientedbox, false, entflagnocollide, false, vec3f(0, 0, 0)},
    };
    for(const modelcase &c : cases)
    {
        m->ellipsecollide = c.ellipse;
        // Only the no-collide bit is replaced; the other flags, the linked one among them, must
        // survive from case to case.
        worldents[id]->flags = (worldents[id]->flags & ~entflagnocollide) | c.flags;
        // The model spans x 195..205 and z 16..36; the object reaches 0.5 in.
        physobj obj = player(vec3f(195 - 4.1f + 0.5f, 40.5f, 32), c.collidetype);
        EXPECT_EQ(collideobj(obj, vec3f(1, 0, 0), 0, false, false), c.hit) << c.what;
        if(c.hit)
        {
            // Round shapes tilt the normal a little, as the object stands 0.5 off centre in y.
            // With centres 8.6 apart in x the dot product is about 0.998, so 0.9 leaves room for
            // that but not for a hit on another side.
            EXPECT_GT(collisionnormal.dot(c.normal), 0.9f) << c.what;
        }
    }
    // The entity's flag is cleared again below, so the model's own setting alone must prevent the
    // hit.
    m->collide = 0;
    worldents[id]->flags &= ~entflagnocollide;
    physobj obj = player(vec3f(195 - 4.1f + 0.5f, 40.5f, 32));
    EXPECT_FALSE(collideobj(obj, vec3f(1, 0, 0), 0, false, false));
}

TEST_F(PhysicsWorld, CollisionBoundsAndTurnedBoxes)
{
    model *m = addmodel("post", vec3f(3, 4, 5), false);
    m->bbcenter = vec3f(1, 2, 3);
    vec3f centre, half;
    // The returned radius is the length of the half-extents, sqrt(50), and does not include the
    // centre's offset.
    EXPECT_FLOAT_EQ(m->collisionbounds(centre, half), std::sqrt(9.0f + 16 + 25));
    EXPECT_EQ(centre, vec3f(1, 2, 3));
    EXPECT_EQ(half, vec3f(3, 4, 5));

    model *sized = addmodel("sized", vec3f(3, 4, 5), false);
    sized->bbcenter = vec3f(1, 2, 3);
    sized->collidexyradius = 10;
    sized->collideheight = 20;
    // The explicit radius 10 and height 20 replace the box: half-extents (10, 10, 10) with the
    // centre raised to z 10, and so a radius of sqrt(300).
    EXPECT_FLOAT_EQ(sized->collisionbounds(centre, half), std::sqrt(300.0f));
    EXPECT_EQ(centre, vec3f(0, 0, 10));
    EXPECT_EQ(half, vec3f(10, 10, 10));
    // Cached: a later change of the box is not seen.
    sized->bbradius = vec3f(1, 1, 1);
    sized->collidexyradius = 0;
    // Worked out afresh, the new box would give sqrt(3).
    EXPECT_FLOAT_EQ(sized->collisionbounds(centre, half), std::sqrt(300.0f));

    struct turncase
    {
        int yaw;
        vec3f centre, half;
    } turns[] = {
        {0, vec3f(2, 1, 7), vec3f(3, 5, 9)},
        {90, vec3f(-1, 2, 7), vec3f(5, 3, 9)},
        {-270, vec3f(-1, 2, 7), vec3f(5, 3, 9)},
        {180, vec3f(-2, -1, 7), vec3f(3, 5, 9)},
        {45, vec3f(std::sqrt(0.5f), 3 * std::sqrt(0.5f), 7), vec3f(8 * std::sqrt(0.5f), 8 * std::sqrt(0.5f), 9)},
    };
    for(const turncase &t : turns)
    {
        vec3f c(2, 1, 7), h(3, 5, 9);
        // Turns both vectors in place, hence the fresh copies for each case. At 90 degrees centre
        // (2, 1) becomes (-1, 2) and the half-extents swap; at 45 the box grows to enclose the
        // turned one, (3 + 5) * sqrt(0.5) in both x and y.
        rotateboxyaw(c, h, t.yaw);
        expectnormal(c, t.centre, "centre at " + std::to_string(t.yaw));
        expectnormal(h, t.half, "half-extents at " + std::to_string(t.yaw));
    }
}

TEST_F(PhysicsWorld, ObjectGrid)
{
    // Two players high above the floor, 8 apart with radius 4: exactly
    // touching boxes are still tested. The other is a box of x radius 6.
    physobj a = player(vec3f(200, 200, 100)), b = player(vec3f(208, 200, 100), collideorientedbox);
    a.radius = a.xradius = a.yradius = 4;
    b.radius = b.yradius = 4;
    b.xradius = 6;
    gameobjects = {&a, &b};
    EXPECT_TRUE(collideobj(a, vec3f(1, 0, 0), 0, true, false));
    EXPECT_EQ(collisionhit, &b);
    expectnormal(collisionnormal, vec3f(-1, 0, 0), "touching boxes");
    b.pos.x = 208.5f;
    // The radii sum to 8, less than the distance of 8.5, so there is no hit although the box's x
    // radius of 6 would still reach.
    EXPECT_FALSE(collideobj(a, vec3f(1, 0, 0), 0, true, false));

    // Moving away only counts the overlap; insideobjects turns it into a hit.
    b.pos.x = 207;
    // b has moved without the grid being cleared, which works because x 207 and 208.5 lie in the
    // same 128-unit cell as 208.
    EXPECT_FALSE(collideobj(a, vec3f(-1, 0, 0), 0, true, false));
    EXPECT_EQ(collisionhit, nullptr);
    EXPECT_TRUE(collideobj(a, vec3f(-1, 0, 0), 0, true, true));
    EXPECT_EQ(collisionhit, &b);

    // Dead objects are neither listed nor tested; a dead, spectating or
    // camera object does not test against others.
    b.state = statedead;
    // The cell was filled while b was alive, so it has to be refilled for the new state to count.
    cleardynobjgrid();
    EXPECT_EQ(dynobjcell(200 >> 7, 200 >> 7).find(&b), -1);
    EXPECT_FALSE(collideobj(a, vec3f(1, 0, 0), 0, true, false));
    b.state = statealive;
    // Lists b again, so that in the checks below the state or kind of a is the only reason for a
    // miss.
    cleardynobjgrid();
    for(int state : {int(statedead), int(statespectator)})
    {
        a.state = uchar(state);
        EXPECT_FALSE(collideobj(a, vec3f(1, 0, 0), 0, true, false)) << state;
    }
    a.state = statealive;
    a.kind = physcamera;
    EXPECT_FALSE(collideobj(a, vec3f(1, 0, 0), 0, true, false));
    a.kind = physplayer;

    // A monster landing on another object records it with its position.
    physobj monster = player(vec3f(200, 200, 100 + 15 - 0.5f), collideellipse, physmonster);
    gameobjects = {&a, &monster};
    cleardynobjgrid();
    // The monster's feet are at 114.5 - 14 = 100.5 and the top of a is at 101, an overlap of half
    // a unit.
    EXPECT_TRUE(collideobj(monster, vec3f(0, 0, -1), 0, true, false));
    // Stops the test before standings[0] is read from an empty list. A count of one also shows
    // that the sideways hits between players above recorded nothing.
    ASSERT_EQ(standings.size(), 1u);
    EXPECT_EQ(standings[0].obj, &monster);
    EXPECT_EQ(standings[0].under, &a);
    EXPECT_EQ(standings[0].underpos, a.pos);
}

TEST_F(PhysicsWorld, GridCellsAndNearness)
{
    physobj a = player(vec3f(10, 10, 100)), b = player(vec3f(100, 10, 100));
    gameobjects = {&a, &b};
    // Cells are 1 << dynentsize units wide: with 7 that is 128, so x 10 and x 100 share cell 0.
    EXPECT_NE(dynobjcell(0, 0).find(&a), -1);
    EXPECT_NE(dynobjcell(0, 0).find(&b), -1);
    // A new cell size clears the grid; cells of the same frame refill with it.
    runscript("dynentsize 4");
    EXPECT_EQ(dynentsize, 4);
    EXPECT_NE(dynobjcell(0, 0).find(&a), -1);
    EXPECT_EQ(dynobjcell(0, 0).find(&b), -1);
    // With 16-unit cells, x 100 falls in cell 6, which covers 96 to 112.
    EXPECT_NE(dynobjcell(6, 0).find(&b), -1);
    runscript("dynentsize 7");

    // A moved object joins the current cells it reaches; stale cells are left
    // to refill.
    cleardynobjgrid();
    // Besides checking that b is absent, this lookup brings cell 1 up to date, and griddynobj adds
    // objects only to such cells.
    EXPECT_EQ(dynobjcell(1, 0).find(&b), -1);
    b.pos.x = 130;
    griddynobj(b);
    EXPECT_NE(dynobjcell(1, 0).find(&b), -1);
    EXPECT_EQ(dynobjcell(1, 0).length, 1);
    griddynobj(b);
    // Adding the same object twice must not list it twice.
    EXPECT_EQ(dynobjcell(1, 0).length, 1);

    // Within 20 units of a point.
    physobj dot = player(vec3f(60, 60, 50));
    dot.radius = 0;
    gameobjects = {&dot};
    cleardynobjgrid();
    // The limit of 20 is exclusive: 19.9 away is near, exactly 20 is not. The zero radius keeps
    // the object's width out of the sum.
    EXPECT_TRUE(dynobjnear(vec3f(79.9f, 60, 50)));
    EXPECT_FALSE(dynobjnear(vec3f(80, 60, 50)));
    EXPECT_FALSE(dynobjnear(vec3f(60, 60, 70.5f)));

    // Objects past the world's edges are looked for in the edge cells.
    for(float base : {-12.0f, float(mapsize) + 12})
    {
        physobj p = player(vec3f(base, 50, 100)), q = player(vec3f(base + 2, 50, 100));
        gameobjects = {&p, &q};
        cleardynobjgrid();
        griddynobj(q);
        // Reset by hand, since collidedynobjs is called directly here and not through collideobj.
        collisioninside = 0;
        EXPECT_FALSE(collidedynobjs(p, vec3f(0, 0, 0), false)) << base; // q is not listed yet
        // Brings the edge cell up to date, 0 on the low side and 255 >> 7 = 1 on the high side, so
        // that the next griddynobj has a cell to put q in.
        dynobjcell(base < 0 ? 0 : (mapsize - 1) >> dynentsize, 0);
        griddynobj(q);
        EXPECT_TRUE(collidedynobjs(p, vec3f(0, 0, 0), false)) << base;
        EXPECT_EQ(collisionhit, &q) << base;
    }
}

TEST_F(PhysicsWorld, RepeatedTestsAllocateNothing)
{
    std::vector<physobj> crowd;
    crowd.reserve(64);
    // An 8 by 8 crowd spaced 12 apart, wider than the 8.2 of a player, with feet at z 16 to 18, on
    // or just above the floor.
    for(int i = 0; i < 64; i++) crowd.push_back(player(vec3f(20 + (i % 8) * 12, 20 + (i / 8) * 12, 30 + (i % 3))));
    for(physobj &o : crowd) gameobjects.push_back(&o);
    model *m = addmodel("crate", vec3f(5, 5, 10), true);
    m->bbcenter = vec3f(0, 0, 10);
    relinkent(addent(entmapmodel, vec3f(60, 60, 16), 30, 0));

    long counted = -1;
    // The count is overwritten each round, so only the second round's value is checked.
    for(int round = 0; round < 2; round++)
    {
        // The first frame fills the cells' lists; the second must reuse them.
        cleardynobjgrid();
        long before = heapallocations();
        for(int i = 0; i < 10000; i++)
        {
            physobj &o = crowd[size_t(i) & 63];
            // 64 objects and 3 types share no factor, so each object goes through all three types.
            // The directions also vary, and include no movement at all, as at i = 52.
            o.collidetype = uchar(1 + i % 3);
            vec3f dir(float(i % 3) - 1, float(i % 5) - 2, float(i % 7) - 3);
            collideobj(o, dir, 0, true, i & 1);
            griddynobj(o);
        }
        counted = heapallocations() - before;
    }
    EXPECT_EQ(counted, 0);
}
