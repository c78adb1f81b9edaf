// Whole bakes of a test world on the task walk and the worker threads, with
// the map's models loaded as a bake loads them (which takes GL): the same
// bytes for every thread count, named threads that are gone afterwards,
// refused threads and aborts that do not hang; and the pages a bake leaves
// open or closed for a later patchlight.
#include "gl/glcontext.h"

#include <dirent.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "edit/editmode.h"
#include "lighting/light.h"
#include "lighting/lightbake.h"
#include "lighting/lumelsample.h"
#include "models/model.h"
#include "script/script.h"
#include "world/testworld.h"

namespace
{
    // Threads of this process named "lightmap worker".
    int namedworkers()
    {
        int n = 0;
        DIR *d = opendir("/proc/self/task");
        if(!d) return -1;
        while(dirent *e = readdir(d))
        {
            if(e->d_name[0] == '.') continue;
            std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(f, name);
            if(name == "lightmap worker") n++;
        }
        closedir(d);
        return n;
    }

    // The program's shadow ray, watched: the most named workers seen while
    // rays were cast, and an abort raised after a number of rays.
    lumelraycaster realray = nullptr;
    std::atomic<int> raysseen{0}, mostworkers{0}, abortafter{-1};
    float watchedray(cubeplanecache *cache, const vec3f &o, const vec3f &ray, float radius, int mode)
    {
        int n = raysseen++;
        if(n % 5000 == 0)
        {
            int now = namedworkers();
            for(int seen = mostworkers; now > seen && !mostworkers.compare_exchange_weak(seen, now);)
                ;
        }
        if(abortafter >= 0 && n == abortafter)
        {
            // What Escape does in checklightabort.
            lightaborted = true;
            for(lightworker *w : lightworkers) w->aborted = true;
        }
        return realray(cache, o, ray, radius, mode);
    }

    int threadsallowed = -1, threadsasked = 0;
    bool limitthreads(lightworker *) { return threadsallowed < 0 || threadsasked++ < threadsallowed; }

}

// Whole bakes of lit_room through the task walk and the workers.
class lightbake_map : public TestWorldHome
{
protected:
    int savedthreads = lightthreads;

    void SetUp() override
    {
        REQUIRE_GL();
        initargidents();
        makehome("lightbake_", "packages/base");
        const std::string source = GLIMMERHAVN_SOURCE, data = source + "/tests/data/packages/base/";
        ASSERT_EQ(system(("mkdir -p '" + home + "data' && cp '" + source + "/data/default_map_settings.cfg' '" + home +
                          "data/' && cp '" + data + "lit_room.ogz' '" + data + "lit_room.cfg' '" + home +
                          "packages/base/'").c_str()),
                  0);
        ASSERT_TRUE(readmapfile("lit_room"));
        realray = lumelshadowray;
        lumelshadowray = watchedray;
    }
    void TearDown() override
    {
        lumelshadowray = realray;
        lightthreadcreate = nullptr;
        threadsallowed = -1;
        abortafter = -1;
        lightthreads = savedthreads;
        freelightmaps();
        TestWorldHome::TearDown();
    }

    // Bakes the world as calclight does without the display, and returns
    // the pages' bytes and every surface with its vertices.
    std::string bake(int threads)
    {
        lightthreads = threads;
        setlightquality(1, "calclight");
        preparelightbake();
        freelightmaps();
        resetlightcache();
        clearsurfacelightmaps(worldroot);
        lightpreviewpage = -1;
        raysseen = 0;
        mostworkers = 0;
        bakelightmaps(true);
        finishlightmaps();
        std::string out;
        for(const lightmap &lm : lightmaps)
        {
            out += "page " + std::to_string(lm.type) + " " + std::to_string(lm.tiles) + "\n";
            out.append(reinterpret_cast<const char *>(lm.data), size_t(lightmapsize) * lightmapsize * lm.bpp);
        }
        surfaces(worldroot, out);
        return out;
    }

    void surfaces(const diza *octet, std::string &out)
    {
        for(int i = 0; i < 8; i++)
        {
            const diza &c = octet[i];
            if(c.ext)
                for(const facesurf &s : c.ext->surfaces)
                {
                    // Where a run sits in the extension is the packing's business.
                    const uchar record[3] = {s.lmid[0], s.lmid[1], s.numverts};
                    out.append(reinterpret_cast<const char *>(record), sizeof(record));
                    int n = (s.numverts & 0x0f) * (s.numverts & 0x80 ? 2 : 1);
                    if(s.verts + n <= c.ext->maxverts)
                        out.append(reinterpret_cast<const char *>(c.ext->verts() + s.verts), n * sizeof(facevert));
                }
            if(c.children) surfaces(c.children, out);
        }
    }
};

// Any number of workers bakes the same pages and surfaces as one; the
// threads carry their name while they work and are gone afterwards, and
// threads that cannot be made leave their share to the others or to the
// main thread.
TEST_F(lightbake_map, everythreadcountbakesthesame)
{
    // Many threads first: a model tree that only a one-thread bake built
    // on demand would show as a difference.
    std::string one = bake(4);
    ASSERT_GT(one.size(), size_t(lightmapsize) * lightmapsize);
    EXPECT_GT(mostworkers, 0);
    struct
    {
        const char *name;
        int threads, allowed, named;
    } cases[] = {
        {"1 thread", 1, -1, 0},
        {"2 threads", 2, -1, 2},
        {"4 threads", 4, -1, 4},
        {"8 threads", 8, -1, 8},
        {"no thread can be made", 4, 0, 0},
        {"only one thread", 4, 1, 1},
        {"three of eight", 8, 3, 3},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        threadsallowed = c.allowed;
        threadsasked = 0;
        lightthreadcreate = limitthreads;
        std::string many = bake(c.threads);
        EXPECT_TRUE(many == one) << "the bake differs from 4 threads'";
        EXPECT_LE(mostworkers, c.named);
        if(c.named)
        {
            EXPECT_GT(mostworkers, 0);
        }
        EXPECT_EQ(namedworkers(), 0);
    }
}

// Escape in the middle of a bake stops it: the walk and the workers return,
// no worker thread stays, and every surface names a page that exists.
TEST_F(lightbake_map, abortstopsthebake)
{
    std::string full = bake(1);
    int fulltiles = 0;
    for(const lightmap &lm : lightmaps) fulltiles += lm.tiles;
    for(int threads : {1, 4})
    {
        SCOPED_TRACE(threads);
        abortafter = 20000;
        bake(threads);
        EXPECT_TRUE(lightaborted);
        EXPECT_EQ(namedworkers(), 0);
        int tiles = 0;
        for(const lightmap &lm : lightmaps) tiles += lm.tiles;
        EXPECT_LT(tiles, fulltiles);
        std::function<void(const diza *)> check = [&](const diza *octet) {
            for(int i = 0; i < 8; i++)
            {
                if(octet[i].ext)
                    for(const facesurf &s : octet[i].ext->surfaces)
                        for(int l = 0; l < 2; l++)
                        {
                            if(s.lmid[l] >= reservedlightmaps)
                            {
                                EXPECT_LT(s.lmid[l] - reservedlightmaps, lightmaps.length);
                            }
                        }
                if(octet[i].children) check(octet[i].children);
            }
        };
        check(worldroot);
        abortafter = -1;
        lightaborted = false;
    }
}

namespace
{
    // Makes the first lit diza found unlit again; false when there is none.
    bool unlightone(diza *octet)
    {
        for(int i = 0; i < 8; i++)
        {
            diza &c = octet[i];
            if(c.ext)
                for(facesurf &s : c.ext->surfaces)
                    if(s.lmid[0] >= reservedlightmaps)
                    {
                        for(facesurf &t : c.ext->surfaces) t.lmid[0] = t.lmid[1] = 0;
                        return true;
                    }
            if(c.children && unlightone(c.children)) return true;
        }
        return false;
    }
}

// calclight outside edit mode closes its pages: a later patchlight opens a
// new page for what it lights. In edit mode the pages stay open and take it.
TEST_F(lightbake_map, pagesclosedoutsideeditmode)
{
    bool savededit = editmode;
    for(bool edit : {false, true})
    {
        SCOPED_TRACE(edit ? "baked in edit mode" : "baked outside edit mode");
        ASSERT_TRUE(readmapfile("lit_room"));
        lightthreads = 2;
        editmode = edit;
        calclight(1);
        int pages = lightmaps.length, tiles = 0;
        ASSERT_GT(pages, 0);
        for(const lightmap &lm : lightmaps) tiles += lm.tiles;
        editmode = true;
        ASSERT_TRUE(unlightone(worldroot));
        patchlight(1);
        int after = 0;
        for(const lightmap &lm : lightmaps) after += lm.tiles;
        EXPECT_GT(after, tiles) << "patchlight lit nothing";
        EXPECT_EQ(lightmaps.length, edit ? pages : pages + 1);
    }
    editmode = savededit;
}
