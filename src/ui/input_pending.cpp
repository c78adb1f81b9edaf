// pending: the menus replace this placeholder. Weak so that the real
// definition takes precedence; until then no menu queues changes.
#include "ui/input_pending.h"

__attribute__((weak)) void menuprocess() {}
