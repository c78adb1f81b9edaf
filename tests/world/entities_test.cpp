/*
 * Checks how map entities are hooked into the octree and found again. A test creates entities with
 * addent, links them with updateentlinksat, relinkent or relinkents, and reads the result back
 * through linksof and countrecords. The tests share the global world, entity list, outside list
 * and model lists, so the fixture prepares a split world before each one. The later tests cover
 * selection boxes, edits by number, item searches, and links that must survive freed nodes and
 * many moves.
 */
#include <set>
#include <vector>

#include "testworld.h"

namespace {

// With octaentsize 64 and a world split down to 64, small entities land in nodes of 64 unless
// their box crosses a boundary. The base set-up runs first because the split works on the world in
// place at that moment.
class Entities : public TestWorld
{
protected:
    void SetUp() override
    {
        TestWorld::SetUp();
        octaentsize = 64;
        entselradius = 2;
        subdivideworld(64);
    }
};

// The two lookups fail differently: enttypename gives an empty string for a number without a name,
// while entmodelname gives a null pointer, both for a type without a model and for 40.
TEST_F(Entities, TypeNamesAndModels)
{
    EXPECT_STREQ(enttypename(0), "none?");
    EXPECT_STREQ(enttypename(entplayerstart), "playerstart");
    EXPECT_STREQ(enttypename(entflag), "flag");
    EXPECT_STREQ(enttypename(31), "");
    EXPECT_STREQ(enttypename(-1), "");
    EXPECT_STREQ(entmodelname(entriflerounds), "ammo/rrounds");
    EXPECT_STREQ(entmodelname(entrespawnpoint), "checkpoint");
    EXPECT_EQ(entmodelname(entlight), nullptr);
    EXPECT_EQ(entmodelname(40), nullptr);
}

// Where a box lands with octaentsize 64 in a world split down to 64.
TEST_F(Entities, LinkPlacement)
{
    addmodel("wide", vec3f(75, 1, 1), true);
    struct placement
    {
        int type;
        vec3f o;
        std::vector<std::pair<ivec3, int>> nodes;
    };
    // A light reaches entselradius 2 each way, with an exclusive maximum one further: 98 to 103 at
    // 100, 62 to 67 at 64, 126 to 131 at 128, and 123 to 128 at 125. The model reaches 75 each
    // way, so at 150 it spans 75 to 226 and fits in 256, while at 300 it spans 225 to 376 and
    // crosses 256.
    const placement cases[] = {
        {entlight, vec3f(100, 100, 100), {{ivec3(64, 64, 64), 64}}},
        // Straddles 64 but not 128: one node of 128.
        {entlight, vec3f(64, 100, 100), {{ivec3(0, 0, 0), 128}}},
        // Straddles 128: both neighbours of 64.
        {entlight, vec3f(128, 100, 100), {{ivec3(64, 64, 64), 64}, {ivec3(128, 64, 64), 64}}},
        // The exclusive maximum on a child boundary reaches only the lower child.
        {entlight, vec3f(125, 100, 100), {{ivec3(64, 64, 64), 64}}},
        // A 150-unit map model: 256, and 512 when it straddles 256.
        {entmapmodel, vec3f(150, 150, 150), {{ivec3(0, 0, 0), 256}}},
        {entmapmodel, vec3f(300, 150, 150), {{ivec3(0, 0, 0), 512}}},
    };
    for(const placement &p : cases)
    {
        int id = addent(p.type, p.o);
        ASSERT_TRUE(updateentlinksat(1, id));
        std::vector<linkednode> got = linksof(id);
        ASSERT_EQ(got.size(), p.nodes.size()) << "entity at x " << p.o.x;
        // Nodes are compared position by position, so a case must list them in the order linksof
        // returns them.
        for(size_t k = 0; k < got.size(); k++)
        {
            EXPECT_EQ(got[k].o, p.nodes[k].first) << "entity at x " << p.o.x;
            EXPECT_EQ(got[k].size, p.nodes[k].second) << "entity at x " << p.o.x;
            EXPECT_EQ(got[k].asmodel, p.type == entmapmodel);
        }
        // Unlinking here lets the next case start without records and makes the final count of
        // zero meaningful.
        unlinkent(id);
        EXPECT_TRUE(linksof(id).empty());
    }
    EXPECT_EQ(countrecords(worldroot), 0);
}

// This world replaces the fixture's split one. Linking does not split a leaf to reach octaentsize,
// so the light stays in the 512 leaf.
TEST_F(Entities, LeafLargerThanLeafSizeTakesTheEntity)
{
    makeworld(10, facesempty);   // root children are leaves of 512
    int id = addent(entlight, vec3f(100, 100, 100));
    relinkent(id);
    std::vector<linkednode> got = linksof(id);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size, 512);
}

// The result of updateentlinksat tells whether anything changed: 1 links and 0 unlinks, and
// repeating either gives false.
TEST_F(Entities, LinkingIsIdempotent)
{
    int id = addent(entlight, vec3f(100, 100, 100));
    EXPECT_FALSE(updateentlinksat(0, id));   // not linked yet
    EXPECT_TRUE(updateentlinksat(1, id));
    EXPECT_TRUE(worldents[id]->flags & entflaglinked);
    EXPECT_FALSE(updateentlinksat(1, id));
    relinkent(id);
    std::vector<linkednode> got = linksof(id);
    ASSERT_EQ(got.size(), 1u);
    // The negative size asks for the node of that size that holds the record. One entry in its
    // list shows that the repeated links did not add the entity twice.
    const cubeentlinks &oe = *lookupcube(got[0].o, -got[0].size).ext->ents;
    EXPECT_EQ(oe.other.length, 1);
    EXPECT_TRUE(updateentlinksat(0, id));
    EXPECT_FALSE(updateentlinksat(0, id));
    // Removing the last entity deletes the record.
    EXPECT_EQ(countrecords(worldroot), 0);
    // Free slots and bad numbers.
    int freeslot = addent(entnone, vec3f(10, 10, 10));
    EXPECT_FALSE(updateentlinksat(1, freeslot));
    EXPECT_FALSE(updateentlinksat(1, 99));
    EXPECT_FALSE(updateentlinksat(1, -1));
    // These calls have no result to check; they only have to return for numbers outside the list.
    unlinkent(-5);
    relinkent(12345);
}

// Coordinates from 0 up to but not including mapsize count as inside. The position decides, not
// the box: at mapsize - 1 the light's box reaches past the border, yet it is linked. NaN needs its
// own case because ordered comparisons with it are false.
TEST_F(Entities, OutsideTheWorld)
{
    int far = addent(entlight, vec3f(float(mapsize), 10, 10));
    int below = addent(entlight, vec3f(10, -1, 10));
    int nan = addent(entlight, vec3f(10, 10, std::nanf("")));
    int inside = addent(entlight, vec3f(float(mapsize) - 1, 10, 10));
    relinkents();
    EXPECT_EQ(outsideents.length, 3);
    for(int id : {far, below, nan}) EXPECT_GE(outsideents.find(id), 0);
    EXPECT_EQ(outsideents.find(inside), -1);
    EXPECT_EQ(linksof(inside).size(), 1u);
    unlinkent(far);
    EXPECT_EQ(outsideents.length, 2);
    EXPECT_EQ(outsideents.find(far), -1);
    // Relinking twice must list the entity once, so the count returns to 3 and not 4.
    relinkent(far);
    relinkent(far);
    EXPECT_EQ(outsideents.length, 3);
}

TEST_F(Entities, MapModelsAndTheirBoxes)
{
    addmodel("crate", vec3f(8, 4, 3), true);
    int crate = addent(entmapmodel, vec3f(100, 100, 100), 0, 0);
    int missing = addent(entmapmodel, vec3f(100, 100, 100), 0, 5);
    ivec3 lo, hi;
    // The extents are taken both ways from the position and the maximum is exclusive, so x runs
    // from 100 - 8 = 92 to 100 + 8 + 1 = 109.
    ASSERT_TRUE(entlinkbox(*worldents[crate], lo, hi));
    EXPECT_EQ(lo, ivec3(92, 96, 97));
    EXPECT_EQ(hi, ivec3(109, 105, 104));
    // Turned by 90 degrees the box swaps its horizontal extents.
    worldents[crate]->attr1 = 90;
    ASSERT_TRUE(entlinkbox(*worldents[crate], lo, hi));
    EXPECT_EQ(lo, ivec3(96, 92, 97));
    // The angle goes back to 0 before linking, so that the node's bounds below match the unturned
    // box.
    worldents[crate]->attr1 = 0;
    relinkents();
    // A map model whose model is missing is linked as an ordinary entity.
    std::vector<linkednode> a = linksof(crate), b = linksof(missing);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_TRUE(a[0].asmodel);
    EXPECT_FALSE(b[0].asmodel);
    const cubeentlinks &oe = *lookupcube(a[0].o, -a[0].size).ext->ents;
    EXPECT_EQ(oe.bbmin, ivec3(92, 96, 97));
    EXPECT_EQ(oe.bbmax, ivec3(109, 105, 104));
    EXPECT_EQ(lookupcube(ivec3(0, 0, 0), 0).ext, nullptr);
    // A default entity has no box to link, which entlinkbox reports by returning false.
    ASSERT_FALSE(entlinkbox(worldent(), lo, hi));
}

TEST_F(Entities, SelectionBoxes)
{
    addmodel("teleporter", vec3f(6, 4, 10), false);
    addmodel("pad", vec3f(3, 3, 3), true);
    vec3f o, size;
    worldent e;
    e.type = entteleport;
    e.o = vec3f(100, 100, 100);
    e.attr2 = -1;
    // Without a model the box is a cube reaching entselradius 2 each way, from 98 with size 4.
    entbounds(e, o, size);
    EXPECT_EQ(o, vec3f(98, 98, 98));
    EXPECT_EQ(size, vec3f(4, 4, 4));
    // The model's box, widest horizontal extent on both axes, standing
    // entselradius below the entity and reaching one unit over the model.
    e.attr2 = 0;
    entbounds(e, o, size);
    // The wider horizontal extent, 6, gives 12 on both axes. The height is 2 below the entity, 10
    // for the model and 1 above, 13 in all.
    EXPECT_EQ(size, vec3f(12, 12, 13));
    EXPECT_EQ(o, vec3f(94, 94, 98));
    // A teleport naming a map-model index takes that model.
    e.attr2 = 1;
    mapmodelentry &extra = mapmodels.add();
    copybounded(extra.name, "pad");
    extra.m = models[1];
    entbounds(e, o, size);
    // The same sum for the pad: 2 * 3 across, and 2 + 3 + 1 = 6 in height.
    EXPECT_EQ(size, vec3f(6, 6, 6));
    // A map model uses its turned collision box.
    e.type = entmapmodel;
    e.attr2 = 0;
    entbounds(e, o, size);
    EXPECT_EQ(o, vec3f(97, 97, 97));
    EXPECT_EQ(size, vec3f(6, 6, 6));
}

// The second argument is the slot where the search starts. Lights sit in slots 0 and 2, so a
// search from 3 passes the end and comes back to 0; a type that is absent gives -1.
TEST_F(Entities, FindEntOfType)
{
    addent(entlight, vec3f(1, 1, 1));
    addent(entteledest, vec3f(1, 1, 1));
    addent(entlight, vec3f(1, 1, 1));
    addent(entteledest, vec3f(1, 1, 1));
    EXPECT_EQ(findentoftype(entteledest, 0), 1);
    EXPECT_EQ(findentoftype(entteledest, 2), 3);
    EXPECT_EQ(findentoftype(entlight, 3), 0);      // wraps
    EXPECT_EQ(findentoftype(entteledest, 50), 1);  // beyond the end: from the start
    EXPECT_EQ(findentoftype(entflag, 0), -1);
}

// An edit may name a slot past the end: the list grows to reach it and the gap is filled with
// entnone.
TEST_F(Entities, NetworkEdits)
{
    applyentedit(5, vec3f(100, 100, 100), entlight, 1, 2, 3, 4, 5);
    ASSERT_EQ(worldents.length, 6);
    for(int i = 0; i < 5; i++) EXPECT_EQ(worldents[i]->type, entnone);
    EXPECT_EQ(worldents[5]->attr5, 5);
    EXPECT_TRUE(worldents[5]->flags & entflaglinked);
    // An edit of an existing entity moves its links.
    applyentedit(5, vec3f(300, 300, 300), entsound, 0, 0, 0, 0, 0);
    std::vector<linkednode> got = linksof(5);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].o, ivec3(256, 256, 256));
    EXPECT_EQ(worldents[5]->type, entsound);
    // 9999 is the highest number accepted; 10000 and -1 are ignored and leave the length alone.
    applyentedit(9999, vec3f(1, 1, 1), entlight, 0, 0, 0, 0, 0);
    EXPECT_EQ(worldents.length, 10000);
    applyentedit(10000, vec3f(1, 1, 1), entlight, 0, 0, 0, 0, 0);
    applyentedit(-1, vec3f(1, 1, 1), entlight, 0, 0, 0, 0, 0);
    EXPECT_EQ(worldents.length, 10000);
}

// Compares the octree search with a plain scan over all entities. Coordinates run past both
// borders, so some items end up in outsideents.
TEST_F(Entities, FindNearItemsMatchesBruteForce)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-20, 1044);
    for(int i = 0; i < 600; i++)
    {
        int type = i % 4 == 0 ? entlight : entshells + int(rng() % 11);
        int id = addent(type, vec3f(coord(rng), coord(rng), coord(rng)));
        if(rng() % 5) worldents[id]->flags |= entflagspawned;
    }
    relinkents();
    std::uniform_real_distribution<float> rad(1, 200);
    for(int q = 0; q < 300; q++)
    {
        vec3f pos(coord(rng), coord(rng), coord(rng)), radius(rad(rng), rad(rng), rad(rng));
        // Every third query uses a small radius, 0.1 to 20. Radii stay above zero, which the
        // divisions below depend on.
        if(q % 3 == 0) radius = vec3f(rad(rng) / 10);
        growarray<int> found;
        findnearitems(pos, radius, found);
        std::set<int> got(found.begin(), found.end()), want;
        for(int i = 0; i < worldents.length; i++)
        {
            const worldent &e = *worldents[i];
            // The scan leaves out what the search must not return: other types, items not spawned
            // and entities outside the world.
            if(!isitemtype(e.type) || !(e.flags & entflagspawned) || outsideents.find(i) >= 0) continue;
            // Scaling each offset by its radius turns the ellipsoid into a unit sphere. With radii
            // 10, 20, 30, an offset of 6, 0, 24 gives 0.36 + 0.64 = 1, on the surface, which still
            // counts.
            vec3f d((e.o.x - pos.x) / radius.x, (e.o.y - pos.y) / radius.y, (e.o.z - pos.z) / radius.z);
            if(d.squaredlen() <= 1) want.insert(i);
        }
        ASSERT_EQ(got, want) << "query " << q;
    }
}

TEST_F(Entities, FreeingNodesUnlinksTheirEntities)
{
    int a = addent(entlight, vec3f(128, 100, 100));   // two nodes of 64
    int b = addent(entmapmodel, vec3f(100, 100, 100), 0, 7);
    relinkents();
    ASSERT_EQ(linksof(a).size(), 2u);
    // Replacing the children of the 512 node at the origin frees the records.
    diza &big = lookupcube(ivec3(0, 0, 0), -512);
    ASSERT_TRUE(big.children);
    dropchildren(big);
    // The linked flag has to go with the records, since updateentlinksat takes a flagged entity as
    // already linked.
    EXPECT_FALSE(worldents[a]->flags & entflaglinked);
    EXPECT_FALSE(worldents[b]->flags & entflaglinked);
    EXPECT_TRUE(linksof(a).empty());
    EXPECT_EQ(countrecords(worldroot), 0);
    relinkents();
    EXPECT_EQ(linksof(a).size(), 1u);   // now in the 512 leaf
}

// Many random moves: every entity's records stay exactly where a fresh link
// would put it, and unlinking everything leaves no record.
TEST_F(Entities, RandomMovesKeepRecordsConsistent)
{
    addmodel("m", vec3f(20, 5, 5), true);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coord(0, 1023);
    for(int i = 0; i < 300; i++) addent(i % 3 ? entlight : entmapmodel, vec3f(coord(rng), coord(rng), coord(rng)), int(rng() % 360));
    relinkents();
    for(int round = 0; round < 3000; round++)
    {
        int id = int(rng() % worldents.length);
        // The links belong to the old position, so the entity is unlinked before o changes and
        // linked again afterwards.
        unlinkent(id);
        worldents[id]->o = vec3f(coord(rng), coord(rng), coord(rng));
        relinkent(id);
    }
    for(int id = 0; id < worldents.length; id++)
    {
        std::vector<linkednode> now = linksof(id);
        unlinkent(id);
        relinkent(id);
        std::vector<linkednode> fresh = linksof(id);
        // Stops on unequal sizes, because the loop below indexes both lists by the length of the
        // first.
        ASSERT_EQ(now.size(), fresh.size());
        for(size_t k = 0; k < now.size(); k++) EXPECT_EQ(now[k].o, fresh[k].o);
    }
    for(int id = 0; id < worldents.length; id++) unlinkent(id);
    EXPECT_EQ(countrecords(worldroot), 0);
}

} // namespace
