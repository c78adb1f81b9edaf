/*
 * Divides the octree around the rendered geometry into view cells, stores for each the parts of
 * the world hidden from it, and tells whether a box, sphere or water plane is hidden. genpvs
 * builds a tree whose leaves index viewcells, which index byte ranges in pvsbuffer; cells with
 * equal data share one entry through a hash. savepvs and loadpvs carry this through the map
 * stream. Queries use the selected cell: selectviewcell must run first, and again after the data
 * or the lock changes, because it keeps raw pointers into the buffers. With none selected, nothing
 * is hidden.
 */
#include "lighting/pvs.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "render/camera.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/runtime.h"
#include "shared/stream.h"
#include "shared/strings.h"
#include "shell/input.h"
#include "shell/loading.h"
#include "shell/startup.h"
#include "world/octree.h"
#include "world/worldops.h"

// The cells' data back to back. One cell is 0 to 4 water bytes followed by 9-byte records, so
// length % 9 gives the number of water bytes: 20 bytes are 2 water bytes and 2 records.
growarray<uchar> pvsbuffer;
growarray<viewcell> viewcells;
viewcellnode *viewcelltree = nullptr;
// The lowest x, y, z of the geometry, then the highest x, y, z.
ushort pvsgeombounds[6];

// The selected cell's records, without its water bytes; null when no cell is selected.
const uchar *viewcellpvs = nullptr, *viewcellpvsend = nullptr;
uint viewcellwaterbits = 0;
// A copy of the locked cell's records, without water bytes. Being non-empty is what marks the lock
// as active for the queries.
growarray<uchar> lockedviewcellpvs;
static uint lockedwaterbits = 0;
// Water bits go by plane number, so the lock keeps the heights those numbers stood for when it was
// taken.
static int lockedwaterheights[maxpvswaterplanes];

// 0 uses one thread per processor.
VARP(pvsthreads, 0, 0, 16);
VARFULL(usepvs, "pvs", 0, 0, 1, 1, nullptr);
VAR(waterpvs, 0, 1, 1);
VARF(lockpvs, 0, 0, 1, lockviewcell(lockpvs != 0));

viewcellnode::viewcellnode()
{
    // -1 means no view cell: a blocked cube or one outside the geometry's bounds.
    for(slot &s : slots) s.index = -1;
}

viewcellnode::~viewcellnode()
{
    // A set mask bit marks a slot that holds an index, a clear one a slot that owns a child node;
    // only the latter may be deleted.
    for(int i = 0; i < 8; i++)
        if(!(mask & (1 << i))) delete slots[i].child;
}

namespace {

// Generation state.
struct pvstask
{
    // Points into a tree node. Nodes are allocated one by one and do not move, so the address
    // holds while the tree lives.
    int *slot;
    ivec3 origin;
    int size;
};
growarray<pvstask> pvstasks;
growarray<pvsworker *> pvsworkers;
// The first guards pvsbuffer, viewcells, the hash and the counters, the second the task queue and
// the writes to the tasks' slots. Both stay null until a run with several threads creates them.
SDL_mutex *pvsdatalock = nullptr, *pvstasklock = nullptr;
int viewcellsdone = 0, viewcellstotal = 0;
// Cells of this run whose data had to be coarsened to fit 16-bit lengths.
int pvscoarsened = 0;
// Set on SDL's timer thread and cleared on the main thread, hence atomic.
std::atomic<bool> pvspollrequest{false};

// Visibility data as a key into `pvsbuffer`.
struct pvskey
{
    // An offset instead of a pointer survives a reallocation of pvsbuffer, but the bytes must stay
    // at that offset as long as the hash holds the key.
    int offset, length;
};
struct pvskeyhash
{
    uint operator()(const pvskey &k) const
    {
        uint h = 5381;
        for(int i = 0; i < k.length; i++) h = (h * 33) ^ pvsbuffer[k.offset + i];
        return h;
    }
};
struct pvskeyequal
{
    bool operator()(const pvskey &a, const pvskey &b) const
    {
        return a.length == b.length && !memcmp(&pvsbuffer[a.offset], &pvsbuffer[b.offset], size_t(a.length));
    }
};
struct pvsdataentry
{
    pvskey key;
    int index;
};
chainedhash<pvsdataentry, pvskey, pvskeyhash, pvskeyequal> pvsdatahash(1024);

void lock(SDL_mutex *m)
{
    if(m) SDL_LockMutex(m);
}
void unlock(SDL_mutex *m)
{
    if(m) SDL_UnlockMutex(m);
}

const ivec3 octantoffset(int i, int size)
{
    // Bit 0 of the octant number is x, bit 1 y, bit 2 z: octant 5 of size 32 lies at (32, 0, 32).
    return ivec3(i & 1 ? size : 0, i & 2 ? size : 0, i & 4 ? size : 0);
}

bool candidate(const ivec3 &c, int size)
{
    // Touching is not enough: with bounds 64 to 128 on an axis, a cube of size 32 at 32 or at 128
    // is left out, while one at 96 counts.
    for(int k = 0; k < 3; k++)
        if(!(c[k] < int(pvsgeombounds[k + 3]) && c[k] + size > int(pvsgeombounds[k]))) return false;
    return true;
}

bool blockedleaf(const diza &c) { return isentirelysolid(c) || (c.material & matclipfield) == matclip; }

// What the cutting does with child i: 0 nothing, 1 a view cell, 2 descend.
int cutchild(const diza &d, const ivec3 &c, int size, int cellsize)
{
    if(!candidate(c, size)) return 0;
    if(d.children)
    {
        // At cell size the cube is no longer split: it becomes one cell unless all its leaves are
        // blocked. A leaf larger than the cell size also stays one cell, so large empty spaces
        // cost little.
        if(size > cellsize) return 2;
        return blockedcubes(d.children) ? 0 : 1;
    }
    return blockedleaf(d) ? 0 : 1;
}

// Renumbers the view cells in the order the tree meets them, which is the
// order a single-threaded run stores them in: any thread count then gives
// the same bytes.
void renumberviewcells()
{
    growarray<int> newindex;
    // -1 marks a cell the walk has not met yet. If the tree meets old cell 1 before old cell 0,
    // cell 1 becomes 0 and cell 0 becomes 1.
    for(int i = 0; i < viewcells.length; i++) newindex.add(-1);
    growarray<uchar> buffer;
    growarray<viewcell> cells;
    // Depth first in octant order, as the enumeration walks.
    struct walker
    {
        growarray<int> &newindex;
        growarray<uchar> &buffer;
        growarray<viewcell> &cells;
        void walk(viewcellnode *n)
        {
            for(int i = 0; i < 8; i++)
            {
                if(!(n->mask & (1 << i)))
                {
                    walk(n->slots[i].child);
                    continue;
                }
                // A reference, so that the new number is written back into the tree.
                int &index = n->slots[i].index;
                if(index < 0) continue;
                if(newindex[index] < 0)
                {
                    const viewcell &v = viewcells[index];
                    newindex[index] = cells.length;
                    // The buffer's length is the cell's new offset only before its bytes are
                    // appended.
                    cells.add({buffer.length, v.length});
                    buffer.putbytes(&pvsbuffer[v.offset], v.length);
                }
                index = newindex[index];
            }
        }
    } w{newindex, buffer, cells};
    if(viewcelltree) w.walk(viewcelltree);
    pvsbuffer.shrink(0);
    pvsbuffer.putbytes(buffer.buf, buffer.length);
    viewcells.shrink(0);
    for(const viewcell &v : cells) viewcells.add(v);
}

void freelockedviewcell()
{
    lockedviewcellpvs.shrink(0);
    lockedwaterbits = 0;
}

} // namespace

void calcgeombounds()
{
    for(int k = 0; k < 3; k++)
    {
        // Starts inverted, so the first vertex array sets both ends. Without any geometry the
        // minimum stays above the maximum and candidate() rejects every cube.
        pvsgeombounds[k] = 0xffff;
        pvsgeombounds[k + 3] = 0;
    }
    for(const vertexarray *va : allvertexarrays)
        for(int k = 0; k < 3; k++)
        {
            if(va->vertexmax[k] < va->vertexmin[k]) continue;
            pvsgeombounds[k] = minimum(pvsgeombounds[k], ushort(va->vertexmin[k]));
            pvsgeombounds[k + 3] = maximum(pvsgeombounds[k + 3], ushort(va->vertexmax[k]));
        }
}

bool blockedcubes(const diza *cubes)
{
    for(int i = 0; i < 8; i++)
    {
        const diza &c = cubes[i];
        if(c.children ? !blockedcubes(c.children) : !blockedleaf(c)) return false;
    }
    return true;
}

int countviewcells(const diza *cubes, const ivec3 &o, int size, int cellsize)
{
    // Decides through cutchild just as enumviewcells does, so the total matches the cells later
    // cut, which the progress display relies on.
    int count = 0;
    for(int i = 0; i < 8; i++)
    {
        ivec3 c = o + octantoffset(i, size);
        switch(cutchild(cubes[i], c, size, cellsize))
        {
            case 1: count++; break;
            case 2: count += countviewcells(cubes[i].children, c, size / 2, cellsize); break;
        }
        // Stop counting once past any run's limit.
        if(count > maxpvsviewcells) return count;
    }
    return count;
}

void enumviewcells(viewcellnode *n, const diza *cubes, const ivec3 &o, int size, int cellsize)
{
    if(pvsaborted) return;
    for(int i = 0; i < 8; i++)
    {
        ivec3 c = o + octantoffset(i, size);
        switch(cutchild(cubes[i], c, size, cellsize))
        {
            case 1:
                // A worker registered beforehand means a single-threaded run, which computes the
                // cell here; otherwise the cell is queued for the threads.
                if(!pvsworkers.empty())
                {
                    if(pvsaborted) return;
                    n->slots[i].index = computeviewcell(*pvsworkers[0], c, size);
                    if(pvspollrequest) showpvsprogress(viewcells.length, viewcellsdone);
                }
                else pvstasks.add({&n->slots[i].index, c, size});
                break;
            case 2:
            {
                // Clearing the bit turns the slot from an index into an owned child, which the
                // destructor, the lookup and saving all go by.
                n->mask &= ~(1 << i);
                viewcellnode *child = new viewcellnode;
                n->slots[i].child = child;
                enumviewcells(child, cubes[i].children, c, size / 2, cellsize);
                break;
            }
        }
    }
}

int computeviewcell(pvsworker &w, const ivec3 &o, int size)
{
    // The long computation runs outside the lock, so threads only wait for each other while
    // storing results.
    calcviewcell(w, o, size);
    lock(pvsdatalock);
    viewcellsdone++;
    if(w.leafsize > pvsleafsize) pvscoarsened++;
    int start = pvsbuffer.length;
    // The data is appended before the lookup because the hash compares bytes inside pvsbuffer. If
    // the buffer holds 900 bytes and the cell adds 45, the key is {900, 45}; when an equal cell
    // exists, the buffer is cut back to 900 and that cell's index is returned.
    appendviewcell(w, pvsbuffer);
    pvskey key = {start, pvsbuffer.length - start};
    int index;
    if(pvsdataentry *e = pvsdatahash.find(key))
    {
        pvsbuffer.shrink(start);
        index = e->index;
    }
    else
    {
        index = viewcells.length;
        pvsdatahash.access(key).index = index;
        viewcells.add({start, key.length});
    }
    unlock(pvsdatalock);
    return index;
}

int pvsworkerthread(void *worker)
{
    pvsworker &w = *static_cast<pvsworker *>(worker);
    // The lock is held whenever the queue is tested or popped and is released only while a cell is
    // computed. Emptying the queue from outside therefore ends each worker after its current cell.
    lock(pvstasklock);
    while(!pvstasks.empty())
    {
        pvstask t = pvstasks.pop();
        unlock(pvstasklock);
        int index = computeviewcell(w, t.origin, t.size);
        lock(pvstasklock);
        *t.slot = index;
    }
    unlock(pvstasklock);
    return 0;
}

void showpvsprogress(int unique, int done)
{
    // At least 1, so that a run without cells does not divide by zero.
    float x = done / float(maximum(viewcellstotal, 1));
    fixedstring text;
    formatfixed(text, "%d%% - %d of %d view cells (%d unique)", int(x * 100), done, viewcellstotal, unique);
    showprogress(x, text);
    // The flag is polled by the enumeration and by the wait loop in genpvs, which then stop early.
    if(pollescape()) pvsaborted = true;
    pvspollrequest = false;
}

Uint32 pvsprogresstimer(Uint32 interval, void *)
{
    // Drawing and input belong to the main thread, so the callback only raises a flag. Returning
    // the interval keeps the SDL timer running; 0 would end it.
    pvspollrequest = true;
    return interval;
}

void genpvs(int edge)
{
    if(mapsize > maxpvsmapsize)
    {
        conprintf(conmsgerror, "map is too large for PVS");
        return;
    }
    // The size need not be a power of two: cubes larger than it are split, so 48 gives cells of
    // 32.
    if(edge <= 0) edge = 32;
    // Every cell is queued before the threads start: refuse a run that would
    // queue without bound, before anything is cleared.
    calcgeombounds();
    int total = countviewcells(worldroot, ivec3(0, 0, 0), mapsize / 2, edge);
    if(total > maxpvsviewcells)
    {
        conprintf(conmsgerror, "too many view cells for PVS (more than %d): use larger cells", maxpvsviewcells);
        return;
    }

    showbackground("generating PVS (esc to abort)");
    pvsaborted = false;
    Uint32 start = SDL_GetTicks();
    showprogress(0, "finding view cells");

    clearpvs();
    calcgeombounds();
    // Has to follow clearpvs, which sets the water plane count to 0.
    gatherwaterplanes();
    buildworldvisnodes();

    viewcellstotal = total;
    viewcellsdone = 0;
    pvscoarsened = 0;
    pvsaborted = false;
    pvspollrequest = false;

    int threads = pvsthreads ? pvsthreads : numcpus;
    SDL_TimerID timer = 0;
    if(threads <= 1)
    {
        // Registered before the enumeration, which makes enumviewcells compute cells in place
        // instead of queueing them.
        pvsworkers.add(new pvsworker);
        timer = SDL_AddTimer(500, pvsprogresstimer, nullptr);
    }

    viewcelltree = new viewcellnode;
    // With several threads this fills the whole queue before the first one starts, so no lock is
    // needed here.
    enumviewcells(viewcelltree, worldroot, ivec3(0, 0, 0), mapsize / 2, edge);

    if(threads > 1)
    {
        showprogress(0, "creating threads");
        if(!pvsdatalock) pvsdatalock = SDL_CreateMutex();
        if(!pvstasklock) pvstasklock = SDL_CreateMutex();
        int started = 0;
        for(int i = 0; i < threads; i++)
        {
            pvsworker *w = new pvsworker;
            pvsworkers.add(w);
            w->thread = SDL_CreateThread(pvsworkerthread, "pvs worker", w);
            if(w->thread) started++;
        }
        if(!started)
        {
            // No thread could be made: the main thread does the work.
            conprintf(conmsgwarning, "could not create pvs worker threads");
            // Returns with the queue empty, so the loop below shows the final progress once and
            // ends.
            pvsworkerthread(pvsworkers[0]);
        }
        showpvsprogress(0, 0);
        // The queue is looked at often, so that the end of the work is seen
        // at once; the progress (and its Escape check) twice a second.
        Uint32 shown = SDL_GetTicks();
        while(!pvsaborted)
        {
            SDL_Delay(10);
            lock(pvstasklock);
            // Zero means that the last task was taken, not that it is finished; the join further
            // down waits for it.
            int left = pvstasks.length;
            unlock(pvstasklock);
            if(left && SDL_GetTicks() - shown < 500) continue;
            shown = SDL_GetTicks();
            lock(pvsdatalock);
            int unique = viewcells.length, done = viewcellsdone;
            unlock(pvsdatalock);
            showpvsprogress(unique, done);
            if(!left) break;
        }
        lock(pvstasklock);
        // After an abort this drops the waiting tasks, so the threads stop soon; after a full run
        // the queue is already empty.
        pvstasks.shrink(0);
        unlock(pvstasklock);
        for(pvsworker *w : pvsworkers)
            if(w->thread) SDL_WaitThread(w->thread, nullptr);
    }
    else if(timer) SDL_RemoveTimer(timer);

    // The threads use these records, so they are deleted only after the join.
    for(int i = pvsworkers.length - 1; i >= 0; i--) delete pvsworkers[i];
    pvsworkers.shrink(0);
    visnodes.shrink(0);
    // Must come before renumberviewcells, which moves the bytes that the keys' offsets refer to.
    if(pvsdatahash.count) pvsdatahash.clear();

    if(pvsaborted)
    {
        // An aborted run leaves slots without their cell, so the partial result is dropped as a
        // whole.
        clearpvs();
        conprintf(conmsginfo, "genpvs aborted");
        return;
    }
    renumberviewcells();
    if(pvscoarsened)
        conprintf(conmsgwarning, "%d view cells were stored with larger leaves to fit their size limit", pvscoarsened);
    coninfo("generated %d unique view cells totaling %.1f kB and averaging %d B (%.1f seconds)", viewcells.length,
            pvsbuffer.length / 1024.0f, pvsbuffer.length / maximum(viewcells.length, 1), (SDL_GetTicks() - start) * 0.001f);
}
COMMAND(genpvs, "i");

void testpvs(int edge)
{
    if(!curcamera) return;
    freelockedviewcell();
    // The loaded cells' water bits refer to the present planes. Gathering replaces these for the
    // test cell, so count and heights are put back at the end.
    int savedcount = pvswaterplanecount, savedheights[maxpvswaterplanes];
    for(int i = 0; i < maxpvswaterplanes; i++) savedheights[i] = pvswaterplanes[i].height;

    gatherwaterplanes();
    buildworldvisnodes();
    pvsaborted = false;
    pvspollrequest = false;

    // The loop clears the lowest set bit until one is left, rounding down to a power of two: 100
    // becomes 96, then 64. The mask below needs this.
    if(edge < 1) edge = 32;
    while(edge & (edge - 1)) edge &= edge - 1;
    const vec3f &p = curcamera->pos;
    // Rounds down to the cell grid: with edge 32, x = 100.7 gives 96.
    ivec3 o(int(p.x) & -edge, int(p.y) & -edge, int(p.z) & -edge);
    pvsworker *w = new pvsworker;
    calcviewcell(*w, o, edge);

    lockedviewcellpvs.putbytes(w->output.buf, w->output.length);
    lockedwaterbits = w->waterbits;
    // Taken before the saved heights return, since the test cell's bits belong to the planes just
    // gathered.
    for(int i = 0; i < maxpvswaterplanes; i++) lockedwaterheights[i] = pvswaterplanes[i].height;
    // Set directly, so the variable's hook does not run and replace the test cell with the stored
    // one at the camera.
    lockpvs = 1;
    coninfo("generated test view cell of size %d at %.1f, %.1f, %.1f (%d B)", edge, p.x, p.y, p.z, w->output.length);

    visnodes.shrink(0);
    pvswaterplanecount = savedcount;
    for(int i = 0; i < maxpvswaterplanes; i++) pvswaterplanes[i].height = savedheights[i];
    delete w;
}
COMMAND(testpvs, "i");

void pvsstats()
{
    coninfo("%d unique view cells totaling %.1f kB and averaging %d B", viewcells.length, pvsbuffer.length / 1024.0f,
            pvsbuffer.length / maximum(viewcells.length, 1));
}
COMMAND(pvsstats, "");

void clearpvs()
{
    delete viewcelltree;
    viewcelltree = nullptr;
    viewcells.shrink(0);
    pvsbuffer.shrink(0);
    // These pointed into buffers emptied here; cleared, the queries report everything as visible
    // until the next selection.
    viewcellpvs = viewcellpvsend = nullptr;
    viewcellwaterbits = 0;
    pvswaterplanecount = 0;
    lockpvs = 0;
    freelockedviewcell();
}
COMMAND(clearpvs, "");
static bool pvscleared = addmapreset(mapresetpvs, clearpvs);

int getnumviewcells() { return viewcells.length; }

// The map block.

namespace {

void putint(stream *f, int v)
{
    // Lowest byte first whatever the machine's own order: 300 is written as 44, 1, 0, 0.
    uchar b[4] = {uchar(v), uchar(v >> 8), uchar(v >> 16), uchar(v >> 24)};
    f->write(b, 4);
}

bool getint(stream *f, int &v)
{
    uchar b[4];
    if(f->read(b, 4) != 4) return false;
    // Combined as unsigned, so a top byte of 128 or more sets the sign bit without a signed
    // overflow.
    v = int(uint(b[0]) | uint(b[1]) << 8 | uint(b[2]) << 16 | uint(b[3]) << 24);
    return true;
}

// Why a block was refused, and whether the stream's place is still known.
struct pvsload
{
    int cells;
    int nodes = 0;
    const char *bad = nullptr;   // the first broken rule
    bool lost = false;           // the rest of the block could not be read

    void fail(const char *why, bool poslost)
    {
        // Keeps the first reason, since later failures may just follow from it. Once lost, the
        // stream's place stays lost.
        if(!bad) bad = why;
        if(poslost) lost = true;
    }
};

// Reads one tree node at depth `depth` (the root is 0); null when the
// stream's place is lost.
viewcellnode *loadpvsnode(stream *f, int depth, pvsload &s)
{
    int mask = f->getchar();
    if(mask < 0)
    {
        s.fail("view-cell tree cut short", true);
        return nullptr;
    }
    // Below the last level a node has no place; an endless or huge tree
    // stops here.
    if(depth >= mapscale || ++s.nodes > maxpvsnodes)
    {
        s.fail("view-cell tree too deep or too large", true);
        return nullptr;
    }
    // The node's mask loses a bit only once that child is read, so that a
    // node left half read frees what it holds.
    viewcellnode *n = new viewcellnode;
    for(int j = 0; j < 8; j++)
    {
        if(mask & (1 << j))
        {
            int index;
            if(!getint(f, index))
            {
                s.fail("view-cell tree cut short", true);
                break;
            }
            // A bad index spoils the data but not the reading: its 4 bytes are consumed, so the
            // rest of the tree can still be read past.
            if(index < -1 || index >= s.cells)
            {
                s.fail("view-cell index out of range", false);
                index = -1;
            }
            n->slots[j].index = index;
            continue;
        }
        viewcellnode *child = loadpvsnode(f, depth + 1, s);
        if(!child) break;
        n->slots[j].child = child;
        n->mask &= uchar(~(1 << j));
    }
    if(s.lost)
    {
        delete n;
        return nullptr;
    }
    return n;
}

} // namespace

void savepvsnode(stream *f, const viewcellnode *n)
{
    // Each node is its mask byte and then its eight slots in order, a 4-byte index or the child
    // node itself. A root with one child whose slots are all indices takes 1 + 7 * 4 + 33 = 62
    // bytes.
    f->putchar(n->mask);
    for(int j = 0; j < 8; j++)
    {
        if(n->mask & (1 << j)) putint(f, n->slots[j].index);
        else savepvsnode(f, n->slots[j].child);
    }
}

void savepvs(stream *f)
{
    // The top bit says that water planes follow, which makes the number negative when read: 4500
    // bytes with planes is stored as 0x80001194. The cell count is not part of the block; loadpvs
    // takes it as an argument.
    putint(f, pvsbuffer.length | (pvswaterplanecount ? int(0x80000000u) : 0));
    if(pvswaterplanecount)
    {
        // Every height, so that the count read back matches what follows
        // (only the last plane, the water falls', is negative).
        putint(f, pvswaterplanecount);
        for(int i = 0; i < pvswaterplanecount; i++) putint(f, pvswaterplanes[i].height);
    }
    for(const viewcell &v : viewcells)
    {
        // Offsets are not stored, because the cells lie back to back and the loader adds up the
        // lengths.
        uchar b[2] = {uchar(v.length), uchar(v.length >> 8)};
        f->write(b, 2);
    }
    f->write(pvsbuffer.buf, size_t(pvsbuffer.length));
    if(viewcelltree) savepvsnode(f, viewcelltree);
    else
    {
        // A count above 0 always has a tree; this keeps the block readable.
        viewcellnode empty;
        savepvsnode(f, &empty);
    }
}

bool loadpvs(stream *f, int count)
{
    // The result tells whether the stream stands behind the block, not whether the data was
    // accepted: a broken rule with the place still known discards the PVS and returns true, so the
    // caller can read on.
    clearpvs();
    pvsload s;
    s.cells = count;
    int len = 0, planes = 0;
    int heights[maxpvswaterplanes];
    if(!getint(f, len)) s.fail("cut short", true);
    else if(len < 0)
    {
        len &= 0x7fffffff;
        if(!getint(f, planes)) s.fail("cut short", true);
        else if(planes < 0 || planes > maxpvswaterplanes) s.fail("water plane count out of range", true);
        else
            for(int i = 0; i < planes && !s.lost; i++)
                if(!getint(f, heights[i])) s.fail("cut short", true);
    }
    // Every cell holds at least one 9-byte record.
    if(!s.lost && len > maxpvsdata) s.fail("visibility data too long", true);
    // So 90 bytes of data allow at most 10 cells. This also bounds the reserve below.
    if(!s.lost && (count <= 0 || count > len / 9)) s.fail("view-cell count does not fit the data", true);
    if(!s.lost)
    {
        int offset = 0;
        viewcells.reserve(count);
        for(int i = 0; i < count; i++)
        {
            uchar b[2];
            if(f->read(b, 2) != 2)
            {
                s.fail("cut short", true);
                break;
            }
            int n = b[0] | b[1] << 8;
            // Up to 4 water bytes, then whole records.
            if(n < 9 || n % 9 > 4) s.fail("malformed view cell length", false);
            // Added even when malformed, so that reading goes on to the end of the block; the
            // recorded failure discards it all later.
            viewcells.add({offset, n});
            offset += n;
        }
        if(!s.lost && offset != len) s.fail("view cell lengths do not add up", false);
    }
    if(!s.lost)
    {
        // In pieces: a short stream stops before a large length is allocated.
        uchar buf[4096];
        for(int left = len; left > 0;)
        {
            int want = minimum(left, int(sizeof(buf)));
            if(f->read(buf, size_t(want)) != size_t(want))
            {
                s.fail("cut short", true);
                break;
            }
            pvsbuffer.putbytes(buf, want);
            left -= want;
        }
    }
    if(!s.lost) viewcelltree = loadpvsnode(f, 0, s);
    if(s.bad)
    {
        conprintf(conmsgwarning, "PVS discarded: %s", s.bad);
        clearpvs();
        return !s.lost;
    }
    // Set only once everything was accepted, since clearpvs on the failure path resets the count.
    pvswaterplanecount = planes;
    for(int i = 0; i < planes; i++)
    {
        pvswaterplanes[i].height = heights[i];
        pvswaterplanes[i].matsurfs.shrink(0);
    }
    return true;
}

// The queries.

const viewcell *lookupviewcell(const vec3f &p)
{
    if(!viewcelltree) return nullptr;
    // Also rejects negative and non-finite positions.
    if(!(p.x >= 0 && p.y >= 0 && p.z >= 0 && p.x < mapsize && p.y < mapsize && p.z < mapsize)) return nullptr;
    uint x = uint(floorf(p.x)), y = uint(floorf(p.y)), z = uint(floorf(p.z));
    const viewcellnode *n = viewcelltree;
    for(int level = mapscale - 1; level >= 0; level--)
    {
        // The coordinates' bits at this level pick the octant, highest level first. With mapscale
        // 10, the point (600, 100, 0) has only x's bit 9 set, so the first step goes to octant 1.
        int j = ((x >> level) & 1) | ((y >> level) & 1) << 1 | ((z >> level) & 1) << 2;
        if(n->mask & (1 << j))
        {
            int index = n->slots[j].index;
            // An index of -1 fails the range check, so a point without a cell yields null.
            return viewcells.inrange(index) ? &viewcells[index] : nullptr;
        }
        n = n->slots[j].child;
    }
    return nullptr;
}

void selectviewcell(const vec3f &p)
{
    viewcellpvs = viewcellpvsend = nullptr;
    viewcellwaterbits = 0;
    if(!usepvs) return;
    // A locked cell wins over the position, so the view can move while visibility stays that of
    // the lock.
    if(!lockedviewcellpvs.empty())
    {
        viewcellpvs = lockedviewcellpvs.buf;
        viewcellpvsend = lockedviewcellpvs.buf + lockedviewcellpvs.length;
        viewcellwaterbits = lockedwaterbits;
    }
    else if(const viewcell *v = lookupviewcell(p))
    {
        int k = v->length % 9;
        // Returning here leaves the pointers null, so a damaged entry hides nothing.
        if(k > 4 || v->length < 9 || v->offset < 0 || v->length > pvsbuffer.length - v->offset) return;
        const uchar *d = pvsbuffer.buf + v->offset;
        // Lowest byte first, bit n for water plane n: the bytes 0x01 and 0x80 mark planes 0 and
        // 15.
        for(int i = 0; i < k; i++) viewcellwaterbits |= uint(d[i]) << (8 * i);
        viewcellpvs = d + k;
        viewcellpvsend = d + v->length;
    }
    if(!waterpvs) viewcellwaterbits = 0;
}

namespace {

// The octants of a node with centre m that the box touches.
int touchedoctants(const ivec3 &m, const ivec3 &lo, const ivec3 &hi)
{
    // Per axis 1 is the low half, 2 the high half and 3 both; hi is exclusive. With the centre at
    // 32, a box from 10 to 32 gives 1 and one from 10 to 40 gives 3. An octant is touched when its
    // half is present on all three axes.
    int axes[3];
    for(int k = 0; k < 3; k++) axes[k] = lo[k] >= m[k] ? 2 : hi[k] <= m[k] ? 1 : 3;
    int mask = 0;
    for(int j = 0; j < 8; j++)
        if(axes[0] & (j & 1 ? 2 : 1) && axes[1] & (j & 2 ? 2 : 1) && axes[2] & (j & 4 ? 2 : 1)) mask |= 1 << j;
    return mask;
}

// Whether a record starts at r with all its 9 bytes inside the data.
bool haverecord(const uchar *r) { return r >= viewcellpvs && viewcellpvsend - r >= 9; }

} // namespace

bool pvsrecordhidden(const uchar *r, const ivec3 &o, int size, const ivec3 &lo, const ivec3 &hi)
{
    // Data that ends early counts as visible: drawing too much is harmless, hiding wrongly is not.
    if(!haverecord(r)) return false;
    int touched = touchedoctants(o + ivec3(size, size, size), lo, hi);
    for(int j = 0; j < 8; j++)
    {
        if(!(touched & (1 << j))) continue;
        ivec3 c = o + octantoffset(j, size);
        uchar b = r[1 + j];
        // Byte 0 of a record flags the octants that end here, bytes 1 to 8 describe one octant
        // each. For a flagged octant 0 is visible, 0xff hidden, and other values are a mask of its
        // hidden sub-octants. Otherwise the byte is the distance, in records, to the octant's own
        // record.
        if(r[0] & (1 << j))
        {
            if(b == 0) return false;
            if(b == 0xff) continue;
            if(size < 2) return false;
            int h = size / 2;
            // One touched sub-octant outside the mask makes the box visible: with b = 0x0f,
            // touching sub-octant 5 leaves 0x20.
            if(touchedoctants(c + ivec3(h, h, h), lo, hi) & ~b) return false;
            continue;
        }
        if(!b || size < 2 || !pvsrecordhidden(r + 9 * b, c, size / 2, lo, hi)) return false;
    }
    return true;
}

bool pvsboxhidden(const ivec3 &lo, const ivec3 &hi)
{
    // The highest differing bit is the level where the corners part; above it the box lies in a
    // single octant and one path is followed. For x from 40 to 50 the difference is 26, so they
    // part at level 4, in the node from 32 to 64 with octants of 16.
    uint diff = uint(lo.x ^ hi.x) | uint(lo.y ^ hi.y) | uint(lo.z ^ hi.z);
    if(mapscale < 1 || mapscale > 30 || diff >> mapscale) return false;
    // A box past the world's edge would be read as one inside it.
    for(int k = 0; k < 3; k++)
        if(lo[k] < 0 || lo[k] >= mapsize) return false;
    const uchar *r = viewcellpvs;
    for(int level = mapscale - 1; level >= 0; level--)
    {
        if(!haverecord(r)) return false;
        if(diff & (1u << level))
        {
            int clear = ~((2 << level) - 1);
            return pvsrecordhidden(r, ivec3(lo.x & clear, lo.y & clear, lo.z & clear), 1 << level, lo, hi);
        }
        int j = ((lo.x >> level) & 1) | ((lo.y >> level) & 1) << 1 | ((lo.z >> level) & 1) << 2;
        uchar b = r[1 + j];
        if(r[0] & (1 << j))
        {
            if(b == 0) return false;
            if(b == 0xff) return true;
            if(level < 1) return false;
            // Clearing the low bits gives the octant's corner, and h leads to its centre, so the
            // box can be tested against the mask of sub-octants.
            int clear = ~((1 << level) - 1), h = 1 << (level - 1);
            ivec3 c(lo.x & clear, lo.y & clear, lo.z & clear);
            return !(touchedoctants(c + ivec3(h, h, h), lo, hi) & ~b);
        }
        // A distance of 0 would lead back to the same record, so it counts as visible.
        if(!b) return false;
        r += 9 * b;
    }
    return false;
}

bool viewcellboxhidden(const ivec3 &lo, const ivec3 &hi) { return viewcellpvs && pvsboxhidden(lo, hi); }

bool viewcellspherehidden(const vec3f &centre, float radius)
{
    if(!viewcellpvs) return false;
    ivec3 lo, hi;
    for(int k = 0; k < 3; k++)
    {
        // The extra 1 makes up for the truncation to int: centre 10.5 with radius 2 ends at 12.5,
        // and 13.5 becomes 13, which still covers it.
        float a = centre[k] - radius, b = centre[k] + (radius + 1);
        // Outside the int range: reaches past the world, never hidden.
        if(!(a > -1e9f && b < 1e9f)) return false;
        lo[k] = int(a);
        hi[k] = int(b);
    }
    return pvsboxhidden(lo, hi);
}

bool waterplanehidden(int height)
{
    if(!viewcellwaterbits) return false;
    bool locked = !lockedviewcellpvs.empty();
    // The lock keeps no plane count, so all its heights are searched. The first plane with this
    // height decides; an unknown height is visible.
    int count = locked ? maxpvswaterplanes : pvswaterplanecount;
    for(int n = 0; n < count; n++)
    {
        int h = locked ? lockedwaterheights[n] : pvswaterplanes[n].height;
        if(h == height) return (viewcellwaterbits >> n) & 1;
    }
    return false;
}

void lockviewcell(bool on)
{
    // Freed first, so switching off or finding no cell leaves nothing locked, and the bits below
    // are gathered from 0.
    freelockedviewcell();
    if(!on || !curcamera) return;
    const vec3f &p = curcamera->pos;
    const viewcell *v = lookupviewcell(p);
    if(!v) return;
    int k = v->length % 9;
    if(k > 4 || v->length < 9 || v->length > pvsbuffer.length - v->offset) return;
    const uchar *d = pvsbuffer.buf + v->offset;
    for(int i = 0; i < k; i++) lockedwaterbits |= uint(d[i]) << (8 * i);
    // Only the records are copied; the water bytes before them were just unpacked into
    // lockedwaterbits.
    lockedviewcellpvs.putbytes(d + k, v->length - k);
    for(int i = 0; i < maxpvswaterplanes; i++) lockedwaterheights[i] = pvswaterplanes[i].height;
    coninfo("locked view cell at %.1f, %.1f, %.1f", p.x, p.y, p.z);
}
