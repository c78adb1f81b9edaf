// What the per-frame game update and a game start ask of the bots.
//
// pending: the bots replace this interim header and its placeholders.
#pragma once

struct gameplayer;

namespace game
{
    // Each frame, in the update's order.
    void updatebots();

    // A bot's mind after its death.
    void restartbotmind(gameplayer *d);
}
