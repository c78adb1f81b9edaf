// The game's rule tables and the script commands that test mode flags.
#include "game/tables.h"

#include "script/script.h"

// Holds the constant rows behind the game's rules and exposes the mode tests to scripts. Rows are
// found by position alone, so their order must match the mode numbers and the enums of the header;
// a row inserted in the middle shifts all later ones. Mode -3 is row 0, "SP", and mode 0 is row 3,
// "ffa". The flags column is a sum of mode bits: 0x10B for "insta ctf" is ctf 0x100, insta 0x8, no
// items 0x2 and team 0x1. Both `modedescription` and the script commands check the mode number
// before a row is read.
const gamemoderow gamemodetable[numgamemodes] = {
    {"SP", 0x24000, nullptr},
    {"DMSP", 0x14000, nullptr},
    {"demo", 0x6000, nullptr},
    {"ffa", 0x8000,
     "Free For All: Collect items for ammo. Frag everyone to score points."},
    {"coop edit", 0x1000,
     "Cooperative Editing: Edit maps with multiple players simultaneously."},
    {"teamplay", 0x1,
     "Teamplay: Collect items for ammo. Frag \fs\f3the enemy team\fr to score points for \fs\f1your team\fr."},
    {"instagib", 0xA,
     "Instagib: You spawn with full rifle ammo and die instantly from one shot. There are no items. Frag everyone to score points."},
    {"insta team", 0xB,
     "Instagib Team: You spawn with full rifle ammo and die instantly from one shot. There are no items. Frag \fs\f3the enemy team\fr to score points for \fs\f1your team\fr."},
    {"efficiency", 0x12,
     "Efficiency: You spawn with all weapons and armour. There are no items. Frag everyone to score points."},
    {"effic team", 0x13,
     "Efficiency Team: You spawn with all weapons and armour. There are no items. Frag \fs\f3the enemy team\fr to score points for \fs\f1your team\fr."},
    {"tactics", 0x22,
     "Tactics: You spawn with two random weapons and armour. There are no items. Frag everyone to score points."},
    {"tac team", 0x23,
     "Tactics Team: You spawn with two random weapons and armour. There are no items. Frag \fs\f3the enemy team\fr to score points for \fs\f1your team\fr."},
    {"capture", 0x65,
     "Capture: Capture neutral bases or steal \fs\f3enemy bases\fr by standing next to them.  \fs\f1Your team\fr scores points for every 10 seconds it holds a base. You spawn with two random weapons and armour. Collect extra ammo that spawns at \fs\f1your bases\fr. There are no ammo items."},
    {"regen capture", 0xC3,
     "Regen Capture: Capture neutral bases or steal \fs\f3enemy bases\fr by standing next to them. \fs\f1Your team\fr scores points for every 10 seconds it holds a base. Regenerate health and ammo by standing next to \fs\f1your bases\fr. There are no items."},
    {"ctf", 0x101,
     "Capture The Flag: Capture \fs\f3the enemy flag\fr and bring it back to \fs\f1your flag\fr to score points for \fs\f1your team\fr. Collect items for ammo."},
    {"insta ctf", 0x10B,
     "Instagib Capture The Flag: Capture \fs\f3the enemy flag\fr and bring it back to \fs\f1your flag\fr to score points for \fs\f1your team\fr. You spawn with full rifle ammo and die instantly from one shot. There are no items."},
    {"protect", 0x301,
     "Protect The Flag: Touch \fs\f3the enemy flag\fr to score points for \fs\f1your team\fr. Pick up \fs\f1your flag\fr to protect it. \fs\f1Your team\fr loses points if a dropped flag resets. Collect items for ammo."},
    {"insta protect", 0x30B,
     "Instagib Protect The Flag: Touch \fs\f3the enemy flag\fr to score points for \fs\f1your team\fr. Pick up \fs\f1your flag\fr to protect it. \fs\f1Your team\fr loses points if a dropped flag resets. You spawn with full rifle ammo and die instantly from one shot. There are no items."},
    {"hold", 0x501,
     "Hold The Flag: Hold \fs\f7the flag\fr for 20 seconds to score points for \fs\f1your team\fr. Collect items for ammo."},
    {"insta hold", 0x50B,
     "Instagib Hold The Flag: Hold \fs\f7the flag\fr for 20 seconds to score points for \fs\f1your team\fr. You spawn with full rifle ammo and die instantly from one shot. There are no items."},
    {"effic ctf", 0x113,
     "Efficiency Capture The Flag: Capture \fs\f3the enemy flag\fr and bring it back to \fs\f1your flag\fr to score points for \fs\f1your team\fr. You spawn with all weapons and armour. There are no items."},
    {"effic protect", 0x313,
     "Efficiency Protect The Flag: Touch \fs\f3the enemy flag\fr to score points for \fs\f1your team\fr. Pick up \fs\f1your flag\fr to protect it. \fs\f1Your team\fr loses points if a dropped flag resets. You spawn with all weapons and armour. There are no items."},
    {"effic hold", 0x513,
     "Efficiency Hold The Flag: Hold \fs\f7the flag\fr for 20 seconds to score points for \fs\f1your team\fr. You spawn with all weapons and armour. There are no items."},
    {"collect", 0x80001,
     "Skull Collector: Frag \fs\f3the enemy team\fr to drop \fs\f3skulls\fr. Collect them and bring them to \fs\f3the enemy base\fr to score points for \fs\f1your team\fr or steal back \fs\f1your skulls\fr. Collect items for ammo."},
    {"insta collect", 0x8000B,
     "Instagib Skull Collector: Frag \fs\f3the enemy team\fr to drop \fs\f3skulls\fr. Collect them and bring them to \fs\f3the enemy base\fr to score points for \fs\f1your team\fr or steal back \fs\f1your skulls\fr. You spawn with full rifle ammo and die instantly from one shot. There are no items."},
    {"effic collect", 0x80013,
     "Efficiency Skull Collector: Frag \fs\f3the enemy team\fr to drop \fs\f3skulls\fr. Collect them and bring them to \fs\f3the enemy base\fr to score points for \fs\f1your team\fr or steal back \fs\f1your skulls\fr. You spawn with all weapons and armour. There are no items."},
};

// Rows follow the gun enum, `gunfist` to `gunbarrel`. Damage counts per ray, so a shotgun blast
// with all 20 rays on target deals 20 * 10 = 200. A speed of 0 means instant rays, as for the
// rifle, while the rocket travels at 320 units per second. Only the grenade launcher has a
// lifetime, 1500 ms. The barrel has neither sound, delay nor range, just its damage and an
// explosion radius of 40.
const gunspec guntable[numguns] = {
    // sound, delay, damage, spread, speed, kickback, range, rays, hitpush, exprad, ttl, name, file, part
    {3, 250, 50, 0, 0, 0, 14, 1, 80, 0, 0, "fist", "fist", 0},
    {4, 1400, 10, 400, 0, 20, 1024, 20, 80, 0, 0, "shotgun", "shotg", 0},
    {5, 100, 30, 100, 0, 7, 1024, 1, 80, 0, 0, "chaingun", "chaing", 0},
    {6, 800, 120, 0, 320, 10, 1024, 1, 160, 40, 0, "rocketlauncher", "rocket", 0},
    {2, 1500, 100, 0, 0, 30, 2048, 1, 80, 0, 0, "rifle", "rifle", 0},
    {25, 600, 90, 0, 200, 10, 1024, 1, 250, 45, 1500, "grenadelauncher", "gl", 0},
    {51, 500, 35, 50, 0, 7, 1024, 1, 80, 0, 0, "pistol", "pistol", 0},
    {25, 200, 20, 0, 200, 1, 1024, 1, 80, 40, 0, "fireball", nullptr, 5},
    {48, 200, 40, 0, 120, 1, 1024, 1, 80, 40, 0, "iceball", nullptr, 6},
    {49, 200, 30, 0, 640, 1, 1024, 1, 80, 40, 0, "slimeball", nullptr, 7},
    {47, 250, 50, 0, 0, 1, 12, 1, 80, 0, 0, "bite", nullptr, 0},
    {-1, 0, 120, 0, 0, 0, 0, 1, 80, 40, 0, "barrel", nullptr, 0},
};

// The row is the entity type minus 8: health is type 14, hence row 6, which adds 25 up to a cap of
// 100. The order must therefore agree with the names 8 to 18 in `enttypenames`. In the six
// ammunition rows the last column is the index of the gun fed, so shells hold 1 for `gunshotgun`
// and cartridges 6 for `gunpistol`.
const itemspec itemtable[numitemtypes] = {
    // add, max, sound, name, icon, info
    {10, 30, 9, "SG", 5, 1}, // shells
    {20, 60, 9, "CG", 6, 2}, // bullets
    {5, 15, 9, "RL", 7, 3}, // rockets
    {5, 15, 9, "RI", 8, 4}, // riflerounds
    {10, 30, 9, "GL", 9, 5}, // grenades
    {30, 120, 9, "PI", 10, 6}, // cartridges
    {25, 100, 10, "H", 3, -1}, // health
    {100, 200, 10, "MH", 3, 50}, // healthboost
    {100, 100, 11, "GA", 1, 1}, // greenarmour
    {200, 200, 11, "YA", 2, 2}, // yellowarmour
    {20000, 30000, 12, "Q", 11, -1}, // quaddamage
};

// The position is the type number kept in stored entities, so reordering the names would relabel
// existing maps. The four empty names fill types 31 to 34, and `entityname` answers the same for
// them as for a number outside the table.
const char *const enttypenames[numenttypenames] = {
    "none?", "light", "mapmodel", "playerstart", "envmap", "particles", "sound", "spotlight", "shells",
    "bullets", "rockets", "riflerounds", "grenades", "cartridges", "health", "healthboost", "greenarmour",
    "yellowarmour", "quaddamage", "teleport", "teledest", "monster", "carrot", "jumppad", "base",
    "respawnpoint", "box", "barrel", "platform", "elevator", "flag", "", "", "", "",
};

// In the order of the gun enum. The size comes from `numplayerguns`, so a player gun added there
// without a name here would leave a null pointer at the end.
const char *const gunshortnames[numplayerguns] = {"FI", "SG", "CG", "RL", "RI", "GL", "PI"};

namespace game
{
    // The starting value 0 is a valid mode, "ffa".
    int activemode = 0;
    VARP(showmodeinfo, 0, 1, 1);

    // Null has three causes: the setting is off, the mode number is invalid, or the row has no
    // description, as for "SP", "DMSP" and "demo". Callers must test for it. Otherwise the text is
    // a literal in the table and must not be freed.
    const char *modedescription()
    {
        if(!showmodeinfo || !validmode(activemode)) return nullptr;
        // Subtracting -3 adds 3, so mode 11 reads row 14, "ctf". This is valid only after the
        // range check above.
        return gamemodetable[activemode - firstgamemode].description;
    }

    // Never answers null, so the result can be printed directly, even for a negative type.
    const char *entityname(int type) { return type >= 0 && type < numenttypenames ? enttypenames[type] : ""; }
}

// Each takes a mode number and answers 1 when it is a valid mode whose flags
// pass the test.
#define MODETEST(name) ICOMMANDS(#name, name##_command, "i", (int *mode), returnint(name(*mode) ? 1 : 0))
// A number outside the table has flags 0, so it fails each of these tests and the command returns
// 0 without reading a row.
MODETEST(m_noitems);
// Passes on either of two bits, unlike the test above: "capture" (0x65) has the 0x4 bit but not
// 0x2, so it answers 1 here and 0 to `m_noitems`.
MODETEST(m_noammo);
MODETEST(m_insta);
MODETEST(m_efficiency);
MODETEST(m_tactics);
MODETEST(m_capture);
// Needs both the capture and the regeneration bit. `m_capture` is true for "regen capture" as
// well, so scripts that tell the two apart must ask this one.
MODETEST(m_regencapture);
MODETEST(m_ctf);
// Protect and hold modes carry the ctf bit too: "protect" is 0x301, so `m_ctf` also answers 1 for
// it.
MODETEST(m_protect);
MODETEST(m_hold);
MODETEST(m_collect);
MODETEST(m_teammode);
MODETEST(m_demo);
MODETEST(m_edit);
// Among the rows only "ffa" carries this bit.
MODETEST(m_lobby);
// True for either kind of single-player mode; the two tests below separate them.
MODETEST(m_sp);
MODETEST(m_dmsp);
MODETEST(m_classicsp);
