// pending: the world geometry passes define and reset the frame counters.
// Weak so that their definition takes precedence.
#include "render/framestats_pending.h"

__attribute__((weak)) int othertris = 0;
__attribute__((weak)) int drawcalls = 0;
__attribute__((weak)) int extraverts = 0;
