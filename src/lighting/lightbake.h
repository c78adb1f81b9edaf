// What the lightmap bake's parts share: the task and worker records, each
// worker's ring of finished surface lightmaps, the bake's globals and its
// quality preset, and the in-order hand-over that packs finished lightmaps
// into the pages and writes ids and texture coordinates into the surfaces.
//
// Workers light dizas in any order; the hand-over commits tasks strictly in
// the order they were queued, so the pages come out the same whatever the
// threads' timing. `lighttasklock` guards the task lists and counters, the
// hand-over (with the packing and page counters), every ring's release by
// another thread and the `waiting` flags; `lightdatalock` guards the light
// cache. The two are never held together.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

#include "lighting/lightmaps.h"
#include "world/octree.h"

struct lightworker;
struct vslot;
struct texslot;
struct worldent;
struct cubeplanecache;

// A finished surface lightmap inside a worker's ring: this 64-byte header,
// then its texels. `size` counts the ring bytes it holds, skipped tails
// included; `orient` is -1 until it is attached to a surface; `flags` are
// the surface's layer bits (0x20 top, 0x40 bottom, 0x80 a second vertex copy
// for the bottom layer).
struct lightmapresult
{
    lightmapresult *next;
    diza *cube;
    uchar *colour, *direction;
    uchar done;
    int type, width, height, bpp;
    int size, orient, flags;

    // Places the tile (folding small ones) into the pages.
    bool pack(lmplacement &out) const;
};
static_assert(sizeof(lightmapresult) <= 64, "the result header fits its 64 bytes");
enum { lightresultheader = 64 };

// One diza to light: its corner and size, 4 visible-part bits per face
// (face f in bits 4f..4f+3, 0: not lit), the walk's node count when queued,
// the new extension (null until lit), its first result (null while
// unfinished, `lightnoresults` when it made none) and the worker that took it.
struct lighttask
{
    ivec3 origin;
    int size, usefaces, progress;
    diza *cube;
    cubeextra *newext;
    lightmapresult *results;
    lightworker *worker;
    // Only the blend alpha of the faces in usefaces, on grey texels (a
    // relight after the blend map was painted); no light is sampled.
    bool blendonly = false;
};
extern lightmapresult *const lightnoresults;

// One worker slot (also the main thread's when there are no threads).
struct lightworker
{
    enum { ringsize = 2 << 20, maxlumels = 132 };

    uchar *ring;
    int ringstart = 0, ringused = 0;
    lightmapresult *head = nullptr, *tail = nullptr, *current = nullptr;
    diza *cube = nullptr;
    uchar *colour = nullptr, *direction = nullptr;
    uchar *skybuffer, *blurbuffer;   // maxlumels^2 x 4 each
    vec3f *samples;                  // (maxlumels + 1) x 4 x (maxlumels + 1)
    vec3f *directions;               // maxlumels^2
    int type = 0, bpp = 3, width = 0, height = 0;
    int orient = 0, rotation = 0;
    const vslot *vs = nullptr;
    const texslot *sl = nullptr;
    growarray<const worldent *> lights;
    cubeplanecache *planecache;
    bool waiting = false;            // under lighttasklock
    std::atomic<bool> aborted{false};
    SDL_cond *cond = nullptr;
    SDL_Thread *thread = nullptr;

    lightworker();
    ~lightworker();
    lightworker(const lightworker &) = delete;
    lightworker &operator=(const lightworker &) = delete;

    // Room in the ring for the surface being lit (type, width, height, bpp);
    // waits for the hand-over when the ring is full and the worker has a
    // condition, else (or when aborted) null: the surface stays unlit.
    lightmapresult *allocresult();
    // Commits finished tasks in order (the caller holds lighttasklock when
    // threads run); returns how many.
    int handover();
    // Releases the done results at the head of the ring.
    void releasedone();
    // Drops the newest result while no surface uses it (orient -1): the
    // ring is emptied when it is the only one, else it shrinks to its
    // header, marked done.
    void dropnewest();
};

// A diza's new surfaces, installed when the bake ends.
struct surfacereplacement
{
    diza *cube;
    cubeextra *ext;
};

extern growarray<lightworker *> lightworkers;
extern growarray<lighttask> lighttaskspending, lighttasksactive;
extern int lighttaskstaken, lighttasksdone;
extern growarray<surfacereplacement> surfacereplacements;
extern SDL_mutex *lighttasklock, *lightdatalock;
extern SDL_cond *lightworkcond, *lightdonecond;
// Set by the poll timer (its own thread), cleared by the main thread.
extern std::atomic<bool> lightpollrequest;
// Escape stopped the bake.
extern std::atomic<bool> lightaborted;
// The progress of the last handed-over task (under lighttasklock).
extern int lightprogress;
extern int lighttaskcounter, lightpreviewticks;

// The quality preset in effect: shadow mode, anti-aliasing level, t-joint
// handling; they keep their values after a bake.
extern int bakeshadows, bakeaa, baketjoints;
// Quality 0 takes these settings.
extern int lmshadows, lmaa, lerptjoints;
// -1, 0 or 1; anything else is refused with the asking command's message
// ("calclight" or "patchlight") and changes nothing.
bool setlightquality(int quality, const char *command);

// The 250-millisecond SDL timer callback: only raises the poll flag.
Uint32 lightpolltimer(Uint32 interval, void *param);
// On Escape marks the bake and every worker aborted; else clears the flag.
void checklightabort();
// The bake's progress screen with a preview of the newest page.
void showlightprogress();
// Writes a placed result's lightmap id into its surface of ext and moves
// the surface's texture coordinates onto the tile.
void attachlightresult(cubeextra &ext, const lightmapresult &r, const lmplacement &p);
// Frees the worker records (map change).
void freelightworkers();

// Whether a box (corner, size) may hold blending of two texture layers. The
// blend map registers itself here; unset, nothing blends.
typedef bool (*lightblendregionhook)(const ivec3 &origin, int size);
extern lightblendregionhook lightblendregion;
// Before a full bake the blend map folds its uniform parts (registered by
// the blend map; unset, nothing).
typedef void (*lightblendoptimizehook)();
extern lightblendoptimizehook lightblendoptimize;

// Lights one task's diza on worker w: its tiles go into w's ring and the
// task's new extension is set when a surface changed. The first result of
// the diza, or `lightnoresults`.
lightmapresult *lightcube(lightworker &w, lighttask &t);

// The bake's task machinery. startlightworkers prepares n workers (threads
// named "lightmap worker" when n > 1; a thread that cannot be made leaves its
// tasks to the others or to the main thread). queuelightcubes walks the
// octree below c (its children at origin o, each of the given size) and
// queues a task for every leaf with visible faces that has no lightmap yet,
// flushing every 4096. flushlighttasks hands the queued tasks to the workers
// (or lights them here) and waits; false when the bake was aborted.
// stoplightworkers finishes the rest, joins the threads and installs the new
// surfaces. Main thread only.
void startlightworkers(int n);
void queuelightcubes(diza *c, const ivec3 &o, int size);
bool flushlighttasks(bool force);
void stoplightworkers();
// The body of a worker thread.
int lightworkerthread(void *worker);
// Asked before each worker thread is made; false refuses it (tests).
typedef bool (*lightthreadhook)(lightworker *w);
extern lightthreadhook lightthreadcreate;

// Worker count of a bake; 0 takes the processor count.
extern int lightthreads;
// patchlight recomputes the vertex normals.
extern int patchnormals;

// What a bake needs loaded before its workers start: the slots' layer masks,
// and every map model with its ray tree and alpha masks.
void preparelightbake();
// One bake of the whole world with the quality in effect and `lightthreads`
// workers under the poll timer, vertex normals computed first when asked;
// the seconds it took. The pages and surfaces are the caller's to prepare
// and finish.
float bakelightmaps(bool normals);

// Every surface below c (an octet) back to the ambient texture: lightmap ids
// 0; merged faces keep their vertices with zeroed coordinates and normals,
// the others drop theirs.
void clearsurfacelightmaps(diza *c);
// The bake commands: a full bake at quality -1, 0 or 1; lighting only the
// dizas without lightmaps (edit mode); removing every lightmap (edit mode).
void calclight(int quality);
void patchlight(int quality);
void clearlightmaps();
