// The potentially visible sets: their generation (`genpvs`), the map
// file's PVS block, and the queries the renderer makes each frame.
//
// The world is cut into view cells; each cell's visibility data (9-byte
// records, lighting/pvsbuild.h, after up to 4 water bytes) is stored once in
// `pvsbuffer` however many cells share it, and `viewcelltree` maps a
// position to its cell. Generation runs on the main thread or on "pvs
// worker" threads (`pvsthreads`); everything here else belongs to the main
// thread.
#pragma once

#include <SDL.h>

#include "lighting/pvscell.h"
#include "shared/containers.h"
#include "shared/vec.h"

struct diza;
struct stream;

// One distinct visibility data: where it lies in `pvsbuffer`.
struct viewcell
{
    int offset, length;
};

// Slot j covers octant j of the node; bit j of `mask` set: the slot holds a
// view-cell index (-1: none), else a child node.
struct viewcellnode
{
    uchar mask = 0xff;
    union slot
    {
        int index;
        viewcellnode *child;
    } slots[8];

    viewcellnode();
    ~viewcellnode();
    viewcellnode(const viewcellnode &) = delete;
    viewcellnode &operator=(const viewcellnode &) = delete;
};

extern growarray<uchar> pvsbuffer;
extern growarray<viewcell> viewcells;
extern viewcellnode *viewcelltree;

// Bounds of the world's geometry while generating: minimum x, y, z, maximum
// x, y, z.
extern ushort pvsgeombounds[6];

// Limits that keep a generator run and a map's PVS block bounded: view
// cells of one run, bytes of visibility data, and tree nodes read.
enum
{
    maxpvsviewcells = 1 << 21,
    maxpvsdata = 64 << 20,
    maxpvsnodes = 1 << 20
};

extern int pvsthreads, usepvs, waterpvs, lockpvs;

// The current view cell's root record and the end of its data; null when
// nothing is hidden.
extern const uchar *viewcellpvs, *viewcellpvsend;
extern uint viewcellwaterbits;

// The commands.
void genpvs(int edge);
void testpvs(int edge);
void pvsstats();
void clearpvs();

// Computes one view cell and stores its data; its view-cell index.
int computeviewcell(pvsworker &w, const ivec3 &o, int size);
// Body of a "pvs worker" thread (the worker record is its argument).
int pvsworkerthread(void *worker);
// The view cells below an octet of cubes at origin o with child edge `size`.
int countviewcells(const diza *cubes, const ivec3 &o, int size, int cellsize);
// Fills node `n` for the octet: view cells computed now (one worker, no
// threads) or queued as tasks.
void enumviewcells(viewcellnode *n, const diza *cubes, const ivec3 &o, int size, int cellsize);
// Every leaf below the octet is solid or clip: no view cell there.
bool blockedcubes(const diza *cubes);
// Sets `pvsgeombounds` from the vertex arrays.
void calcgeombounds();
void showpvsprogress(int unique, int done);
Uint32 pvsprogresstimer(Uint32 interval, void *param);

// The map's PVS block. A block that breaks its rules is discarded with a
// warning; `loadpvs` is false only when the stream's place is lost (then the
// map's later blocks cannot be read).
void savepvs(stream *f);
void savepvsnode(stream *f, const viewcellnode *n);
bool loadpvs(stream *f, int count);
// The number of view cells, which the map header stores.
int getnumviewcells();

// Run-time queries. Boxes are integer world boxes, maximum exclusive.
void selectviewcell(const vec3f &p);
const viewcell *lookupviewcell(const vec3f &p);
// Precondition: `viewcellpvs` is not null.
bool pvsboxhidden(const ivec3 &lo, const ivec3 &hi);
bool pvsrecordhidden(const uchar *r, const ivec3 &o, int size, const ivec3 &lo, const ivec3 &hi);
bool viewcellboxhidden(const ivec3 &lo, const ivec3 &hi);
bool viewcellspherehidden(const vec3f &centre, float radius);
bool waterplanehidden(int height);
// The `lockpvs` change action: locks the camera's view cell.
void lockviewcell(bool on);
// The locked view cell's records, empty when none.
extern growarray<uchar> lockedviewcellpvs;
