// pending: the editing subsystem owns selection, undo and the blend map;
// there is nothing to free yet.
#include "edit/editstate_pending.h"

#include "script/script.h"

#define PENDING __attribute__((weak))

VAR(nompedit, 0, 1, 1);
PENDING bool selactive = false, passthroughsel = false, hmapedit = false, dragging = false;
PENDING int hoverent = -1;
PENDING growarray<int> selectedents;
PENDING void pruneundos(int budget) { (void)budget; }
PENDING void resetblendmap() {}
PENDING void enlargeblendmap() {}
PENDING void shrinkblendmap(int octant) { (void)octant; }
