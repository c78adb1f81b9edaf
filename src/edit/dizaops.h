// The basic shaping operations: deleting the selected cubes and pushing or
// pulling the selected face, its corners or a whole layer. Each follows the
// common operation flow (edit/editop.h); `local` false for an edit received
// from another player (checked selection, no undo, no message). Main thread
// only.
#pragma once

#include "shared/containers.h"

struct diza;
struct editsel;

// Keep pushed cubes convex; `pushsel` moves the player too.
extern int invalidcubeguard, selectionsurf;

// Empties every cube of the selection.
void delcubeop(editsel &sel, bool local);
// The selected face: mode 0 pushes (direction > 0) or pulls its corners,
// 1 removes or adds a layer (only for a whole face; else as 0), 2 moves the
// single corner `sel.corner`. The selection is flattened to the face layer
// and, for a layer, follows it.
void editfaceop(int dir, int mode, editsel &sel, bool local);

// A leaf's material; for a branch its children's when all agree, else 0.
int commonmaterial(const diza &c);
// Moves the corner (x, y) on side dc of the axis-d face by step, and every
// other corner of that face at the same point with it.
void pushlinkedcorners(diza &c, int d, int x, int y, int dc, int step);
// Moves the side-dc end of an edge by step within 0..8; the other end
// follows when it would be passed.
void pushedgenibble(uchar &edge, int step, int dc);
