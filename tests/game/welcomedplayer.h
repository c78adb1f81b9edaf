// The local player as a joined game has it: created, the server's welcome
// read, client 0, and a fresh life in progress.
#pragma once

#include "game/players.h"
#include "game/session.h"
#include "net/messages.h"
#include "physics/physics.h"
#include "shared/packing.h"

inline gameplayer *welcomedlocalplayer()
{
    game::createlocalplayer();
    gameplayer *me = game::localgameplayer;
    uchar welcome = msgwelcome;
    bytebuf w(&welcome, 1);
    game::handlemessages(-1, nullptr, w);
    me->clientnum = 0;
    me->reset();
    me->state = statealive;
    return me;
}
