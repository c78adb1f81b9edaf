// pending: the game client's "name" command (which also filters the name and
// tells the server) replaces this placeholder. Until then it keeps the name,
// so that the "name" line of "config.cfg" reads back as it was written.
#include "game/playername_pending.h"
#include "script/script.h"
#include "shared/strings.h"

namespace
{
    fixedstring playername = "unnamed";
}

namespace game
{
    const char *localplayername() { return playername; }
}

ICOMMAND(name, "s", (char *text), copybounded(playername, text));
