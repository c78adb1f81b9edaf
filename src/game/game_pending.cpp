// pending: the game client replaces these placeholders (local player, frame
// update, map start). They are weak so that a real definition takes
// precedence; until then there is one local player and nothing moves.
#include "game/game_pending.h"

#include "physics/physics.h"

#define PENDING __attribute__((weak))

PENDING int gamespeed = 100;

namespace game
{
    PENDING bool ispaused = false;

    static dynent *player1 = nullptr;

    PENDING void createlocalplayer()
    {
        if(!player1) player1 = new dynent;
    }
    PENDING dynent *dynentbyindex(int index) { return index == 0 ? player1 : nullptr; }
    PENDING void afterconfig() {}
    PENDING void loadstartmap(const char *name) { (void)name; }
    PENDING void frameupdate() {}
    PENDING bool mayedit() { return true; }
    PENDING void sendmapvar(ident *id) { (void)id; }
}
