// What the per-frame game update and a game start ask of the game client's
// other parts: remote players, bots, corpses, and the HUD state a new game
// clears.
//
// pending: those parts of the game client (and the bots) replace this
// interim header and its placeholders.
#pragma once

struct gameplayer;
struct dynent;

namespace game
{
    // Each frame, in the update's order.
    void moveremoteplayers();
    void updatebots();
    // Waypoint trails: dropped when bots play or `dropwaypoints` is on.
    extern int dropwaypoints;
    void trailwaypoints(gameplayer *d);
    void rebuildwaypointcacheifdue();
    void updatecorpses();
    // The local player's ragdoll: whether it has one, advancing it, deleting it.
    bool hasragdoll(const gameplayer *d);
    void moveragdoll(gameplayer *d);
    void deleteragdoll(gameplayer *d);
    void updatesway(gameplayer *viewed);

    // A new game: corpses go; the last hit forgotten.
    void clearcorpses();
    // The player model the local player asks for (setting).
    extern int playermodel;

    // A bot's mind after its death.
    void restartbotmind(gameplayer *d);
}
