// pending: the movie recorder replaces these placeholders; they are weak so
// that a real definition takes precedence. Until then nothing is recorded.
#include "shell/movie_pending.h"

#define PENDING __attribute__((weak))

namespace movieencoder
{
    PENDING bool isrecording() { return false; }
    PENDING void capture(bool overlay) { (void)overlay; }
    PENDING void cleanupgl() {}
    PENDING void stop() {}
}
