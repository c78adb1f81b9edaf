// Choosing a mode and a map, and the client's side of a map change.
//
// Every request for a new map goes through `changemapclient`: connected to a
// remote server it is a vote; in local play it drives the own server, which
// announces the map to the client like any server does (`changemaplocal`
// then loads it). `mode` only records the wish that the next `map` uses.
// Main thread only.
#pragma once

#include "shared/strings.h"

namespace game
{
    // The current map's name.
    extern fixedstring curmapname;
    // The mode test of `mode` and of an announced map change: refused when
    // the game is multiplayer and the mode is invalid or local-only.
    bool modeallowed(int mode);
    // Asks for the map in the mode (a vote on a remote server).
    void changemapclient(const char *name, int mode);
    // The server announced the map in the mode: load it (or an empty one)
    // and start the game.
    void changemaplocal(const char *name, int mode);
    // The map given on the command line: in the chosen mode, else coop edit
    // locally and ffa remotely.
    void loadstartmap(const char *name);
    // An empty coop-edit map.
    void startcoopedit();
    // Ends the match now (asks a remote server, or one with remote clients).
    void forceintermission();
    // After a map load: the checksum and item list go with the next send.
    void noticemapstart();
    // Seconds left in the match (0 when none or past the limit).
    int secondsremaining();
}
