// The game's constant rule tables: game modes with their flag bits, guns,
// pickable items and the names of the entity types.
//
// A mode is a number -3..22 (row mode + 3 of `gamemodetable`); every reader
// asks `validmode` first and treats any other number as a mode without flags.
// Client, server, editing, bots and game modes all read these tables; they are
// compiled in and never change, so any thread may read them.
#pragma once

// Mode flag bits.
enum
{
    modeflagteam = 0x1,          // players form teams
    modeflagnoitems = 0x2,       // no item entities spawn
    modeflagnoammo = 0x4,        // no ammunition items spawn
    modeflaginsta = 0x8,         // instagib: rifle and 1 health
    modeflagefficiency = 0x10,   // all guns and green armour
    modeflagtactics = 0x20,      // two random guns and green armour
    modeflagcapture = 0x40,      // bases
    modeflagregen = 0x80,        // with capture: regeneration at own bases
    modeflagctf = 0x100,         // flags
    modeflagprotect = 0x200,     // with ctf: protect the flag
    modeflaghold = 0x400,        // with ctf: hold the flag
    modeflagedit = 0x1000,       // cooperative editing
    modeflagdemo = 0x2000,       // demo playback
    modeflaglocal = 0x4000,      // played without remote clients
    modeflaglobby = 0x8000,
    modeflagdmsp = 0x10000,      // monsters in a deathmatch arena
    modeflagclassicsp = 0x20000, // monsters and level triggers
    modeflagcollect = 0x80000    // skulls
};

struct gamemoderow
{
    const char *name;
    int flags;
    const char *description; // null for the single-player and demo modes
};

enum { firstgamemode = -3, lastgamemode = 22, numgamemodes = lastgamemode - firstgamemode + 1 };
extern const gamemoderow gamemodetable[numgamemodes];

inline bool validmode(int mode) { return mode >= firstgamemode && mode <= lastgamemode; }
// The mode's flag bits; 0 for a number outside the table.
inline int modeflags(int mode) { return validmode(mode) ? gamemodetable[mode - firstgamemode].flags : 0; }
// The mode's name; "unknown" outside the table.
inline const char *modename(int mode) { return validmode(mode) ? gamemodetable[mode - firstgamemode].name : "unknown"; }

// The mode tests, as the script commands of the same names answer them.
inline bool modehas(int mode, int bits) { return (modeflags(mode) & bits) == bits; }
inline bool m_noitems(int mode) { return modehas(mode, modeflagnoitems); }
inline bool m_noammo(int mode) { return (modeflags(mode) & (modeflagnoitems | modeflagnoammo)) != 0; }
inline bool m_insta(int mode) { return modehas(mode, modeflaginsta); }
inline bool m_efficiency(int mode) { return modehas(mode, modeflagefficiency); }
inline bool m_tactics(int mode) { return modehas(mode, modeflagtactics); }
inline bool m_capture(int mode) { return modehas(mode, modeflagcapture); }
inline bool m_regencapture(int mode) { return modehas(mode, modeflagcapture | modeflagregen); }
inline bool m_ctf(int mode) { return modehas(mode, modeflagctf); }
inline bool m_protect(int mode) { return modehas(mode, modeflagctf | modeflagprotect); }
inline bool m_hold(int mode) { return modehas(mode, modeflagctf | modeflaghold); }
inline bool m_collect(int mode) { return modehas(mode, modeflagcollect); }
inline bool m_teammode(int mode) { return modehas(mode, modeflagteam); }
inline bool m_demo(int mode) { return modehas(mode, modeflagdemo); }
inline bool m_edit(int mode) { return modehas(mode, modeflagedit); }
inline bool m_lobby(int mode) { return modehas(mode, modeflaglobby); }
inline bool m_sp(int mode) { return (modeflags(mode) & (modeflagdmsp | modeflagclassicsp)) != 0; }
inline bool m_dmsp(int mode) { return modehas(mode, modeflagdmsp); }
inline bool m_classicsp(int mode) { return modehas(mode, modeflagclassicsp); }

// Guns: 0..6 the players', 7..11 the monsters' and the exploding barrel's.
enum
{
    gunfist = 0, gunshotgun, gunchaingun, gunrocket, gunrifle, gungrenade, gunpistol,
    gunfireball, guniceball, gunslimeball, gunbite, gunbarrel,
    numguns
};
enum { numplayerguns = gunpistol + 1 };

struct gunspec
{
    int sound;        // game sound number; -1 none
    int attackdelay;  // ms until the gun may fire again
    int damage;       // per ray
    int spread;       // ray deviation; 0 none
    int projspeed;    // units per second; 0 for instant rays
    int kickback;     // pushes the shooter back by kickback x 2.5
    int range;
    int rays;
    int hitpush;
    int exprad;       // explosion radius; 0 none
    int ttl;          // lifetime of bouncing projectiles in ms
    const char *name;
    const char *file; // model folder; null for the monsters' guns
    int part;         // particle kind of the projectile
};
// Read by index: callers keep the gun in 0..numguns-1.
extern const gunspec guntable[numguns];

// Short names of guns 0..6 as the HUD commands take them.
extern const char *const gunshortnames[numplayerguns];

struct itemspec
{
    int add;         // amount one pickup adds
    int max;         // cap
    int sound;       // pickup sound
    const char *name;
    int icon;        // cell of the HUD icon atlas
    int info;        // gun for ammunition, armour type for armour, health increase for the boost, else -1
};
// One row per item entity type 8..18: row = type - 8. Callers keep the type
// in range (`isitemtype`).
enum { firstitemtype = 8, lastitemtype = 18, numitemtypes = lastitemtype - firstitemtype + 1 };
extern const itemspec itemtable[numitemtypes];

// Entity type names by type number (the type byte of a stored entity); the
// free slots read "none?" and the last four entries are empty.
enum { numenttypenames = 35 };
extern const char *const enttypenames[numenttypenames];

namespace game
{
    // Print the mode's description at a game start (script setting).
    extern int showmodeinfo;
    // The mode being played.
    extern int activemode;
    // The description of the current mode when `showmodeinfo` is on; null
    // without one.
    const char *modedescription();
    // A type's name; the empty text outside 0..34.
    const char *entityname(int type);
}

// The flag bits of the mode being played.
inline int activemodeflags() { return modeflags(game::activemode); }
