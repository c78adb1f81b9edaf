// The players' edit copy buffers as the game's player records hold them.
//
// pending: the editing subsystem (copy, paste, cube blocks) replaces this
// interim header and its placeholders.
#pragma once

#include "shared/containers.h"

struct cubeblock;

// Holds one player's copied block; null while nothing is copied.
struct copybufferholder
{
    cubeblock *copy = nullptr;
};

// Every holder with a copy buffer in it.
extern growarray<copybufferholder *> copybuffers;

// Frees a copied block (null does nothing).
void freecubeblock(cubeblock *b);
