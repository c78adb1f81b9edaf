// Which of the world's vertex arrays one view can see, and hardware
// occlusion queries.
//
// Before the world is drawn the renderer builds five frustum planes from the
// camera-projection matrix, classifies every array's diza against them and
// the fog distance, drops arrays the potentially visible set hides, and links
// the rest front to back through 64 distance buckets (the visible list). A
// water reflection builds its own reflected list from the same classes.
//
// Queries come from two fixed pools of records that alternate by frame, so a
// query issued in one frame is read in the next; the GL query objects are
// made on first use and kept until the GL reset. Bounding-box queries draw
// the unit cube scaled by the "bbquery" shader over arrays and models that are
// believed hidden.
//
// Main thread only, inside drawing; the query and box functions need the GL
// context.
#pragma once

#include "gl/glfuncs.h"
#include "shared/containers.h"
#include "shared/geom.h"

struct vertexarray;

// Script settings: samples below which a query means hidden (0 turns world
// queries off); block on query results instead of treating unavailable ones
// as visible; occlusion queries for world geometry.
extern int oqfrags, oqwait, oqgeom;

// ---------------------------------------------------------------------------
// The frustum

enum { frustumleft = 0, frustumright, frustumbottom, frustumtop, frustumnear, frustumplanecount };

// Planes (unit normal and offset; the near plane's distance is the distance in
// front of the camera); per plane the sums of the normal's positive and of
// its negative components; the fog distance of the view (1000000 when culling
// is off).
extern vec4f frustumplanes[frustumplanecount];
extern float frustumfarextent[frustumplanecount], frustumnearextent[frustumplanecount];
extern float fogdistance;

// Frustum classes of a sphere or diza.
enum { frustuminside = 0, frustumcrossing = 1, frustumfogged = 2, frustumoutside = 3 };

// Planes from the rows of `camprojmatrix` for the screen rectangle lo..hi
// (-1..1); with reflectz >= 0 mirrored about the plane z = reflectz. Sets the
// fog distance from `fog` and the extents.
void calcfrustumplanes(float reflectz = -1, const vec2f &lo = vec2f(-1, -1), const vec2f &hi = vec2f(1, 1));
void calcfrustumextents();
// One saved copy of the planes; restoring recomputes the extents.
void savefrustumplanes();
void restorefrustumplanes();

// 0..3 (the classes above) of a sphere; of the diza at origin with edge size.
int isvisiblesphere(float radius, const vec3f &centre);
int classifybox(const ivec3 &origin, int size);
// The sphere is outside a side plane, behind the camera or wholly in fog.
bool isfoggedsphere(float radius, const vec3f &centre);
// The diza is outside a side plane or the near plane, or wholly in fog.
bool isboxfogged(const ivec3 &origin, int size);
// The diza is outside one of the five planes.
bool isboxculled(const ivec3 &origin, int size);
// The view cell's PVS hides the diza; false without PVS data.
bool cubeinpvshidden(const ivec3 &origin, int size);

// ---------------------------------------------------------------------------
// Visible and reflected lists (linked through `next` and `reflectnext`)

extern vertexarray *visiblevas, *reflectedvas;

// Empties the 64 distance buckets the classification fills.
void clearvisiblebuckets();
// The visible list of a view: with cull the buckets are cleared, the planes
// computed, the root arrays classified and sorted; without (the minimap)
// every array is in view, in reverse creation order.
void findvisiblearrays(bool cull);
// Classifies the arrays of a list and their children and files the ones in
// view into the buckets; resetocclusion treats all of them as newly visible.
void classifyvertexarrays(const growarray<vertexarray *> &list, bool resetocclusion);
// The buckets 0..63 joined into the visible list.
void sortvisiblearrays();
// Adds the arrays of a list (and their children) that a reflection sees to
// the reflected list; inherit >= 3 overrides their class. The reflection pass
// empties the list and calls it with the root arrays and inherit 1.
void findreflectedarrays(const growarray<vertexarray *> &list, int inherit);

// ---------------------------------------------------------------------------
// Occlusion queries

enum { maxqueries = 2048 };

struct occlusionquery
{
    void *owner = nullptr;   // the array, entity links, model or water surface that took it
    GLuint id = 0;           // GL query object
    int fragments = -1;      // samples passed; -1 until read

    // Fewer than `oqfrags` samples passed. An unavailable result (without
    // `oqwait`) counts as visible and is asked again next time.
    bool isoccluded();
};

// The next record of this frame's pool for an owner; null when 2048 are in use.
occlusionquery *newquery(void *owner);
// Switches pools at the start of a main world pass and frees the records of
// the one now current (taken two frames ago).
void flipquerypools();
// Every record of both pools loses its owner (the arrays are being rebuilt).
void forgetqueryowners();
// GL reset: deletes every query object and empties both pools.
void deleteallqueries();
// Records taken from this frame's pool.
int queriesthisframe();

// Box queries: binds the box buffers and "bbquery", with masks turning depth
// and colour writes off; one box (drawn between the caller's query begin and
// end); unbinding, with restoremasks turning the writes back on.
void startbbqueries(bool masks = true);
void drawbbquery(const ivec3 &origin, const ivec3 &size);
void stopbbqueries(bool restoremasks = true);
void deletebbquerybuffers();

// Octants (bit i: x bit 0, y bit 1, z bit 2) of the diza at origin with half
// edge halfsize that the box overlaps.
int octantmask(const ivec3 &origin, int halfsize, const ivec3 &bbmin, const ivec3 &bbmax);
// The box lies in octree dizas whose vertex arrays are known hidden (fogged,
// outside, or box-queried hidden around it). Boxes outside the world are
// never hidden.
bool isbboccluded(const ivec3 &bbmin, const ivec3 &bbmax);
