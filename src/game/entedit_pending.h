// The game client's side of an entity edit.
//
// pending: the game client (map-model triggers, entity edit messages)
// replaces this interim header and its placeholder.
#pragma once

namespace game
{
    // Refreshes an entity's derived trigger state after an edit (clearing
    // flag bits 0x1..0x8 on entities without a trigger); with send, tells the
    // server.
    void sendentedit(int i, bool send);
}
