// Entities: everything placed in a map that is not cube geometry.
//
// pending: the world's entity records, type names and octree links replace
// this interim header; only the records and the entity list exist so far.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

// The engine's entity types (the game's own follow from 8).
enum enttype
{
    entnone = 0, entlight, entmapmodel, entplayerstart, entenvmap, entparticles, entsound, entspotlight
};

// An entity as stored in map files and sent in entity edits (24 bytes).
struct storedent
{
    vec3f o;
    short attr1, attr2, attr3, attr4, attr5;
    uchar type;
    uchar reserved;
};

// The run-time form: a stored entity with flags and link state.
struct worldent : storedent
{
    int flags;
};

// The map's entities; an entity's position in the list is its number.
extern growarray<worldent *> worldents;
