// The bots' brain on the client that hosts them: a mind per bot with a
// stack of states (wait, defend, pursue, interest), the enemy searches,
// guarding and wandering that the states use, the action step that walks a
// route, jumps and gets unstuck, and the aiming and firing.
//
// The game server creates bots and hands each to one client, its host; only
// the host holds a mind for it and runs it. The game modes' bot hooks call
// back into the operations below. Times are game time (`gamemillis`) unless
// said otherwise. Main thread only.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct gameplayer;
struct worldent;
struct botinterest;

// States of a stack entry.
enum { botstatewait = 0, botstatedefend, botstatepursue, botstateinterest, numbotstates };
// What an entry's target is.
enum { bottargetnone = -1, bottargetnode, bottargetplayer, bottargetaffinity, bottargetentity, numbottargets };

// One entry of a bot's state stack.
struct botstate
{
    int state = botstatewait;
    int millis = 0;            // when pushed or last refreshed
    int targtype = bottargetnone;
    int target = -1;           // read by the target kind
    int idle = 0;              // 0 moving; 1 guarding with nothing to fight; 2 guarding an engaged enemy
    bool override = false;     // wandering around a guarded spot instead of heading to it
};

// Names by state and by target kind + 1, for messages and the debug display.
extern const char *const botstatenames[numbotstates];
extern const char *const bottargetnames[numbottargets + 1];

enum { botrecentcount = 6 };

struct botmind
{
    growarray<botstate> states;  // the top is the last entry
    growarray<int> route;        // destination first, the bot's current waypoint last
    vec3f lookpoint, movetarget; // movetarget zero: nothing to walk to
    int enemy = -1, enemyseen = 0, enemysince = 0;
    int preferredgun = 6;
    int recentwaypoints[botrecentcount] = {-1, -1, -1, -1, -1, -1};  // newest first
    int targetwaypoint = -1, lasttargetwaypoint = -1;
    int sametargettime = 0, sametargetstage = 0;
    int lastthink = 0, lastmovetime = 0, lastroutecheck = 0;
    int nextjumpcheck = 0, nextrandomjump = 0;
    int blockedtime = 0, nomovestage = 0, blockedstage = 0;
    int nextaimerror = 0;
    float goalyaw = 0, goalpitch = 0;
    float wideangle = 180, narrowangle = 135, viewdistance = 64;
    vec3f aimerror;
    int respawnmark = -1;        // life sequence of the last spawn request
    bool standstill = false;
    bool resetrequested = false; // a game mode asks that the stack be emptied after this turn

    // Appends an entry started now; returns it (valid until the next push).
    botstate &pushstate(int state, int targtype, int target);
    // Refreshes the entry in place when it has this state and target kind
    // or is a wandering entry (interest in a node); else pushes a new one.
    botstate &switchstate(botstate &b, int state, int targtype, int target);
    // Empties route and stack and waits; keep false also clears `standstill`.
    void restart(bool keep);
    // Frees a mind (null does nothing).
    static void destroy(botmind *m);

    bool isrecent(int n) const;
    // Puts a waypoint first among the recent ones unless it is already first.
    void noterecent(int n);
};

namespace game
{
    // ---- Minds

    // Makes the bot's mind when it has none, and sets its view from the
    // skill: wide and narrow angles and view distance.
    void createbotmind(gameplayer *d);
    // The top of the stack, or null.
    botstate *topbotstate(gameplayer *d);

    // ---- Enemies, guarding and wandering

    // Client numbers of the bots the last hurt reaction found defending
    // the victim; the goal search reuses it for a goal's defenders.
    extern growarray<int> botbusy;

    bool bottargetable(const gameplayer *d, const gameplayer *e);
    bool botcansee(const gameplayer *d, const vec3f &from, const vec3f &point);
    // Where the bot aims at the target with its gun; may draw a new aim error.
    vec3f botaimpoint(gameplayer *d, const gameplayer *e);
    bool botengage(gameplayer *d, botstate &b, gameplayer *e, int level);
    // limit: squared distance or 0 for none.
    bool botseekenemy(gameplayer *d, botstate &b, int level, bool ignoresight, float limit);
    bool botfindenemy(gameplayer *d, botstate &b, const vec3f &spot, float guard, float radius, int walk);
    bool botguardplace(gameplayer *d, botstate &b, const vec3f &spot, float guard, float radius, int walk, bool retried);
    bool botwander(gameplayer *d, botstate &b, const vec3f &point, float inner, float outer);
    bool botstartwander(gameplayer *d, botstate &b);
    bool botroutetopoint(gameplayer *d, botstate &b, const vec3f &pos);
    bool botroutetowaypoint(gameplayer *d, botstate &b, int n, bool acceptcurrent, int level);
    // State handlers: above 0 keeps the entry, 0 drops it.
    int botdefend(gameplayer *d, botstate &b);
    int botpursue(gameplayer *d, botstate &b);
    // The client applied damage to the victim.
    void botonhurt(gameplayer *victim, gameplayer *attacker);

    // ---- Movement and route following

    void botact(gameplayer *d, botstate &b);
    // One frame of walking, the enemy step and the inputs: 0 no enemy, 1
    // aimed at an enemy out of sight, 2 enemy in view but no shot, 3 firing.
    int botcombat(gameplayer *d, botstate &b);
    void botturn(float &yaw, float &pitch, float goalyaw, float goalpitch, float speed, float pitchscale);
    void botfixangles(float &yaw, float &pitch);
    // Move and strafe for walking at relyaw degrees from the view.
    void botmoveinputs(float relyaw, int &move, int &strafe);
    void botjump(gameplayer *d, botstate &b, const vec3f &target);
    void botlookpoint(gameplayer *d, const vec3f &pos, float yaw, float pitch);
    void botcheckstuck(gameplayer *d);
    int botclosestroutenode(gameplayer *d);
    int botroutetarget(gameplayer *d, int n, bool checkarrival);
    bool botrandomroute(gameplayer *d);
    int botrandomlink(gameplayer *d, int n);
    bool botcheckroute(gameplayer *d, int index);

    // ---- Goals and items

    // Candidate goals of the current goal search.
    extern growarray<botinterest> botinterests;
    // Ammunition for a real gun: shotgun, chaingun, rockets or rifle, or
    // more than five grenades.
    bool botwellarmed(const gameplayer *d);
    // The goal search of a waiting bot and of the interest state.
    bool botfindgoals(gameplayer *d, botstate &b);
    void botadditem(gameplayer *d, const worldent &e, int index);
    void botteaminterests(gameplayer *d, growarray<botinterest> &interests, bool includebots);
    // The team-mates of d already looking after the mode's goal `target` at
    // `spot`: other living bots hosted here whose current state defends it,
    // and living players without a mind within `radius` of the spot. Each
    // is listed once; none outside team modes.
    void botgoalguards(const gameplayer *d, int target, const vec3f &spot, float radius, growarray<gameplayer *> &guards);
    // The bot's mind asks that its stack be emptied: it gives up its goal.
    void botgiveup(gameplayer *d);
    // The interest state's handler: above 0 keeps the entry, 0 drops it.
    int botinterestheld(gameplayer *d, botstate &b);
    // The server announced that an item respawned.
    void botnoteitem(int index);

    // ---- Think step and per-frame update

    // Script settings: the bots' debug detail (also prints assignments) and
    // the gun bots prefer in local games (-1 none).
    extern int aidebug, aiforcegun;
    // 1-based number of the bot whose decision turn it is (0 between
    // cycles); real times of the cycle's start and the obstacle rebuild; the
    // gun bots prefer at spawn (-1 none).
    extern int botdecideturn, botdecidecyclestart, botobstaclestime, botforcedgun;
    // One think step: the stack's handlers on the bot's turn, then the action.
    void botthink(gameplayer *d, bool decide);
    // Every frame: every hosted bot thinks and acts, one decides.
    void updatebots();
    // The shared obstacle set from the living players and the flying shots.
    void buildobstacles();
    // The server's spawn state for a hosted bot arrived.
    void botonspawn(gameplayer *d);
    // The bot-info message for a bot record: name, team, host and skill; a
    // mind when this client hosts it, none otherwise.
    void assignbot(gameplayer *d, int owner, int type, int skill, int model, const char *name, const char *team);
    // The skill `addbot` asks for: -1 for none, else 1..101.
    int botskillarg(const char *text);

    // ---- Debug display

    // Script settings: draw the waypoint links (all of them, or those
    // within the radius of the camera).
    extern int showwaypoints, showwaypointsradius;
    // What the bots hosted here think, drawn with particles from the scene
    // pass when `aidebug` is 2 or more (also the links as `showwaypoints`).
    void renderbotdebug();
    // One bot's route raised by h, and at `aidebug` 5 its target lines.
    void renderbotroute(gameplayer *d, float h);

    // ---- Aiming and firing

    bool botchoosegun(gameplayer *d, botstate &b);
    bool botgunusable(gameplayer *d, const gameplayer *e, int gun);
    // The enemy step inside `botcombat`: chooses, aims, decides to fire.
    int botenemystep(gameplayer *d, botstate &b, float &speed, bool idle);
    // The fire decision at an enemy aimed at: 3 fires (attack input set), 2
    // does not.
    int botfire(gameplayer *d, const gameplayer *e, const vec3f &aim, float aimyaw, float aimpitch);
}
