// Projectiles, bouncing objects and explosions on the client.
//
// Guns with a projectile speed do not hit at once. Rockets and the monsters'
// fireballs, iceballs and slimeballs fly in a straight line to the shot's end
// (`liveprojectile`, held by value in `projectilelist`); grenades, gibs and
// debris fly under gravity and bounce off the world (`bounceobject`, held by
// pointer in `bouncerlist`). Only what was fired on this client ("local": the
// local player's and its bots' shots and every monster's) deals damage; the
// local player's explosions go to the server with `msgexplode`. Other players'
// projectiles are flown for the picture, pass through bodies and end with
// their explosion's effects when they arrive or when the server's
// `msgexplodefx` names them, whichever comes first.
//
// The scene pass draws both lists through `renderprojectiles` and
// `renderbouncers`; anything else that needs their places (lights, the bots'
// obstacles) walks the lists and uses `displaypos`.
//
// Main thread only. Owners are not owned: a player's shots go with
// `removeshotsby` before its record is freed.
#pragma once

#include "physics/dynent.h"
#include "shared/containers.h"
#include "shared/vec.h"

struct gameplayer;
struct avoidset;

// One flying projectile.
struct liveprojectile
{
    vec3f dir;           // unit direction to the target (unnormalised when zero)
    vec3f pos;           // true position, starting at the shot's origin
    vec3f target;        // end of the flight
    vec3f offset;        // gun origin minus start: the drawn start's offset
    float speed;         // units per second
    gameplayer *owner;
    int gun;
    bool local;          // fired here: hits, deals damage and reports
    int offsetmillis;    // time in which the drawing offset shrinks away
    int id;              // gamemillis at firing (local), else the server's shot id
    entitylight light;

    // Where it is drawn: the offset fades over its first 500 ms.
    vec3f displaypos() const { return pos + offset * (float(offsetmillis) * 0.002f); }
    // Its explosion at pos (safe: a body the splash spares).
    void splash(const vec3f &at, const dynent *safe, int damage) const;
};

// Bouncing object kinds.
enum { bouncegrenade = 0, bouncegib, bouncedebris, bouncebarreldebris };

// One bouncing object: a physics object of kind bouncer and its game state.
struct bounceobject : physobj
{
    int lifetime = 0;       // milliseconds left
    int bounces = 0;        // surface hits counted for gibs' blood
    float lastyaw = 0;      // yaw last drawn
    float tumble = 0;       // rolling angle in degrees, grows with distance
    bool local = false;     // thrown on this client
    gameplayer *owner = nullptr;  // thrower, or the body gibs came from
    int bouncekind = bouncegrenade;
    int variant = 0;        // model variant: gibs 0..2, debris 0..3
    vec3f offset = vec3f(0, 0, 0);
    int offsetmillis = 0;
    float offsetheight = -1;  // free height below a grenade drawn from a raised gun; -1 none
    int id = 0;             // gamemillis at a local throw, the server's shot id, 0 for gibs and debris
    entitylight light;

    // Where it is drawn: the fading offset, and never below the floor.
    vec3f displaypos() const;
};

namespace game
{
    extern growarray<liveprojectile> projectilelist;
    extern growarray<bounceobject *> bouncerlist;

    // A projectile of a gun from `from` towards `to` (the shot effects call
    // it for guns 3, 7, 8, 9); id only counts for remote shots.
    void addprojectile(const vec3f &from, const vec3f &to, float speed, bool local, int id, gameplayer &owner, int gun);
    // A bouncer of a kind thrown from `from` towards `to` at speed; light:
    // the record it is lit with (null: plain white from above).
    void addbouncer(const vec3f &from, const vec3f &to, bool local, int id, gameplayer &owner, int kind, int lifetime,
                    int speed, const entitylight *light = nullptr);
    // A gib or debris piece thrown from pos in a random direction.
    void throwbouncer(const vec3f &pos, gameplayer &owner, int kind, const entitylight *light);
    // The gibs of a body that died of that much damage (with blood on).
    void spawngibs(int damage, gameplayer &d);
    // Each frame from the weapon step: flights, hits and explosions.
    void moveprojectiles(int millis);
    void movebouncers(int millis);

    // An explosion's effects and debris; local: it also deals damage here
    // (the hits are gathered in `shothits`). safe: a body it spares.
    void explode(bool local, gameplayer &owner, const vec3f &pos, const dynent *safe, int damage, int gun);
    // Tells the server that a local shot (fired at game time id) exploded,
    // with the hits gathered in `shothits`.
    void sendexplosion(gameplayer &owner, int gun, int id);
    // The server reports another player's explosion: its rocket or grenade
    // ends there without damage. Nothing happens when it has ended already.
    void explodeeffects(int gun, gameplayer &owner, int id);
    // Deletes the bouncers and drops the projectiles of one owner.
    void removeshotsby(const gameplayer &owner);
    // Empties both lists (a new game).
    void clearprojectiles();
    void clearbouncers();

    // Drawing, from the scene pass.
    void renderbouncers();
    void renderprojectiles();
    // Once a frame, after the expired dynamic lights went: the lights of
    // flying rockets and live grenades.
    void adddynlights();
    // The flying dangers, for the bots' obstacle set.
    void shotobstacles(avoidset &set, float guessradius);
    // Queues every model the lists may draw.
    void preloadshotmodels();
}
