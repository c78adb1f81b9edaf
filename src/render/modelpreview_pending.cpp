// pending: until the HUD sets up its preview camera nothing is drawn into a
// preview. Weak so that the real definitions take precedence.
#include "render/modelpreview_pending.h"

#define PENDING __attribute__((weak))

PENDING int modelpreviewpitch = -15;

PENDING void startmodelpreview(int x, int y, int w, int h, bool background)
{
    (void)x;
    (void)y;
    (void)w;
    (void)h;
    (void)background;
}

PENDING void endmodelpreview() {}
