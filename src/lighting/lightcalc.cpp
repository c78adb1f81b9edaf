// The bake's walk of the octree into tasks, the "lightmap worker" threads that
// light them, and the commands that bake, patch and clear a map's lightmaps.
#include <cstring>

#include "edit/editmode.h"
#include "gl/slots.h"
#include "lighting/light.h"
#include "lighting/lightbake.h"
#include "lighting/maplighting.h"
#include "lighting/vertexnormals.h"
#include "models/model.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/runtime.h"
#include "shell/startup.h"
#include "world/faces.h"
#include "world/octree.h"
#include "world/raycast.h"

// Bakes a map's lightmaps by turning octree leaves into tasks and lighting them on worker threads,
// or on the main thread when only one worker runs. The main thread fills lighttaskspending while
// workers draw from lighttasksactive; flushlighttasks swaps the two once the active list is done.
// A bake has to call startlightworkers, queuelightcubes and stoplightworkers in that order, and
// replaced surface data is attached in the last of them. With threads, lighttasklock guards the
// active list and its counters. calclight clears old lighting first, whereas patchlight leaves it
// so that the walk skips lit cubes.
VARP(lightthreads, 0, 0, 16);
VAR(patchnormals, 0, 0, 1);

lightthreadhook lightthreadcreate = nullptr;

namespace
{
    // Pending tasks are flushed at this count, so with threads the walk can fill one batch while
    // workers light the one before, and waits only if they fall behind.
    enum { taskbatch = 4096 };

    void destroylocks()
    {
        // A partly made set is accepted, as null handles are skipped. All are nulled afterwards
        // because a null lighttasklock tells flushlighttasks to run without threads.
        if(lightdatalock) SDL_DestroyMutex(lightdatalock);
        if(lighttasklock) SDL_DestroyMutex(lighttasklock);
        if(lightworkcond) SDL_DestroyCond(lightworkcond);
        if(lightdonecond) SDL_DestroyCond(lightdonecond);
        lightdatalock = lighttasklock = nullptr;
        lightworkcond = lightdonecond = nullptr;
    }

    // The progress screen drawn without the task lock held (it takes it).
    void drawprogress(bool locked)
    {
        if(locked) SDL_UnlockMutex(lighttasklock);
        showlightprogress();
        checklightabort();
        if(locked) SDL_LockMutex(lighttasklock);
    }

    SDL_Thread *createworkerthread(lightworker *w)
    {
        if(lightthreadcreate && !lightthreadcreate(w)) return nullptr;
        return SDL_CreateThread(lightworkerthread, "lightmap worker", w);
    }

    // Keeps the polygon's place and its count in the low four bits, clears both lightmap ids and
    // leaves 0x20 as the one flag: 0xE4 becomes 0x24.
    void resetsurface(facesurf &s) { s = {{0, 0}, s.verts, uchar((s.numverts & 0x0f) | 0x20)}; }
}

// Claims one task at a time under the lock, lights it unlocked so that workers run in parallel,
// then stores the outcome under the lock. The aborted flag is tested between tasks, so a cube
// already begun still goes through to handover.
int lightworkerthread(void *data)
{
    lightworker *w = static_cast<lightworker *>(data);
    SDL_LockMutex(lighttasklock);
    while(!w->aborted)
    {
        if(lighttaskstaken >= lighttasksactive.length)
        {
            // The main thread may be asleep until the batch is done. After the wait the loop tests
            // aborted and the counters again, as a wake-up does not prove there is work.
            if(lighttasksdone >= lighttasksactive.length) SDL_CondSignal(lightdonecond);
            SDL_CondWait(lightworkcond, lighttasklock);
            continue;
        }
        int index = lighttaskstaken++;
        lighttasksactive[index].worker = w;
        // Task records move only when the main thread swaps the lists, which
        // it does once every active task is done: this copy's slot stays put.
        lighttask task = lighttasksactive[index];
        SDL_UnlockMutex(lighttasklock);
        lightmapresult *results = lightcube(*w, task);
        SDL_LockMutex(lighttasklock);
        lighttask &t = lighttasksactive[index];
        t.newext = task.newext;
        t.results = results;
        w->handover();
    }
    SDL_UnlockMutex(lighttasklock);
    return 0;
}

// Resets the lists, counters and worker rings, then tries to start n threads; n below 1 means 1.
// If lightworkercount ends as 1, the main thread does the lighting and the locks are null.
void startlightworkers(int n)
{
    lighttaskspending.shrink(0);
    lighttasksactive.shrink(0);
    surfacereplacements.shrink(0);
    lighttaskstaken = lighttasksdone = 0;
    lightworkercount = n < 1 ? 1 : n;
    if(lightworkercount > 1)
    {
        lightdatalock = SDL_CreateMutex();
        // Each object is made only if the one before it was, so a null lightdonecond stands for a
        // failure anywhere in the chain.
        lighttasklock = lightdatalock ? SDL_CreateMutex() : nullptr;
        lightworkcond = lighttasklock ? SDL_CreateCond() : nullptr;
        lightdonecond = lightworkcond ? SDL_CreateCond() : nullptr;
        if(!lightdonecond) lightworkercount = 1;
    }
    while(lightworkers.length < lightworkercount) lightworkers.add(new lightworker);
    for(int i = 0; i < lightworkercount; i++)
    {
        lightworker &w = *lightworkers[i];
        w.head = w.tail = w.current = nullptr;
        w.ringstart = w.ringused = 0;
        w.waiting = false;
        w.aborted = false;
        // Raising the stamp outdates the last bake's entries without touching them. The unsigned
        // step keeps the wrap defined, and at 0 the entries are wiped and counting restarts at 1,
        // so that a very old stamp cannot match again.
        w.planecache->stamp = int(unsigned(w.planecache->stamp) + 1);
        if(!w.planecache->stamp)
        {
            for(cubeplanecacheentry &e : w.planecache->entries)
            {
                e.owner = nullptr;
                e.stamp = 0;
            }
            w.planecache->stamp = 1;
        }
        if(lightworkercount <= 1) continue;
        if(!w.cond) w.cond = SDL_CreateCond();
        w.thread = w.cond ? createworkerthread(&w) : nullptr;
        if(!w.thread)
        {
            // The threads made so far keep working; with none the main
            // thread lights every task.
            if(w.cond) SDL_DestroyCond(w.cond);
            w.cond = nullptr;
            // Worker i has no thread here. The count stays at 2 or more if any thread runs,
            // because 1 selects the main thread's path: failing at i = 1 gives 2 with one thread
            // running, at i = 3 gives 3.
            lightworkercount = i == 0 ? 1 : maximum(i, 2);
            break;
        }
    }
    if(lightworkercount <= 1) destroylocks();
}

// Without force it returns once the pending tasks have become the active batch, which may still be
// unlit; with force it returns after every task is done. False means the bake was aborted and
// tasks may be left in either list.
bool flushlighttasks(bool force)
{
    bool threads = lightworkercount > 1 && lighttasklock;
    if(threads) SDL_LockMutex(lighttasklock);
    while(force || lighttaskspending.length)
    {
        if(lighttasksdone >= lighttasksactive.length)
        {
            if(lighttaskspending.empty()) break;
            std::swap(lighttaskspending, lighttasksactive);
            lighttaskspending.shrink(0);
            lighttaskstaken = lighttasksdone = 0;
            if(threads) SDL_CondBroadcast(lightworkcond);
        }
        else if(!threads)
        {
            lightworker &w = *lightworkers[0];
            while(lighttaskstaken < lighttasksactive.length)
            {
                if(lightaborted) return false;
                lighttask &t = lighttasksactive[lighttaskstaken++];
                t.worker = &w;
                t.results = lightcube(w, t);
                w.handover();
                if(lightpollrequest)
                {
                    if(lightaborted) return false;
                    drawprogress(false);
                    if(lightaborted) return false;
                }
            }
        }
        else
        {
            // The 250 ms limit lets the loop notice a progress or abort request even when no
            // worker signals.
            SDL_CondWaitTimeout(lightdonecond, lighttasklock, 250);
            if(lightpollrequest && !lightaborted) drawprogress(true);
            if(lightaborted)
            {
                SDL_UnlockMutex(lighttasklock);
                return false;
            }
        }
    }
    if(threads) SDL_UnlockMutex(lighttasklock);
    return true;
}

// Visits eight sibling cubes whose edge is size; the root call passes half the map's. On an abort
// it returns early, leaving queued tasks for stoplightworkers to drop.
void queuelightcubes(diza *c, const ivec3 &o, int size)
{
    if(lightpollrequest)
    {
        if(lightaborted) return;
        showlightprogress();
        checklightabort();
        if(lightaborted) return;
    }
    lighttaskcounter++;
    for(int i = 0; i < 8; i++)
    {
        ivec3 co(o.x + ((i & 1) ? size : 0), o.y + ((i & 2) ? size : 0), o.z + ((i & 4) ? size : 0));
        diza &d = c[i];
        if(d.children)
        {
            queuelightcubes(d.children, co, size >> 1);
            if(lightaborted) return;
            continue;
        }
        if(!d.faces[0]) continue;
        if(d.ext)
        {
            bool lit = false;
            for(facesurf &s : d.ext->surfaces)
            {
                // One id from reservedlightmaps up on any face marks the cube as lit and keeps it
                // out of the bake; patchlight relies on this to light only the rest.
                if(s.lmid[0] >= reservedlightmaps || s.lmid[1] >= reservedlightmaps)
                {
                    lit = true;
                    break;
                }
                resetsurface(s);
            }
            if(lit) continue;
        }
        int usefaces = 0;
        for(int f = 0; f < 6; f++)
        {
            if(!d.texture[f]) continue;
            // A merged face that stores no vertices here is skipped, since lightcube can take the
            // merged polygon only from stored vertices.
            if((d.merged & (1 << f)) && !(d.ext && (d.ext->surfaces[f].numverts & 0x0f))) continue;
            // Four bits per face, which lightcube unpacks the same way: parts 3 on face 2 add
            // 0x300.
            usefaces |= facevisibleparts(d, f, co, size, 0x400, 0x400) << (4 * f);
        }
        if(!usefaces) continue;
        lighttask t = {co, size, usefaces, lighttaskcounter, &d, nullptr, nullptr, nullptr};
        lighttaskspending.add(t);
        if(lighttaskspending.length >= taskbatch && !flushlighttasks(false)) return;
    }
}

void stoplightworkers()
{
    flushlighttasks(true);
    if(lightworkercount > 1 && lighttasklock)
    {
        SDL_LockMutex(lighttasklock);
        // Set under the lock, so a worker cannot test aborted and then miss the broadcast before
        // it sleeps.
        for(int i = 0; i < lightworkercount && i < lightworkers.length; i++) lightworkers[i]->aborted = true;
        SDL_CondBroadcast(lightworkcond);
        for(int i = 0; i < lightworkercount && i < lightworkers.length; i++)
            if(lightworkers[i]->waiting && lightworkers[i]->cond) SDL_CondSignal(lightworkers[i]->cond);
        // Released before the joins, since a worker needs the lock to leave its wait and its loop.
        SDL_UnlockMutex(lighttasklock);
        for(int i = 0; i < lightworkercount && i < lightworkers.length; i++)
            if(lightworkers[i]->thread) SDL_WaitThread(lightworkers[i]->thread, nullptr);
    }
    // Done after the joins, when no worker can still be reading an extension that is replaced.
    for(const surfacereplacement &r : surfacereplacements) setcubeextra(*r.cube, r.ext);
    surfacereplacements.shrink(0);
    // An aborted bake drops the tasks nobody handed over; their new
    // extensions are nobody's.
    auto dropunfinished = [](growarray<lighttask> &tasks, int from) {
        // A newext equal to the cube's ext means lightcube wrote in place; that block still
        // belongs to the cube and must not be freed.
        for(int i = from; i < tasks.length; i++)
            if(tasks[i].newext && tasks[i].newext != tasks[i].cube->ext) free(tasks[i].newext);
        tasks.shrink(0);
    };
    dropunfinished(lighttasksactive, lighttasksdone);
    dropunfinished(lighttaskspending, 0);
    lighttaskstaken = lighttasksdone = 0;
    for(lightworker *w : lightworkers)
    {
        if(w->cond) SDL_DestroyCond(w->cond);
        w->cond = nullptr;
        w->thread = nullptr;
        w->head = w->tail = w->current = nullptr;
        w->ringstart = w->ringused = 0;
    }
    destroylocks();
    lightworkercount = 0;
}

void clearsurfacelightmaps(diza *c)
{
    for(int i = 0; i < 8; i++)
    {
        diza &d = c[i];
        if(d.ext)
            for(int f = 0; f < 6; f++)
            {
                facesurf &s = d.ext->surfaces[f];
                if(!s.lmid[0] && !s.lmid[1] && (s.numverts & ~0x20) == 0) continue;
                int count = s.numverts & 0x0f;
                s.lmid[0] = s.lmid[1] = 0;
                // A merged face keeps its polygon, because lightcube cannot derive it from the
                // cube's corners; other faces drop theirs and are rebuilt from them. With 6
                // vertices, 0xE6 becomes 0x26.
                if(count && (d.merged & (1 << f)))
                {
                    s.numverts = uchar(count | 0x20);
                    facevert *v = d.ext->verts() + s.verts;
                    for(int k = 0; k < count && s.verts + k < d.ext->maxverts; k++) v[k].u = v[k].v = v[k].norm = 0;
                }
                else
                {
                    s.numverts = 0x20;
                    s.verts = 0;
                }
            }
        if(d.children) clearsurfacelightmaps(d.children);
    }
}

namespace
{
    int bakeworkers() { return lightthreads > 0 ? lightthreads : (numcpus > 0 ? numcpus : 1); }

    // Multiplies before dividing to keep the fraction, in 64 bits: 393216 lumels on two pages give
    // 75. No pages gives 0 instead of a division by zero.
    int pagepercent(long long lumels)
    {
        return lightmaps.length ? int(lumels * 100 / (long long)(lightmaps.length * 262144LL)) : 0;
    }
}

void preparelightbake()
{
    loadlayermasks();
    // Workers never build a model's tree or load its alpha masks: made here
    // whatever the thread count, one thread and many see the same shadows.
    preloadmapmodels(false, true);
}

float bakelightmaps(bool normals)
{
    lightprogress = lighttaskcounter = lightpreviewticks = 0;
    lightaborted = false;
    lightpollrequest = false;
    SDL_TimerID timer = SDL_AddTimer(250, lightpolltimer, nullptr);
    Uint32 start = SDL_GetTicks();
    // Normals have to be complete before a worker calls smoothnormalat, and are freed only after
    // stoplightworkers has joined the threads.
    if(normals) computevertexnormals(baketjoints > 0);
    showlightprogress();
    startlightworkers(bakeworkers());
    queuelightcubes(worldroot, ivec3(0, 0, 0), mapsize / 2);
    stoplightworkers();
    if(normals) freevertexnormals();
    Uint32 end = SDL_GetTicks();
    if(timer) SDL_RemoveTimer(timer);
    lightpollrequest = false;
    return float(end - start) / 1000.0f;
}

void calclight(int quality)
{
    if(!setlightquality(quality, "calclight")) return;
    showprogress(0, "computing lightmaps... (esc to abort)", 0, true);
    remipall(true);
    preparelightbake();
    deletelightmaptextures();
    freelightmaps();
    resetlightcache();
    // Without this the walk would skip cubes that still hold ids of the pages just freed.
    clearsurfacelightmaps(worldroot);
    if(lightblendoptimize) lightblendoptimize();
    lightpreviewpage = -1;
    float seconds = bakelightmaps(true);
    finishlightmaps();
    long long tiles = 0, lumels = 0;
    for(const lightmap &lm : lightmaps)
    {
        tiles += lm.tiles;
        lumels += lm.lumels;
    }
    if(!editmode)
    {
        closelightmaps();
        cleartilehash();
    }
    applylightmaps();
    showprogress(1, "lighting done...", 0, true);
    rebuildgeometry(false);
    if(lightaborted) conprintf(conmsginfo, "calclight aborted");
    else
        conprintf(conmsginfo, "generated %d lightmaps using %d%% of %d textures (%.1f seconds)", int(tiles),
                  pagepercent(lumels), lightmaps.length, seconds);
}
ICOMMAND(calclight, "i", (int *quality), calclight(*quality));

void patchlight(int quality)
{
    if(!editmode)
    {
        conprintf(conmsgerror, "operation only allowed in edit mode");
        return;
    }
    if(!setlightquality(quality, "patchlight")) return;
    showprogress(0, "patching lightmaps... (esc to abort)", 0, true);
    preparelightbake();
    deletelightmaptextures();
    lightpreviewpage = -1;
    for(int i = lightmaps.length - 1; i >= 0; i--)
        if((lightmaps[i].type & 0xf) != 2)
        {
            lightpreviewpage = i;
            break;
        }
    long long tiles = 0, lumels = 0;
    for(const lightmap &lm : lightmaps)
    {
        // Counting the old pages as negative turns the sums after the bake into the difference:
        // 120 tiles before and 150 after report 30.
        tiles -= lm.tiles;
        lumels -= lm.lumels;
    }
    if(patchnormals) showprogress(0, "computing normals...");
    float seconds = bakelightmaps(patchnormals != 0);
    for(const lightmap &lm : lightmaps)
    {
        tiles += lm.tiles;
        lumels += lm.lumels;
    }
    if((fullbright && editmode) || lightmaps.empty()) resetlighting();
    else
    {
        resetlightcache();
        uploadlightmaps(0);
        uploadlightmaps(0x10);
        nolightmaps = false;
        entlightingdirty = true;
    }
    showprogress(1, "lighting done...", 0, true);
    rebuildgeometry(false);
    if(lightaborted) conprintf(conmsginfo, "patchlight aborted");
    else
        conprintf(conmsginfo, "patched %d lightmaps using %d%% of %d textures (%.1f seconds)", int(tiles),
                  pagepercent(lumels), lightmaps.length, seconds);
}
ICOMMAND(patchlight, "i", (int *quality), patchlight(*quality));

void clearlightmaps()
{
    if(!editmode)
    {
        conprintf(conmsgerror, "operation only allowed in edit mode");
        return;
    }
    showprogress(0, "clearing lightmaps...");
    deletelightmaptextures();
    freelightmaps();
    resetlightcache();
    clearsurfacelightmaps(worldroot);
    applylightmaps();
    rebuildgeometry(false);
}
COMMAND(clearlightmaps, "");
