// pending: the chat commands choose a chat line's name colour; until they
// exist it is the team-coloured display name. Weak so that the real
// definitions take precedence.
#include "game/chat_pending.h"

#include "game/players.h"
#include "physics/physics.h"

namespace game
{
    __attribute__((weak)) const char *chatname(dynent *d) { return d ? teamcolorname(static_cast<gameplayer *>(d)) : "unnamed"; }
    __attribute__((weak)) bool localspectator() { return localgameplayer && localgameplayer->state == statespectator; }
}
