// Smooth vertex normals for the lightmap bake.
//
// Before a bake the octree is walked once: every visible face adds its plane
// normal to the normal group of each of its vertex positions (flat axis faces
// only count per orientation), and, when t-joints are searched, every t-joint
// on a face edge gets an entry that interpolates between the normals of the
// edge's ends. The baker then asks for the smooth normal at a vertex, which
// averages only the normals within `lerpangle` of the surface's own normal,
// and interpolates normals across a surface row by row with the edge walk
// below.
//
// Groups are keyed by the raw bits of the position's floats, so the same
// corner reached from different cubes must come out bit-identical (corners
// are multiples of 1/8). Built on the main thread before the workers start,
// only read by them, freed when the bake ends.
#pragma once

#include "shared/vec.h"

// One distinct vertex position: a 4-bit count of flat faces per orientation
// o in bits 4o..4o+3, and the heads of its normal and t-joint lists (-1 none).
struct normalgroup
{
    vec3f pos;
    int flat, normals, tjoints;
    normalgroup *next;
};

struct normalentry
{
    int next;
    vec3f normal;   // unit length
};

// A t-joint on an edge: its fraction along the edge and the normal indices
// and groups of the edge's ends. A normal index n >= 0 names a
// `normalentry`; -6..-1 the axis normal of orientation n + 6.
struct tjointentry
{
    int next;
    float offset;
    int normals[2];
    const normalgroup *groups[2];
};

// Faces meeting at a smaller angle (degrees) are smoothed together; 0 off.
extern int lerpangle;
// cos(lerpangle) less a little, set by computevertexnormals.
extern float lerpthreshold;
// The last computation searched t-joints.
extern bool tnormalsenabled;

// Builds every group of the world; with tjoints, fixes the world's
// t-junctions first and adds the t-joint entries. Stops early when the bake
// is aborted.
void computevertexnormals(bool tjoints);
// Drops every group and entry.
void freevertexnormals();
// Sets `lerpthreshold` from `lerpangle`.
void updatelerpthreshold();

// The group at p, made when missing.
normalgroup &normalgroupat(const vec3f &p);
// The group at p or null.
normalgroup *findnormalgroup(const vec3f &p);
// Adds a unit normal to the group at p; the new entry's index.
int addgroupnormal(const vec3f &p, const vec3f &n);
// How many groups exist.
int normalgroupcount();

// The smooth normal at vertex p of a surface with unit normal n; n itself
// where no group or no qualifying normal is found.
void smoothnormalat(const vec3f &p, const vec3f &n, vec3f &out);

// Scanline interpolation of vertex normals over one convex face in lightmap
// texel coordinates (u across, v down).
struct facelerpvertex
{
    vec3f normal;
    float u, v;
};

struct lerpedge
{
    const facelerpvertex *start, *end;
    float u, ustep;
    vec3f normal, nstep;
    int winding;
};

// Drops vertices equal to their predecessor (and a last one equal to the
// first); the new count.
int dedupelerpvertices(facelerpvertex *verts, int count);
// Sets both edges for the first row v.
void startlerpedges(float v, const facelerpvertex *verts, int count, lerpedge &left, lerpedge &right);
// Moves edges whose end row v has passed on to their next vertex.
void advancelerpedges(float v, const facelerpvertex *verts, int count, lerpedge &left, lerpedge &right);
// The normal at column u of row v and its step per column; then steps both
// edges down one row. Rows must be asked for one after another.
void lerpnormalat(float u, float v, const facelerpvertex *verts, int count, lerpedge &left, lerpedge &right,
                  vec3f &normal, vec3f &step);
