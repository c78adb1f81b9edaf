// pending: the menus close and queue their panels here; no menu opens yet.
#include "ui/menustate_pending.h"

__attribute__((weak)) void popmenus(int n) { (void)n; }
__attribute__((weak)) void queuetopmenu() {}
