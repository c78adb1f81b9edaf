// The game's share of every scene pass, the GUI's player preview, and the
// models and sounds loaded before a map starts.
//
// The renderer calls the scene pass for its main view and for its other
// passes (water reflection and refraction, shadow map); the pass queues the
// players with their floating name labels, the corpses, the local player
// when it is seen from outside, monsters, movables, the map's item and
// teleport models, bouncers and projectiles and the mode's objects, then
// draws the queued model batches. Main thread only.
#pragma once

struct worldent;

namespace game
{
    // One scene pass; the main pass (the frame's own view) also asks for the
    // bots' overlay and the players' muzzle positions.
    void rendergamescene(bool mainpass);
    // The turning player model of the GUI's preview, inside the camera the
    // preview set up: model row 0..4 (others draw nothing), team 0 plain,
    // 1 blue, 2 red, gun 0..6.
    void renderplayerpreview(int model, int team, int weapon);
    // The spawn-weight overlay (`dbgspawns`): each player start's weight for
    // the local player and its share of the sum, for one frame.
    extern int dbgspawns;
    void renderspawnweights();

    // Before a map's models load (from the map reader): the first-person and
    // weapon models, the shot models, the player models, the game sounds, the
    // entities' models and sounds and, in single player, the monsters'.
    void preloadassets();
    void preloadhudguns();
    void preloadplayermodels();
    void preloadsounds();

    // The map's item, teleport, carrot and respawn-point models: each drawn,
    // and all queued for loading before the map starts.
    void renderentities();
    void preloadentities();
    // The model an entity is drawn with; null for none.
    const char *entitymodel(const worldent &e);
}
