#include "render/postfx.h"

// Weak so that the real post effects take precedence.
// pending: deletes the pooled post-effect textures and the post-effect
// framebuffer and zeroes their sizes once post effects exist.
__attribute__((weak)) void cleanuppostfx(bool fullclean)
{
    (void)fullclean;
}

// pending: runs the script-defined passes over the finished frame; until
// they exist the frame is left as it is.
__attribute__((weak)) void renderpostfx() {}
