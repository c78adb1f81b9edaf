// Entities: everything placed in a map that is not cube geometry (lights, map
// models, player starts, sounds, particle emitters, items, teleports, game
// objects).
//
// An entity's number is its position in `worldents`; free slots have type 0.
// A linked entity (flag `entflaglinked`) is listed in the link record
// (`cubeentlinks`) of every octree node its box touches, at the smallest node
// size that holds the box but never below `octaentsize`, or in `outsideents`
// when it lies outside the world. Callers unlink an entity before changing its
// position, type or attributes and relink it afterwards; linking and
// unlinking are idempotent.
//
// Main thread only. Lighting workers read the lists while the main thread
// waits for them.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct diza;
struct vertexarray;

// Entity types: 0..7 the engine's, 8..30 the game's (8..18 are items).
enum enttype
{
    entnone = 0, entlight, entmapmodel, entplayerstart, entenvmap, entparticles, entsound, entspotlight,
    entshells, entbullets, entrockets, entriflerounds, entgrenades, entcartridges,
    enthealth, enthealthboost, entgreenarmour, entyellowarmour, entquaddamage,
    entteleport, entteledest, entmonster, entcarrot, entjumppad, entbase, entrespawnpoint,
    entbox, entbarrel, entplatform, entelevator, entflag,
    maxenttypes
};
inline bool isitemtype(int type) { return type >= entshells && type <= entquaddamage; }

// Flag bits of a worldent (0x40, a map sound playing, belongs to the sound
// code: `entsoundplaying`).
enum
{
    entflagnodraw = 0x1,
    entflagnoshadow = 0x2,
    entflagnocollide = 0x4,
    entflagtrigger = 0x8,
    entflaglinked = 0x10,
    entflagqueued = 0x20,
    entflagspawned = 0x80
};

// At most this many entities: numbers 0..9999.
enum { maxentities = 10000 };

// An entity as stored in map files and sent in entity edits: 24 bytes,
// little-endian in files.
struct storedent
{
    vec3f o;
    short attr1, attr2, attr3, attr4, attr5;
    uchar type;
    uchar reserved;
};
static_assert(sizeof(storedent) == 24, "storedent is the 24-byte file record");

// Positions from files and peers are clamped to +-maxentcoord on each axis
// (not a number to the low end) before anything converts them to integers:
// far outside every world, and still in range for the link boxes and for the
// edit message's coordinates times 16. True when the position changed.
enum { maxentcoord = 1 << 20 };
bool clampentposition(vec3f &o);

// The run-time form, owned by `worldents`.
struct worldent : storedent
{
    int flags = 0;
    vec3f lightcolor = vec3f(1, 1, 1);
    vec3f lightdir = vec3f(0, 0, 1);
    int lighttime = -1;
    worldent *attached = nullptr;   // a spotlight and its light point at each other
    int triggerstate = 0, triggertime = 0;

    worldent() : storedent() {}
};

// The map's entities, owned here; freed by the map reset.
extern growarray<worldent *> worldents;
// Numbers of linked entities outside the world diza.
extern growarray<int> outsideents;

// Link record of one octree node, held by its `cubeextra`; deleted as soon as
// both lists are empty.
struct cubeentlinks
{
    growarray<int> mapmodels;   // map models whose model loads
    growarray<int> other;       // every other linked entity
    void *query;                // the renderer's occlusion query; null after every change
    cubeentlinks *next, *rnext; // the renderer's list links
    int distance;               // the renderer's sort key; negative = not listed
    ivec3 o;                    // the node's corner
    int size;                   // the node's edge
    ivec3 bbmin, bbmax;         // union of the map models' boxes, clipped to the node
};

// Smallest node size that holds links; half-width of a model-less entity's box.
extern int octaentsize, entselradius;

// The name of a type ("" beyond 30) and its default model (null for none).
const char *enttypename(int type);
const char *entmodelname(int type);

// Adds (flag 1) or removes the entity's links; flag 2 keeps vertex-array
// bounds current, 4 refreshes its light after adding. True when the link
// state changed; false when already so or for a free slot.
bool updateentlinks(int flags, int id, worldent &e);
// The same by number; false outside the list.
bool updateentlinksat(int flags, int id);
// Unlinks an entity (bad numbers ignored).
void unlinkent(int id);
// Links an entity that is not linked, refreshing its light (bad numbers ignored).
void relinkent(int id);
// Links every unlinked entity; the renderer calls it after rebuilding geometry.
void relinkents();
// Releases a node's link record: every entity it lists is unlinked entirely.
void freecubeentlinks(diza &c);

// The integer box used for linking (maximum exclusive); false for type 0.
bool entlinkbox(const worldent &e, ivec3 &bbmin, ivec3 &bbmax);
// The float box used for picking and entity rays: minimum corner and size.
void entbounds(const worldent &e, vec3f &o, vec3f &size);

// Appends to found the numbers of spawned items within the ellipsoid of
// per-axis radius around pos (an item can be listed more than once).
void findnearitems(const vec3f &pos, const vec3f &radius, growarray<int> &found);
// Applies an entity edit received from the network; numbers outside 0..9999
// and unknown types are ignored.
void applyentedit(int i, const vec3f &o, int type, int a1, int a2, int a3, int a4, int a5);
// The first entity of the type at or after start, wrapping round; -1 for none.
int findentoftype(int type, int start = 0);
