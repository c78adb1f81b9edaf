// pending: until the edit messages are handled they are read past by the
// size table, and any variable-size one ends the buffer; no clipboard is
// sent.
#include "game/messages_pending.h"

#include "game/gamemessages.h"
#include "net/messages.h"
#include "shared/packing.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING bool handleeditmessage(int type, messagecontext &c, bytebuf &p)
    {
        (void)c;
        int size = server::messagesize(type);
        if(size <= 0) return false;
        for(int i = 1; i < size; i++) p.unpackint();
        return true;
    }

    PENDING int clipboardunsent = -1;
}
