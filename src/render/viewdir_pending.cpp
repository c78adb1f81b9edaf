// pending: the renderer's camera set-up owns this.
#include "render/viewdir_pending.h"

__attribute__((weak)) vec3f viewdir(0, 1, 0);
