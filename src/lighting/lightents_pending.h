// Lighting services the entity links and shadow rays call.
//
// pending: the lighting subsystem (light cache, entity lighting, bake workers)
// replaces this interim header and its placeholders.
#pragma once

#include "world/raycast.h"

struct worldent;

// `lightworkercount` (world/raycast.h): the workers of the running bake.
// Invalidates the light-cache cells around the light entity of that number.
void clearlightcache(int id);
// Recomputes the light colour and direction reaching one entity.
void lightoneentity(worldent &e);
// Recomputes the light of every entity marked for it.
void updateentitylighting();
