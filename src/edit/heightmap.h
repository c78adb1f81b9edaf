// Heightmap brushes: in heightmap mode `editface` raises, lowers or smooths
// the terrain under a script-defined brush instead of pushing one face.
//
// The columns of cubes under the brush are read as a grid of corner heights
// (eighths of a grid step), the brush is added or the heights smoothed, and
// each changed cell is written back as diza shapes the octree can hold,
// settling its neighbours so that no cell needs more than two layers. Every
// touched column is recorded for undo before it changes; an application is
// local only (no edit message). Main thread only.
#pragma once

// The brush grid: 64 x 64 cells of height 0..8; `brushx`, `brushy` name the
// cell that sits on the cursor.
enum { hmapbrushsize = 64 };
extern int brushcells[hmapbrushsize][hmapbrushsize];
extern bool brushpaints;
// Used cells plus one of margin: minimum x, minimum y, maximum x, maximum y
// (empty brush: 64, 64, 0, 0).
extern int brushbounds[4];
extern int brushx, brushy;

// Sets the cell at (x, y) relative to the brush handle (`brushvert`).
void brushvert(int x, int y, int height);
// Empties the brush (`clearbrush`).
void clearbrush();
// One application at the cursor: direction > 0 pushes the terrain down,
// below 0 pulls it up; with a selection and mode < 0 the selection is
// smoothed instead. Without painting cells in the brush it smooths too.
void hmaprun(int dir, int mode);
