// Entering and leaving edit mode, and the edit check every command makes.
#include "edit/editmode.h"

#include "edit/blendbrush.h"
#include "edit/entedit.h"
#include "edit/selection.h"
#include "game/editing.h"
#include "game/life.h"
#include "game/monsters.h"
#include "game/movables.h"
#include "game/players.h"
#include "game/projectiles.h"
#include "game/tables.h"
#include "lighting/light.h"
#include "lighting/maplighting.h"
#include "net/client.h"
#include "render/occlusion.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shell/input.h"
#include "world/worldops.h"

// Turns edit mode on and off for the local player and tells commands whether they may act now. A
// toggle passes the permission checks unless forced, swaps the player's state with the one kept in
// editstate, then clears selection, painting and entity drag state in both directions. Commands
// call editblocked first and stop when it returns true.
bool editmode = false;

// Mirrors edit mode for scripts.
VARFULL(editing, "editing", identreadonly, 1, 0, 0, nullptr);
VARP(editinview, 0, 1, 1);
VAR(nompedit, 0, 1, 1);

// The owner bit of edit mode's key repeat.
static const int editrepeatbit = 0x4;

void switcheditmode(bool force)
{
    gameplayer *d = game::localgameplayer;
    if(!d) return;
    if(!force)
    {
        if(!checkconnected(false, true)) return;
        // Any state but these three refuses an unforced toggle.
        if(d->state != statealive && d->state != statedead && d->state != stateediting) return;
        if(!game::mayedit()) return;
    }
    editmode = !editmode;
    if(!editmode)
    {
        d->state = d->editstate;
        // The stored position is the eye; the spot search wants the feet.
        d->pos.z -= d->eyeheight;
        findfreespot(d, false);
    }
    else
    {
        if(activemodeflags() & modeflagclassicsp)
        {
            game::resetmovables();
            game::resetmonsters();
            game::resettriggers();
        }
        game::clearprojectiles();
        game::clearbouncers();
        // Saved before the next line overwrites it, because leaving restores state from editstate.
        d->editstate = d->state;
        d->state = stateediting;
    }
    cancelsel();
    stopblendpaint();
    keyrepeat(editmode, editrepeatbit);
    editing = entediting = editmode ? 1 : 0;
    if(!entediting) hoverent = focusedent = -1;
    entdragstate = 0;
    if(fullbright)
    {
        applylightmaps();
        updateentitylighting();
    }
    if(!force) game::edittoggled();
}
static void edittoggle() { switcheditmode(false); }
COMMAND(edittoggle, "");

bool editblocked(bool view, bool msg)
{
    if(!editmode)
    {
        if(msg) conprintf(conmsgerror, "operation only allowed in edit mode");
        return true;
    }
    // Selected entities may lie away from cursel, so the view test is skipped for them.
    if(view || selectedents.length) return false;
    vec3f half = vec3f(cursel.size) * (cursel.grid / 2.0f);
    vec3f centre = vec3f(cursel.origin) + half;
    // The largest half extent is the radius: size (2, 2, 1) at grid 8 gives half (8, 8, 4) and
    // radius 8.
    float radius = maximum(half.x, maximum(half.y, half.z));
    if(isvisiblesphere(radius, centre) != frustumoutside || !editinview) return false;
    if(msg) conprintf(conmsgerror, "selection not in view");
    return true;
}
