// The one flow every selection operation takes.
//
// An operation runs for the local player (from a script command, with
// `cursel`) or for an edit message another player sent (`local` false, its
// selection already checked by `editsel::validate`). Locally it first tells
// the other editors, in cooperative editing only, and records an undo step;
// a received one does neither, since each player undoes only its own edits.
// Then it changes the cubes in selection order, marks the changed region and
// commits it: the vertex arrays, material surfaces and bounding boxes of the
// region are rebuilt. An operation never returns with `editchanged` set.
// Main thread only.
#pragma once

#include "edit/editsel.h"
#include "shared/vec.h"

struct diza;
struct vslot;

// Cubes were changed and not yet committed.
extern bool editchanged;

// Step 2 of an operation: when local, the edit message (`op` as numbered from
// `msgeditface`, its own ints and texture) and the undo step.
void editopstart(const editsel &sel, bool local, int op, int a1 = 0, int a2 = 0, int a3 = 0, const vslot *tex = nullptr);
// Readies the cubes of the block (and one unit around it) for a rebuild and
// sets `editchanged`; with commit also commits. Nothing for a block of size
// zero.
void markchanged(const blockheader &b, bool commit = true);
// Drops the render data of every diza of the octet c (children of edge size
// at origin o) overlapping bbmin..bbmax: vertex arrays, merged faces,
// entity links; leaves get fresh default surfaces.
void readyregion(const ivec3 &bbmin, const ivec3 &bbmax, diza *c, const ivec3 &o, int size);
// Rebuilds what changed cubes need (without force only when `editchanged`).
void commitedit(bool force = false);

// The whole flow for an operation whose change is f(sel): start, change,
// mark and commit.
template<class F> void editop(editsel &sel, bool local, int op, F change, int a1 = 0, int a2 = 0, int a3 = 0,
                              const vslot *tex = nullptr)
{
    editopstart(sel, local, op, a1, a2, a3, tex);
    change(sel);
    markchanged(sel);
}
