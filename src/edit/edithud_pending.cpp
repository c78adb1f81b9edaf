// pending: the editor's HUD parts; weak so that the real definitions take
// precedence.
#include "edit/edithud_pending.h"

#define PENDING __attribute__((weak))

PENDING void rendereditcursor() {}
PENDING void rendertexturepanel(int w, int h)
{
    (void)w;
    (void)h;
}
PENDING int editselectioncount(const char *&material)
{
    material = nullptr;
    return 0;
}
