// The game server's client record and match state as far as built code reads
// them.
//
// pending: the game server (client records, map changes) replaces this
// interim header and its placeholder; only the fields read so far are here.
#pragma once

#include "shared/strings.h"

namespace server
{
    struct servplayer
    {
        fixedstring team = "";      // team name, at most 4 characters
        bool joined = false;        // the connect was accepted
        bool islocal = false;       // the in-process local client
        int pendingrefusal = 0;     // refusal reason held while an authentication at connect runs
        int floodcount = 0;         // counted messages since the last world-state gathering
    };

    // The mode being played on the server.
    extern int gamemode;
}
