// The local player's name and team, chat, and the ignore list.
//
// Names and teams the user gives are filtered before they are kept:
// printable characters only, each colour code dropped with the character
// after it, at most 15 (names) or 4 (teams) characters. Chat goes out
// through the message queue, which sends nothing outside a game; the line
// is shown at once. Main thread only.
#pragma once

struct dynent;

namespace game
{
    // Show chat senders in their team colour (1) or by display name (0).
    extern int teamcolorchat;

    // The name to show before a chat line of that player.
    const char *chatname(dynent *d);

    // Takes the number off the ignore list; says so while the player is
    // still there.
    void unignore(int cn);
}
