// The selection state and the script commands that move, keep and query it.
#include "edit/selection.h"

#include <cstdio>

#include "edit/editmode.h"
#include "edit/entedit.h"
#include "edit/undo.h"
#include "script/script.h"
#include "shared/channel.h"
#include "world/octree.h"
#include "world/worldops.h"

// Keeps the selection and the cursor as plain globals which the script commands here read and
// write directly. Positions are in world units while sizes count cells of the selection's own
// grid, so a far edge is origin plus size times grid. Cells are addressed relative to the selected
// face: selcellorigin turns such an address into a world corner, and selcubeat fetches the cube
// there. Cancelling by command, grid change or map reset runs through cancelselection.
editsel cursel, keptsel, lastundosel;
bool selactive = false;
int selmoving = 0;
int gridstep = 8;
ivec3 cursorcube(0, 0, 0), cursorpos(0, 0, 0), cursorcorner(-1, 0, 0);
int cursorcubesize = 8, cursorface = 0;
int selcubecount = 0, selmaterial = -1;
int hmapface = 0;
bool hmapselvalid = false;
growarray<int> hmaptextures;
// In a world of edge 1024, power 12 asks for 4096 but the step stops at 512. The inner maximum
// keeps the step at least 1 when the world has no usable size.
VARF(gridpower, 0, 3, 12, {
    if(dragging) return;
    gridstep = minimum(1 << gridpower, maximum(mapsize / 2, 1));
    cancelsel();
});
VAR(passthroughsel, 0, 0, 1);
VARF(hmapedit, 0, 0, 1, hmapface = cursel.orient);
VAR(passthroughcube, 0, 1, 1);

// Leaves the selected entities alone; cancelsel adds that part. The closing forceundostep keeps a
// later edit on the same block from joining the undo step before it.
void cancelselection()
{
    selactive = false;
    passthroughsel = hmapedit = dragging = selmoving = 0;
    hmaptextures.shrink(0);
    forceundostep();
}

void cancelsel()
{
    cancelselection();
    selectedents.shrink(0);
}
COMMANDN(cubecancel, cancelselection, "");
COMMAND(cancelsel, "");
ICOMMAND(entcancel, "", (), selectedents.shrink(0));

// A new or loaded map starts with nothing selected or hovered.
static void clearselection()
{
    cancelsel();
    hoverent = hoverentface = focusedent = entundohover = -1;
    entdragstate = entloopdepth = 0;
    entundopending = true;
}
// The bool exists so that the registration runs during static initialisation.
static bool selectioncleared = addmapreset(mapresetselection, clearselection);

// z runs inward from the selected face, so its direction depends on the side. With grid 8, origin
// 0 and depth 3, a high face gives 16, 8, 0 for z = 0, 1, 2, and a low face gives 0, 8, 16.
ivec3 selcellorigin(int x, int y, int z, const blockheader &b)
{
    int d = b.orient >> 1, side = b.orient & 1;
    ivec3 p;
    p[rowaxis[d]] = x * b.grid;
    p[colaxis[d]] = y * b.grid;
    p[d] = side ? (b.size[d] - 1) * b.grid : 0;
    p += b.origin;
    p[d] += side ? -z * b.grid : z * b.grid;
    return p;
}

diza &selcubeat(int x, int y, int z, const blockheader &b, int cubesize)
{
    return findcubeat(selcellorigin(x, y, z, b), cubesize, cursorcube, cursorcubesize);
}

bool insidesel(const vec3f &p)
{
    for(int i = 0; i < 3; i++)
        if(p[i] < cursel.origin[i] || p[i] > cursel.origin[i] + cursel.size[i] * cursel.grid) return false;
    return true;
}

ivec3 editselectionorigin() { return cursel.origin; }
editsel editselection() { return cursel; }

// ---------------------------------------------------------------------------
// Commands

void reorientselection()
{
    int d = cursorface >> 1;
    // Face extents count half cells, hence twice the size across each axis.
    cursel.facex = cursel.facey = 0;
    cursel.facexsize = 2 * cursel.size[rowaxis[d]];
    cursel.faceysize = 2 * cursel.size[colaxis[d]];
    cursel.orient = cursorface;
}
COMMANDN(reorient, reorientselection, "");

ICOMMAND(selextend, "", (), {
    if(editblocked(true)) return;
    for(int i = 0; i < 3; i++)
    {
        if(cursorpos[i] < cursel.origin[i])
        {
            // The size must grow before the origin moves, as it uses the old origin. With grid 8,
            // origin 16 and size 1, a cursor at 0 gives size 3 and origin 0, so the far edge stays
            // at 24.
            cursel.size[i] += (cursel.origin[i] - cursorpos[i]) / cursel.grid;
            cursel.origin[i] = cursorpos[i];
        }
        else if(cursorpos[i] >= cursel.origin[i] + cursel.size[i] * cursel.grid)
            cursel.size[i] = (cursorpos[i] - cursel.origin[i]) / cursel.grid + 1;
    }
});

ICOMMAND(selmoved, "", (), {
    if(editblocked(true)) return;
    returnint(cursel.origin != keptsel.origin ? 1 : 0);
});
ICOMMAND(selsave, "", (), {
    if(!editblocked(true)) keptsel = cursel;
});
ICOMMAND(selrestore, "", (), {
    if(!editblocked(true)) cursel = keptsel;
});
ICOMMAND(selswap, "", (), {
    if(editblocked(true)) return;
    editsel s = cursel;
    cursel = keptsel;
    keptsel = s;
});

ICOMMAND(getselpos, "", (), {
    if(editblocked(true)) return;
    char pos[96];
    // floatstr returns one shared buffer: take each value in turn.
    int n = snprintf(pos, sizeof(pos), "%s ", floatstr(float(cursel.origin.x)));
    n += snprintf(pos + n, sizeof(pos) - n, "%s ", floatstr(float(cursel.origin.y)));
    snprintf(pos + n, sizeof(pos) - n, "%s", floatstr(float(cursel.origin.z)));
    returncopy(pos);
});

// The mask relies on gridstep being a power of two and rounds downward, for negatives too: step 8
// turns 13 into 8 and -3 into -8.
ICOMMAND(setselpos, "iii", (int *x, int *y, int *z), {
    if(editblocked(selmoving != 0)) return;
    selactive = true;
    cursel.origin = ivec3(*x, *y, *z);
    for(int i = 0; i < 3; i++) cursel.origin[i] &= ~(gridstep - 1);
});

ICOMMAND(movesel, "ii", (int *dist, int *axis), {
    if(editblocked(selmoving != 0)) return;
    if(*axis >= 0 && *axis <= 2) cursel.origin[*axis] += *dist * cursel.grid;
});

ICOMMAND(havesel, "", (), returnint(selactive ? selcubecount : 0));

ICOMMAND(moving, "b", (int *on), {
    if(*on >= 0)
    {
        // insidesel counts its bounds as inside, so the point is pushed one unit into the cursor's
        // cell: for a box 0..8, a cursor at 8 tests 9 and is outside. A move in state 2 goes on
        // even when the cursor leaves the box.
        if(!*on || (selmoving <= 1 && !insidesel(vec3f(cursorpos + ivec3(1, 1, 1))))) selmoving = 0;
        else if(!selmoving) selmoving = 1;
    }
    returnint(selmoving);
});
