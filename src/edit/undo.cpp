// Undo and redo entries of diza edits: recording, the budget, and the undo
// and redo steps.
#include "edit/undo.h"

#include <new>

#include "edit/cubeblock.h"
#include "edit/editmode.h"
#include "edit/editop.h"
#include "edit/entedit.h"
#include "edit/selection.h"
#include "game/editing.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/runtime.h"
#include "world/octree.h"
#include "world/worldops.h"

// Local edits save the dizas they are about to change as entries on undolist, and undostep moves
// the newest step between undolist and redolist. recordundo builds an entry with makeundoblock and
// hands it to pushundoentry, which sizes, stamps and trims. undostep takes an inverse from the
// world as it stands before it restores an entry, then commits once for the whole step. Both lists
// share undosize, so code that adds or frees an entry has to keep that sum in step.
undolistinfo undolist, redolist;
int undosize = 0;
VARP(undomegs, 0, 5, 100);

void undolistinfo::add(undoentry *e)
{
    e->next = nullptr;
    e->previous = tail;
    if(tail) tail->next = e;
    else head = e;
    tail = e;
}

// The caller owns the returned entry and has to settle undosize, which the list methods don't
// touch.
undoentry *undolistinfo::removenewest()
{
    undoentry *e = tail;
    if(!e) return nullptr;
    tail = e->previous;
    if(tail) tail->next = nullptr;
    else head = nullptr;
    e->previous = e->next = nullptr;
    return e;
}

undoentry *undolistinfo::removeoldest()
{
    undoentry *e = head;
    if(!e) return nullptr;
    head = e->next;
    if(head) head->previous = nullptr;
    else tail = nullptr;
    e->previous = e->next = nullptr;
    return e;
}

namespace
{
    int budgetbytes() { return undomegs << 20; }

    // Multiplayer steps are sent whole; beyond these they are too heavy.
    enum { maxmpundoentries = 10, maxmpundoleaves = 2500 };
}

void restoreundoblock(cubeblock &b, const uchar *gridmap)
{
    diza *s = b.cubes();
    int i = 0;
    forselection(b, [&](int x, int y, int z) {
        int size = 1 << minimum(int(gridmap[i++]), mapscale - 1);
        putcube(*s++, selcubeat(x, y, z, b, size));
    });
}

void forceundostep() { lastundosel.orient = -1; }

undoentry *makeundoblock(const blockheader &b)
{
    long long count = b.count();
    // A lower estimate made before allocating, with 48 bytes per position: at 5 MiB up to 109226
    // positions pass, so a block of 47 x 47 x 47 does and one of 48 x 48 x 48 does not.
    long long bytes = 32 + 48 * count;
    if(count <= 0 || bytes <= 0 || bytes > budgetbytes()) return nullptr;
    undoentry *e = new(std::nothrow) undoentry;
    if(!e) return nullptr;
    e->gridmap = new(std::nothrow) uchar[size_t(count)];
    // The existing dizas, never split: a diza larger than the grid is stored
    // at every position it covers, with its edge in the grid map.
    e->block = e->gridmap ? cubeblock::create(b, -b.grid) : nullptr;
    if(!e->block)
    {
        freeundoentry(e);
        return nullptr;
    }
    int i = 0;
    forselection(b, [&](int x, int y, int z) {
        // Called for its side effect: it leaves the edge of the diza it found in cursorcubesize,
        // which the next line reads. A diza of edge 16 under a grid of 4 stores 4 at each position
        // it covers.
        selcubeat(x, y, z, b, -b.grid);
        e->gridmap[i++] = uchar(gridlog2(cursorcubesize));
    });
    return e;
}

int undoentrysize(const undoentry &e)
{
    if(e.numents) return e.numents * 28;
    if(!e.block) return 0;
    long long count = e.block->count(), n = count;
    const diza *c = e.block->cubes();
    for(long long i = 0; i < count; i++) n += 48LL * countcubes(c[i]);
    return n > INT_MAX ? INT_MAX : int(n);
}

void freeundoentry(undoentry *e)
{
    if(!e) return;
    freecubeblock(e->block);
    delete[] e->gridmap;
    delete[] e->ents;
    delete e;
}

void trimundos(int budget)
{
    while(undosize > budget && !undolist.empty())
    {
        undoentry *e = undolist.removeoldest();
        undosize -= e->size;
        freeundoentry(e);
    }
    while(undoentry *e = redolist.removenewest())
    {
        undosize -= e->size;
        freeundoentry(e);
    }
}

// Takes ownership. An entry that alone exceeds the budget is freed by the trim at once, so the
// caller must not use it afterwards.
void pushundoentry(undoentry *e)
{
    e->size = undoentrysize(*e);
    e->stamp = totalmillis;
    undolist.add(e);
    undosize += e->size;
    trimundos(budgetbytes());
}

void recordundo(const editsel &sel)
{
    if(sameblock(sel, lastundosel))
        return;
    if(!sel.size.x && !sel.size.y && !sel.size.z) return;
    // Set even when no entry results, so further edits of this selection don't try again until
    // forceundostep.
    lastundosel = sel;
    if(undoentry *e = makeundoblock(sel)) pushundoentry(e);
}

void restoreundo(const undoentry &e)
{
    if(e.numents) restoreentrecords(e);
    else if(e.block) restoreundoblock(*e.block, e.gridmap);
}

void undostep(undolistinfo &from, undolistinfo &to, int op)
{
    if(editblocked()) return;
    if(from.empty())
    {
        conprintf(conmsgwarning, "nothing more to %s", op == 12 ? "redo" : "undo");
        return;
    }
    int stamp = from.tail->stamp;
    bool send = true;
    if(isremotegame())
    {
        int entries = 0, leaves = 0;
        for(undoentry *e = from.tail; e && e->stamp == stamp; e = e->previous)
        {
            entries++;
            if(e->numents) leaves += e->numents;
            else if(e->block) leaves += e->block->leafcount();
            if(entries > maxmpundoentries || leaves > maxmpundoleaves)
            {
                conprintf(conmsgwarning, "undo too big for multiplayer");
                if(nompedit)
                {
                    isremotegame(true);
                    return;
                }
                send = false;
                break;
            }
        }
    }
    editsel sel = cursel;
    while(!from.empty() && from.tail->stamp == stamp)
    {
        if(send) game::sendeditop(cursel, op, 0, 0, 0, nullptr);
        undoentry *e = from.removenewest();
        if(e->numents)
        {
            // Made before the restore, while the world still holds what is being replaced. The
            // inverse takes over the size of e, so undosize stays as it is when the entry changes
            // lists; pushundoentry would empty the redo list here. The block case below works the
            // same way.
            if(undoentry *inverse = invertentundo(*e))
            {
                inverse->size = e->size;
                inverse->stamp = totalmillis;
                // Entries A then B leave as B, A, so the other list ends with A's inverse and the
                // step back starts with A.
                to.add(inverse);
            }
            else undosize -= e->size;
            restoreundo(*e);
        }
        else if(e->block)
        {
            static_cast<blockheader &>(sel) = *e->block;
            if(undoentry *inverse = makeundoblock(sel))
            {
                inverse->size = e->size;
                inverse->stamp = totalmillis;
                to.add(inverse);
            }
            // Without room for the inverse its bytes leave the lists.
            else undosize -= e->size;
            restoreundo(*e);
            markchanged(sel, false);
        }
        else undosize -= e->size;
        freeundoentry(e);
    }
    commitedit(false);
    if(!hmapselvalid)
    {
        cursel = sel;
        reorientselection();
    }
    // The world has changed under lastundosel, so the next edit of the same selection needs an
    // entry of its own.
    forceundostep();
}

ICOMMAND(undo, "", (), undostep(undolist, redolist, 11));
ICOMMAND(redo, "", (), undostep(redolist, undolist, 12));
ICOMMAND(clearundos, "", (), trimundos(0));

// A loaded or new map starts with empty lists.
static void clearundolists() { trimundos(0); }
// The variable exists so that its initializer registers the reset at program start.
static bool undocleared = addmapreset(mapresetundo, clearundolists);
