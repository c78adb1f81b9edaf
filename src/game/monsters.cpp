// One monster: its type, construction, decisions, movement and the hits it
// takes.
#include "game/monsters.h"

#include <cmath>

#include "edit/editmode.h"
#include "game/life.h"
#include "game/projectiles.h"
#include "game/shotfx.h"
#include "game/weapons.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/random.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "ui/console.h"
#include "world/entities.h"
#include "world/raycast.h"

// A monster's type is its row number here. Speed must not be 0, because `think` divides by it.
const monstertype monstertypetable[nummonstertypes] = {
    // gun, speed, health, freq, lag, rate, pain, loyalty, scale, weight, pain sound, death sound, name, model, weapon model
    {gunfireball, 15, 100, 3, 0, 100, 800, 1, 10, 90, 32, 23, "an ogro", "ogro", "ogro/vwep"},
    {gunchaingun, 18, 70, 2, 70, 10, 400, 2, 10, 50, 33, 34, "a rhino", "monster/rhino", nullptr},
    {gunshotgun, 13, 120, 1, 100, 300, 400, 4, 14, 115, 35, 36, "ratamahatta", "monster/rat", "monster/rat/vwep"},
    {gunrifle, 14, 200, 1, 80, 400, 300, 4, 18, 145, 37, 38, "a slith", "monster/slith", "monster/slith/vwep"},
    {gunrocket, 12, 500, 1, 0, 200, 200, 6, 24, 210, 39, 40, "bauul", "monster/bauul", "monster/bauul/vwep"},
    {gunbite, 24, 50, 3, 0, 100, 400, 1, 15, 75, 41, 42, "a hellpig", "monster/hellpig", nullptr},
    {guniceball, 11, 250, 1, 0, 10, 400, 6, 18, 160, 43, 44, "a knight", "monster/knight", "monster/knight/vwep"},
    {gunslimeball, 15, 100, 1, 0, 200, 400, 2, 10, 60, 45, 46, "a goblin", "monster/goblin", "monster/goblin/vwep"},
    {gungrenade, 22, 50, 1, 0, 200, 400, 1, 10, 40, 45, 46, "a spider", "monster/spider", nullptr},
};

namespace
{
    enum { soundalertfirst = 29 };

    float degrees(float radians) { return radians * float(180 / M_PI); }

    // Turns yaw by whole turns to within half a turn of a.
    void normalizeyaw(float &yaw, float a)
    {
        while(yaw < a - 180) yaw += 360;
        while(yaw > a + 180) yaw -= 360;
    }

    // Whether a sleeping monster at distance dist, looking angle degrees
    // away from its enemy, notices it.
    bool notices(float dist, float angle)
    {
        // The nearer the enemy, the wider the view: at distance 100 an enemy 80 degrees off is
        // noticed, one 100 degrees off is not. Within 10 degrees distance does not matter. The
        // angle must be 0 to 180.
        return dist < 32 || (dist < 64 && angle < 135) || (dist < 128 && angle < 90) || (dist < 256 && angle < 45) || angle < 10;
    }
}

monsterent::monsterent(int type, int yaw, int tag, int state, int delay, int moving)
{
    aistate = state;
    this->tag = tag;
    kind = physmonster;
    // Runs before the type's values are written, so that health, gun and ammunition from the table
    // have the last word.
    reset();
    if(type < 0 || type >= nummonstertypes)
    {
        // Map attributes are signed: both ends are checked.
        conprintf(conmsgwarning, "warning: unknown monster in spawn: %d", type);
        // An unknown type becomes row 0 so that the table lookup below stays in range.
        type = 0;
    }
    typeindex = type;
    const monstertype &t = monstertypetable[type];
    // The scale is in tenths: 10 gives radius 4.1, eye height 8 and headroom 7.
    radius = xradius = yradius = float(t.bscale) * 0.1f * 4.1f;
    eyeheight = float(t.bscale) * 0.8f;
    headroom = float(t.bscale) * 0.7f;
    weight = t.weight;
    // A sleeping monster is not placed here; its position is left to the code that creates it.
    if(state != monstersleep) game::placeatspawn(this);
    statetimer = gamemillis + delay;
    this->yaw = targetyaw = float(yaw);
    move = static_cast<signed char>(moving);
    enemy = game::localgameplayer;
    gunselect = t.gun;
    maxspeed = float(t.speed) * 4;
    health = t.health;
    armour = 0;
    for(int &a : ammo) a = 10000;
    pitch = roll = 0;
    state = statealive;
    anger = 0;
    copybounded(name, t.name);
    simpos = pos;
}

// Enters a state and sets when it runs out: 1.3 times n in milliseconds, plus a random 0 to r.
// With n = 500 and r = 200 that is 650 to 850 ms from now.
void monsterent::transition(int newstate, int moving, int n, int r)
{
    aistate = newstate;
    move = static_cast<signed char>(moving);
    int m = n * 130;
    // `skill` is the record's own, which only bots set: 0 for monsters.
    statetimer = gamemillis + m / 100 - skill * (m / 1600) + randombelow(r + 1);
}

// Keeps the support's position too, so that `moveresting` can tell when it has moved.
void monsterent::standon(dynent &other)
{
    standingon = &other;
    standpos = other.pos;
}

// Skips the physics step for a monster at rest, as long as its support, if it has one, is alive
// and has not moved since `standon`.
void monsterent::moveresting(bool teleports)
{
    bool rests = !move && !airtime && physstate >= physfloor && vel.squaredlen() <= 1e-4f && interpoffset.squaredlen() <= 1e-4f;
    if(rests && (!standingon || (standingon->state == statealive && standingon->pos == standpos))) return;
    if(teleports)
    {
        // Teleports are compared with the feet, while `pos` is at eye height.
        vec3f feet(pos.x, pos.y, pos.z - eyeheight);
        for(int i : game::teleportindexes)
            if(worldents.inrange(i) && worldents[i]->o.dist(feet) < 16) game::teleport(i, this);
    }
    // Dropped before the step so that a support left behind is not kept; it stays null until
    // `standon` records one again. With no physics step due this frame the old one remains.
    if(physstepcount > 0) standingon = nullptr;
    stepphysobj(*this, 1, true);
}

// Each frame: choose a living enemy, turn, react to being blocked, run the current state, then
// move. Most states last until `statetimer` passes.
void monsterent::think(int millis)
{
    if(!enemy || enemy->state == statedead)
    {
        enemy = game::localgameplayer;
        anger = 0;
    }
    // Makes the turn take the shorter way: from 350 to a target of 10, yaw becomes -10 and turns
    // 20 degrees up, not 340 down.
    normalizeyaw(yaw, targetyaw);
    // Half a degree per millisecond, so a 20 ms frame turns up to 10 degrees; the clamps below
    // stop it exactly at the target.
    float turn = float(millis) * 0.5f;
    if(yaw > targetyaw) yaw = maximum(yaw - turn, targetyaw);
    else yaw = minimum(yaw + turn, targetyaw);

    float dist = enemy->pos.dist(pos);
    // The distance test avoids dividing by zero, and the clamp keeps rounding from pushing the
    // ratio outside what `asin` accepts.
    if(aistate != monstersleep && dist > 0) pitch = degrees(std::asin(clampvalue((enemy->pos.z - pos.z) / dist, -1.0f, 1.0f)));

    const monstertype &t = type();
    if(blocked)
    {
        blocked = false;
        // A jump has a chance of 1 in 20000 / speed for each blocked frame: 1 in 1333 at speed 15.
        // Otherwise, once the timer has passed, the monster turns 90 to 269 degrees away and
        // searches; a homing one does so only one time in five.
        if(!randombelow(maximum(20000 / t.speed, 1))) jumping = true;
        else if(statetimer < gamemillis && (aistate != monsterhomein || !randombelow(5)))
        {
            targetyaw += float(90 + randombelow(180));
            transition(monstersearch, 1, 100, 1000);
        }
    }

    // Yaw 0 looks along +y and grows away from +x: an enemy straight along +x is at -90.
    float enemyyaw = -degrees(std::atan2(enemy->pos.x - pos.x, enemy->pos.y - pos.y));
    switch(aistate)
    {
        case monstersearch:
        case monsterattack:
        case monsterpain:
            if(statetimer < gamemillis) transition(monsterhomein, 1, 100, 200);
            break;
        case monstersleep:
        {
            if(editmode) break;
            // Brings yaw within half a turn of the enemy's direction, so the difference is the 0
            // to 180 that `notices` expects.
            normalizeyaw(yaw, enemyyaw);
            float angle = std::fabs(enemyyaw - yaw);
            // 16384 is 128 squared: a player's hit on a monster within 128 units wakes this one
            // whatever way it looks, though it still needs a clear line to its enemy.
            bool alerted = game::monsterhurt && pos.squareddist(game::monsterhurtpos) < 16384;
            vec3f target;
            if((notices(dist, angle) || alerted) && sightline(pos, enemy->pos, target))
            {
                transition(monsterhomein, 1, 500, 200);
                playsound(soundalertfirst + int(nextrandom() & 1), &pos);
            }
            break;
        }
        case monsteraim:
            if(statetimer < gamemillis)
            {
                lastaction = 0;
                attacking = true;
                // Fires at the point stored when aiming began, so an enemy that moved during the
                // lag can escape the shot.
                game::fireshot(*this, attacktarget);
                transition(monsterattack, 0, 600, 0);
            }
            break;
        case monsterhomein:
        {
            // Follows the enemy every frame, even while the timer still holds back the next
            // decision.
            targetyaw = enemyyaw;
            if(statetimer >= gamemillis) break;
            vec3f target;
            if(!sightline(pos, enemy->pos, target))
            {
                transition(monsterhomein, 1, 800, 500);
                break;
            }
            // Biting and fist monsters must come within 20 units; until then they keep closing in.
            if((t.gun == gunfist || t.gun == gunbite) && dist >= 20)
            {
                transition(monsterhomein, 1, t.rate, 0);
                break;
            }
            // The nearer the enemy, the likelier the shot.
            int k = int(dist) / 12 + 1;
            // The chance is 1 in k: certain below distance 12, 1 in 6 at 60. The cap keeps it at 1
            // in 6 farther out, except for the rifle, which drops to 1 in 21 at 240.
            if(t.gun != gunrifle) k = minimum(k, 6);
            if(!randombelow(k) && enemy->state == statealive)
            {
                attacktarget = target;
                transition(monsteraim, 0, t.lag, 10);
            }
            else transition(monsterhomein, 1, t.rate, 0);
            break;
        }
        default: break;
    }
    moveresting(true);
}

void monsterent::takedamage(int damage, gameplayer &actor)
{
    const monstertype &t = type();
    if(actor.kind == physmonster && &actor != this)
    {
        anger++;
        int a = anger;
        // Hits from its own type count half. With loyalty 1, one hit from another type turns the
        // monster on the shooter, but its own type needs two, since 1 / 2 rounds down to 0.
        if(static_cast<monsterent &>(actor).typeindex == typeindex) a /= 2;
        if(a >= t.loyalty) enemy = &actor;
    }
    else if(actor.kind == physplayer)
    {
        // A player's hit takes over as enemy at once and clears the grudge against other monsters.
        // The position stored here is what alerts sleepers in `think`.
        anger = 0;
        enemy = &actor;
        game::monsterhurtpos = pos;
        game::monsterhurt = true;
    }
    game::showdamage(damage, this, &actor, true);
    health -= damage;
    if(health > 0)
    {
        // Pain replaces the current state, so a hit while aiming cancels the shot.
        transition(monsterpain, 0, t.pain, 200);
        playsound(t.painsound, &pos);
        return;
    }
    state = statedead;
    lastpain = gamemillis;
    playsound(t.diesound, &pos);
    game::monsterskilled++;
    game::monstersleft = game::monstertotal - game::monsterskilled;
    // The local player's frags show all monsters killed, including those killed by other monsters.
    game::localgameplayer->frags = game::monsterskilled;
    if(game::monstersleft >= 1 && game::monstersleft <= 5)
        conprintf(conmsggameinfo, "\f2only %d monster(s) remaining", game::monstersleft);
    // Health is 0 or less here, so the amount is the damage beyond what was needed: 20 health and
    // 50 damage give 30.
    game::spawngibs(maximum(-health, 0), *this);
    fixedstring alias;
    // Runs last, when the counters already include this death. A monster with tag 3 runs
    // `monster_dead_3` if that name exists.
    formatfixed(alias, "monster_dead_%d", tag);
    if(identexists(alias)) runscript(alias);
}
