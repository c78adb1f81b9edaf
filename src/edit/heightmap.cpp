// Heightmap brushes: the brush grid, the terrain texture filter and the
// push, pull and smooth applications.
#include "edit/heightmap.h"

#include <cstring>

#include "edit/editmode.h"
#include "edit/editop.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "world/octree.h"

// How far each grid point is moved, in eighths of a grid cell: 8 is a whole layer.
int brushcells[hmapbrushsize][hmapbrushsize];
bool brushpaints = false;
// Lowest x and y, then highest x and y. Empty is stored as lowest above highest, so the first
// point replaces all four.
int brushbounds[4] = {hmapbrushsize, hmapbrushsize, 0, 0};
VAR(brushx, 0, hmapbrushsize / 2, hmapbrushsize);
VAR(brushy, 0, hmapbrushsize / 2, hmapbrushsize);

// Shifts a point so that (brushx, brushy) lands one past the middle of the grid; points that fall
// outside are dropped.
void brushvert(int x, int y, int height)
{
    x += hmapbrushsize / 2 + 1 - brushx;
    y += hmapbrushsize / 2 + 1 - brushy;
    if(x < 0 || y < 0 || x >= hmapbrushsize || y >= hmapbrushsize) return;
    brushcells[x][y] = clampvalue(height, 0, 8);
    // Setting a point back to 0 does not undo this; only clearbrush does.
    if(brushcells[x][y] > 0) brushpaints = true;
    // The bounds reach one point further on each side, so the cells that slope down to the
    // untouched ground belong to the brush. A point at 5 gives 4..6. Points of height 0 widen them
    // too.
    brushbounds[0] = minimum(brushbounds[0], maximum(x - 1, 0));
    brushbounds[1] = minimum(brushbounds[1], maximum(y - 1, 0));
    brushbounds[2] = maximum(brushbounds[2], minimum(x + 1, hmapbrushsize - 1));
    brushbounds[3] = maximum(brushbounds[3], minimum(y + 1, hmapbrushsize - 1));
}
ICOMMAND(brushvert, "iii", (int *x, int *y, int *h), brushvert(*x, *y, *h));

void clearbrush()
{
    memset(brushcells, 0, sizeof(brushcells));
    brushpaints = false;
    brushbounds[0] = brushbounds[1] = hmapbrushsize;
    brushbounds[2] = brushbounds[3] = 0;
}
COMMAND(clearbrush, "");

// Toggles the texture of the face under the cursor in the terrain filter.
ICOMMAND(hmapselect, "", (), {
    if(editblocked(true)) return;
    ivec3 o;
    int size;
    const diza &c = findcubeat(cursorpos, 0, o, size);
    int t = c.texture[cursorface];
    int i = hmaptextures.find(t);
    if(i < 0) hmaptextures.add(t);
    else hmaptextures.remove(i);
});
// With an empty filter every texture counts as terrain.
ICOMMAND(hmapcancel, "", (), hmaptextures.shrink(0));

namespace
{
    // Cells lie between grid points, so there is one fewer each way; cell (x, y) has the corner
    // points x..x + 1 and y..y + 1.
    const int cells = hmapbrushsize - 1;
    // The first two flags describe the cell at an index, the third the height point at the same
    // index. They share one array but not a meaning.
    enum { hmaptaken = 1, hmapnotterrain = 2, hmapheightset = 0x10 };

    // One application; rebuilt every time.
    struct hmapjob
    {
        // Face axis and side, the way up (+1 or -1 along d) and the push
        // direction.
        int d = 0, dc = 0, up = 1, dr = 1;
        // The grid as a power of two, its step, and the world's size in grid cells.
        int gp = 0, g = 8, hws = 0;
        // Brush origin in cells and the cursor's layer.
        int gx = 0, gy = 0, gz = 0;
        // Ripple range and brush range, inclusive cells.
        int mx = 0, my = 0, nx = 0, ny = 0;
        int bmx = 0, bmy = 0, bnx = 0, bny = 0;
        // Set only while the brush area is first read; later calls of selectcolumn must not
        // spread.
        bool flooding = false;
        // Heights are counted in eighths of a cell along the way up, on one scale for all columns,
        // so neighbouring cells can share their points.
        int heights[hmapbrushsize][hmapbrushsize];
        uchar flags[hmapbrushsize][hmapbrushsize];
        int layers[cells][cells];
        // Above the surface, the surface, and the two below.
        diza *columns[cells][cells][4];
        editsel undosel;
        ivec3 changedmin, changedmax;

        // An active selection overrides the texture filter, and empty cubes pass so that terrain
        // can grow into them.
        bool terrain(const diza &c) const
        {
            return selactive || isempty(c) || hmaptextures.empty() || hmaptextures.find(c.texture[cursel.orient]) >= 0;
        }

        // The column diza at t moved offset layers up, at the grid's edge and
        // a leaf; null outside the world or when it is not terrain.
        diza *getcube(ivec3 t, int offset)
        {
            t[d] += up * offset * g;
            if(t[d] < 0 || t[d] > mapsize - g) return nullptr;
            diza &c = lookupcube(t, g);
            // A subdivided cube is reduced to one leaf whose edges are taken from its children,
            // because the job can shape only cubes of the grid's size.
            if(c.children)
            {
                edgesfromchildren(c, true);
                dropchildren(c, true);
            }
            if(!terrain(c)) return nullptr;
            // Each cube handed out may be reshaped, so the box reported at the end of run grows to
            // hold it.
            for(int i = 0; i < 3; i++)
            {
                changedmin[i] = minimum(changedmin[i], t[i]);
                changedmax[i] = maximum(changedmax[i], t[i]);
            }
            return &c;
        }

        // The heights of c's face on axis d seen from the base, in byte order.
        void faceheights(const diza &c, int h[4]) const
        {
            const uchar *b = reinterpret_cast<const uchar *>(&c.faces[d]);
            // The low half of an edge byte is where the edge starts, the high half where it ends.
            // The far side reads 0x50 as 5; the near side reads 0x83 as 8 - 3 = 5, so both count
            // upward from the base.
            for(int k = 0; k < 4; k++) h[k] = dc ? b[k] >> 4 : 8 - (b[k] & 0xf);
        }

        // The world position of cell (x, y) at grid layer l along d.
        ivec3 cellpos(int x, int y, int l) const
        {
            ivec3 t;
            t[rowaxis[d]] = (x + gx) << gp;
            t[colaxis[d]] = (y + gy) << gp;
            t[d] = l << gp;
            return t;
        }

        // Records the column around t (two layers each way) for undo, at once:
        // every column is its own entry of the same step.
        void recordcolumn(const ivec3 &t)
        {
            // The range is cut at the world's ends. With g = 8 and the column at 8 it runs from 0
            // to 32, which is 4 layers instead of 5.
            int lo = maximum(t[d] - 2 * g, 0), hi = minimum(t[d] + 3 * g, mapsize);
            if(hi <= lo) return;
            undosel.origin = t;
            undosel.origin[d] = lo;
            undosel.size[d] = (hi - lo) / g;
            if(undoentry *e = makeundoblock(undosel)) pushundoentry(e);
        }

        // Finds the surface in the column of cell (x, y), starting from layer z, and stores its
        // cubes, its layer and its corner heights. z is only a first guess and may be off by one
        // layer either way.
        void selectcolumn(int x, int y, int z)
        {
            // A column is read once per application. This also ends the flood, which would
            // otherwise run back and forth between neighbours.
            if(flags[x][y] & (hmaptaken | hmapnotterrain)) return;
            ivec3 t = cellpos(x, y, dc ? z : hws - z);
            // Must precede getcube, which may already flatten a subdivided cube.
            recordcolumn(t);
            diza **c = columns[x][y];
            for(int k = 0; k < 4; k++) c[k] = nullptr;
            c[1] = getcube(t, 0);
            if(!c[1] || !isempty(*c[1]))
            {
                // Solid here: the surface may be one layer up.
                c[2] = c[1];
                c[1] = getcube(t, 1);
                if(!c[1] || isempty(*c[1]))
                {
                    // Nothing solid above, so the starting cube is the surface and the cube over
                    // it is the space to grow into.
                    c[0] = c[1];
                    c[1] = c[2];
                    c[2] = nullptr;
                }
                else
                {
                    z++;
                    t[d] += up * g;
                }
            }
            else
            {
                // Empty here, so the surface can only be one layer down: with layer 5 empty, layer
                // 4 is tried and the empty cube becomes the one above it.
                z--;
                t[d] -= up * g;
                c[0] = c[1];
                c[1] = getcube(t, 0);
            }
            if(!c[1] || isempty(*c[1]))
            {
                flags[x][y] |= hmapnotterrain;
                return;
            }
            flags[x][y] |= hmaptaken;
            layers[x][y] = z;
            if(!c[0]) c[0] = getcube(t, 1);
            if(!c[2]) c[2] = getcube(t, -1);
            c[3] = getcube(t, -2);
            // Empty cubes under the surface are dropped, so that shapecolumn does not fill a
            // hollow beneath.
            if(c[2] && isempty(*c[2])) c[2] = nullptr;
            if(c[3] && isempty(*c[3])) c[3] = nullptr;

            int h[4];
            faceheights(*c[1], h);
            if(h[0] == 8 && h[1] == 8 && h[2] == 8 && h[3] == 8 && c[0] && !isempty(*c[0]))
            {
                // Covered: not a surface.
                flags[x][y] |= hmapnotterrain;
                return;
            }
            int below[4] = {8, 8, 8, 8};
            // When the surface cube's sides are not full, the cube below may be sloped too and
            // adds its own heights; a missing one counts as a full 8.
            if(c[1]->faces[rowaxis[d]] != facessolid && c[2]) faceheights(*c[2], below);
            // Adds two layers of offset, which shapecolumn takes off again. Layer 5 with a face
            // height of 3 on a full base gives 3 + 8 + 8 + 40 = 59.
            for(int k = 0; k < 4; k++) h[k] += (c[1]->faces[rowaxis[d]] == facessolid ? 8 : below[k]) + 8 + 8 * z;
            const int px[4] = {0, 1, 0, 1}, py[4] = {0, 0, 1, 1};
            for(int k = 0; k < 4; k++)
            {
                uchar &f = flags[x + px[k]][y + py[k]];
                // The first column to reach a shared point decides its height. Overwriting it
                // would lose changes already painted or settled.
                if(f & hmapheightset) continue;
                heights[x + px[k]][y + py[k]] = h[k];
                f |= hmapheightset;
            }
            if(!flooding) return;
            // The layer found here is the neighbour's first guess, so the flood follows slopes of
            // up to one layer per cell.
            if(x > bmx) selectcolumn(x - 1, y, z);
            if(x < bnx) selectcolumn(x + 1, y, z);
            if(y > bmy) selectcolumn(x, y - 1, z);
            if(y < bny) selectcolumn(x, y + 1, z);
        }

        // Moves the corner's other two axes to the far side: the corner
        // squashed flat onto the face plane.
        void flipside(diza &c, int i, int j, int side) const
        {
            ivec3 v = cornervalues(c, d, i, j, side);
            v[rowaxis[d]] = 8 - v[rowaxis[d]];
            v[colaxis[d]] = 8 - v[colaxis[d]];
            setcornervalues(c, d, i, j, side, v);
        }

        // Settles the four height points so the cell fits in at most two
        // layers; true when a point moved.
        bool settle(int x, int y)
        {
            int *o[4] = {&heights[x][y], &heights[x + 1][y], &heights[x][y + 1], &heights[x + 1][y + 1]};
            bool changed = false;
            int q = 0;
            // Raising: the highest corner stays and the others are pulled up after it. Points move
            // one way only here, and only the other way when lowering, which lets ripple come to
            // an end.
            if(dr < 0)
            {
                int best = 0;
                for(int i = 0; i < 4; i++)
                    if(*o[i] > best)
                    {
                        // Taking 1 off puts a height that lies exactly on a layer's top into that
                        // layer: 59 gives 58 and par 56, while 56 gives 55 and par 48.
                        best = *o[i] - 1;
                        q = i;
                    }
                int par = best & ~7;
                // q ^ 3 is the corner diagonally opposite, q ^ 1 and q ^ 2 the two beside it. Only
                // the opposite corner may reach into a second layer, and then both side corners
                // must sit exactly at par. With 59, sides 50 and 52 and opposite 40, par is 56:
                // the sides become 56 and the opposite corner 48.
                if(*o[q ^ 3] < par && !(*o[q ^ 1] > par || *o[q ^ 2] > par))
                {
                    if(*o[q ^ 3] < par - 8 || *o[q ^ 1] != par || *o[q ^ 2] != par)
                    {
                        *o[q ^ 3] = maximum(*o[q ^ 3], par - 8);
                        *o[q ^ 1] = *o[q ^ 2] = par;
                        changed = true;
                    }
                }
                else
                    for(int *p : o)
                        if(*p < par)
                        {
                            *p = par;
                            changed = true;
                        }
            }
            else
            {
                // Lowering mirrors this from the lowest corner: 43 gives par 48, and the others
                // come down to 48, or the opposite one to at most 56.
                int best = mapsize * 8;
                for(int i = 0; i < 4; i++)
                    if(*o[i] < best)
                    {
                        best = *o[i];
                        q = i;
                    }
                int par = (best & ~7) + 8;
                if(*o[q ^ 3] > par && !(*o[q ^ 1] < par || *o[q ^ 2] < par))
                {
                    if(*o[q ^ 3] > par + 8 || *o[q ^ 1] != par || *o[q ^ 2] != par)
                    {
                        *o[q ^ 3] = minimum(*o[q ^ 3], par + 8);
                        *o[q ^ 1] = *o[q ^ 2] = par;
                        changed = true;
                    }
                }
                else
                    for(int *p : o)
                        if(*p > par)
                        {
                            *p = par;
                            changed = true;
                        }
            }
            return changed;
        }

        // Writes the cell's heights into its column's cubes.
        void shapecolumn(int x, int y)
        {
            diza **c = columns[x][y];
            for(int k = 0; k < 4; k++)
            {
                if(!c[k]) continue;
                int e[2][2];
                bool filled = false;
                for(int i = 0; i < 2; i++)
                    for(int j = 0; j < 2; j++)
                    {
                        // Cuts the column's height into the part inside each cube, k = 0 being the
                        // top one. At layer 5 a height of 59 gives -5 above the surface, 3 in the
                        // surface cube and 8 in both cubes below.
                        e[i][j] = minimum(8, heights[x + i][y + j] - (layers[x][y] + 3 - k) * 8);
                        if(e[i][j] > 0) filled = true;
                    }
                if(!filled)
                {
                    emptyfaces(*c[k]);
                    continue;
                }
                // A cube filled just now takes the surface's texture on the edited face.
                c[k]->texture[cursel.orient] = c[1]->texture[cursel.orient];
                solidfaces(*c[k]);
                for(int i = 0; i < 2; i++)
                    for(int j = 0; j < 2; j++)
                    {
                        int f = e[i][j];
                        // A corner below the cube's base cannot be stored as an edge height. It is
                        // set to 0 and squashed onto the base, as is a corner at 0 whose two
                        // neighbours are also at 0.
                        if(f < 0 || (f == 0 && e[1 - i][j] == 0 && e[i][1 - j] == 0))
                        {
                            f = 0;
                            flipside(*c[k], i, j, 0);
                            flipside(*c[k], i, j, 1);
                        }
                        // The inverse of faceheights: for the near side a height of 3 is stored as
                        // 5.
                        edgeset(c[k]->edges[4 * d + i + 2 * j], dc, dc ? f : 8 - f);
                    }
            }
        }

        // Settles and writes one cell, then goes on to its neighbours if a shared point moved. z
        // matters only when forced, as the first guess for a column that may not have been read
        // yet.
        void ripple(int x, int y, int z, bool forced)
        {
            if(forced) selectcolumn(x, y, z);
            if((flags[x][y] & hmapnotterrain) || !(flags[x][y] & hmaptaken)) return;
            bool changed = settle(x, y);
            shapecolumn(x, y);
            // Unmoved points leave the neighbours valid, so the spread stops here.
            if(!changed) return;
            int l = layers[x][y];
            if(x > mx) ripple(x - 1, y, l, true);
            if(x < nx) ripple(x + 1, y, l, true);
            if(y > my) ripple(x, y - 1, l, true);
            if(y < ny) ripple(x, y + 1, l, true);
            // A diagonal cell shares just one point with this one. Its first guess comes from a
            // side cell between the two; if neither has been read, it is skipped.
            auto diagonal = [&](int a, int b, bool inside) {
                if(!inside) return;
                if(flags[x + a][y] & hmaptaken) ripple(x + a, y + b, layers[x + a][y], true);
                else if(flags[x][y + b] & hmaptaken) ripple(x + a, y + b, layers[x][y + b], true);
            };
            diagonal(-1, -1, x > mx && y > my);
            diagonal(-1, 1, x > mx && y < ny);
            diagonal(1, 1, x < nx && y < ny);
            diagonal(1, -1, x < nx && y > my);
        }

        void paint()
        {
            // One more point than cells each way. A positive dr lowers, a negative one raises.
            // Points not read yet change as well, but selectcolumn overwrites them when it reaches
            // them.
            for(int x = bmx; x <= bnx + 1; x++)
                for(int y = bmy; y <= bny + 1; y++) heights[x][y] -= dr * brushcells[x][y];
        }

        void smooth()
        {
            // Averages in place, so later points already see smoothed neighbours. Only points with
            // a full 3 by 3 block inside the range change; an area under three cells wide stays as
            // it is. Eight points of 40 round one of 49 give 369 / 9 = 41.
            for(int x = bmx; x <= bnx - 2; x++)
                for(int y = bmy; y <= bny - 2; y++)
                {
                    int sum = 0, n = 0;
                    for(int i = 0; i < 3; i++)
                        for(int j = 0; j < 3; j++)
                            if(flags[x + i][y + j] & hmapheightset)
                            {
                                sum += heights[x + i][y + j];
                                n++;
                            }
                    if(n) heights[x + 1][y + 1] = sum / n;
                }
        }

        void run(int dir, int mode)
        {
            d = cursel.orient >> 1;
            dc = cursel.orient & 1;
            up = dc ? 1 : -1;
            dr = dir > 0 ? 1 : -1;
            gp = gridpower;
            g = gridstep;
            hws = mapsize >> gp;
            int r = rowaxis[d], c = colaxis[d];
            // The cursor's corner within its cell shifts the brush by one, so that it centres on
            // the nearest grid point.
            int cx = cursel.corner & 1 ? 0 : -1, cy = cursel.corner & 2 ? 0 : -1;
            gx = (cursorpos[r] >> gp) + cx - hmapbrushsize / 2;
            gy = (cursorpos[c] >> gp) + cy - hmapbrushsize / 2;
            gz = cursorpos[d] >> gp;
            // Cells outside the world are cut off: an origin of -3 makes 3 the first usable cell.
            mx = maximum(0, -gx);
            my = maximum(0, -gy);
            nx = minimum(cells, hws - gx) - 1;
            ny = minimum(cells, hws - gy) - 1;
            bool painting = brushpaints;
            if(selactive)
            {
                // The selection also limits the ripple range, so settling cannot spread out of it.
                bmx = mx = maximum(mx, (cursel.origin[r] >> gp) - gx);
                bmy = my = maximum(my, (cursel.origin[c] >> gp) - gy);
                bnx = nx = minimum(nx, cursel.size[r] + (cursel.origin[r] >> gp) - gx - 1);
                bny = ny = minimum(ny, cursel.size[c] + (cursel.origin[c] >> gp) - gy - 1);
            }
            // A negative mode with a selection smooths all of the selection within the grid;
            // otherwise the range shrinks to the brush's bounds.
            if(selactive && mode < 0) painting = false;
            else
            {
                bmx = maximum(mx, brushbounds[0]);
                bmy = maximum(my, brushbounds[1]);
                bnx = minimum(nx, brushbounds[2] - 1);
                bny = minimum(ny, brushbounds[3] - 1);
            }
            undosel = editsel();
            undosel.size[r] = undosel.size[c] = 1;
            undosel.size[d] = 5;
            undosel.orient = cursel.orient;
            undosel.grid = g;
            // Starts a new undo step before the first column is recorded, so that one undo takes
            // back the whole application.
            forceundostep();
            changedmin = changedmax = cursorpos;
            memset(heights, 0, sizeof(heights));
            // Clearing the flags is what makes the job reusable: columns and layers keep old
            // values, but they are read only for cells marked as taken.
            memset(flags, 0, sizeof(flags));
            // An empty brush (or a selection the brush misses) has no cells.
            if(bmx > cells - 1 || bmy > cells - 1 || bmx > bnx || bmy > bny) return;
            flooding = true;
            // Subtracting the corner shift again starts the flood in the cursor's own cell, moved
            // into the range if it lies outside.
            selectcolumn(clampvalue(hmapbrushsize / 2 - cx, bmx, bnx), clampvalue(hmapbrushsize / 2 - cy, bmy, bny),
                         dc ? gz : hws - gz);
            flooding = false;
            if(painting) paint();
            else smooth();
            // Each cell has to be visited even if nothing needs settling, because paint and smooth
            // change only the heights, not the cubes.
            for(int x = bmx; x <= bnx; x++)
                for(int y = bmy; y <= bny; y++) ripple(x, y, gz, false);
            blockheader changes;
            changes.grid = g;
            changes.origin = changedmin;
            changes.size = (changedmax - changedmin) / g + ivec3(1, 1, 1);
            markchanged(changes);
        }
    };

    hmapjob *job = nullptr;
}

// A dir above 0 lowers the terrain and any other value raises it. Without a brush height above 0
// the area is smoothed instead.
void hmaprun(int dir, int mode)
{
    // The grids are large: one job, kept for the program's life.
    if(!job) job = new hmapjob;
    job->run(dir, mode);
}
