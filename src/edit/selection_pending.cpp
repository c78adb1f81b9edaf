// pending: the editing subsystem keeps the selection; until then nothing is
// selected.
#include "edit/selection_pending.h"

__attribute__((weak)) ivec3 editselectionorigin() { return ivec3(0, 0, 0); }
__attribute__((weak)) editsel editselection() { return editsel(); }
