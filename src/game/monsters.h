// Single-player monsters: the monster types, the monster record with its
// small state machine, spawning and counting, and the end of a level with
// its time score.
//
// Two modes have monsters, both run entirely on this client. Classic single
// player places the monsters its map's monster entities describe, asleep
// until they notice the player; the invasion (deathmatch single player)
// sends `skill` x 10 random monsters, one a second after ten seconds. A
// monster is a player record with a type, a state (search, home in, aim,
// attack, pain, sleep), a timer that paces its decisions, and the game's
// ordinary physics and guns. Dead monsters stay in `monsterlist` until the
// level is reset; the scene pass draws them through `rendermonsters`.
//
// Main thread only.
#pragma once

#include "game/players.h"
#include "shared/containers.h"

// One row of the monster type table.
struct monstertype
{
    short gun, speed, health, freq, lag, rate, pain, loyalty, bscale, weight;
    short painsound, diesound;
    const char *name, *model, *vwep;
};
enum { nummonstertypes = 9 };
extern const monstertype monstertypetable[nummonstertypes];

// Monster states.
enum { monsternone = 0, monstersearch, monsterhomein, monsterattack, monsterpain, monstersleep, monsteraim };

struct monsterent : gameplayer
{
    int aistate = monsternone;
    int typeindex = 0;          // row of the type table
    int tag = 0;                // map tag; 0 for invasion monsters
    gameplayer *enemy = nullptr;  // whom it hunts (not owned)
    float targetyaw = 0;        // heading it turns toward, degrees
    int statetimer = 0;         // game time of the state's next decision
    vec3f attacktarget = vec3f(0, 0, 0);
    int anger = 0;              // hits from other monsters since its enemy was last a player
    dynent *standingon = nullptr;  // the body it stands on, cleared before each move
    vec3f standpos = vec3f(0, 0, 0);  // that body's position when it was recorded

    // A monster of a type (outside the table: a warning and type 0), placed
    // at a spawn point unless it sleeps; its first decision after delay ms.
    monsterent(int type, int yaw, int tag, int state, int delay, int moving);
    // One step of a living monster: turning, deciding, moving.
    void think(int millis);
    // A hit by actor: anger, pain or death.
    void takedamage(int damage, gameplayer &actor);
    // The physics found it standing on another body.
    void standon(dynent &other);
    // Enters a state; the next decision comes after n x 1.3 ms and up to r
    // ms more.
    void transition(int state, int moving, int n, int r);
    // The physics steps of this frame, unless it rests where nothing moved.
    void moveresting(bool teleports);
    const monstertype &type() const { return monstertypetable[typeindex]; }
};

namespace game
{
    extern growarray<monsterent *> monsterlist;
    // The level: monsters in all, killed and left; invasion monsters still
    // to come and the time of the next; when the level's monsters started.
    extern int monstertotal, monsterskilled, monstersleft, spawnsleft, nextspawn, levelstart;
    // A player hit a monster since the last update, where that monster stood.
    extern bool monsterhurt;
    extern vec3f monsterhurtpos;
    // The map's teleports, which monsters use too (single-player modes).
    extern growarray<int> teleportindexes;
    // Settings: invasion size and score penalty; killing all ends the level.
    extern int skill, killsendsp;

    // A game start, a single-player restart or edit mode: deletes every
    // monster and sets up the level's.
    void resetmonsters();
    // Once a frame: invasion spawns, the level's end, every monster's step.
    void updatemonsters(int millis);
    // One random invasion monster.
    void spawnrandommonster();
    // Ends the level: every monster killed, or the exit reached.
    void endlevel(bool allkilled);
    // At the intermission of a single-player level: the time score and the
    // map's best ("bestscore_<map>").
    void savebestscore(int accuracy);
    // 400 damage from the local player.
    void killmonster(monsterent &m);
    // The monsters with a tag: 0 living, 1 dead, 2 or more all.
    int nummonsters(int tag, int which);
    // Drawing and preloading, from the scene pass and the map start.
    void rendermonsters();
    void preloadmonsters();
}
