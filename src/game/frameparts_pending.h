// What the per-frame game update and a game start ask of the game client's
// other parts: remote players, bots and the HUD state a new game clears.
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
    void updatesway(gameplayer *viewed);

    // A bot's mind after its death.
    void restartbotmind(gameplayer *d);
}
