// pending: `switcheditmode` sets this; until editing exists only the toggle
// command switches it on, with the game's permission and notice, keeping
// the player where it stands. Weak so that the real definitions take
// precedence.
#include "edit/editmode_pending.h"

#include "game/editing.h"
#include "game/players.h"
#include "net/client.h"
#include "script/script.h"

#define PENDING __attribute__((weak))

PENDING bool editmode = false;
PENDING void switcheditmode(bool on) { editmode = on; }

PENDING void toggleeditmode()
{
    gameplayer *d = game::localgameplayer;
    if(!d || !checkconnected(false, true)) return;
    if(d->state != statealive && d->state != statedead && d->state != stateediting) return;
    if(!game::mayedit()) return;
    editmode = !editmode;
    if(editmode)
    {
        d->editstate = d->state;
        d->state = stateediting;
    }
    else d->state = d->editstate;
    game::edittoggled();
}
COMMANDN(edittoggle, toggleeditmode, "");
