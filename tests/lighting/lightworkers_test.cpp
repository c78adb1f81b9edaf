// Bake workers' result rings and the in-order hand-over. Also built alone
// under the thread sanitizer (scripts/tsan-lighting.sh), so it uses only the
// workers, the pages and plain memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "lighting/lightbake.h"

namespace
{
    enum { N = lightworker::ringsize };

    struct span
    {
        long lo, hi;
    };

    // The ring bytes a result's header and texels take.
    std::vector<span> spansof(const lightworker &w, const lightmapresult *r)
    {
        std::vector<span> out;
        long base = long(reinterpret_cast<const uchar *>(r) - w.ring);
        out.push_back({base, base + lightresultheader + long(r->width) * r->height * r->bpp});
        if(r->direction)
        {
            long d = long(r->direction - w.ring);
            out.push_back({d, d + long(r->width) * r->height * 3});
        }
        return out;
    }

    void setsurface(lightworker &w, int type, int width, int height)
    {
        w.type = type;
        w.width = width;
        w.height = height;
        w.bpp = type & 0x10 ? 4 : 3;
    }

    // A bare extension of four vertices per face for the hand-over to
    // write into.
    cubeextra *testextension()
    {
        size_t bytes = sizeof(cubeextra) + 24 * sizeof(facevert);
        cubeextra *e = static_cast<cubeextra *>(calloc(1, bytes));
        e->maxverts = 24;
        e->tjoints = -1;
        for(int f = 0; f < 6; f++) e->surfaces[f] = {{0, 0}, uchar(4 * f), uchar(0x20 | 4)};
        for(int k = 0; k < 24; k++) e->verts()[k].u = e->verts()[k].v = ushort(64 * (k % 4));
        return e;
    }

    void resetbake()
    {
        lighttasksactive.shrink(0);
        lighttaskspending.shrink(0);
        lighttaskstaken = lighttasksdone = 0;
        surfacereplacements.shrink(0);
        freelightmaps();
    }
}

// Random allocations, hand-overs and releases with wrap: live results never
// overlap and stay inside the ring, `ringused` is the bytes of the live
// results, and a result of the largest size fits an emptied ring.
TEST(light_ring, randomallocationsandreleases)
{
    lightworker w;
    std::mt19937 rng(7);
    std::vector<lightmapresult *> live;
    int refused = 0, wraps = 0, lastoffset = 0;
    for(int step = 0; step < 20000; step++)
    {
        if(rng() % 4)
        {
            static const int types[3] = {0, 1, 0x10};
            int type = types[rng() % 3], side = 1 + int(rng() % (rng() % 4 ? 40 : 132));
            setsurface(w, type, side, 1 + int(rng() % 132));
            lightmapresult *r = w.allocresult();
            if(!r)
            {
                refused++;
                continue;
            }
            int offset = int(reinterpret_cast<uchar *>(r) - w.ring);
            ASSERT_EQ(offset % 8, 0);
            if(offset < lastoffset) wraps++;
            lastoffset = offset;
            EXPECT_EQ(r->colour, reinterpret_cast<uchar *>(r) + lightresultheader);
            EXPECT_EQ(r->direction != nullptr, type == 1);
            // Write every texel, so that a misplaced result would overwrite
            // a live one's marker.
            r->flags = step & 0xff;
            memset(r->colour, r->flags, size_t(r->width) * r->height * r->bpp);
            if(r->direction) memset(r->direction, r->flags ^ 0xff, size_t(r->width) * r->height * 3);
            live.push_back(r);
        }
        else if(!live.empty())
        {
            // The hand-over marks the oldest results done, then they go.
            int n = 1 + int(rng() % std::min<size_t>(live.size(), 4));
            for(int i = 0; i < n; i++) live[i]->done = 1;
            w.releasedone();
            live.erase(live.begin(), live.begin() + n);
        }
        std::vector<span> all;
        long used = 0;
        for(const lightmapresult *r : live)
        {
            used += r->size;
            size_t last = size_t(r->width) * r->height * r->bpp - 1;
            ASSERT_EQ(r->colour[0], r->flags) << "step " << step;
            ASSERT_EQ(r->colour[last], r->flags) << "step " << step;
            if(r->direction)
            {
                ASSERT_EQ(r->direction[size_t(r->width) * r->height * 3 - 1], r->flags ^ 0xff) << "step " << step;
            }
            for(const span &s : spansof(w, r))
            {
                ASSERT_GE(s.lo, 0);
                ASSERT_LE(s.hi, N);
                all.push_back(s);
            }
        }
        ASSERT_EQ(w.ringused, used) << "step " << step;
        std::sort(all.begin(), all.end(), [](const span &a, const span &b) { return a.lo < b.lo; });
        for(size_t i = 1; i < all.size(); i++) ASSERT_LE(all[i - 1].hi, all[i].lo) << "overlap at step " << step;
        ASSERT_EQ(w.head, live.empty() ? nullptr : live.front());
    }
    EXPECT_GT(wraps, 5);
    EXPECT_GT(refused, 0);
    for(lightmapresult *r : live) r->done = 1;
    w.releasedone();
    EXPECT_EQ(w.ringused, 0);
    EXPECT_EQ(w.ringstart, 0);
    // The largest result (a bumped 132 x 132 tile with alpha) fits an
    // emptied ring from any start.
    setsurface(w, 0x11, 132, 132);
    for(int start : {0, 1000, N / 2, N - 64, N - 100000})
    {
        w.ringstart = start;
        w.ringused = 0;
        w.head = w.tail = w.current = nullptr;
        EXPECT_NE(w.allocresult(), nullptr) << start;
    }
}

// A ring that cannot take a result and has no condition to wait on gives
// none; an aborted worker does not wait either.
TEST(light_ring, fullringwithoutwaitinggivesnone)
{
    lightworker w;
    setsurface(w, 0, 128, 128);
    int n = 0;
    while(w.allocresult()) n++;
    EXPECT_EQ(n, N / (lightresultheader + 128 * 128 * 3));
    w.cond = SDL_CreateCond();
    w.aborted = true;
    EXPECT_EQ(w.allocresult(), nullptr);
}

namespace
{
    // What a bake left: the pages' texels and each surface's ids and
    // texture coordinates.
    struct bakeoutcome
    {
        std::vector<std::vector<uchar>> pages;
        std::vector<std::vector<int>> surfaces;
        bool operator==(const bakeoutcome &o) const { return pages == o.pages && surfaces == o.surfaces; }
    };

    // Task i lights faces 0 and 3 with tiles whose size and texels follow
    // from i; small equal tiles repeat so that folding takes part.
    void lightfake(lightworker &w, int i)
    {
        for(int f : {0, 3})
        {
            int side = i % 5 == 0 ? 2 : 3 + (i * 7 + f) % 60;
            setsurface(w, i % 7 == 3 ? 0x10 : 0, side, 1 + (i * 13 + f) % 50);
            lightmapresult *r = w.allocresult();
            ASSERT_NE(r, nullptr);
            memset(r->colour, i % 5 == 0 ? 9 : int(i * 3 + f), size_t(r->width) * r->height * r->bpp);
            r->orient = f;
            r->flags = 0x20;
        }
    }

    struct fakebake
    {
        std::vector<diza> cubes;
        explicit fakebake(int tasks) : cubes(tasks)
        {
            resetbake();
            lightcompress = 3;
            for(int i = 0; i < tasks; i++)
            {
                cubes[i] = diza();
                lighttask &t = lighttasksactive.add();
                t = lighttask();
                t.cube = &cubes[i];
                t.newext = testextension();
                t.progress = i + 1;
            }
        }
        ~fakebake()
        {
            for(lighttask &t : lighttasksactive) free(t.newext);
            resetbake();
        }
        bakeoutcome outcome() const
        {
            bakeoutcome o;
            for(const lightmap &lm : lightmaps) o.pages.emplace_back(lm.data, lm.data + size_t(lightmapsize) * lightmapsize * lm.bpp);
            for(const lighttask &t : lighttasksactive)
            {
                std::vector<int> s;
                for(const facesurf &f : t.newext->surfaces) s.push_back(f.lmid[0]);
                for(int k = 0; k < t.newext->maxverts; k++)
                {
                    s.push_back(t.newext->verts()[k].u);
                    s.push_back(t.newext->verts()[k].v);
                }
                o.surfaces.push_back(s);
            }
            return o;
        }
    };

    const int tasks = 60;

    bakeoutcome sequential()
    {
        fakebake bake(tasks);
        lightworker w;
        for(int i = 0; i < tasks; i++)
        {
            lighttask &t = lighttasksactive[i];
            t.worker = &w;
            w.cube = t.cube;
            w.current = nullptr;
            lightfake(w, i);
            t.results = w.current ? w.current : lightnoresults;
            EXPECT_EQ(w.handover(), 1);
        }
        EXPECT_EQ(lightprogress, tasks);
        EXPECT_EQ(surfacereplacements.length, tasks);
        return bake.outcome();
    }
}

// Three workers finish their tasks in a shuffled order (each block of three
// tasks finishes in a random order); the pages and surfaces come out exactly
// as a sequential bake makes them.
TEST(light_handover, shuffledfinishesgivethesequentialpages)
{
    bakeoutcome want = sequential();
    ASSERT_FALSE(want.pages.empty());
    std::mt19937 rng(99);
    for(int round = 0; round < 3; round++)
    {
        SCOPED_TRACE(round);
        std::vector<int> order(tasks);
        for(int i = 0; i < tasks; i++) order[i] = i;
        for(int b = 0; b < tasks; b += 3) std::shuffle(order.begin() + b, order.begin() + b + 3, rng);
        fakebake bake(tasks);
        lighttasklock = SDL_CreateMutex();
        // The finishing order is enforced by a turn counter.
        std::mutex turnlock;
        std::condition_variable turncond;
        size_t turn = 0;
        std::vector<lightworker *> workers;
        for(int k = 0; k < 3; k++)
        {
            workers.push_back(new lightworker);
            workers.back()->cond = SDL_CreateCond();
        }
        auto run = [&](lightworker *w) {
            SDL_LockMutex(lighttasklock);
            while(lighttaskstaken < lighttasksactive.length)
            {
                int i = lighttaskstaken++;
                lighttask *t = &lighttasksactive[i];
                t->worker = w;
                SDL_UnlockMutex(lighttasklock);
                w->cube = t->cube;
                w->current = nullptr;
                lightfake(*w, i);
                {
                    std::unique_lock<std::mutex> lock(turnlock);
                    turncond.wait(lock, [&] { return order[turn] == i; });
                }
                SDL_LockMutex(lighttasklock);
                t->results = w->current ? w->current : lightnoresults;
                w->handover();
                {
                    std::lock_guard<std::mutex> lock(turnlock);
                    turn++;
                }
                turncond.notify_all();
            }
            SDL_UnlockMutex(lighttasklock);
        };
        std::vector<std::thread> threads;
        for(lightworker *w : workers) threads.emplace_back(run, w);
        for(std::thread &t : threads) t.join();
        EXPECT_EQ(lighttasksdone, tasks);
        EXPECT_EQ(lightprogress, tasks);
        EXPECT_TRUE(bake.outcome() == want);
        for(lightworker *w : workers) delete w;
        SDL_DestroyMutex(lighttasklock);
        lighttasklock = nullptr;
    }
}

// A worker whose ring is full waits on its condition until the hand-over
// (by another thread) commits its earlier task; an aborted wait gives up.
TEST(light_handover, fullringwaitsforthehandover)
{
    fakebake bake(2);
    lighttasklock = SDL_CreateMutex();
    lightworker full, other;
    full.cond = SDL_CreateCond();
    // Task 0 belongs to `other` and is unfinished; task 1 is full's and
    // fills its ring, so nothing of it can be committed before task 0.
    lighttasksactive[0].worker = &other;
    lighttask &mine = lighttasksactive[1];
    mine.worker = &full;
    full.cube = mine.cube;
    setsurface(full, 0, 128, 128);
    while(full.ringused + 2 * (lightresultheader + 128 * 128 * 3) <= N) ASSERT_NE(full.allocresult(), nullptr);
    lightmapresult *last = full.allocresult();
    ASSERT_NE(last, nullptr);
    last->orient = 0;
    last->flags = 0x20;
    mine.results = full.current;
    // The next task's surface finds no room and waits.
    lightmapresult *got = reinterpret_cast<lightmapresult *>(1);
    std::thread waiter([&] {
        full.current = nullptr;
        got = full.allocresult();
    });
    for(;;)
    {
        SDL_LockMutex(lighttasklock);
        bool waiting = full.waiting;
        if(waiting)
        {
            // Task 0 finishes on this thread and the hand-over runs both.
            other.cube = lighttasksactive[0].cube;
            lighttasksactive[0].results = lightnoresults;
            EXPECT_EQ(other.handover(), 2);
        }
        SDL_UnlockMutex(lighttasklock);
        if(waiting) break;
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_NE(got, nullptr);
    EXPECT_EQ(lighttasksdone, 2);
    // Aborted while waiting: the worker gives up.
    lightworker stuck;
    stuck.cond = SDL_CreateCond();
    setsurface(stuck, 0, 128, 128);
    while(stuck.ringused + lightresultheader + 128 * 128 * 3 <= N) ASSERT_NE(stuck.allocresult(), nullptr);
    std::thread giveup([&] { got = stuck.allocresult(); });
    for(;;)
    {
        SDL_LockMutex(lighttasklock);
        bool waiting = stuck.waiting;
        if(waiting)
        {
            stuck.aborted = true;
            SDL_CondSignal(stuck.cond);
        }
        SDL_UnlockMutex(lighttasklock);
        if(waiting) break;
        std::this_thread::yield();
    }
    giveup.join();
    EXPECT_EQ(got, nullptr);
    SDL_DestroyMutex(lighttasklock);
    lighttasklock = nullptr;
}
