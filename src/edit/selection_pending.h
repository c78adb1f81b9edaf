// The edit selection as the game's view jumps ask about it.
//
// pending: the editing subsystem (selection) replaces this interim header and
// its placeholder.
#pragma once

#include "shared/vec.h"

// The corner of the edit selection; the origin while nothing is selected.
ivec3 editselectionorigin();

#include "edit/editsel.h"

// The whole edit selection: origin, size in grid steps and grid.
editsel editselection();
