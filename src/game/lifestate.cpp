// Life state operations and the spawn kits of the modes.
#include "game/lifestate.h"

#include "shared/random.h"
#include "world/entities.h"

namespace
{
    // Plain offset into the table without a range check: callers test `isitemtype` first or count
    // up from `entshells`.
    const itemspec &itemof(int type) { return itemtable[type - firstitemtype]; }
}

// The pistol is selected but has no ammunition yet; that comes from givespawnkit, which must run
// afterwards because it adds to some counts and leaves fields it does not name as set here.
void lifestate::reset()
{
    health = maxhealth = 100;
    armour = 0;
    armourtype = armourblue;
    quadmillis = 0;
    gunselect = gunpistol;
    gunwait = 0;
    for(int &a : ammo) a = 0;
    ammo[gunfist] = 1;
}

// Applies the item without asking mayclaimitem, so the caller decides first. Armour pickups
// replace the type even when the old one was better.
void lifestate::claimitem(int type)
{
    if(!isitemtype(type)) return;
    const itemspec &is = itemof(type);
    switch(type)
    {
        case enthealth: health = minimum(health + is.add, maxhealth); break;
        case enthealthboost:
            // The maximum rises first, so the health added next is capped by the new limit and not
            // the old one.
            maxhealth = minimum(maxhealth + is.info, is.max);
            health = minimum(health + is.add, maxhealth);
            break;
        case entgreenarmour:
        case entyellowarmour:
            armour = minimum(armour + is.add, is.max);
            armourtype = is.info;
            break;
        case entquaddamage: quadmillis = minimum(quadmillis + is.add, is.max); break;
        // What remains is ammunition: here `info` is the gun number, while for armour it is the
        // type and for the boost the rise of the maximum.
        default: ammo[is.info] = minimum(ammo[is.info] + is.add, is.max); break;
    }
}

bool lifestate::mayclaimitem(int type) const
{
    if(!isitemtype(type)) return false;
    const itemspec &is = itemof(type);
    switch(type)
    {
        case enthealth: return health < maxhealth;
        case enthealthboost: return maxhealth < is.max || health < maxhealth;
        case entgreenarmour:
            // Green armour would only weaken a good yellow one.
            if(armourtype == armouryellow && armour >= 100) return false;
            // Blue armour is replaced at any amount, since the pickup improves its type even if
            // the points are already at the limit.
            return armourtype == armourblue || armour < is.max;
        case entyellowarmour: return armourtype == armourblue || armour < is.max;
        case entquaddamage: return quadmillis < is.max;
        default: return ammo[is.info] < is.max;
    }
}

int lifestate::dodamage(int damage)
{
    // Blue takes 25 percent, green 50, yellow 75, rounded down. Damage 100 on yellow with 50
    // points left: 75 is cut to 50, armour falls to 0 and health loses the other 50, which is
    // returned.
    int absorbed = minimum(damage * (armourtype + 1) * 25 / 100, armour);
    armour -= absorbed;
    damage -= absorbed;
    health -= damage;
    return damage;
}

// The first matching branch wins, so the order of the tests matters for modes that carry several
// flags.
void lifestate::givespawnkit(int mode)
{
    int flags = modeflags(mode);
    auto defaultkit = [this]() {
        armourtype = armourblue;
        armour = 25;
        ammo[gunpistol] = 40;
        ammo[gungrenade] = 1;
    };
    if(!validmode(mode)) defaultkit();
    else if(flags & modeflagdemo) gunselect = gunfist;
    else if(flags & modeflaginsta)
    {
        gunselect = gunrifle;
        armour = 0;
        ammo[gunrifle] = 100;
        // Only the current health drops to 1; `maxhealth` keeps the 100 from reset.
        health = 1;
    }
    else if(m_regencapture(mode))
    {
        gunselect = gunpistol;
        defaultkit();
    }
    else if(flags & modeflagtactics)
    {
        armourtype = armourgreen;
        armour = 100;
        ammo[gunpistol] = 40;
        int scale = flags & modeflagnoitems ? 2 : 1;
        // Guns 1..5 have their ammunition items at types 8..12 in gun order.
        int first = randombelow(5);
        gunselect = first + 1;
        ammo[first + 1] += itemof(entshells + first).add * scale;
        int second;
        // Draws again until the second gun differs from the first, so a player gets two different
        // guns.
        do second = randombelow(5);
        while(second == first);
        ammo[second + 1] += itemof(entshells + second).add * scale;
        // Added rather than set, because the grenade launcher may be one of the two guns drawn and
        // its ammunition must be kept.
        if(flags & modeflagnoitems) ammo[gungrenade]++;
    }
    else if(flags & modeflagefficiency)
    {
        armourtype = armourgreen;
        armour = 100;
        for(int gun = gunshotgun; gun <= gungrenade; gun++) ammo[gun] = itemof(entshells + gun - 1).add * 2;
        // The loop gave every gun two pickups' worth; the chaingun ends up with one.
        ammo[gunchaingun] /= 2;
        gunselect = gunchaingun;
    }
    else if(flags & (modeflagctf | modeflagcollect))
    {
        armourtype = armourblue;
        armour = 50;
        ammo[gunpistol] = 40;
        ammo[gungrenade] = 1;
    }
    else if(flags & (modeflagdmsp | modeflagclassicsp))
    {
        // Classic single player skips this and starts with the armour of 0 left by reset.
        if(flags & modeflagdmsp)
        {
            armourtype = armourblue;
            armour = 25;
        }
        ammo[gunpistol] = 80;
        ammo[gungrenade] = 1;
    }
    else defaultkit();
}
