// Undo and redo of the local player's edits.
//
// Every local edit saves the cubes it is about to change as an undo entry;
// `undo` puts the newest step back and keeps what it replaced for `redo`.
// Entries made in the same frame form one step. All entries of both lists
// count against the `undomegs` budget; the oldest undo entries go first and
// any new entry empties the redo list. Main thread only.
#pragma once

#include "shared/containers.h"

struct blockheader;
struct cubeblock;
struct editsel;
struct entundorecord;

struct undoentry
{
    undoentry *previous = nullptr, *next = nullptr;
    // Bytes counted against the budget, and the frame's milliseconds when made.
    int size = 0, stamp = 0;
    cubeblock *block = nullptr;
    // Per block diza, in block order: log2 of the edge of the world diza
    // found there when the entry was made.
    uchar *gridmap = nullptr;
    // An entity entry instead: the records of the entities as they were, in
    // selection order.
    entundorecord *ents = nullptr;
    int numents = 0;
};

// A list of entries, oldest first.
struct undolistinfo
{
    undoentry *head = nullptr, *tail = nullptr;
    bool empty() const { return !tail; }
    void add(undoentry *e);
    undoentry *removenewest();
    undoentry *removeoldest();
};

extern undolistinfo undolist, redolist;
// Bytes of all entries of both lists.
extern int undosize;
// The budget in MiB.
extern int undomegs;

// Before a local operation changes cubes: records the selection's cubes
// unless it is the one last recorded or has no size.
void recordundo(const editsel &sel);
// The next operation records again.
void forceundostep();
// An entry holding the world's cubes of the block (never split), or null
// when it is empty or too large for the budget.
undoentry *makeundoblock(const blockheader &b);
// Sizes and stamps the entry, appends it and trims to the budget.
void pushundoentry(undoentry *e);
// Frees the oldest undo entries until the lists fit in budget bytes, then
// the whole redo list.
void trimundos(int budget);
// Puts a block's cubes back at the diza edges of its grid map (log2 of the
// edge per block diza, capped below the world's), not committed.
void restoreundoblock(cubeblock &b, const uchar *gridmap);
// Puts the entry's saved state back into the world (not committed).
void restoreundo(const undoentry &e);
void freeundoentry(undoentry *e);
// The bytes an entry counts against the budget.
int undoentrysize(const undoentry &e);
// One step from one list to the other: op 11 undo, 12 redo.
void undostep(undolistinfo &from, undolistinfo &to, int op);
