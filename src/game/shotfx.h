// How a shot looks and sounds, for the local player's own shots and for
// the other players' shots the server reports.
// Main thread only.
#pragma once

#include "shared/vec.h"

struct gameplayer;
struct physobj;

namespace game
{
    // Draws and sounds one shot; local: fired here (the rays and bullet
    // holes already exist), else the other players' shot, drawn with rays of
    // its own. prevaction: the shooter's last shot before this one.
    void shoteffects(int gun, const vec3f &from, const vec3f &to, gameplayer &d, bool local, int id, int prevaction);
    // Damage feedback on a body: blood by tenths of the damage, and with
    // `withnumber` the damage rising over it. The attacker is not used.
    void showdamage(int damage, gameplayer *d, gameplayer *attacker, bool withnumber);
    // Where a shot's effects start: the drawn gun's muzzle when known, else
    // a point in front of the body (the gun does not change it).
    vec3f gunorigin(int gun, const vec3f &from, const vec3f &to, gameplayer &d);
    // A bullet hole at `at` facing back to `from`, when decals are on and
    // it is near enough to the camera to be seen.
    void bullethole(const vec3f &from, const vec3f &at, float radius);
    // A decal of a renderer (colour 0xRRGGBB, variant) when decals are on and
    // its centre less its radius lies within `maxdecaldistance` of the camera.
    void decalnearcamera(int type, const vec3f &at, const vec3f &surface, float radius, int colour = 0xFFFFFF, int variant = 0);
    // Hooks of the particle and light systems: particles and lights owned by
    // a body start at its drawn muzzle and point where it looks.
    void muzzleparticlepath(const physobj *owner, vec3f &from, vec3f &to);
    void muzzlelightorigin(const physobj *owner, vec3f &origin, vec3f &hudorigin);
}
