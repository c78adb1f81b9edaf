// The server's bot list as the client records look bots up.
//
// pending: the bot manager replaces this interim header and its placeholder;
// until then there are no bots.
#pragma once

namespace server
{
    struct servplayer;

    // The bot in slot `index` of the bot list (client number 128 + index), or
    // null for an empty slot or an index beyond the list.
    servplayer *botbyindex(int index);
}
