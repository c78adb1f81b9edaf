// pending: the editor's HUD parts; weak so that the real definitions take
// precedence.
#include "edit/edithud_pending.h"

#define PENDING __attribute__((weak))

PENDING void rendereditcursor() {}
PENDING bool blendbrushpreview(int &w, int &h, unsigned &tex)
{
    w = h = 0;
    tex = 0;
    return false;
}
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
