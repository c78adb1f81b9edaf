// What the game messages ask of the game client's other parts: corpses
// and bots.
//
// pending: the corpses and bots replace this
// interim header and its placeholders.
#pragma once

struct gameplayer;

namespace game
{
    // A dying player's ragdoll stays as a corpse before the record is reset.
    void saveragdoll(gameplayer &d);
    // A bot this client runs starts a new life; an item appeared.
    void botonspawn(gameplayer *d);
    void botnoteitem(int ent);
}
