// Material, rotate, flip and replace.
#include "edit/reshapeops.h"

#include <cstring>

#include "edit/editmode.h"
#include "edit/editop.h"
#include "edit/selection.h"
#include "edit/texedit.h"
#include "edit/undo.h"
#include "effects/matsurfs.h"
#include "game/editing.h"
#include "gl/slots.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/containers.h"
#include "shared/channel.h"
#include "world/octree.h"

namespace
{
    // The geometry filters of `editmat`, by name.
    const struct
    {
        const char *name;
        // The values lie above the low 16 bits, which hold material bits, so one filter number can
        // carry either kind.
        int value;
    } geomfilters[] = {{"empty", 0x10000}, {"notempty", 0x20000}, {"solid", 0x30000}, {"notsolid", 0x40000}};

    bool knownmaterial(int v)
    {
        for(const materialname &m : materialnames) if(m.value == v) return true;
        return false;
    }

    struct matpaint
    {
        // A leaf is painted when its bits under filtermask equal filtermat and filtergeom passes;
        // a zero mask and a zero filtergeom let each leaf through. keep is the mask of old
        // material bits that survive beside mat.
        int mat, keep, filtermat, filtermask, filtergeom;
    };

    bool geompasses(const diza &c, int filter)
    {
        switch(filter)
        {
            case 0x10000: return isempty(c);
            case 0x20000: return !isempty(c);
            case 0x30000: return isentirelysolid(c);
            case 0x40000: return !isentirelysolid(c);
            default: return true;
        }
    }

    void setcubematerial(diza &c, const matpaint &m)
    {
        if(c.children)
        {
            for(int i = 0; i < 8; i++) setcubematerial(c.children[i], m);
            return;
        }
        if((c.material & m.filtermask) != m.filtermat || !geompasses(c, m.filtergeom)) return;
        // A mat of 0 clears the whole material and ignores keep.
        c.material = m.mat ? ushort((c.material & m.keep) | m.mat) : 0;
    }

    // Each byte's two corner positions exchanged and mirrored (8 - p).
    uint mirroredges(uint w)
    {
        // The low and high four bits of a byte are its two positions. 0x60 holds 0 and 6, which
        // mirror to 8 and 2 and change places, giving 0x82; the full edge 0x80 stays as it is.
        uint out = 0;
        for(int k = 0; k < 4; k++)
        {
            uint b = (w >> (8 * k)) & 0xFF, lo = b & 0xF, hi = b >> 4;
            out |= (((8 - lo) << 4) | (8 - hi)) << (8 * k);
        }
        return out;
    }
    // Exchanges the bytes within each half: 0x11223344 becomes 0x22114433.
    uint swaphalfbytes(uint w) { return ((w & 0xFF00FF00u) >> 8) | ((w & 0x00FF00FFu) << 8); }
    uint swaphalves(uint w) { return (w >> 16) | (w << 16); }

    void replacecubetex(diza &c, int oldtex, int newtex)
    {
        // Cubes with children have their own textures replaced as well, before the walk goes down.
        for(ushort &t : c.texture) if(t == oldtex) t = ushort(newtex);
        if(c.children)
            for(int i = 0; i < 8; i++) replacecubetex(c.children[i], oldtex, newtex);
    }

    // A received texture index naming no variant stands for the fallback one.
    int receivedtex(int tex)
    {
        if(vslots.inrange(tex) && vslots[tex]->slot) return tex;
        return maximum(lookupvslot(tex, false).index, 0);
    }
}

void editmatop(int mat, int filter, editsel &sel, bool local)
{
    if(!local)
    {
        // A received edit is checked before anything is touched: both values must be -1 or known,
        // or it is ignored. Local values come from the command, which has already looked them up
        // by name.
        bool geom = false;
        for(const auto &g : geomfilters) geom = geom || g.value == filter;
        if((mat != -1 && !knownmaterial(mat)) || (filter != -1 && !geom && !knownmaterial(filter))) return;
    }
    // With mat at -1 these zeros remain, so the leaves that pass the filter have their material
    // cleared.
    matpaint m{0, 0, 0, 0, 0};
    if(filter >= 0)
    {
        m.filtermat = filter & 0xFFFF;
        // The filter compares the whole bit group it belongs to: a filter of 0x04 uses mask 0x1F
        // and so also matches a leaf of 0x44. A value outside both groups tests only its own bits.
        m.filtermask = filter & 0x1F ? 0x1F : filter & 0xE0 ? 0xE0 : m.filtermat;
        m.filtergeom = int(uint(filter) & 0xFFFF0000u);
    }
    if(mat >= 0)
    {
        // A material in the low five bits replaces everything, while one in 0xE0 replaces only
        // that group: painting 0x40 on 0x0104 gives 0x0144. Other bits are simply added.
        m.keep = mat & 0x1F ? 0 : mat & 0xE0 ? 0xFF1F : ~mat;
        m.mat = mat;
        if((mat & 0x1C) == 0x0C) m.mat |= 0x40;        // glass is clip too
        else if((mat & 0x1C) == 0x08) m.mat |= 0x100;  // lava kills
    }
    editop(sel, local, 2, [&](editsel &s) {
        forselection(s, [&](int x, int y, int z) { setcubematerial(selcubeat(x, y, z, s, s.grid), m); });
    }, mat, filter);
}

void rotatecube(diza &c, int d)
{
    int r = rowaxis[d], col = colaxis[d];
    c.faces[d] = swaphalfbytes(c.faces[d]);
    // Zero faces must stay zero, as mirroredges would turn them into 0x88888888. Both results are
    // worked out before either is stored, because the two axes exchange their faces.
    uint cw = c.faces[col] ? mirroredges(c.faces[col]) : 0, rw = swaphalves(c.faces[r]);
    c.faces[col] = rw;
    c.faces[r] = cw;
    // The four side textures move round in a cycle, so all are read before the first is written.
    ushort rlo = c.texture[2 * r], rhi = c.texture[2 * r + 1], clo = c.texture[2 * col], chi = c.texture[2 * col + 1];
    c.texture[2 * r] = chi;
    c.texture[2 * r + 1] = clo;
    c.texture[2 * col] = rlo;
    c.texture[2 * col + 1] = rhi;
    if(!c.children) return;
    int rb = 1 << r, cb = 1 << col;
    // Handles the two layers of children along d one after the other; each layer is a ring of
    // four.
    for(int t : {0, 1 << d})
    {
        // (r, c) -> (1 - c, r): 00 -> 10 -> 11 -> 01 -> 00.
        diza kept = c.children[t + cb];
        c.children[t + cb] = c.children[t + rb + cb];
        c.children[t + rb + cb] = c.children[t + rb];
        c.children[t + rb] = c.children[t];
        c.children[t] = kept;
    }
    // Moving the children is not enough: each has to be turned in itself as well, down to the
    // leaves.
    for(int i = 0; i < 8; i++) rotatecube(c.children[i], d);
}

void flipcube(diza &c, int a)
{
    std::swap(c.texture[2 * a], c.texture[2 * a + 1]);
    if(c.faces[a]) c.faces[a] = mirroredges(c.faces[a]);
    int col = (a + 2) % 3, r = (a + 1) % 3;
    c.faces[col] = swaphalfbytes(c.faces[col]);
    c.faces[r] = swaphalves(c.faces[r]);
    if(!c.children) return;
    // Only indices with the axis bit set are taken, so each pair is exchanged once; for axis 1
    // these are 2-0, 3-1, 6-4 and 7-5. Visiting both members would undo the exchange.
    for(int i = 0; i < 8; i++)
        if(i & (1 << a)) std::swap(c.children[i], c.children[i - (1 << a)]);
    for(int i = 0; i < 8; i++) flipcube(c.children[i], a);
}

void rotateop(int count, editsel &sel, bool local)
{
    int d = sel.orient >> 1, r = rowaxis[d], col = colaxis[d];
    int n = maximum(sel.size[r], sel.size[col]);
    // Made square, a selection may reach past the world or name more cubes
    // than an edit may touch (a long thin one from a peer): it is not turned.
    editsel square = sel;
    square.size[r] = square.size[col] = n;
    bool fits = square.count() <= maxblockcubes;
    // Computed in long long, so a large size and grid cannot overflow past the limit test.
    for(int k = 0; k < 3; k++) fits = fits && square.origin[k] + (long long)square.size[k] * square.grid <= mapsize;
    if(!fits)
    {
        if(local) conprintf(conmsgerror, "selection cannot be turned within the world");
        return;
    }
    // Sent after the test, so a refused turn sends nothing, and before sel is made square; this
    // function squares a received selection itself.
    if(local) game::sendeditop(sel, 6, count, 0, 0, nullptr);
    sel.size[r] = sel.size[col] = n;
    // Recorded after the selection is made square, because the turn also changes the cells that
    // were added.
    if(local) recordundo(sel);
    // Only the sign of the count matters. The turn has one direction, so the opposite one is made
    // of three quarters: orient 5 with count 1 takes 1 step, orient 4 with count 1 takes 3.
    int k = sel.orient & 1 ? count : -count, steps = k > 0 ? 1 : 3;
    growarray<diza *> cells;
    growarray<diza> moved;
    for(int z = 0; z < sel.size[d]; z++)
        for(int step = 0; step < steps; step++)
        {
            cells.shrink(0);
            moved.shrink(0);
            // Cell (x, y) of the layer at x * n + y.
            for(int x = 0; x < n; x++)
                for(int y = 0; y < n; y++)
                {
                    diza &c = selcubeat(x, y, z, sel, sel.grid);
                    rotatecube(c, d);
                    cells.add(&c);
                }
            // The whole layer is copied before any cell is written, as each target is also the
            // source of another cell.
            for(diza *c : cells) moved.add(*c);
            // Cell (x, y) goes to (n - 1 - y, x), the same turn rotatecube gives the children:
            // with n = 3 the cell at index 0 goes to index 6.
            for(int x = 0; x < n; x++)
                for(int y = 0; y < n; y++) *cells[(n - 1 - y) * n + x] = moved[x * n + y];
        }
    markchanged(sel);
}

void flipop(editsel &sel, bool local)
{
    editop(sel, local, 3, [](editsel &s) {
        int d = s.orient >> 1, n = s.size[d];
        for(int y = 0; y < s.size[colaxis[d]]; y++)
            for(int x = 0; x < s.size[rowaxis[d]]; x++)
            {
                growarray<diza *> column;
                for(int z = 0; z < n; z++)
                {
                    diza &c = selcubeat(x, y, z, s, s.grid);
                    flipcube(c, d);
                    column.add(&c);
                }
                // Exchanges the ends inwards. With n = 5 the pairs are 0-4 and 1-3; the middle
                // cell has been flipped and stays in place.
                for(int i = 0; i < n / 2; i++) std::swap(*column[i], *column[n - 1 - i]);
            }
    });
}

void replaceop(int oldtex, int newtex, bool insel, editsel &sel, bool local)
{
    // Only the new index is mapped, because it is stored in cubes; oldtex is merely compared.
    if(!local) newtex = receivedtex(newtex);
    if(local) game::sendeditop(sel, 7, oldtex, newtex, insel ? 1 : 0, nullptr);
    // The selection form records undo and marks the selection as changed; the other form walks the
    // eight root cubes of the world.
    if(insel)
    {
        if(local) recordundo(sel);
        forselection(sel, [&](int x, int y, int z) { replacecubetex(selcubeat(x, y, z, sel, sel.grid), oldtex, newtex); });
        markchanged(sel);
    }
    else if(worldroot)
        for(int i = 0; i < 8; i++) replacecubetex(worldroot[i], oldtex, newtex);
    rebuildgeometry(false);
}

ICOMMAND(editmat, "ss", (char *name, char *filtername), {
    if(editblocked()) return;
    int filter = -1;
    if(filtername[0])
    {
        // Geometry names are tried first, and only a name not found among them is looked up as a
        // material.
        for(const auto &g : geomfilters) if(!strcmp(g.name, filtername)) filter = g.value;
        if(filter < 0) filter = findmaterial(filtername);
        if(filter < 0)
        {
            conprintf(conmsgerror, "unknown material \"%s\"", filtername);
            return;
        }
    }
    int mat = -1;
    if(name[0] || filter < 0)
    {
        // Skipped when the name is empty but a filter is given: mat then stays -1, and editmatop
        // clears the material of the matching leaves.
        mat = findmaterial(name);
        if(mat < 0)
        {
            conprintf(conmsgerror, "unknown material \"%s\"", name);
            return;
        }
    }
    editmatop(mat, filter, cursel, true);
});

ICOMMAND(rotate, "i", (int *count), {
    if(editblocked()) return;
    // A count of 0 would turn three quarters.
    if(!*count)
    {
        conprintf(conmsgerror, "rotate needs a count other than 0");
        return;
    }
    rotateop(*count, cursel, true);
});

ICOMMAND(flip, "", (), {
    if(editblocked()) return;
    flipop(cursel, true);
});

static void replacecmd(bool insel)
{
    if(editblocked()) return;
    // A negative reptex means there is no texture to search for yet.
    if(reptex < 0)
    {
        conprintf(conmsgerror, "can only replace after a texture edit");
        return;
    }
    replaceop(reptex, lastappliedtex, insel, cursel, true);
}
ICOMMAND(replace, "", (), replacecmd(false));
ICOMMAND(replacesel, "", (), replacecmd(true));
