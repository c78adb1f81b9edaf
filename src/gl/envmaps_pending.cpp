// pending: weak placeholders until environment maps exist; diza maps cannot
// be loaded yet, the sky has none, and without environment-map entities
// every face takes the sky's map.
#include "gl/envmaps_pending.h"

#define PENDING __attribute__((weak))

PENDING gltexture *skyenvmap = nullptr;

PENDING void clearenvmaps() {}

PENDING gltexture *loadcubemap(gltexture *t, const char *name, bool mipmap, bool msg, bool transient)
{
    (void)t;
    (void)name;
    (void)mipmap;
    (void)msg;
    (void)transient;
    return nullptr;
}

PENDING gltexture *loadenvmap(const char *name, bool msg, bool transient)
{
    (void)name;
    (void)msg;
    (void)transient;
    return nullptr;
}

PENDING void collectenvmaps() {}

PENDING int closestfaceenvmap(int orient, const ivec3 &o, int size)
{
    (void)orient;
    (void)o;
    (void)size;
    return 2;
}
