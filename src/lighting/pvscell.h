// The visibility of one view cell, and the water planes it refers to.
//
// A view cell is a diza of space from which the camera may look. For one
// cell the occlusion tree (lighting/pvsbuild.h) is walked front to back from
// the cell; the solid box of every still visible leaf seeds a blocker, which
// grows into a larger slab of solid or already hidden space and hides what
// lies in its umbra. The marked tree is then encoded as the cell's
// visibility data, and a bit set tells which water planes are hidden.
//
// Each `pvsworker` owns its tree copy, so workers run `calcviewcell` at the
// same time on their own records; they only read `visnodes`, the water
// planes, the world size and the two variables below, none of which change
// during a run. `pvsaborted` is set by the main thread.
#pragma once

#include <atomic>

#include "lighting/pvsbuild.h"

struct materialsurface;
struct SDL_Thread;

// Growth of a blocker along an axis continues only while its extent there is
// below this; thickening stops at this depth.
extern int maxpvsblocker;
// A region of mixed visibility whose edge is at most this is stored visible.
extern int pvsleafsize;
// Visibility data longer than this cannot be stored (16-bit lengths).
enum { maxviewcelldata = 65535 };

// One water plane: its height (-1: unused, or the plane of the water falls)
// and, while generating, its surfaces.
struct pvswaterplane
{
    int height;
    growarray<const materialsurface *> matsurfs;
};
enum { maxpvswaterplanes = 32 };
extern pvswaterplane pvswaterplanes[maxpvswaterplanes];
extern int pvswaterplanecount;
extern growarray<const materialsurface *> pvswaterfalls;

// Set by the main thread to end every running view cell early (its output is
// then to be discarded).
extern std::atomic<bool> pvsaborted;

struct pvsworker
{
    SDL_Thread *thread = nullptr;   // the generator's thread; null when none
    growarray<visnode> tree;   // private copy of `visnodes`
    pvsbox cell;
    // Probe cache: the node last reached at each level, and where.
    int probelevel = 0;
    ivec3 probeorigin;
    growarray<int> probenodes;
    // The last 32 blockers that built an umbra.
    int ringpos = 0, ringcount = 0;
    pvsbox ring[32];
    // The cell's records, and its water bits with their byte count.
    growarray<uchar> output;
    uint waterbits = 0;
    int waterbytes = 0;
    // Umbras built for the last cell, and the leaf size its data was
    // encoded with (above `pvsleafsize` when the data had to be coarsened to
    // fit its 16-bit length).
    int umbracount = 0;
    int leafsize = 0;

    // Sizes the tree copy to `visnodes` as it is now.
    pvsworker();
};

// Rebuilds the water planes from the material surfaces of every vertex array.
void gatherwaterplanes();
// The material surfaces of one vertex array.
struct matsurfrange
{
    const materialsurface *surfs;
    int count;
};
// Rebuilds the water planes from the given arrays' surfaces, in array order.
void gatherwaterplanes(const matsurfrange *arrays, int count);
// The order in which the walk visits the children of a node at origin o with
// edge `size`: nearest to the cell's centre first.
void pvschildorder(const pvsbox &cell, const ivec3 &o, int size, uchar order[8]);
// Computes view cell origin o, edge `size` into the worker: its records (at
// most `maxviewcelldata` less the water bytes), water bits and byte count.
// Needs `visnodes` built and the water planes gathered.
void calcviewcell(pvsworker &w, const ivec3 &o, int size);
// Appends the worker's last cell as it is stored: its water bytes (least
// significant first), then its records.
void appendviewcell(const pvsworker &w, growarray<uchar> &out);
