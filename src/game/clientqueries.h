// Finding players from what a user types; the script queries about the
// players of the current game (by client number, through `playerbynum`)
// live beside it. Main thread only.
#pragma once

namespace game
{
    // The client number a user's text names: a whole number (the own one, or
    // one within the player table, free or not), else the first player whose
    // name is the text exactly, else the first ignoring case; -1 for nobody.
    int parseplayer(const char *arg);
    // True while the local player spectates (its state is 5): keys then use
    // their spectator actions.
    bool localspectator();
}
