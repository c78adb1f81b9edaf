// The message handler's other parts: game state and combat, edits, the
// game modes' messages and received files.
//
// pending: those parts of the game client replace this interim header and
// its placeholders.
#pragma once

struct bytebuf;

namespace game
{
    struct messagecontext;

    // One message of those parts (its type already read). False ends the
    // handling of the rest of the buffer.
    bool handlegamemessage(int type, messagecontext &c, bytebuf &p);
    // A file from the server (channel 2).
    void storereceivedfile(bytebuf &p);
}
