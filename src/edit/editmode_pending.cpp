// pending: `switcheditmode` sets this; until editing exists it stays off. Weak
// so that the real definition takes precedence.
#include "edit/editmode_pending.h"

__attribute__((weak)) bool editmode = false;
__attribute__((weak)) void switcheditmode(bool on) { editmode = on; }
