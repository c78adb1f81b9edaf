// Finding a player from a script argument.
//
// pending: the name and team commands replace this interim header and its
// placeholder.
#pragma once

namespace game
{
    // The client number a script names: a number, or a player's exact name;
    // -1 when it names nobody.
    int parseplayer(const char *arg);
}
