// Guns on the client: choosing one, firing it, the hit-scan of instant
// rays and how a hit lands.
//
// A shot starts in `fireshot` (the local player each frame through
// `updateweapons`, bots and monsters with their own aim point). It spends
// ammunition, is cut at the gun's range and the first surface, spreads into
// one ray or several (`shotrays`), and finds the nearest living body on each
// ray. Hits on one body are gathered into one hit per shot. In local-only
// games the client applies them itself; in network games they are recorded
// in `shothits` and sent with `msgfire`, and the server decides the damage.
// Main thread only.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct dynent;
struct gameplayer;

namespace game
{
    // One hit as this client reports it, in the order the message carries
    // it: distance from the shot's origin x 16, rays of the shot that hit,
    // the direction x 100 (all 0 for a hit on the shooter himself).
    struct shothit
    {
        int target, lifesequence, distance, rays, dx, dy, dz;
    };
    // The hits of the current shot or explosion, emptied when its hit-scan
    // starts and sent with its message.
    extern growarray<shothit> shothits;
    // The ray ends of the last shot with several rays.
    enum { maxshotrays = 20 };
    extern vec3f shotrays[maxshotrays];

    // The per-frame weapon step after the physics: the local player fires
    // at the aim point, and every player's held chainsaw sounds are renewed
    // or stopped.
    void updateweapons(int millis);
    // Fires the shooter's selected gun at a point when it may fire now.
    void fireshot(gameplayer &shooter, const vec3f &target);
    // Moves one ray's end by a random spread and cuts it at the world.
    void spreadshot(const vec3f &from, vec3f &to, int spread, float range);
    // Fills `shotrays` with the gun's rays around the shot's end.
    void spreadrays(int gun, const vec3f &from, const vec3f &to);
    // The nearest living body whose upright cylinder the segment crosses
    // (players, then monsters, then movables; the first stays on a tie), or
    // null; `fraction` is where along the segment (1e16 with none).
    dynent *raynearestdynent(const vec3f &from, const vec3f &to, const dynent *exclude, float &fraction);
    // The damage of an instant-ray shot from `from` to `to`; a hit shortens
    // `to` to the body.
    void hitscandamage(const vec3f &from, vec3f &to, gameplayer &shooter);
    // A hit whose direction and distance come from a shot's origin and end.
    void applyrayhit(int damage, dynent &target, gameplayer &shooter, const vec3f &from, const vec3f &to, int gun, int rays);
    // One hit of a shot, projectile or explosion: pushes, scores, and either
    // applies the damage here (local games) or records it in `shothits`.
    void applyhit(int damage, dynent &target, gameplayer &actor, const vec3f &dir, int gun, float distance, int rays);
    // Pushes a body by a hit's damage along dir (harder for one's own blast).
    void applyhitpush(gameplayer &target, int damage, const vec3f &dir, const gameplayer &actor, int gun);

    // Settings: debris pieces of an explosion and of a barrel's, blood,
    // muzzle flashes and muzzle lights.
    extern int maxdebris, maxbarreldebris, blood, muzzleflash, muzzlelight;

    // Selects a gun; a change is announced to the server and heard.
    void switchgun(int gun, gameplayer &d);
    // The best gun with ammunition, else the fist (living players only).
    void autoswitchgun(gameplayer &d);
    // A gun number from a text: a number in any base (0x hex, leading-0
    // octal) or one of the short names of guns 0..6 in any case; -1 none.
    int gunindex(const char *text);
}
