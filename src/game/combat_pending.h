// What the game messages ask of the game client's other parts: bots.
//
// pending: the bots replace this interim header and its placeholders.
#pragma once

struct gameplayer;

namespace game
{
    // A bot this client runs starts a new life; an item appeared.
    void botonspawn(gameplayer *d);
    void botnoteitem(int ent);
}
