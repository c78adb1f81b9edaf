// pending: the GUI draws its skin image here. Weak so that its definition
// takes precedence; until then the full console has no background.
#include "ui/skin_pending.h"

__attribute__((weak)) void drawskinbox(int x1, int y1, int x2, int y2)
{
    (void)x1;
    (void)y1;
    (void)x2;
    (void)y2;
}
