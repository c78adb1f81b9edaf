// pending: the game client's "name" command (which also filters the name and
// tells the server) replaces this placeholder. Until then it keeps the name,
// so that the "name" line of "config.cfg" reads back as it was written.
#include "game/players.h"
#include "script/script.h"

ICOMMAND(name, "s", (char *text), if(game::localgameplayer) copybounded(game::localgameplayer->name, text));
