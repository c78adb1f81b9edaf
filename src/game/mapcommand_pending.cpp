// pending: the mode and map commands replace this placeholder. Until then
// "map" asks for the map in the chosen mode, or coop edit (ffa on a remote
// server) when none is chosen.
#include "game/mapstart_pending.h"
#include "game/session.h"
#include "game/tables.h"
#include "script/script.h"

ICOMMAND(map, "s", (char *name), {
    int mode = validmode(game::nextmode) ? game::nextmode : game::isremote() ? 0 : 1;
    game::changemapclient(name, mode);
});
