// Rockets, fireballs and grenades as the shots launch them.
//
// pending: the game client's projectiles and bouncing objects replace this
// interim header and its placeholders.
#pragma once

#include "shared/vec.h"

struct gameplayer;

namespace game
{
    // A projectile of a gun from `from` towards `to` at `speed`; local: this
    // client's own, which deals damage when it explodes.
    void addprojectile(const vec3f &from, const vec3f &to, float speed, bool local, int id, gameplayer &owner, int gun);
    // A bouncing object (kind 0 a grenade) thrown towards `to`.
    void addbouncer(const vec3f &from, const vec3f &to, bool local, int id, gameplayer &owner, int kind, int lifetime, int speed);
    // Each frame: the flights of projectiles and bouncing objects.
    void moveprojectiles(int millis);
    void movebouncers(int millis);
}
