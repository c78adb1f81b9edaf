// The message handler's parts still to come: the edit messages and the
// clipboard.
//
// pending: the cooperative-editing part of the game client replaces this
// interim header and its placeholders.
#pragma once

struct bytebuf;

namespace game
{
    struct messagecontext;

    // One edit message (its type already read); false ends the buffer.
    bool handleeditmessage(int type, messagecontext &c, bytebuf &p);
    // 0 after a local copy, -1 once the whole clipboard was sent; grows by
    // one with each join or map upload while 0 or more. A paste sends the
    // clipboard first when it is above 0.
    extern int clipboardunsent;
}
