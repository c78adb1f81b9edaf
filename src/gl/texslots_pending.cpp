// pending: weak placeholders until texture slots and environment maps exist;
// there is nothing to unload yet and diza maps cannot be loaded.
#include "gl/texslots_pending.h"

#define PENDING __attribute__((weak))

PENDING void unloadslots() {}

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

PENDING const slottex *firstslotimage(int index)
{
    (void)index;
    return nullptr;
}
