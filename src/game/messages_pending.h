// The message handler's parts still to come: the edit messages and the
// received files.
//
// pending: the cooperative-editing and file-transfer parts of the game
// client replace this interim header and its placeholders.
#pragma once

struct bytebuf;

namespace game
{
    struct messagecontext;

    // One edit message (its type already read); false ends the buffer.
    bool handleeditmessage(int type, messagecontext &c, bytebuf &p);
}
