// pending: without environment-map entities every face takes the sky's map.
// Weak so that the environment maps' definition takes precedence.
#include "gl/envmaps_pending.h"

__attribute__((weak)) void collectenvmaps() {}

__attribute__((weak)) int closestfaceenvmap(int orient, const ivec3 &o, int size)
{
    (void)orient;
    (void)o;
    (void)size;
    return 2;
}
