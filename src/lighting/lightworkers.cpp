// Bake workers: their result rings and the in-order hand-over.
#include "lighting/lightbake.h"

#include <cstdlib>
#include <cstring>

#include "world/raycast.h"

// Stores each worker's finished tiles in a ring buffer and hands them over in the order of
// lighttasksactive, whichever worker finishes first. allocresult reserves room in the ring, the
// tile is filled in there, and handover later places it in a light map and marks it done, after
// which releasedone gives the bytes back. A worker whose ring is full releases, hands over or
// sleeps on its condition until there is room. handover takes no lock of its own: allocresult
// calls it with lighttasklock held if that lock exists.
lightmapresult *const lightnoresults = reinterpret_cast<lightmapresult *>(~uintptr_t(0));

growarray<lightworker *> lightworkers;
growarray<lighttask> lighttaskspending, lighttasksactive;
int lighttaskstaken = 0, lighttasksdone = 0;
growarray<surfacereplacement> surfacereplacements;
SDL_mutex *lighttasklock = nullptr, *lightdatalock = nullptr;
SDL_cond *lightworkcond = nullptr, *lightdonecond = nullptr;
std::atomic<bool> lightaborted{false};
int lightprogress = 0, lighttaskcounter = 0;


bool lightmapresult::pack(lmplacement &out) const
{
    lightmaptile t = {width, height, type, bpp, colour, direction};
    return placelightmap(t, out);
}

lightworker::lightworker()
{
    ring = static_cast<uchar *>(allocorexit(ringsize));
    skybuffer = static_cast<uchar *>(allocorexit(maxlumels * maxlumels * 4));
    blurbuffer = static_cast<uchar *>(allocorexit(maxlumels * maxlumels * 4));
    // Up to four samples per lumel, with one column and one row more than the grid for the samples
    // the filter reads past its edges.
    samples = new vec3f[(maxlumels + 1) * 4 * (maxlumels + 1)];
    directions = new vec3f[maxlumels * maxlumels];
    planecache = newcubeplanecache();
}

lightworker::~lightworker()
{
    free(ring);
    free(skybuffer);
    free(blurbuffer);
    delete[] samples;
    delete[] directions;
    deletecubeplanecache(planecache);
    if(cond) SDL_DestroyCond(cond);
}

void lightworker::releasedone()
{
    // Bytes come back oldest first: a finished result behind an unfinished one has to wait, since
    // the live bytes must stay one run.
    while(head && head->done)
    {
        ringstart = (ringstart + head->size) % ringsize;
        ringused -= head->size;
        head = head->next;
    }
    // An empty ring restarts at offset 0, so the next result finds the whole buffer in one piece.
    if(!head)
    {
        tail = nullptr;
        ringstart = ringused = 0;
    }
}

namespace
{
    int align8(int n) { return (n + 7) & ~7; }

    // Where a result of `need` header and colour bytes and `dir` direction
    // bytes can go in a ring with start s and used u.
    struct ringroom
    {
        int end, after, before;
        bool wrapped;

        ringroom(int s, int u)
        {
            int n = lightworker::ringsize;
            end = (s + u) % n;
            // With u above 0, end equal to s means a full ring; with u at 0 it means an empty one.
            // In a ring of 1000, s 800 and u 300 give end 100: wrapped, with 700 bytes free after
            // it.
            wrapped = u > 0 && end <= s;
            after = wrapped ? n - u : n - end;
            // Once the live bytes wrap, the buffer's start is theirs.
            before = wrapped ? 0 : minimum(n - u, s);
        }

        bool fits(int used, int need, int dir) const
        {
            int total = need + dir;
            // Either one gap holds everything, or the header and colours go in the gap after the
            // live bytes and the directions at the buffer's start. The header and colours are not
            // split.
            return lightworker::ringsize - used >= total &&
                   (maximum(after, before) >= total || (after >= need && before >= dir));
        }
    };
}

lightmapresult *lightworker::allocresult()
{
    // Sizes stay multiples of 8 so that every header in the ring is aligned.
    int need = align8(lightresultheader + width * height * bpp), dir = (type & 0xf) == 1 ? align8(width * height * 3) : 0;
    int total = need + dir;
    if(!ringroom(ringstart, ringused).fits(ringused, need, dir))
    {
        if(lighttasklock) SDL_LockMutex(lighttasklock);
        // The order matters: release what is already done, then try to hand over, and sleep only
        // when neither helped. A handover that moved at least one task leads to another try, as it
        // may have finished results of this ring.
        for(;;)
        {
            if(aborted) break;
            releasedone();
            if(ringroom(ringstart, ringused).fits(ringused, need, dir)) break;
            if(handover() > 0) continue;
            // Without a condition and a lock there is nothing to wait on, so the caller gets a
            // null result if the room is still missing.
            if(!cond || !lighttasklock) break;
            // handover signals workers with this flag set. SDL_CondWait gives up the lock while
            // asleep, so other threads can get that far.
            waiting = true;
            SDL_CondWait(cond, lighttasklock);
            waiting = false;
        }
        if(lighttasklock) SDL_UnlockMutex(lighttasklock);
    }
    // Releasing may have moved the ring's start, so the gaps are worked out again. An aborted
    // worker also arrives here and still gets a result if one fits.
    ringroom room(ringstart, ringused);
    if(!room.fits(ringused, need, dir)) return nullptr;
    int offset, diroffset, size;
    if(room.after < need)
    {
        if(room.before < total) return nullptr;
        offset = 0;
        diroffset = need;
        // The skipped tail is charged to this result so that releasedone steps over it. In a ring
        // of 1000 with start 600 and 300 used, 100 bytes remain at the end; a total of 200 goes to
        // offset 0 with size 300, and the new end is (600 + 600) % 1000 = 200.
        size = total + room.after;
    }
    else
    {
        offset = room.end;
        if(room.after >= total)
        {
            diroffset = offset + need;
            size = total;
        }
        else
        {
            diroffset = 0;
            // The slack between the colours and the buffer's end is charged too: after 200, need
            // 160 and dir 80 give size 280.
            size = room.after + dir;
        }
    }
    ringused += size;
    lightmapresult *r = reinterpret_cast<lightmapresult *>(ring + offset);
    r->next = nullptr;
    r->cube = cube;
    r->type = type;
    r->width = width;
    r->height = height;
    r->bpp = bpp;
    r->colour = ring + offset + lightresultheader;
    r->direction = dir ? ring + diroffset : nullptr;
    r->done = 0;
    r->size = size;
    // handover places no tile for a result whose orient is still negative.
    r->orient = -1;
    r->flags = 0;
    // The hand-over walks a finished task's results up to the first of
    // another diza: the link it reads is made under the task lock.
    if(lighttasklock) SDL_LockMutex(lighttasklock);
    if(tail) tail->next = r;
    else head = r;
    tail = r;
    if(lighttasklock) SDL_UnlockMutex(lighttasklock);
    if(!current) current = r;
    return r;
}

// Writes a placed tile's id into its surface and moves the surface's
// texture coordinates onto the tile.
void attachlightresult(cubeextra &ext, const lightmapresult &r, const lmplacement &p)
{
    facesurf &s = ext.surfaces[r.orient];
    int count = s.numverts & 0x0f, first = s.verts;
    if(r.flags & 0x80)
    {
        if(r.type & 0x10) s.lmid[0] = uchar(p.lmid);
        else
        {
            s.lmid[1] = uchar(p.lmid);
            // With flag 0x80 the surface has two runs of count vertices, one per tile, and this
            // tile's run is the second.
            first += count;
        }
    }
    else
    {
        if(r.flags & 0x20) s.lmid[0] = uchar(p.lmid);
        if(r.flags & 0x40) s.lmid[1] = uchar(p.lmid);
    }
    facevert *v = ext.verts() + first;
    for(int k = 0; k < count && first + k < ext.maxverts; k++)
    {
        // Coordinates count 128 to a texel, as fitsurfacelightmap writes them: a tile at x 10 adds
        // 1280.
        v[k].u = ushort(v[k].u + 128 * p.x);
        v[k].v = ushort(v[k].v + 128 * p.y);
    }
}

int lightworker::handover()
{
    int count = 0;
    while(lighttasksdone < lighttasksactive.length)
    {
        lighttask &t = lighttasksactive[lighttasksdone];
        // Null results mean the task is unfinished. Stopping here, even if later tasks are ready,
        // keeps the hand-over in order.
        if(!t.results) break;
        if(t.newext && t.newext != t.cube->ext) surfacereplacements.add({t.cube, t.newext});
        lightprogress = t.progress;
        // lightnoresults is a non-null marker for a task that finished without tiles; it must not
        // be followed as a pointer.
        if(t.results != lightnoresults)
            for(lightmapresult *r = t.results; r && r->cube == t.cube; r = r->next)
            {
                // Marked even if no tile gets placed, or the bytes would block the ring.
                r->done = 1;
                if(r->orient < 0 || !t.newext) continue;
                lmplacement p;
                if(r->pack(p)) attachlightresult(*t.newext, *r, p);
            }
        // Another worker's ring is left to that worker, which releases its own results once the
        // signal below wakes it.
        if(t.worker == this) releasedone();
        if(t.worker && t.worker->waiting && t.worker->cond) SDL_CondSignal(t.worker->cond);
        lighttasksdone++;
        count++;
    }
    return count;
}

void freelightworkers()
{
    for(lightworker *w : lightworkers) delete w;
    lightworkers.shrink(0);
}
