// Ragdolls: dead characters falling as small mass-spring bodies.
//
// A skeletal model's script may describe a ragdoll with the rd commands: a
// few vertices with radii, triangles over them, distance and rotation limits
// between them, and joints that tie bones to triangles. The description
// (`ragdollskel`) belongs to the skeleton and is set up once, when the model's
// part loads; from then on it is read-only, and every character drawn dying
// with the ragdoll request gets an instance (`ragdolldata`) made from it. An
// instance moves its vertices by Verlet steps of fixed length against the
// world, and the skeleton turns its joints' triangles back into bone poses.
//
// Frames: a triangle's frame is the rotation whose columns are its x, y and z
// axes (x along its first edge, z its normal). A rotation limit's rest
// rotation is the second triangle's frame seen from the first's.
//
// Descriptions come with downloaded models: set-up checks every vertex,
// triangle and joint index, and a description naming entries it lacks is
// dropped with a message (the model then has no ragdoll).
//
// Main thread only. A step writes the relative rotations of its
// description's friction pairs, so two instances of one description must not
// step at the same time.
#pragma once

#include "shared/containers.h"
#include "shared/matrix.h"

struct dynent;

struct ragdollskel
{
    struct vert
    {
        vec3f pos;
        float radius = 1;  // above 0
        float weight = 0;  // 1 / the joints using it, 0 for none (set-up)
    };
    struct tri
    {
        int vert[3];
        bool shares(const tri &t) const;
    };
    struct distlimit
    {
        int vert[2];
        float mindist, maxdist;  // maxdist >= mindist
    };
    struct rotlimit
    {
        int tri[2];
        float maxangle;  // radians
        mat3f middle;    // rest rotation
    };
    struct rotfriction
    {
        int tri[2];
        mat3f middle;    // relative rotation at the start of the current step
    };
    struct joint
    {
        int bone, tri, vert[3];  // vertices below 0: none
        float weight = 0;        // 1 / the vertices used (set-up)
        mat3x4f orient;          // inverse of the joint's frame in the description (set-up)
    };
    struct reljoint
    {
        int bone, parent;        // a bone without a joint and the joint it follows
    };

    bool loaded = false, animjoints = false;
    int eye = -1;
    growarray<vert> verts;
    growarray<tri> tris;
    growarray<distlimit> distlimits;
    growarray<rotlimit> rotlimits;
    growarray<rotfriction> rotfrictions;
    growarray<joint> joints;
    growarray<reljoint> reljoints;

    // Every index names an existing entry (bones below numbones).
    bool valid(int numbones) const;
};

// Set-up when the skeleton's part loads: joint weights and frames, vertex
// weights; the triangle pairs that share a vertex, for rotation friction.
void setupragdollskel(ragdollskel &skel);
void setuprotfrictions(ragdollskel &skel);

// One falling body.
struct ragdolldata
{
    struct vert
    {
        vec3f oldpos, pos, newpos;
        float weight = 0;      // constraint targets gathered in newpos
        bool collided = false; // touched the world in the last step
        bool stuck = true;     // started inside geometry (until a pass finds it free)
    };

    ragdollskel *skel;
    int millis, collidemillis = 0, collisions = 0, floating = 0, lastmove, unsticks = 2147483647;
    vec3f offset, center;
    float radius = 0, timestep = 0, scale;
    uint phase;                      // seeds the bobbing of the vertices in liquids
    vert *verts;
    mat3f *tris;                     // current frames
    mat3x4f *animjoints = nullptr;   // per joint, with an animated-joint description
    dualquatf *reljoints = nullptr;  // per relative joint

    ragdolldata(ragdollskel *skel, float scale);
    ~ragdolldata();
    ragdolldata(const ragdolldata &) = delete;
    ragdolldata &operator=(const ragdolldata &) = delete;

    // Every triangle's frame from the current positions.
    void calctris();
    // center and radius from the current positions.
    void calcbounds();
    // The joint's current frame inverted times the bone matrix m, kept in
    // animjoints (when the instance has them).
    void calcanimjoint(int i, const mat3x4f &m);
    // The joint's current frame (origin the mean of its vertices).
    mat3x4f jointframe(int i) const;
};

// A new instance of the description for a model drawn at scale; its
// vertices still need positions (the skeleton seeds them).
ragdolldata *initragdolldata(ragdollskel *skel, float scale);
void deleteragdolldata(ragdolldata *d);
// Deletes d's ragdoll and clears its pointer.
void cleanragdoll(dynent *d);
// Advances d's ragdoll to the game time in fixed steps and moves d to follow
// its eye; nothing while the game is paused or d has none. Every frame, for
// every character with a ragdoll.
void updateragdoll(dynent *d);
// One step of ts seconds.
void stepragdoll(ragdolldata *r, dynent *d, float ts);

extern int ragdolltimestepmin, ragdolltimestepmax, ragdollconstrain, ragdollexpireoffset, ragdollwaterexpireoffset,
    ragdolleyesmoothmillis;
extern float ragdollrotfric, ragdollrotfricstop, ragdollbodyfric, ragdollbodyfricscale, ragdollwaterfric,
    ragdollgroundfric, ragdollairfric, ragdollunstick, ragdolleyesmooth;
