// Physics and collision: the record every moving thing carries, the step
// that moves it and the tests that keep it out of walls and other objects.
//
// A `physobj` is a plain value at the start of the game's records (players,
// bots, monsters, movables, the detached camera, bouncing objects). Its
// position is at eye height: the collision box reaches `eyeheight` below and
// `headroom` above it, `radius` to each side. Physics reads and writes only
// this record.
//
// Collision tests leave their answer in three results (`collisionnormal`,
// `collisioninside`, `collisionhit`): the normal of the wall that stopped the
// object, the number of overlaps in which no wall qualified, and the object
// hit. Every test allocates nothing.
//
// Moving objects find each other through a coarse grid over the world's x
// and y plane, filled lazily each frame from the game's object lists, which
// physics reaches through `dynobjgame`.
//
// Physics runs in fixed steps of at most 5 ms of game time: once a frame
// `startphysframe` works out how many steps fit since the last one, each
// moving object is advanced by that many (`stepphysobj`), and what is drawn
// is interpolated between an object's last two simulated positions. A step
// (`movephysobj`) applies gravity and input to the object's own velocity and
// its fall velocity, then moves it in equal sub-steps that slide along walls,
// climb and follow steps up to 4.1 units and find the floor.
//
// Rays meet map models triangle by triangle through each model's bounding
// interval hierarchy (`bihtree`, built once from `bihmesh` records that the
// model code fills); `raymapmodel` is the world's ray casts' way in.
//
// Main thread only, except that rays may walk a finished `bihtree` from any
// thread.
//   physics/shapes.h the collision shapes and the exact convex pair test
//   physics/bih.h    bounding interval hierarchies and rays against map models
//   physics/dynent.h the dynamic entity the game builds on physobj
#pragma once

#include "physics/bih.h"
#include "shared/containers.h"
#include "shared/vec.h"

// Physics states (`physobj::physstate`); 3 and above stand on the ground.
enum physstates
{
    physfloat = 0, // moves freely: editing or spectating players
    physfall,      // in the air
    physslide,     // touching a surface too steep to stand on
    physslope,     // standing on a slope
    physfloor,     // standing on a floor
    physstepup,    // climbing a step
    physstepdown,  // following a step or slope down
    physbounce     // a bouncing object after its first move
};
// The state names `phystest` prints, by state.
extern const char *const physstatenames[8];

// Presence states (`physobj::state`); only alive objects collide with others.
enum presencestates
{
    statealive = 0, statedead, statespawning, statelagged, stateediting, statespectator
};

// Object kinds (`physobj::kind`).
enum physkind
{
    physplayer = 0, // players and bots
    physmonster,    // never ends a sub-step inside geometry; game clip blocks it
    physmovable,    // boxes, barrels, platforms, elevators
    physcamera,     // the detached camera: never hits objects
    physbouncer     // grenades, gibs, debris
};

// Collision shapes (`physobj::collidetype`).
enum collidetypes
{
    collidenone = 0,      // never collides
    collideellipse,       // fast box tests against the world, elliptic cylinder against objects
    collideorientedbox,   // the box turned by yaw, exact tests everywhere
    collidepreciseellipse // capsule against the world, elliptic cylinder against objects
};

struct physobj
{
    vec3f pos;           // eye position
    vec3f vel;           // own motion, units per second
    vec3f fallvel;       // velocity from gravity, kept apart from vel
    vec3f interpoffset;  // position before the frame's last step minus after it
    vec3f simpos;        // position after the last simulated step
    float yaw;           // degrees; 0 looks along +y
    float pitch;         // degrees, positive up
    float roll;          // degrees
    float maxspeed;      // top speed from input
    int airtime;         // milliseconds falling
    float radius;        // half-width of the axis-aligned box; radius of the round shapes
    float eyeheight;     // pos down to the bottom of the box
    float headroom;      // pos up to the top of the box
    float xradius;       // half-extent along the object's own x axis
    float yradius;       // half-extent along the object's own y axis
    float zmargin;       // vertical filter margin while probing for steps, else 0
    vec3f floornormal;   // surface stood on or slid along
    int inliquid;        // liquid material the object is in (0 none)
    bool jumping;        // jump requested
    signed char move;    // 1 forward, -1 backward
    signed char strafe;  // 1 left, -1 right
    uchar physstate;     // physstates
    uchar state;         // presencestates
    uchar editstate;     // state to restore when edit mode ends
    uchar kind;          // physkind
    uchar collidetype;   // collidetypes
    bool blocked;        // the last step slid along an obstacle

    physobj() { reset(); }
    // Back to the values of a fresh record.
    void reset();
};

// Scales v to length when it is longer than 1e-6; shorter vectors stay.
inline vec3f &setveclength(vec3f &v, float length)
{
    float len = v.magnitude();
    if(len > 1e-6f) v *= length / len;
    return v;
}

// ---------------------------------------------------------------------------
// Collision results, written by every collision test. `collideobj` resets all
// three; code that calls a lower test directly resets them itself.

// Normal of the wall that stopped the object; zero when none qualified.
extern vec3f collisionnormal;
// Overlaps in which no side or plane qualified as a wall; callers test it
// for non-zero or compare it before and after a test.
extern int collisioninside;
// The object hit by the object test; null for the world and map models.
extern physobj *collisionhit;

// ---------------------------------------------------------------------------
// Pair tests. dir is the movement being tested; zero asks whether the
// position is free.

// obj against an upright elliptic cylinder of radii xr, yr about yaw (+yaw
// turns the centre offset c), centred at o + c, reaching hi above and lo
// below o.z + c.z. True with `collisionnormal` set; false, counting in
// `collisioninside` when they overlap without a qualifying wall.
bool collideellipses(physobj &obj, const vec3f &dir, const vec3f &o, const vec3f &c, float yaw, float xr, float yr, float hi, float lo);
// The same against a box of half-extents xr, yr turned by +yaw about o, with
// the centre offset c in the box's own frame. Uses obj's radius.
bool collideellipsebox(physobj &obj, const vec3f &dir, const vec3f &o, const vec3f &c, float yaw, float xr, float yr, float hi, float lo);

// obj's turned box against other's turned box or upright cylinder (exact
// test); the wall is the other's face at the contact. A wall sets
// `collisionnormal` (true); an overlap without one counts in
// `collisioninside`.
bool boxhitsbox(physobj &obj, const vec3f &dir, physobj &other);
bool boxhitscylinder(physobj &obj, const vec3f &dir, physobj &other);
// As above with margin extra units below the other object; only says whether
// a wall results and leaves the results alone.
bool boxhitsbox(physobj &obj, const vec3f &dir, physobj &other, float margin);
bool boxhitscylinder(physobj &obj, const vec3f &dir, physobj &other, float margin);

// obj's turned box against a map model's box or elliptic cylinder: entity
// position e, centre offset c and half-extents h in the model's frame, turned
// by the entity's whole-degree yaw. Results as `boxhitsbox`.
bool modelboxhit(physobj &obj, const vec3f &dir, const vec3f &e, const vec3f &c, const vec3f &h, int yaw);
bool modelellipsehit(physobj &obj, const vec3f &dir, const vec3f &e, const vec3f &c, const vec3f &h, int yaw);

// obj against another object by obj's collide type (the other's type picks
// box or round shape).
bool collidepair(physobj &obj, const vec3f &dir, physobj &other);
// The same with margin extra units below the other object; the box tests
// then only report whether a wall results.
bool collidewith(physobj &obj, physobj &other, const vec3f &dir, float margin);

// ---------------------------------------------------------------------------
// World collision

// Does obj, at its position and moving along dir, touch world geometry, a
// map model or (withobjects) another object? cutoff (0..1) drops walls the
// movement does not run into: a wall counts when dir . normal is below
// -cutoff |dir|. insideobjects also reports an object obj is inside of.
// Resets the results first; true on a collision.
bool collideobj(physobj &obj, const vec3f &dir, float cutoff, bool withobjects, bool insideobjects);
// The octree and map-model part alone, over the integer box [lo, hi).
// Callers reset the results themselves.
bool collideworld(physobj &obj, const vec3f &dir, float cutoff, ivec3 lo, ivec3 hi);
// Turns a box (centre, half-extents) about the vertical axis by a yaw in
// whole degrees.
void rotateboxyaw(vec3f &centre, vec3f &halfext, int yaw);

// ---------------------------------------------------------------------------
// Dynamic-object grid

// What physics needs from the game: its objects in grid order (players with
// bots, then monsters, then movables; null past the last), and where a
// monster or movable found standing on another object is told so (the other's
// position at that moment is under.pos). Unset members mean no objects and
// nothing recorded.
struct dynobjhooks
{
    physobj *(*object)(int index);
    void (*standson)(physobj &obj, physobj &under);
};
extern dynobjhooks dynobjgame;

// log2 of the grid's cell edge; a change clears the grid.
extern int dynentsize;

// Starts a new frame of the grid: every cell refills on its next use.
void cleardynobjgrid();
// The alive objects overlapping the cell at column x, row y (world units
// shifted right by dynentsize), filled when stale. Valid until the next
// clear.
const growarray<physobj *> &dynobjcell(int x, int y);
// Adds a moved object to the cells of this frame it now covers.
void griddynobj(physobj &obj);
// obj against the other alive objects near it; true with collisionnormal and
// collisionhit set. insideobjects also reports the object obj is inside of.
bool collidedynobjs(physobj &obj, const vec3f &dir, bool insideobjects);
// An alive object stands within 20 units of point.
bool dynobjnear(const vec3f &point);

// ---------------------------------------------------------------------------
// Movement step

// What the movement step and the movement commands need from the game. Unset
// members: nobody has taunted, nobody is a bot, event sounds stay silent,
// nothing dies, a jump needs only a local player that is not dead, attack
// does nothing.
struct physgamehooks
{
    // Game time of a player's last taunt, 0 for none; a taunt freezes the
    // player's input for 1000 ms.
    int (*lasttaunt)(const physobj &player);
    // The player is a bot run by this client (its sounds are sent like the
    // local player's).
    bool (*isbot)(const physobj &player);
    // Plays an event sound made by obj (0 jump, 1 landing) and tells the
    // other players.
    void (*broadcastsound)(int sound, physobj &obj);
    // obj fell below the world or into death material.
    void (*dosuicide)(physobj &obj);
    // A press of the jump key may start a jump; may respawn the player first.
    bool (*canjump)();
    // The attack key went down or up.
    void (*doattack)(bool down);
    // A bouncer bounced off the world at old, the wall's normal n (gibs
    // leave blood there).
    void (*gibbounce)(physobj &bouncer, const vec3f &old, const vec3f &n);
    // obj's position stopped being a finite number and its last simulated
    // one is no better: the game puts it at a spawn spot. Unset, or when the
    // game leaves it as it was, the object goes to the world's middle.
    void (*lostobject)(physobj &obj);
};
// The local player's body (null before start-up made it); the shell sets it.
struct dynent;
extern dynent *localplayer;

extern physgamehooks physgame;

// Strafe roll: largest roll in degrees (0 none), degrees per millisecond while
// strafing, and the part kept per 5 ms step otherwise.
extern int maxroll;
extern float straferoll, faderoll;
// Speed of the floating local player in percent.
extern int floatspeed;

// Advances a player, monster or movable by one physics step of
// `physstepmillis`, moving it in `substeps` equal sub-steps with collision.
// Bouncing objects do not come here. Always true.
bool movephysobj(physobj &obj, int substeps);
// The movement direction of a heading, a pitch and the move and strafe
// inputs, in degrees; not normalised.
void dirfromangles(float yaw, float pitch, int move, int strafe, vec3f &out);
// Heading and pitch in degrees of a direction; the zero vector gives 0 and 0.
void anglesfromdir(const vec3f &dir, float &yaw, float &pitch);
// Finds the floor normal again for an object whose position was set from
// outside (a remote player's position record).
void refreshfloor(physobj &obj);

// ---------------------------------------------------------------------------
// Physics frame

// Length of a step in milliseconds (1..5, from the game speed), the steps of
// this frame, and the game time the last whole step reached (a whole number
// of steps ahead of its previous value; only grows).
extern int physstepmillis, physstepcount, lastphysstep;
// Interpolate displayed positions between steps (1) or show the last
// simulated one (0).
extern int physinterp;

// Once a frame before anything moves: counts the steps up to the game time
// and starts a new frame of the object grid.
void startphysframe();
// Runs this frame's steps on obj. A local object (the local player, bots,
// falling bodies) keeps its simulated position in `simpos` and is left at its
// interpolated display position.
void stepphysobj(physobj &obj, int substeps, bool local);
// Sets pos to the display position between the object's last two steps.
void interpphyspos(physobj &obj);

// ---------------------------------------------------------------------------
// Bouncing, pushing and dropping

// One step of secs of a bouncing object (kind 4): gravity scaled by
// gravityfactor (a sixteenth of it in water or lava, with drag), then at most
// two moves that reflect off walls with elasticity 0.6. True when it hit
// another object; for a bouncer that has not moved yet also when it starts
// inside geometry, or stays where it was without hitting an object.
bool bouncemove(physobj &obj, float secs, float gravityfactor);
// This frame's steps of a bouncer with gravity factor 0.8 and the
// interpolation of a local object; true when one of them hit an object.
bool stepbouncer(physobj &obj);
// Moves a platform by offset with what stands on it (stacks included) and
// what it pushes. False, with nothing moved, when the platform runs into the
// world or, going up, a rider would; going down a blocked rider stays.
bool pushcarrymove(physobj &platform, const vec3f &offset);
// Lowers pos onto the floor below as a box of that radius (and headroom)
// and height below pos, to within one unit. False, pos unchanged, with no
// floor below or a position beside the world; from above the world the drop
// starts just below its top.
bool dropbox(vec3f &pos, float radius, float height);
// Moves obj by dir x dist in steps of at most steplen, testing the world
// only; false, at the last free position, at the first step into geometry.
bool stepmove(physobj &obj, const vec3f &dir, float dist, float steplen);
// Pushes obj along dir out of the box of other grown by obj's own size, when
// obj is inside it.
void escapebox(physobj &obj, const vec3f &dir, const physobj &other);
// The height above the floor at which an entity of that type is settled.
float entdropmargin(int type);

// The game's dynamic entity, built on physobj.
#include "physics/dynent.h"
