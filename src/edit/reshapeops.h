// The selection operations that rework existing cubes: material painting,
// quarter turns and mirroring about the selected face's axis, and texture
// replacement. Each follows the common operation flow (edit/editop.h);
// `local` false for an edit received from another player (checked
// selection, no undo, no message). Main thread only.
#pragma once

struct editsel;

// Sets the material (-1: air) of the selected leaves that pass the filter
// (-1 none; a material, or a geometry filter 0x10000..0x40000). A received
// value outside the known materials and filters drops the edit.
void editmatop(int mat, int filter, editsel &sel, bool local);
// Turns the selection a quarter (count > 0 on a high face, < 0 on a low one)
// or three quarters about the selected face's axis; the selection is made
// square across that axis first.
void rotateop(int count, editsel &sel, bool local);
// Mirrors the selection along the selected face's axis.
void flipop(editsel &sel, bool local);
// Every face texture oldtex becomes newtex, in the selection (insel, with an
// undo step) or in the whole world (none); the world is rebuilt after.
void replaceop(int oldtex, int newtex, bool insel, editsel &sel, bool local);

struct diza;
// One diza turned a quarter / mirrored about axis d, its children with it.
void rotatecube(diza &c, int d);
void flipcube(diza &c, int d);
