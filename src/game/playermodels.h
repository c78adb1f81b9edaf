// Drawing players: the five player models and the one a player is drawn
// with, its team colour, animations and attachments; the first-person gun
// and its walking sway; and the bodies of the dead, kept as ragdoll corpses
// that fade out.
//
// A player model row names model folders under "packages/models/": a plain
// model, a blue and a red team model, a folder of first-person guns, a
// powerup and three armour models. Team 0 draws the plain model, 1 the blue
// and 2 the red one. Everything here queues models through the models'
// `rendermodel`; what it hands over (name, animation, place, attachments,
// fade) is decided here, how it looks is the models' business.
//
// A corpse is a copy of a dead player's record made when the player is about
// to be reset for a new life: it takes over the ragdoll, so the body keeps
// falling while the player lives on, and it owns nothing else of the player
// (no copy buffer, bot mind or sound channel). Its `lastupdate` holds the
// game time from which it counts towards its removal.
//
// Main thread only.
#pragma once

#include "shared/containers.h"
#include "shared/strings.h"
#include "shared/vec.h"

struct dynent;
struct gameplayer;

struct playermodelrow
{
    const char *model, *bluemodel, *redmodel;
    const char *hudguns;   // folder of the first-person guns
    const char *vwep;      // weapon model folder replacing the guns' own; null in every row
    const char *powerup;
    const char *armour[3]; // by armour type: blue, green, yellow
    const char *icon, *blueicon, *redicon;
    int ragdoll;           // the model may fall as a ragdoll
};

namespace game
{
    enum { numplayermodels = 5 };
    extern const playermodelrow playermodeltable[numplayermodels];

    // Settings: the local player's model (its change handler is
    // playermodelchanged), everybody drawn with it, ragdolls and corpse life,
    // hiding the dead, team colours outside team modes, and the test
    // switches for the powerup, the armour and a forced team model.
    extern int playermodel, forceplayermodels, ragdoll, ragdollmillis, ragdollfade, hidedead, teamskins;
    extern int testquad, testarmour, testteam;

    // The row d is drawn with: the local choice for the local player or with
    // forceplayermodels, else d's own, falling back to the local choice
    // outside the table.
    const playermodelrow *playermodelfor(const gameplayer &d);
    // The icon of the row d is drawn with (under "packages/icons/"): team 0
    // the plain icon, 1 the blue one, 2 the red one.
    const char *playermodelicon(const gameplayer &d, int team);
    // Queues one player, corpse or preview body: team 0 plain, 1 blue, 2 red;
    // fade 1 opaque. In the main pass d's muzzle is asked for.
    void renderplayer(gameplayer &d, const playermodelrow *row, int team, float fade, bool mainpass);
    // The local model changed: bodies drawn with the old one lose their
    // ragdolls, which belong to a skeleton.
    void playermodelchanged();

    // Winners of the intermission, filled by the scene pass before players
    // are drawn: their bodies play the win animation, all others lose.
    bool leadsintermission(const gameplayer &d);

    // Corpses, owned, in the order they were made.
    extern growarray<gameplayer *> ragdollcorpses;
    // Keeps d's ragdoll as a corpse when there is one worth keeping; d loses
    // its ragdoll. Called before d's record is reset for a new life.
    void saveragdoll(gameplayer &d);
    // Once a frame: corpses past their time go, the others fall on.
    void updatecorpses();
    // At a game start: every corpse goes.
    void clearcorpses();
    // 1 while a corpse is fully shown, falling to 0 over `ragdollfade` ms at
    // the end of its life.
    float corpsefade(const gameplayer &corpse);
    // A player's own ragdoll while it lies dead: whether it has one, letting
    // it fall on, and dropping it.
    bool hasragdoll(const gameplayer *d);
    void moveragdoll(gameplayer *d);
    void deleteragdoll(gameplayer *d);

    // The first-person gun: drawn, swaying, team coloured; its folder
    // overriding the model's own; the fist as a chainsaw (also its sounds);
    // drawn unturned for tests.
    extern int hudgun, hudgunsway, teamhudguns, chainsawhudgun, testhudgun;
    extern float swaystep, swayside, swayup;
    extern char *hudgunsdir;
    // The walking sway: where in the cycle, how fast, how much of it is
    // left in the air, and the gun's lag behind the body's velocity.
    extern float swaydist, swayspeed, swayfade;
    extern vec3f swaydir;
    // The body of the first-person chainsaw, so that its loop keeps its own
    // animation state.
    extern dynent *hudgundynent;
    // The viewed player's first-person gun; from the renderer's HUD model
    // pass.
    void renderhudgun();
    // One first-person gun model of d with the animation, its speed (ms per
    // frame, with the speed flag) and base time.
    void drawhudgunmodel(gameplayer &d, int anim, float speed, int basetime);
    // Once a frame from the frame update: the sway follows the viewed player.
    void updatesway(int millis);
    // The name of gun's first-person model for d: the folder, the gun's model
    // folder and the team colour, into buf.
    const char *hudgunname(const gameplayer &d, int gun, fixedstring &buf);
}
