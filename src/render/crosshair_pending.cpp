// pending: the renderer's crosshair slots write their changed images here;
// until they exist no slot is changed and only the closing empty line is
// written. Weak so that the real definition takes precedence.
#include "render/crosshair_pending.h"

#include "shared/stream.h"

__attribute__((weak)) void writecrosshairs(stream *f)
{
    f->putstring("\n");
}
