// pending: the 3D GUI takes keys and mouse buttons for its panels and fields;
// until it exists no panel is open and nothing is taken. Weak so that the real
// definition takes precedence.
#include "ui/gui_pending.h"

__attribute__((weak)) bool g3d_key(int code, bool isdown)
{
    (void)code;
    (void)isdown;
    return false;
}
