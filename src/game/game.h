// The game client: its rule tables, players and game modes.
//
// Topic headers hold the detail; this header is what other subsystems include.
//   game/tables.h        modes and their flag bits, guns, items, entity type names
//   game/lifestate.h     what a player has for one life; pickups, damage, spawn kits
//   game/players.h       player records, the player tables, display names
//   game/modeinterface.h the client and server halves of the objective modes
#pragma once

#include "game/lifestate.h"
#include "game/modeinterface.h"
#include "game/players.h"
#include "game/tables.h"
