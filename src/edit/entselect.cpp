// The entity selection: the cursor's entity, the commands that select,
// query and visit entities, and dragging the selection with the mouse.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "edit/editmode.h"
#include "edit/entedit.h"
#include "edit/selection.h"
#include "effects/emitters.h"
#include "game/players.h"
#include "render/camera.h"
#include "script/script.h"
#include "shared/strings.h"

VAR(entselsnap, 0, 0, 1);
VAR(entmovingshadow, 0, 1, 1);
VAR(showentradius, 0, 1, 1);
VAR(entautoviewdist, 0, 25, 100);

namespace
{
    // The grab point of a drag relative to the dragged entity.
    vec3f draghandle(0, 0, 0);

    vec3f playerpos() { return game::localgameplayer ? game::localgameplayer->pos : vec3f(0, 0, 0); }

    bool isselected(int i) { return selectedents.find(i) >= 0; }

    // Lowers a running drag to armed, so that the next step grabs afresh.
    void rearmdrag()
    {
        // The grab point is relative to the last selected entity, so a newly added one would jump
        // if the old handle were kept. State 0 is left alone: adding to the selection does not
        // start a drag.
        if(entdragstate == 2) entdragstate = 1;
    }
}

bool sethoverent(int ent, int orient)
{
    if(editblocked(true)) return false;
    if(!entediting) return false;
    // The face is stored even when no entity was hit; hoverent tells whether it means anything.
    hoverentface = orient;
    hoverent = focusedent = ent;
    if(ent >= 0) return true;
    // With nothing under the cursor, commands that look at focusedent fall back to the last
    // selected entity.
    focusedent = selectedents.empty() ? -1 : selectedents.last();
    hoverent = -1;
    return false;
}

void selectent(int i)
{
    // The last undo entry was made for another selection and does not cover the new member.
    entundopending = true;
    selectedents.add(i);
}

bool toggleselectedent(int i)
{
    entundopending = true;
    int at = selectedents.find(i);
    if(at >= 0)
    {
        selectedents.remove(at);
        return false;
    }
    selectedents.add(i);
    return true;
}

// With grid 8, 13.7 becomes 13 + 4 = 17 and then 16, while 11.9 becomes 15 and then 8. The mask
// works only for a power of two.
float entsnap(float v, int grid) { return float((int(v) + grid / 2) & ~(grid - 1)); }

bool dragselectedents()
{
    if(!entdragstate) return false;
    if(editblocked(true) || !entediting || selectedents.empty()) return true;
    focusedent = selectedents.last();
    if(!worldents.inrange(focusedent) || hoverentface < 0 || hoverentface > 5) return true;
    worldent &e = *worldents[focusedent];
    // The upper bits of the face number are its axis and the lowest bit its side: 5 is axis 2, far
    // side.
    int d = hoverentface >> 1, side = hoverentface & 1;
    vec3f eo, es;
    entbounds(e, eo, es);
    // A view parallel to the face never meets its plane, and the division below would be by zero.
    if(viewdir[d] == 0) return true;
    vec3f o = playerpos();
    float plane = eo[d] + (side ? es[d] : 0);
    // Follows the view ray from the player to the face's plane. From 100 to a plane at 60 with a
    // view component of -0.5 the factor is 80.
    vec3f hit = o + viewdir * ((plane - o[d]) / viewdir[d]);
    // Taken on the first step only. It makes v equal the entity's own position, so an unsnapped
    // grab starts without a jump.
    if(entdragstate == 1) draghandle = hit - e.o;
    vec3f v = hit - draghandle;
    int r = rowaxis[d], c = colaxis[d];
    float tr = entselsnap ? entsnap(v[r], cursel.grid) : v[r];
    float tc = entselsnap ? entsnap(v[c], cursel.grid) : v[c];
    // The offset is worked out for the reference entity alone and applied to the others, so
    // snapping keeps the selection's layout.
    float dr = tr - e.o[r], dc = tc - e.o[c];
    // Must come before the first move, so that the entry holds the positions from before the drag.
    if(entdragstate == 1) recordentundo();
    entdragstate = 2;
    // A still mouse moves nothing and sends nothing.
    if(dr == 0 && dc == 0) return true;
    auto move = [&](worldent &w) {
        w.o[r] += dr;
        w.o[c] += dc;
    };
    // Inside an entloop body only the reference entity moves; otherwise the whole selection does,
    // with focusedent following each edit and put back afterwards.
    if(entloopdepth > 0) entityeditstep(focusedent, move);
    else
    {
        int focused = focusedent;
        for(int k = 0; k < selectedents.length; k++)
        {
            focusedent = selectedents[k];
            entityeditstep(focusedent, move);
        }
        focusedent = focused;
    }
    return true;
}

vec3f entanchorpos()
{
    if(selectedents.length && worldents.inrange(selectedents[0])) return worldents[selectedents[0]]->o;
    if(worldents.inrange(hoverent)) return worldents[hoverent]->o;
    return vec3f(cursel.origin);
}

void formatentity(const worldent &e, char *out, int size)
{
    // A particle entity shows its colours in hex; every other entity, and
    // particle kinds without a form of their own, the plain numbers.
    char particles[260];
    if(e.type == entparticles && describeparticleentity(e, particles))
    {
        copybounded(out, particles, size_t(size));
        return;
    }
    snprintf(out, size_t(size), "%s %d %d %d %d %d", enttypename(e.type), e.attr1, e.attr2, e.attr3, e.attr4, e.attr5);
}

ICOMMAND(entadd, "", (), {
    if(hoverent < 0 || editblocked(true) || !entediting) return;
    if(!isselected(hoverent)) selectent(hoverent);
    rearmdrag();
});

// Returns 1 only when the hovered entity was added. Removing it, or having nothing to toggle, ends
// the drag and returns 0.
ICOMMAND(enttoggle, "", (), {
    if(hoverent >= 0 && !editblocked(true) && entediting && toggleselectedent(hoverent))
    {
        rearmdrag();
        returnint(1);
        return;
    }
    entdragstate = 0;
    returnint(0);
});

// A negative argument only asks for the state and 0 stops the drag. A positive one needs a hovered
// entity: if it is already selected a running drag goes on, otherwise it is selected and the drag
// is armed afresh.
ICOMMAND(entmoving, "b", (int *on), {
    if(*on >= 0)
    {
        if(!*on || hoverent < 0) entdragstate = 0;
        else if(editblocked(true)) entdragstate = 0;
        else if(!entediting) entdragstate = 0;
        else if(isselected(hoverent))
        {
            if(!entdragstate) entdragstate = 1;
        }
        else
        {
            selectent(hoverent);
            entdragstate = 1;
        }
    }
    returnint(entdragstate);
});

// A hovered entity counts as a selection of one. Undo is then armed only if it differs from the
// entity of the last entry, so repeated edits of one entity share an entry.
ICOMMAND(enthavesel, "", (), {
    int n = selectedents.length;
    if(!n && hoverent >= 0)
    {
        entundopending = hoverent != entundohover;
        n = 1;
    }
    returnint(n);
});

// focusedent is set to each candidate before the condition runs, so the condition can query it
// with commands such as entget. Afterwards it stays at the last index, which is -1 in an empty
// list.
ICOMMAND(entselect, "e", (codeword *cond), {
    if(editblocked(true) || !entediting) return;
    for(int i = 0; i < worldents.length; i++)
    {
        if(worldents[i]->type == entnone || isselected(i)) continue;
        focusedent = i;
        if(runcodebool(cond)) selectent(i);
    }
    focusedent = worldents.length - 1;
});

ICOMMAND(insel, "", (), {
    if(worldents.inrange(focusedent)) returnint(insidesel(worldents[focusedent]->o) ? 1 : 0);
});

ICOMMAND(entindex, "", (), returnint(focusedent));

ICOMMAND(entget, "", (), {
    if(!worldents.inrange(focusedent)) return;
    char text[260];
    formatentity(*worldents[focusedent], text, sizeof(text));
    returncopy(text);
});

// Free slots are skipped, and of two entities equally near the lower index wins. The result joins
// the selection and does not replace it.
ICOMMAND(nearestent, "", (), {
    if(editblocked(true) || !entediting) return;
    vec3f p = playerpos();
    int nearest = -1;
    float best = 0;
    for(int i = 0; i < worldents.length; i++)
    {
        if(worldents[i]->type == entnone) continue;
        float d = worldents[i]->o.dist(p);
        if(nearest < 0 || d < best)
        {
            nearest = i;
            best = d;
        }
    }
    if(nearest >= 0 && !isselected(nearest)) selectent(nearest);
});

// Steps through the selection and wraps both ways. With 3 selected, step 1 from position 2 gives 3
// and then 0; step -1 from 0 gives remainder 1 and then 3 - 1 = 2. The player keeps the direction
// from the aim point and is put entautoviewdist away from the entity.
ICOMMAND(entautoview, "i", (int *step), {
    static int counter = 0;
    gameplayer *p = game::localgameplayer;
    if(selectedents.empty() || !p) return;
    vec3f w = p->pos - aimpos;
    float len = w.magnitude();
    // Standing on the aim point: look down at the entity from above.
    w = len > 0 ? w / len : vec3f(0, 0, 1);
    w *= float(entautoviewdist);
    int n = selectedents.length, t = counter + *step;
    counter = std::abs(t) % n;
    if(t < 0 && counter > 0) counter = n - counter;
    focusedent = selectedents[counter];
    if(!worldents.inrange(focusedent)) return;
    p->pos = worldents[focusedent]->o + w;
    p->simpos = p->pos;
    p->interpoffset = vec3f(0, 0, 0);
});
