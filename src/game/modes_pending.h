// The game modes as the world code asks about them.
//
// pending: the game client's mode table (names, flag bits of every mode)
// replaces this interim header and its placeholder.
#pragma once

// Mode flag bits of the mode table.
enum
{
    modeflaginsta = 0x2,
    modeflagedit = 0x1000,   // cooperative editing
    modeflaglocal = 0x4000   // single player and demos
};

struct gamemodeinfo
{
    const char *name;
    int flags;
};

// Modes -3..22; row mode + 3 describes a mode.
enum { firstgamemode = -3, numgamemodes = 26 };
extern const gamemodeinfo gamemodetable[numgamemodes];

namespace game
{
    // The mode being played.
    extern int activemode;
}

// The flag bits of the active mode, 0 outside the table.
inline int activemodeflags()
{
    int row = game::activemode - firstgamemode;
    return row >= 0 && row < numgamemodes ? gamemodetable[row].flags : 0;
}
