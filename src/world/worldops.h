// World size operations, the map reset, the start of a map and spawn
// placement.
//
// The world is a diza of edge `mapsize` = 2^`mapscale` (10..16 once a world
// exists). Whenever a root is built, cubes larger than 4096 are split so that
// they always have children. `clearmapstate` runs before every new or loaded
// map and frees its entities; `beginmap` runs once the geometry is built.
//
// Main thread only.
#pragma once

#include "shared/containers.h"

struct physobj;
struct dynent;
struct worldent;
struct diza;

// Version of the loaded map file; the map's title.
extern int mapversion;
extern char *maptitle;
// Textures used recently by the editor, newest last (kept in map files).
extern growarray<ushort> recenttextures;
// CRC-32 of the loaded map file, 0 when none.
extern uint mapcrc;

// Makes a new empty world: the lower half solid (scale clamped to 10..16).
// Unless forced, refused outside edit mode. With usecfg the default map
// settings run in override mode. Ends with the start-of-map hooks.
bool createemptymap(int scale, bool force, const char *mname, bool usecfg);
// Doubles the world; the old one becomes octant 0. Unless forced, refused
// outside edit mode; false at 65536.
bool doubleworld(bool force);
// Splits every cube of the octet (children of the given size) larger than
// 4096, keeping its solid or empty state.
void splitlargecubes(diza *octet, int size);

// The map reset: every owner of per-map state clears it, in the order below.
void clearmapstate();
// The start of a map, once its geometry is built: every start hook runs, in
// the order below.
void beginmap(const char *mname);

// The map's life. Each owner of per-map state registers its clear beside that
// state, during static start-up, in its slot of this list; the list is the
// order in which the reset runs (one hook a slot, an empty slot does nothing).
//     static bool cleared = addmapreset(mapresetsounds, clearmapsounds);
enum mapresetslot
{
    mapresetoverrides,    // map variables back to their own values (the world)
    mapresetsounds,       // map sounds
    mapresetreflections,  // reflection buffers
    mapresetblendmap,     // the blend map
    mapresetlighting,     // lightmaps (and the lighting workers)
    mapresetpvs,          // visibility
    mapresetslots,        // texture slots
    mapresetparticles,    // particles
    mapresetemitters,     // particle emitters
    mapresetdecals,       // decals
    mapresetsleeps,       // timers the map's scripts set (the world)
    mapresetselection,    // the editor's selection
    mapresetundo,         // the editor's undo
    mapresetentities,     // checksum and entities (the world)
    mapresetcount
};
typedef void (*mapresethook)();
bool addmapreset(mapresetslot slot, mapresethook hook);

// The same for the start of a map; the hooks get the map's name (may be null).
enum mapstartslot
{
    mapstartwaypoints,    // the bots' waypoints of the map
    mapstartplayer,       // the local player placed at a spawn
    mapstartentities,     // spawned flags cleared (the world)
    mapstartsession,      // the current map name, and what the server needs
    mapstartlighting,     // the map name lightmap dumps are named after
    mapstartcount
};
typedef void (*mapstarthook)(const char *mname);
bool addmapstart(mapstartslot slot, mapstarthook hook);

// "Geometry changed": the world and the texture slots say so after they
// changed cubes or slots; the renderer registers its rebuild
// (`rebuildgeometry`), which with `full` also redoes the environment maps,
// slot loading and emitter seeding. Without a hook (a server, a tool) nothing
// happens.
typedef void (*geometryhook)(bool full);
bool setgeometrychanged(geometryhook hook);
void geometrychanged(bool full);

// Two more moments the world tells the layers above about. The map's settings
// scripts are about to run (a new or a loaded map, its geometry in place): the
// menus leave the main menu. The local user remipped the world: the game
// passes it on in cooperative editing. One hook each; none does nothing.
typedef void (*worldhook)();
bool setmapsettingshook(worldhook hook);
bool setlocalremiphook(worldhook hook);
// The world's own calls of the two.
void startmapsettings();
void remipsentlocally();

// A player start and how much the spawn wants it.
struct spawncandidate
{
    worldent *e;
    float weight;
};
// Places a player at the entity (when valid and free) or at a rated player
// start of the tag; at the world's centre when none is free.
void pickspawnspot(dynent *d, int ent, int tag);
// The player starts of a tag weighted for the player (1 each without one).
void ratespawnspots(int tag, dynent *d, growarray<spawncandidate> &spots);
// A random index weighted by the candidates' weights; -1 for none.
int weightedchoice(const growarray<spawncandidate> &spots);
// Finds a free spot near the object's position (given at its feet); false
// leaves it at the raised start. With avoidplayers another object in the way
// fails at once.
bool findfreespot(physobj *d, bool avoidplayers);
// Drops an entity onto the floor below it.
void entsettle(worldent &e);
