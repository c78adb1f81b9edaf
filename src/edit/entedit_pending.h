// Editing services the world's entity code calls.
//
// pending: the editing subsystem (entity creation, spotlights, the edit grid)
// replaces this interim header and its placeholders.
#pragma once

#include "shared/vec.h"

struct worldent;

// The edit grid step; the editor's cursor pick stops at cubes of this size.
extern int gridstep;

// A new entity. local takes the first free slot from idx (or appends; "too
// many entities" at 10000); otherwise the list is filled with free entities up
// to idx and the entity there is replaced. idx receives the number.
worldent *allocentity(bool local, const vec3f &o, int type, int a1, int a2, int a3, int a4, int a5, int &idx);
// Unlinks a spotlight and attaches it to the nearest light without one.
void linkspotlight(worldent &e);
// Attaches every spotlight to its light (after a map load).
void linkspotlights();
// The "newent" command: an entity of the named type where the player stands.
void newentity(const char *type, int a1, int a2, int a3, int a4, int a5);
