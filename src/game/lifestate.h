// What a player has for one life: health, armour, quad damage, the selected
// gun, its cool-down and the ammunition of every gun.
//
// The same record sits in the client's player records and in the server's
// client records; both reset it, apply pickups and damage and hand out the
// spawn kit of the mode through these operations, so the two sides agree.
#pragma once

#include "game/tables.h"

// Armour types; also the cell of the armour's HUD icon.
enum { armourblue = 0, armourgreen, armouryellow };

struct lifestate
{
    int health, maxhealth;
    int armour, armourtype;
    int quadmillis;       // quad damage time left; 0 none
    int gunselect;
    int gunwait;          // ms after the last shot before the gun may fire again
    int ammo[numguns];

    lifestate() { reset(); }

    // The state at the start of every life: health 100, the pistol, the fist.
    void reset();
    // Applies one pickup of an item type 8..18; other types do nothing.
    void claimitem(int type);
    // Whether a pickup of that type would change anything.
    bool mayclaimitem(int type) const;
    // Armour takes its share of damage, up to what is left; health the rest
    // (and may fall to 0 or below). Returns the health lost.
    int dodamage(int damage);
    // The equipment of the start of a life in a mode; applied after `reset`.
    // The tactics kit draws its guns from the program's random numbers.
    void givespawnkit(int mode);
};
