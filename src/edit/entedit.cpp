// Entity edits: the allocator, placement, spotlight pairs, the one edit step
// every change goes through, entity undo records and the edit commands.
#include "edit/entedit.h"

#include <cmath>
#include <cstring>

#include "edit/editmode.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "game/life.h"
#include "game/players.h"
#include "models/model.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "script/script.h"
#include "shared/channel.h"
#include "world/worldops.h"

// Creates, changes, copies and restores map entities, with the selection, focus and undo flags
// shared as globals. Commands mostly go through editselection, which picks the targets, records
// undo once and runs the change on each target inside an edit step. Undo must be recorded before
// the change, since a record is a snapshot of the selected slots. Deleted entities keep their slot
// with type entnone, and the allocator fills such slots again, so indices stay stable.
growarray<int> selectedents;
int hoverent = -1, hoverentface = -1, focusedent = -1;
// While set, the next recordentundo makes a step. Recording clears it, so further edits share that
// step until it is set again.
bool entundopending = true;
// entundohover is the hovered entity at the last recording, and entreusefloor is the first slot
// the local allocator may reuse.
int entundohover = -1, entdragstate = 0, entloopdepth = 0, entreusefloor = 0;

VARF(entediting, 0, 0, 1, {
    if(entediting) return;
    selectedents.shrink(0);
    hoverent = focusedent = -1;
});
VAR(attachradius, 1, 100, 1000);
VAR(entdrop, 0, 2, 3);
VAR(entitysurf, 0, 0, 1);

namespace
{
    // Copied entities, positions relative to the selection corner then.
    growarray<storedent> entclipboard;
    // The grid at copy time, from which entpaste derives its scale.
    int entclipgrid = 8;

    // The commands that test edit mode: its error outside it, and nothing
    // while entity editing is off.
    bool entityeditblocked()
    {
        // Passing true for view means a cube selection out of sight does not stop entity commands.
        if(editblocked(true)) return true;
        return !entediting;
    }

    vec3f playerpos() { return game::localgameplayer ? game::localgameplayer->pos : vec3f(0, 0, 0); }

    // Clears both ends of the link; the partner's pointer has to go first, while it can still be
    // reached.
    void detach(worldent &e)
    {
        if(!e.attached) return;
        e.attached->attached = nullptr;
        e.attached = nullptr;
    }

    // Every selected entity in order, or only the focused one inside an
    // entity loop.
    template<class F> void editloop(F change)
    {
        // Inside a loop a command touches just the focused entity, so a script body applies its
        // commands to one entity at a time.
        if(entloopdepth > 0)
        {
            if(focusedent >= 0) entityeditstep(focusedent, change);
            return;
        }
        entloopdepth++;
        int focused = focusedent;
        // The length is read again on each pass because a change may alter the selection.
        for(int k = 0; k < selectedents.length; k++)
        {
            focusedent = selectedents[k];
            entityeditstep(focusedent, change);
        }
        focusedent = focused;
        entloopdepth--;
    }

    // The way a command reaches its entities: the selection, or with hover
    // the hovered entity while nothing is selected; undo recorded first.
    template<class L> void selectionedit(bool undo, bool hover, L loop)
    {
        // The hovered entity is selected only for the duration of the command. Repeated edits of
        // the same hovered entity share one undo step, since the flag is raised only when it
        // differs from the one last recorded.
        bool borrowed = hover && selectedents.empty() && hoverent >= 0;
        if(borrowed)
        {
            selectent(hoverent);
            entundopending = hoverent != entundohover;
        }
        if(undo) recordentundo();
        loop();
        // Popped only if it is still last, as the loop may have changed the selection.
        if(borrowed && selectedents.length && selectedents.last() == hoverent) selectedents.pop();
    }

    template<class F> void editselection(bool undo, bool hover, F change)
    {
        selectionedit(undo, hover, [&] { editloop(change); });
    }

    void setattrs(worldent &e, int a1, int a2, int a3, int a4, int a5)
    {
        e.attr1 = short(a1);
        e.attr2 = short(a2);
        e.attr3 = short(a3);
        e.attr4 = short(a4);
        e.attr5 = short(a5);
    }

    // k must be 0 to 4; entattr checks this before calling.
    short &attrof(worldent &e, int k)
    {
        short *a[5] = {&e.attr1, &e.attr2, &e.attr3, &e.attr4, &e.attr5};
        return *a[k];
    }
}

// ---------------------------------------------------------------------------
// The allocator and placement

worldent *allocentity(bool local, const vec3f &o, int type, int a1, int a2, int a3, int a4, int a5, int &idx)
{
    // A local call picks the first empty slot from entreusefloor on, or appends, and returns the
    // index in idx. Otherwise idx is given by the caller and the list is padded with empty
    // entities up to it: with 5 entities and idx 8, slots 5 to 7 are padded and 8 is appended
    // below.
    if(local)
    {
        idx = -1;
        for(int i = maximum(entreusefloor, 0); i < worldents.length; i++)
            if(worldents[i]->type == entnone)
            {
                idx = i;
                break;
            }
        if(idx < 0 && worldents.length >= maxentities)
        {
            coninfo("too many entities");
            return nullptr;
        }
    }
    else
    {
        if(idx < 0 || idx >= maxentities) return nullptr;
        while(worldents.length < idx) worldents.add(new worldent());
    }
    worldent *e;
    if(worldents.inrange(idx))
    {
        // The slot is reused in place: pointers to it (a partner's) stay valid.
        unlinkent(idx);
        // The partner is released before the slot is overwritten; otherwise it would go on
        // pointing at an unrelated entity.
        e = worldents[idx];
        detach(*e);
        *e = worldent();
    }
    else
    {
        idx = worldents.length;
        worldents.add(new worldent());
        e = worldents[idx];
    }
    e->o = o;
    e->type = uchar(type);
    setattrs(*e, a1, a2, a3, a4, a5);
    if(local)
    {
        // These types keep their yaw in attr1, so the given values move up by one and a5 is
        // dropped. A map model created with first value 3 gets 3 in attr2, the index dropentbymode
        // loads.
        if(type == entmapmodel || type == entplayerstart)
        {
            setattrs(*e, 0, a1, a2, a3, a4);
            float yaw = curcamera ? curcamera->yaw : game::localgameplayer ? game::localgameplayer->yaw : 0;
            e->attr1 = short(int(yaw));
        }
        game::fixentity(*e);
    }
    return e;
}

int lookupenttype(const char *name)
{
    // The list of names ends at the first empty one. Callers take a result of 0 as failure and
    // change nothing.
    for(int i = 0; i < maxenttypes; i++)
    {
        const char *n = enttypename(i);
        if(!*n) break;
        if(!strcmp(n, name)) return i;
    }
    conprintf(conmsgerror, "unknown entity type \"%s\"", name);
    return 0;
}

bool dropentbymode(worldent &e)
{
    vec3f radius(4, 4, game::dropheight(e));
    if(e.type == entmapmodel)
    {
        // Adding the centre's offset to the half extents leaves room for a model whose box is not
        // centred on its origin.
        radius.z = 0;
        if(model *m = loadmodel(nullptr, e.attr2))
        {
            vec3f c, r;
            m->boundbox(c, r);
            rotateboxyaw(c, r, e.attr1);
            radius.x = r.x + std::fabs(c.x);
            radius.y = r.y + std::fabs(c.y);
        }
    }
    // Mode 0 leaves the position alone, 1 settles everything but lights and spotlights, 2 places
    // the entity on the selected face, and 3 does that and then settles it.
    switch(entdrop)
    {
        case 1:
            if(e.type != entlight && e.type != entspotlight) entsettle(e);
            break;
        case 2:
        case 3:
        {
            const editsel &s = cursel;
            int d = s.orient >> 1, side = s.orient & 1, half = s.grid / 2, cx = 0, cy = 0;
            // A face part of one half step each way moves the point from the face's centre to a
            // corner: at grid 16, half + cx is 0 or 16 instead of 8.
            if(s.facexsize == 1 && s.faceysize == 1)
            {
                cx = (s.facex ? 1 : -1) * half;
                cy = (s.facey ? 1 : -1) * half;
            }
            e.o = vec3f(s.origin);
            e.o[rowaxis[d]] += half + cx;
            e.o[colaxis[d]] += half + cy;
            // The upper side adds the cube's edge as well as the radius. With orient 5 and grid
            // 16, z becomes the origin's z + 16 + radius.z, and x and y get 8 each.
            if(side) e.o[d] += s.grid + radius[d];
            else e.o[d] -= radius[d];
            if(entdrop == 3) entsettle(e);
            break;
        }
    }
    return true;
}

void linkspotlight(worldent &e)
{
    if(e.type != entspotlight) return;
    // Detached first, so that the light it held counts as free and can be chosen again.
    detach(e);
    worldent *nearest = nullptr;
    float best = 0;
    for(worldent *l : worldents)
    {
        if(l->type != entlight || l->attached) continue;
        float d = l->o.dist(e.o);
        if(!nearest || d < best)
        {
            nearest = l;
            best = d;
        }
    }
    // A light exactly at attachradius still links. With none in reach the spotlight stays
    // unlinked, even if it had a partner before.
    if(!nearest || best > attachradius) return;
    e.attached = nearest;
    nearest->attached = &e;
}

void linkspotlights()
{
    // Goes by index, so of two unlinked spotlights closest to the same free light the earlier one
    // gets it.
    for(worldent *e : worldents) if(e->type == entspotlight) linkspotlight(*e);
}

// ---------------------------------------------------------------------------
// The edit step

int beginentityedit(int n)
{
    // Unlinked while the entity still has its old position and type. The old type is returned for
    // endentityedit to compare with.
    unlinkent(n);
    return worldents[n]->type;
}

void endentityedit(int n, int oldtype)
{
    worldent &e = *worldents[n];
    // Far positions would overflow the edit message's coordinates.
    clampentposition(e.o);
    // A changed type ends the old partnership, whichever end this entity was. An emptied slot is
    // not linked again, but its edit is still sent below.
    if(e.type != oldtype) detach(e);
    if(e.type != entnone)
    {
        relinkent(n);
        if(e.type != oldtype) linkspotlight(e);
    }
    game::sendentedit(n, true);
}

// ---------------------------------------------------------------------------
// Entity undo

void recordentundo()
{
    if(!entundopending) return;
    // Cleared even when nothing is selected and no step results.
    entundopending = false;
    entundohover = hoverent;
    if(undoentry *e = makeentundoentry()) pushundoentry(e);
}

// Snapshots the selected slots in selection order, or returns null when none are selected. An
// index outside the list gets a default record.
undoentry *makeentundoentry()
{
    if(selectedents.empty()) return nullptr;
    undoentry *u = new undoentry;
    u->numents = selectedents.length;
    u->ents = new entundorecord[size_t(u->numents)];
    for(int k = 0; k < u->numents; k++)
    {
        int i = selectedents[k];
        u->ents[k].index = i;
        u->ents[k].saved = worldents.inrange(i) ? static_cast<const storedent &>(*worldents[i]) : storedent();
    }
    return u;
}

// Must run before restoreentrecords, as it captures the present state that a redo needs. Entities
// the restore will empty then leave the selection: undoing a newent keeps the full entity in the
// inverse and ends with it unselected.
undoentry *invertentundo(const undoentry &e)
{
    selectedents.shrink(0);
    for(int k = 0; k < e.numents; k++) selectent(e.ents[k].index);
    undoentry *inverse = makeentundoentry();
    for(int k = 0; k < e.numents; k++)
        if(e.ents[k].saved.type == entnone) selectedents.removevalue(e.ents[k].index);
    return inverse;
}

void restoreentrecords(const undoentry &e)
{
    for(int k = 0; k < e.numents; k++)
    {
        const entundorecord &r = e.ents[k];
        if(!worldents.inrange(r.index)) continue;
        focusedent = r.index;
        // Only the storedent part is replaced; the rest of the worldent stays, and the edit step
        // deals with links.
        entityeditstep(r.index, [&](worldent &w) { static_cast<storedent &>(w) = r.saved; });
    }
}

void applyentrecord(int index, const storedent &record)
{
    // Bad indices and unknown types are dropped here, before the list is extended to include the
    // index.
    if(index < 0 || index >= maxentities || record.type >= maxenttypes) return;
    while(worldents.length <= index) worldents.add(new worldent());
    focusedent = index;
    entityeditstep(index, [&](worldent &w) { static_cast<storedent &>(w) = record; });
}

// ---------------------------------------------------------------------------
// Commands

void newentity(const char *type, int a1, int a2, int a3, int a4, int a5)
{
    if(entityeditblocked()) return;
    int t = lookupenttype(type);
    if(!t) return;
    int idx = -1;
    worldent *e = allocentity(true, playerpos(), t, a1, a2, a3, a4, a5, idx);
    if(!e) return;
    dropentbymode(*e);
    // Recorded as the empty slot it was, so that undo frees it again.
    e->type = entnone;
    toggleselectedent(idx);
    recordentundo();
    focusedent = idx;
    // Setting the type inside the step makes it a change from entnone, so endentityedit links the
    // entity, finds a light for a spotlight and sends it.
    entityeditstep(idx, [&](worldent &w) { w.type = uchar(t); });
}
ICOMMAND(newent, "siiiii", (char *type, int *a1, int *a2, int *a3, int *a4, int *a5),
         newentity(type, *a1, *a2, *a3, *a4, *a5));

ICOMMAND(entset, "siiiii", (char *type, int *a1, int *a2, int *a3, int *a4, int *a5), {
    if(entityeditblocked()) return;
    int t = lookupenttype(type);
    if(!t) return;
    editselection(true, true, [&](worldent &e) {
        e.type = uchar(t);
        setattrs(e, *a1, *a2, *a3, *a4, *a5);
    });
});

// With a value it sets the attribute on the targets; without one it returns the focused entity's,
// which inside entloop is the current one.
ICOMMAND(entattr, "iiN", (int *attr, int *value, int *numargs), {
    int k = *attr;
    if(k < 0 || k > 4) return;
    if(*numargs >= 2)
    {
        editselection(true, true, [&](worldent &e) { attrof(e, k) = short(*value); });
        return;
    }
    if(worldents.inrange(focusedent)) returnint(attrof(*worldents[focusedent], k));
});

ICOMMAND(enttype, "sN", (char *type, int *numargs), {
    if(*numargs >= 1)
    {
        // An unknown name gives 0 and leaves the entities as they are.
        int t = lookupenttype(type);
        if(t) editselection(true, true, [&](worldent &e) { e.type = uchar(t); });
        return;
    }
    if(worldents.inrange(focusedent)) returncopy(enttypename(worldents[focusedent]->type));
});

// Emptying the type keeps the slot, so other entities' indices do not shift. The selection is then
// cleared, as it would name empty slots.
ICOMMAND(delent, "", (), {
    if(entityeditblocked()) return;
    editselection(true, true, [](worldent &e) { e.type = entnone; });
    selectedents.shrink(0);
});

ICOMMAND(dropent, "", (), {
    if(entityeditblocked()) return;
    editselection(true, true, [](worldent &e) { dropentbymode(e); });
});

ICOMMAND(attachent, "", (), {
    if(entityeditblocked()) return;
    editselection(true, true, [](worldent &e) { linkspotlight(e); });
});

// Pushes along the axis of the hovered face, with the sign set by its side: at grid 8 and dir 1,
// face 4 moves z by 8 and face 5 by -8. Undo is recorded only while entdragstate is 0.
ICOMMAND(entpush, "i", (int *dir), {
    if(entityeditblocked()) return;
    // No face picked yet: no axis to push along.
    if(hoverentface < 0 || hoverentface > 5) return;
    int d = hoverentface >> 1;
    int amount = (hoverentface & 1 ? -*dir : *dir) * cursel.grid;
    editselection(entdragstate == 0, true, [&](worldent &e) { e.o[d] += amount; });
    gameplayer *p = game::localgameplayer;
    if(entitysurf == 1 && p)
    {
        // The player moves by the same amount as the entities, and the other position fields are
        // set to match.
        p->pos[d] += amount;
        p->simpos = p->pos;
        p->interpoffset = vec3f(0, 0, 0);
    }
});

// Mirrors positions about the middle of the selection along its depth axis: with the middle at 16,
// 10 becomes 10 + 12 = 22.
ICOMMAND(entflip, "", (), {
    if(entityeditblocked()) return;
    int d = cursel.orient >> 1;
    int mid = cursel.origin[d] + cursel.size[d] * cursel.grid / 2;
    editselection(true, false, [&](worldent &e) { e.o[d] -= (e.o[d] - mid) * 2; });
});

ICOMMAND(entrotate, "i", (int *dir), {
    if(entityeditblocked()) return;
    int d = cursel.orient >> 1, side = cursel.orient & 1, r = rowaxis[d], c = colaxis[d];
    int dd = (*dir < 0 ? 1 : 0) == side ? r : c;
    int mid = cursel.origin[dd] + cursel.size[dd] * cursel.grid / 2;
    vec3f origin(cursel.origin);
    editselection(true, false, [&](worldent &e) {
        // A quarter turn is a mirror along one face axis followed by a swap of both. With orient
        // 5, dir 1 and one cube of 16 at the origin, (2, 3) mirrors in y to (2, 13) and swaps to
        // (13, 2).
        e.o[dd] -= (e.o[dd] - mid) * 2;
        vec3f p = e.o - origin;
        std::swap(p[r], p[c]);
        e.o = p + origin;
    });
});

ICOMMAND(entcopy, "", (), {
    if(entityeditblocked()) return;
    entclipgrid = cursel.grid;
    entclipboard.shrink(0);
    for(int i : selectedents)
    {
        // Stale indices are skipped, so the clipboard may hold fewer entities than were selected.
        if(!worldents.inrange(i)) continue;
        storedent &s = *entclipboard.add(*worldents[i]);
        s.o -= vec3f(cursel.origin);
    }
});

ICOMMAND(entpaste, "", (), {
    if(entityeditblocked() || entclipboard.empty()) return;
    selectedents.shrink(0);
    float m = float(cursel.grid) / entclipgrid;
    // The type of each pasted entity, in selection order (records without
    // a slot are skipped in both).
    growarray<uchar> types;
    for(const storedent &s : entclipboard)
    {
        int idx = -1;
        // Offsets scale with the grid: copied at 8 and pasted at 16, an offset of 4 becomes 8.
        vec3f o = s.o * m + vec3f(cursel.origin);
        // Allocated without a type, so that the attributes are not shifted for map models and
        // player starts, and the undo step records empty slots.
        if(!allocentity(true, o, entnone, s.attr1, s.attr2, s.attr3, s.attr4, s.attr5, idx)) continue;
        selectent(idx);
        types.add(s.type);
        // The new slot is still of type entnone and would be found again for the next record, so
        // the search must start after it.
        entreusefloor = maximum(entreusefloor, idx + 1);
    }
    entreusefloor = 0;
    recordentundo();
    selectionedit(false, false, [&] {
        int focused = focusedent;
        // Types are filled in only after the undo step is recorded, each through its own edit
        // step, which links and sends the finished entity.
        for(int k = 0; k < selectedents.length && k < types.length; k++)
        {
            focusedent = selectedents[k];
            entityeditstep(focusedent, [&](worldent &e) { e.type = types[k]; });
        }
        focusedent = focused;
    });
});

// Runs the body once for each selected entity, or for the hovered one if none is selected. It
// records no undo itself; the first command in the body that does saves the whole selection.
ICOMMAND(entloop, "e", (codeword *body), {
    if(entityeditblocked()) return;
    selectionedit(false, true, [&] {
        // Raised so that edit commands in the body reach only the focused entity instead of
        // looping over the selection again.
        entloopdepth++;
        int focused = focusedent;
        for(int k = 0; k < selectedents.length; k++)
        {
            focusedent = selectedents[k];
            entityeditstep(focusedent, [&](worldent &) { runcodeint(body); });
        }
        focusedent = focused;
        entloopdepth--;
    });
});
