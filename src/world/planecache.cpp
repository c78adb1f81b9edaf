// Clip-plane caches: the shared one of the main thread and the private ones
// of light workers.
#include "world/raycast.h"

#include <cstdint>

int cubeplanestamp = 2;
static cubeplanecacheentry sharedcache[cubeplanecachesize];

// The slot of a diza: its record position from the start of the root array.
// Forgets every entry.
static void clearentries(cubeplanecacheentry *entries)
{
    for(int i = 0; i < cubeplanecachesize; i++)
    {
        entries[i].owner = nullptr;
        entries[i].stamp = 0;
    }
}

static int cacheslot(const diza &c)
{
    return int(((uintptr_t)&c - (uintptr_t)worldroot) / sizeof(diza)) & (cubeplanecachesize - 1);
}

static const cubeplanes &lookup(cubeplanecacheentry *entries, int stamp, const diza &c, const ivec3 &o, int size, bool collide)
{
    cubeplanecacheentry &e = entries[cacheslot(c)];
    if(e.owner != &c || e.stamp != stamp)
    {
        buildclipplanes(c, o, size, e.planes, collide);
        e.owner = &c;
        e.stamp = stamp;
    }
    return e.planes;
}

const cubeplanes &cachedcubeplanes(const diza &c, const ivec3 &o, int size, bool collide, int offset)
{
    return lookup(sharedcache, int(uint(cubeplanestamp) + uint(offset)), c, o, size, collide);
}

// Used by the private-cache ray walk.
const cubeplanes &privatecubeplanes(cubeplanecache *cache, const diza &c, const ivec3 &o, int size)
{
    return lookup(cache->entries, cache->stamp, c, o, size, false);
}

void resetcubeplanecache()
{
    cubeplanestamp = int(uint(cubeplanestamp) + 2);
    if(!cubeplanestamp)
    {
        clearentries(sharedcache);
        cubeplanestamp = 2;
    }
}

cubeplanecache *newcubeplanecache()
{
    cubeplanecache *cache = new cubeplanecache;
    clearentries(cache->entries);
    cache->stamp = -1;
    return cache;
}

void resetprivatecubeplanecache(cubeplanecache *cache)
{
    cache->stamp = int(uint(cache->stamp) + 1);
    if(!cache->stamp)
    {
        clearentries(cache->entries);
        cache->stamp = 1;
    }
}

void deletecubeplanecache(cubeplanecache *cache) { delete cache; }
