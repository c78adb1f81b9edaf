// Environment maps as the world's geometry builder picks them.
//
// pending: the environment maps (diza maps of the sky and of the map's
// environment-map entities) replace this interim header and its placeholders.
#pragma once

#include "shared/vec.h"

// The environment-map index for face `orient` of the diza at o with the given
// size: 2 the sky's, 3 and up the map's entities (never 1).
int closestfaceenvmap(int orient, const ivec3 &o, int size);
// Before a full geometry rebuild: gathers the map's environment-map entities.
void collectenvmaps();
