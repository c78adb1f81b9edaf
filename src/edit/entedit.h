// Entity editing: the entity selection, the entity under the cursor, the
// edit commands that create, change, move, copy and delete entities, their
// undo records, dragging with the mouse and the markers drawn at entities.
//
// An entity is named by its index in `worldents`; a slot of type 0 is free
// and editing never removes slots. Every change of one entity goes through
// `entityeditstep`, which keeps the octree links, the spotlight pairs and the
// other editors up to date. A command works on the selection or, when nothing
// is selected, on the hovered entity. Entity edits record undo lazily: edits
// of an unchanged selection (or the same hovered entity) share the first
// one's entry. Main thread only.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"
#include "world/entities.h"

struct undoentry;

// The edit grid step; the editor's cursor pick stops at cubes of this size.
extern int gridstep;

// ---------------------------------------------------------------------------
// State shared by the selection, the commands and the drag

// Selected indices in selection order; the last one is the drag reference.
extern growarray<int> selectedents;
// The entity under the cursor (-1 none) and the face of its box it points
// at (-1 before the first pick); the entity the running command looks at.
extern int hoverent, hoverentface, focusedent;
// The next entity edit records an undo entry first; `hoverent` when the
// last one was recorded.
extern bool entundopending;
extern int entundohover;
// 0 not dragging, 1 armed (the next step grabs and records undo), 2 dragging.
extern int entdragstate;
// Depth of `entloop` bodies running.
extern int entloopdepth;
// Entity editing on (follows edit mode); leaving it empties the selection.
extern int entediting;
// Drag, placement and marker settings other parts read.
extern int entselsnap, entmovingshadow, showentradius, entautoviewdist, attachradius, entdrop, entitysurf;
// The lowest index a local creation may reuse (raised while pasting).
extern int entreusefloor;

// ---------------------------------------------------------------------------
// The allocator and placement (the map reader and received edits use them)

// A new entity. local takes the first free slot at or after `entreusefloor`
// (else appends; "too many entities" at 10000) and applies the placement
// rules of its type (map models and player starts turn to the camera, the
// game's types by `game::fixentity`); otherwise the list is grown with free
// entities up to idx. idx receives the number. Null when none could be made.
worldent *allocentity(bool local, const vec3f &o, int type, int a1, int a2, int a3, int a4, int a5, int &idx);
// The type of a name (0 for none, with "unknown entity type" printed unless
// the name is that of type 0).
int lookupenttype(const char *name);
// Places the entity by `entdrop`: where it is, settled on the floor, or
// against the selected face (and settled). Always true.
bool dropentbymode(worldent &e);
// A spotlight is detached and attached to the nearest free light within
// `attachradius`; other types are left alone.
void linkspotlight(worldent &e);
// Every spotlight in index order (after a map load).
void linkspotlights();

// ---------------------------------------------------------------------------
// Edits

// Before and after the change of `entityeditstep`: the old type is returned
// by the first and handed to the second.
int beginentityedit(int n);
void endentityedit(int n, int oldtype);
// The one way an entity changes: unlinks it, runs change(entity), clears a
// pair broken by a type change, links and re-attaches it and tells the game
// (and the other editors). Nothing for an index outside the list.
template<class F> void entityeditstep(int n, F change)
{
    if(!worldents.inrange(n)) return;
    int oldtype = beginentityedit(n);
    change(*worldents[n]);
    endentityedit(n, oldtype);
}

// A new entity of the type at the local player's position, dropped, selected
// and recorded for undo; the "newent" command.
void newentity(const char *type, int a1, int a2, int a3, int a4, int a5);
// The entity as "type a1 a2 a3 a4 a5" in the formats of `entget`.
void formatentity(const worldent &e, char *out, int size);

// ---------------------------------------------------------------------------
// Entity undo

// One record of an entity undo entry: the index and the 24 stored bytes.
struct entundorecord
{
    int index;
    storedent saved;
};
// When an entry is pending: records the selection's entities.
void recordentundo();
// An entry of the selected entities as they are; null when none is selected.
undoentry *makeentundoentry();
// Selects the entry's entities and makes the entry that undoes its restore;
// entities that did not exist leave the selection again.
undoentry *invertentundo(const undoentry &e);
// Puts the entry's records back through `entityeditstep`.
void restoreentrecords(const undoentry &e);
// A received record: indices outside 0..9999 are ignored, the list grows up
// to the index.
void applyentrecord(int index, const storedent &record);

// ---------------------------------------------------------------------------
// Selection and cursor

// The cursor's entity pick each frame: true when an entity is hovered.
bool sethoverent(int ent, int orient);
// Appends to the selection (no duplicate test) and arms undo.
void selectent(int i);
// Adds or removes; true when added.
bool toggleselectedent(int i);
// One drag step while `entdragstate` is not 0; true when the cursor's own
// pick is to be skipped (always, while a drag is armed or running).
bool dragselectedents();
// The snapped drag coordinate: (v truncated + grid / 2) rounded down to the
// grid (a power of two).
float entsnap(float v, int grid);
// The first selected entity, else the hovered one, else the selection corner.
vec3f entanchorpos();

// ---------------------------------------------------------------------------
// Markers

// The selection boxes and type markers of the selected and hovered entities;
// dragging draws the shadow bars.
void drawentselection();
// The type marker of one entity; colour sets its own colour.
void drawentmarker(const worldent &e, bool colour);
