// pending: the renderer sets the view target while it draws off-screen views
// and owns the "aspect" setting; until then the screen is always the target.
#include "render/view_pending.h"

#include "script/script.h"

__attribute__((weak)) int viewtarget = 0;
FVARP(aspect, 0, 0, 1000);
