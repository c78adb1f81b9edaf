// The game client: its rule tables, players and game modes.
//
// Topic headers hold the detail; this header is what other subsystems include.
//   game/tables.h        modes and their flag bits, guns, items, entity type names
//   game/lifestate.h     what a player has for one life; pickups, damage, spawn kits
//   game/players.h       player records, the player tables, display names
//   game/modeinterface.h the client and server halves of the objective modes
//   game/playermodels.h  drawing players: models, team colours, the first-person gun, corpses
//   game/gamescene.h     the game's scene pass, the player preview, preloading before a map
#pragma once

#include "game/gamescene.h"
#include "game/lifestate.h"
#include "game/modeinterface.h"
#include "game/playermodels.h"
#include "game/players.h"
#include "game/tables.h"
