// Painting faces, the recent-texture list and the texture queries.
#include "edit/texedit.h"

#include "edit/editmode.h"
#include "edit/editop.h"
#include "edit/selection.h"
#include "edit/texrefs.h"
#include "edit/undo.h"
#include "edit/vslotedit.h"
#include "game/editing.h"
#include "gl/slots.h"
#include "script/script.h"
#include "shell/clock.h"
#include "world/octree.h"
#include "world/worldops.h"

// Paints variants on the selection and keeps the recent-texture list in step with the variants
// that exist. The edittex command and a browser click both end in edittexop, which for a local
// edit sends it, prepares the replace search and records undo before it walks the cells. curtexpos
// is an index into recenttextures, so code that removes or reorders entries has to adjust it as
// well. Commands that use the list call updatetexmru first, since variants may have been added
// since.
int curtexpos = -1, lastappliedtex = 0, lastappliedmillis = -1, reptex = -1;
editsel reptexsel;
int texpanelcountdown = 0;
VAR(allfaces, 0, 0, 1);

void updatetexmru()
{
    // Equal lengths are taken to mean a complete list, which relies on entries being unique and in
    // range.
    if(recenttextures.length == vslots.length) return;
    // Walking backwards means that the entries a removal shifts down have already been checked.
    for(int i = recenttextures.length - 1; i >= 0; i--)
    {
        if(recenttextures[i] < vslots.length) continue;
        // Keeps curtexpos on the same texture: at 5, removing entry 2 makes it 4, and removing
        // entry 5 itself makes it -1.
        if(i < curtexpos) curtexpos--;
        else if(i == curtexpos) curtexpos = -1;
        recenttextures.remove(i);
    }
    growarray<uchar> listed;
    for(int i = 0; i < vslots.length; i++) listed.add(0);
    // Has to follow the removal loop: listed has one element per variant, so a stale entry would
    // index past its end.
    for(ushort t : recenttextures) listed[t] = 1;
    for(int i = 0; i < vslots.length; i++) if(!listed[i]) recenttextures.add(ushort(i));
}

void texlisttofront()
{
    if(!recenttextures.inrange(curtexpos)) return;
    ushort t = recenttextures.remove(curtexpos);
    recenttextures.insert(0, t);
    curtexpos = -1;
}

bool startreptexsearch(const editsel &sel, int all)
{
    bool search;
    // Painting the same block again keeps a texture already found, because the faces now show the
    // previous paint and not what lay under it. Another block starts afresh, and an all-face paint
    // clears the result without searching.
    if(!all && sameblock(sel, reptexsel)) search = reptex < 0;
    else
    {
        reptex = -1;
        search = !all;
    }
    reptexsel = sel;
    return search;
}

void notereptex(int old, bool &search)
{
    if(!search) return;
    // Old textures 4, 4, 7 set reptex to 4, keep it, then reset it to -1. Ending the search there
    // matters: with reptex back at -1, the next face would otherwise be taken as the first one.
    if(reptex < 0) reptex = old;
    else if(reptex != old)
    {
        // Faces that differed leave nothing to replace.
        reptex = -1;
        search = false;
    }
}

namespace
{
    // One diza and everything below it, inner cubes too: every face with
    // orient -1, else the face that shows for it.
    void settexsubtree(diza &c, int orient, int tex, bool &search)
    {
        if(orient < 0)
            for(ushort &t : c.texture) t = ushort(tex);
        else
        {
            int face = shownorient(c, orient);
            // Must read the old texture before the next line overwrites it.
            notereptex(c.texture[face], search);
            c.texture[face] = ushort(tex);
        }
        if(c.children)
            for(int i = 0; i < 8; i++) settexsubtree(c.children[i], orient, tex, search);
    }
}

void edittexop(int tex, int all, editsel &sel, bool local)
{
    // A received index may name nothing here. The maximum keeps a negative fallback index from
    // turning into a large number when it is stored as a ushort.
    if(!local && (!vslots.inrange(tex) || !vslots[tex]->slot)) tex = maximum(lookupvslot(tex, false).index, 0);
    bool search = false;
    if(local)
    {
        game::sendeditop(sel, 1, tex, all, 0, nullptr);
        search = startreptexsearch(sel, all);
        // Undo has to be recorded before the walk below changes the faces it must restore.
        recordundo(sel);
    }
    int orient = all || sel.orient < 0 ? -1 : sel.orient;
    // The positive grid makes selcubeat split larger cubes down to the cell size, so the paint
    // does not spread beyond the selection.
    forselection(sel, [&](int x, int y, int z) { settexsubtree(selcubeat(x, y, z, sel, sel.grid), orient, tex, search); });
    markchanged(sel);
}

void edittexbyindex(int tex, bool find)
{
    // The browser compares this time with its last opening to decide whether to jump to the
    // applied texture's page.
    lastappliedmillis = totalmillis;
    lastappliedtex = tex;
    if(find)
    {
        int pos = recenttextures.find(ushort(tex));
        if(pos >= 0) curtexpos = pos;
    }
    edittexop(tex, allfaces, cursel, true);
}

// Every list entry, the applied and the replaced texture follow the new
// numbering; entries of dropped variants leave the list.
void remaprecenttextures()
{
    for(int i = recenttextures.length - 1; i >= 0; i--)
    {
        int t = recenttextures[i];
        if(vslots.inrange(t) && vslots[t]->index >= 0)
        {
            recenttextures[i] = ushort(vslots[t]->index);
            continue;
        }
        if(i < curtexpos) curtexpos--;
        else if(i == curtexpos) curtexpos = -1;
        recenttextures.remove(i);
    }
    // A dropped variant has a negative index: the applied texture then falls back to 0, while the
    // replaced one becomes -1, meaning none.
    lastappliedtex = vslots.inrange(lastappliedtex) ? maximum(vslots[lastappliedtex]->index, 0) : 0;
    reptex = vslots.inrange(reptex) ? vslots[reptex]->index : -1;
    clearvslotremapcache();
}

static void edittex(int *step)
{
    if(editblocked()) return;
    updatetexmru();
    if(recenttextures.empty()) return;
    texpanelcountdown = 5000;
    // On the block last recorded for undo the list order stays fixed, so repeated calls step
    // through it: position 3 with step 1 goes to 4. On another block the current entry moves to
    // the front and curtexpos becomes -1, so the next line picks position 0 and that same texture
    // is painted, whatever the step.
    if(!sameblock(cursel, lastundosel)) texlisttofront();
    int p = curtexpos < 0 ? 0 : curtexpos + *step;
    curtexpos = clampvalue(p, 0, recenttextures.length - 1);
    lastappliedtex = recenttextures[curtexpos];
    lastappliedmillis = totalmillis;
    edittexop(lastappliedtex, allfaces, cursel, true);
}
COMMAND(edittex, "i");

ICOMMAND(gettex, "", (), {
    if(editblocked(true)) return;
    updatetexmru();
    int tex = -1;
    forselection(cursel, [&](int x, int y, int z) {
        // Each cell overwrites the result, so the last one in selection order decides.
        tex = selcubeat(x, y, z, cursel, cursel.grid).texture[clampvalue(cursel.orient, 0, 5)];
    });
    int pos = tex >= 0 ? recenttextures.find(ushort(tex)) : -1;
    if(pos < 0) return;
    curtexpos = pos;
    texlisttofront();
});

ICOMMAND(getcurtex, "", (), {
    if(editblocked(true)) return;
    updatetexmru();
    int pos = maximum(curtexpos, 0);
    if(recenttextures.inrange(pos)) returnint(recenttextures[pos]);
});

ICOMMAND(getseltex, "", (), {
    if(editblocked(true)) return;
    const diza &c = selcubeat(0, 0, 0, cursel, -cursel.grid);
    if(c.children || isempty(c)) return;
    returnint(c.texture[clampvalue(cursel.orient, 0, 5)]);
});

ICOMMAND(getreptex, "", (), {
    if(editblocked()) return;
    returnint(vslots.inrange(reptex) ? reptex : -1);
});

ICOMMAND(gettexname, "ii", (int *tex, int *n), {
    if(editblocked(true) || *tex < 0) return;
    vslot &vs = lookupvslot(*tex, false);
    if(!vs.slot || !vs.slot->textures.inrange(*n)) return;
    returncopy(vs.slot->textures[*n].name);
});

ICOMMAND(numvslots, "", (), returnint(vslots.length));
ICOMMAND(numslots, "", (), returnint(slots.length));
ICOMMAND(getslottex, "i", (int *idx), {
    if(!slots.inrange(*idx)) returnint(-1);
    else returnint(slots[*idx]->variants ? slots[*idx]->variants->index : -1);
});
ICOMMAND(texloaded, "i", (int *idx), returnint(slots.inrange(*idx) && slots[*idx]->loaded ? 1 : 0));
