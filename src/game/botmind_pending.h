// Bot minds as the game's player records own them, the waypoints a mind
// remembers and the bots' overlay.
//
// pending: the bot subsystem replaces this interim header and its placeholders.
#pragma once

struct botmind;

// Frees a bot mind (null does nothing).
void destroybotmind(botmind *b);

// The mind's six most recent waypoints, newest first, which routes avoid;
// null while minds hold none.
int *botrecentwaypoints(botmind *b);

namespace game
{
    // The bots' debugging overlay, first in the main scene pass.
    void renderbotdebug();
}
