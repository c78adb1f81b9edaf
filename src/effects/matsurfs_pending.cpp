// pending: the effects subsystem generates, merges and prepares material
// surfaces. Weak so that its definitions take precedence.
#include "effects/matsurfs_pending.h"

#define PENDING __attribute__((weak))

PENDING int geometrystamp = 0;

PENDING void genmatsurfs(const diza &c, const ivec3 &o, int size, growarray<materialsurface> &surfs)
{
    (void)c;
    (void)o;
    (void)size;
    (void)surfs;
}

PENDING int optimizematsurfs(materialsurface *surfs, int count)
{
    (void)surfs;
    return count;
}

PENDING void setupmaterials(int first, int count)
{
    (void)first;
    (void)count;
}
