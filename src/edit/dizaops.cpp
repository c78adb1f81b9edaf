// Delete, push selection, face push and pull.
#include "edit/dizaops.h"

#include "edit/editmode.h"
#include "edit/editop.h"
#include "edit/heightmap.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "game/editing.h"
#include "physics/dynent.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "world/octree.h"

// Reshapes the cubes of a selection by rewriting their edges, children and textures. editfaceop
// flattens the selection to one layer, then visits its cubes: a whole layer is filled or emptied,
// or pushface moves corners through pushlinkedcorners and pushedgenibble. The selection passed in
// is changed on the way, so cursel follows the face. The script commands at the end act on cursel
// and go no further when editblocked refuses.
VAR(invalidcubeguard, 0, 1, 1);
VAR(selectionsurf, 0, 0, 1);

// Children 0 to 6 are compared with child 7, so a result of 0 means either a shared material 0 or
// disagreement.
int commonmaterial(const diza &c)
{
    if(!c.children) return c.material;
    int m = commonmaterial(c.children[7]);
    for(int i = 0; i < 7; i++)
        if(commonmaterial(c.children[i]) != m) return 0;
    return m;
}

void pushedgenibble(uchar &edge, int step, int dc)
{
    // An edge from 2 to 3 whose end moves by -2 gets end 1; its start 2 is then above the end and
    // becomes 1 too.
    int v = clampvalue(edgeget(edge, dc) + step, 0, 8);
    edgeset(edge, dc, v);
    // An edge never turns inside out: the other end follows.
    if((step < 0 && dc == 1 && edgestart(edge) > v) || (step > 0 && dc == 0 && edgeend(edge) < v)) edgeset(edge, !dc, v);
}

void pushlinkedcorners(diza &c, int d, int x, int y, int dc, int step)
{
    ivec3 v = cornervalues(c, d, x, y, dc);
    // All four comparisons finish before an edge changes, because cornervalues reads the same
    // edges that the second loop moves.
    bool linked[2][2];
    for(int j = 0; j < 2; j++)
        for(int i = 0; i < 2; i++) linked[i][j] = cornervalues(c, d, i, j, dc) == v;
    for(int j = 0; j < 2; j++)
        for(int i = 0; i < 2; i++)
            if(linked[i][j]) pushedgenibble(c.edges[4 * d + i + 2 * j], step, dc);
}

void delcubeop(editsel &sel, bool local)
{
    editop(sel, local, 8, [](editsel &s) {
        forselection(s, [&](int x, int y, int z) {
            diza &c = selcubeat(x, y, z, s, s.grid);
            dropchildren(c, true);
            emptyfaces(c);
        });
    });
}

namespace
{
    // One cube's face corners pushed by step (mode 0 or 2), with the concave
    // result mended when the guard is on.
    void pushface(diza &c, int x, int y, int mode, int step, const editsel &sel)
    {
        int d = sel.orient >> 1, dc = sel.orient & 1;
        uint kept = c.faces[d];
        const uchar *keptbytes = reinterpret_cast<const uchar *>(&kept);
        if(mode == 2) pushlinkedcorners(c, d, sel.corner & 1, sel.corner >> 1, dc, step);
        else
            for(int mx = 0; mx < 2; mx++)
                for(int my = 0; my < 2; my++)
                {
                    // Corners outside the face sub-selection stay.
                    if(x == 0 && mx == 0 && sel.facex) continue;
                    if(y == 0 && my == 0 && sel.facey) continue;
                    // The sub-selection counts half cubes. With facex 0 and facexsize 1 the sum is
                    // odd, so on a single cube only the near corners are pushed.
                    if(x == sel.size[rowaxis[d]] - 1 && mx == 1 && (sel.facex + sel.facexsize) & 1) continue;
                    if(y == sel.size[colaxis[d]] - 1 && my == 1 && (sel.facey + sel.faceysize) & 1) continue;
                    // An edge that already differs was moved as a linked corner of an earlier one;
                    // without this test it would move twice.
                    if(c.edges[4 * d + mx + 2 * my] != keptbytes[mx + 2 * my]) continue;
                    pushlinkedcorners(c, d, mx, my, dc, step);
                }
        if(axiscollapsed(c, d))
        {
            emptyfaces(c);
            return;
        }
        if(!invalidcubeguard || cubeconvex(c)) return;
        uint pushed = c.faces[d];
        const uchar *pushedbytes = reinterpret_cast<const uchar *>(&pushed);
        c.faces[d] = kept;
        // The push is replayed one edge at a time, keeping an edge only if the cube is convex with
        // it and those accepted before. The result can be a partial push and depends on this
        // order.
        for(int k = 0; k < 4; k++)
        {
            if(pushedbytes[k] == keptbytes[k]) continue;
            uchar before = c.edges[4 * d + k];
            c.edges[4 * d + k] = pushedbytes[k];
            if(!cubeconvex(c)) c.edges[4 * d + k] = before;
        }
    }
}

void editfaceop(int dir, int mode, editsel &sel, bool local)
{
    int d = sel.orient >> 1, dc = sel.orient & 1, step = dc ? -dir : dir;
    // A layer is filled or removed only for the whole face.
    if(mode == 1 && (sel.facex || sel.facey || (sel.facexsize & 1) || (sel.faceysize & 1))) mode = 0;
    // Sent before the selection is flattened and shifted, since a received edit goes through those
    // steps itself.
    if(local) game::sendeditop(sel, 0, dir, mode, 0, nullptr);
    if(mode == 1)
    {
        // No layer beyond the world's boundary.
        int h = sel.origin[d] + dc * sel.grid;
        if(((dir > 0) == (dc == 1) && h <= 0) || ((dir < 0) == (dc == 1) && h >= mapsize)) return;
        if(dir < 0) sel.origin[d] += step * sel.grid;
    }
    // With origin 64, grid 16, size 2, dc 1 and dir -1 the origin is 80 by now and becomes 96, the
    // layer just outside the old 64 to 96.
    if(dc) sel.origin[d] += (sel.size[d] - 1) * sel.grid;
    sel.size[d] = 1;
    if(local) recordundo(sel);
    forselection(sel, [&](int x, int y, int z) {
        diza &c = selcubeat(x, y, z, sel, sel.grid);
        int mat = c.material;
        if(c.children)
        {
            solidfaces(c);
            // The children must be read before dropchildren removes them.
            mat = commonmaterial(c);
        }
        dropchildren(c, true);
        c.material = ushort(mat);
        if(mode == 1 && dir < 0)
        {
            // The new layer takes the textures of the cube it grows from.
            solidfaces(c);
            const diza &from = selcubeat(x, y, 1, sel, -sel.grid);
            for(int n = 0; n < 6; n++) c.texture[n] = from.children ? 1 : from.texture[n];
        }
        else if(mode == 1) emptyfaces(c);
        else pushface(c, x, y, mode, step, sel);
    });
    markchanged(sel);
    // Comes after markchanged, which needs the emptied layer; the next call then starts one layer
    // deeper.
    if(mode == 1 && dir > 0) sel.origin[d] += step * sel.grid;
}

ICOMMAND(delcube, "", (), {
    if(!editblocked(true)) delcubeop(cursel, true);
});

ICOMMAND(pushsel, "i", (int *steps), {
    if(editblocked(selmoving != 0)) return;
    int d = cursorface >> 1, move = (cursorface & 1 ? -*steps : *steps) * cursel.grid;
    cursel.origin[d] += move;
    if(selectionsurf && localplayer)
    {
        localplayer->pos[d] += move;
        localplayer->simpos = localplayer->pos;
        localplayer->interpoffset = vec3f(0, 0, 0);
    }
});

ICOMMAND(editface, "ii", (int *dir, int *mode), {
    if(editblocked(selmoving != 0)) return;
    if(hmapedit != 1) editfaceop(*dir, *mode, cursel, true);
    else if(nompedit && isremotegame())
    {
        // A held key repeats the refusal only once, at its press.
        if(!keyrepeating()) isremotegame(true);
    }
    else if(hmapselvalid) hmaprun(*dir, *mode);
});
