// The edit selection and the cursor that makes it.
//
// `cursel` is the current selection of cubes. Without a selection
// (`selactive` false) it follows the diza under the cursor every frame; a
// drag, `setselpos` or a paste make it stay. Operations visit a block's
// cubes in `selectionorder`: depth outermost (from the selected face
// inward), then the column axis, then the row axis. The cursor is picked and
// drawn once a frame while edit mode is on. Main thread only.
#pragma once

#include "edit/editsel.h"
#include "shared/containers.h"

struct diza;

// The current and the kept selection; the one last recorded for undo
// (orient -1 forces the next record).
extern editsel cursel, keptsel, lastundosel;
extern bool selactive;
// 0 no move, 1 armed by `moving`, 2 moving.
extern int selmoving;
// The grid step (1 << `gridpower`, at most half the world).
extern int gridstep, gridpower;
// The diza under the cursor fitted to the grid, its edge, and the face and
// hit point (half grid steps; x below 0 until the first pick).
extern ivec3 cursorcube, cursorpos, cursorcorner;
extern int cursorcubesize, cursorface;
// Leaf cubes in the selection (negative: a part of one larger leaf), and
// their shared material (-1 none, 0 mixed).
extern int selcubecount, selmaterial;
// Selection settings other parts read.
extern int dragging, passthroughsel, hmapedit, editinview, passthroughcube;
extern int hmapface;
extern bool hmapselvalid;
extern growarray<int> hmaptextures;

// The world diza of block cell (x along the row axis, y along the column
// axis, z inward from the selected face) at edge cubesize (positive splits
// down to it, negative only descends); left in `cursorcube` and
// `cursorcubesize` too.
diza &selcubeat(int x, int y, int z, const blockheader &b, int cubesize);
// The minimum corner of that cell in world units (possibly outside the world).
ivec3 selcellorigin(int x, int y, int z, const blockheader &b);
// Calls f(x, y, z) for every cell of the block in selection order.
template<class F> void forselection(const blockheader &b, F f)
{
    int d = b.orient >> 1;
    for(int z = 0; z < b.size[depthaxis[d]]; z++)
        for(int y = 0; y < b.size[colaxis[d]]; y++)
            for(int x = 0; x < b.size[rowaxis[d]]; x++) f(x, y, z);
}
// The point lies in the selection box (bounds included).
bool insidesel(const vec3f &p);

// The selection takes the face under the cursor, the whole of it.
void reorientselection();
// Cancels the diza selection (`cubecancel`); `cancelsel` also empties the
// entity selection.
void cancelselection();
void cancelsel();

// Once a frame in edit mode, after the world: picks the diza and face under
// the view ray, follows drags and moves, and draws the cursor and the
// selection (depth test on, no depth writes).
void rendereditcursor();
// The selection's size in dizas for the HUD (negative: a part of one) and,
// while `showmat` is on and the selection's material is known, its
// description; null otherwise.
int editselectioncount(const char *&material);

// Cursor drawing, for the entity markers too: the colour (bytes, alpha 255);
// face orient of the box o..o + s as a line loop, all six faces, and one
// face as a band of width w inside its edges.
void setcursorcolour(int r, int g, int b);
void boxface(int orient, vec3f o, const vec3f &s);
void boxcube(const vec3f &o, const vec3f &s);
void boxfaceband(int orient, vec3f o, const vec3f &s, float w);

// The corner of the edit selection (the cursor diza while none is made).
ivec3 editselectionorigin();
// The whole edit selection.
editsel editselection();
