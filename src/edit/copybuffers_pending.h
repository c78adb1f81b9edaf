// The players' edit copy buffers as the game's player records hold them.
//
// pending: the editing subsystem (copy, paste, cube blocks) replaces this
// interim header and its placeholders.
#pragma once

#include "shared/containers.h"

struct bytebuf;
struct cubeblock;

// Holds one player's copied block; null while nothing is copied.
struct copybufferholder
{
    cubeblock *copy = nullptr;
};

// Every holder with a copy buffer in it.
extern growarray<copybufferholder *> copybuffers;
// The local player's own copy buffer.
extern copybufferholder localcopybuffer;

// Frees a copied block (null does nothing).
void freecubeblock(cubeblock *b);

// A copied block in the byte form of clipboards and undo steps: its cubes,
// then the table of the texture variants they use. The readers fill the
// holder's block; false for malformed bytes.
bool packcubeblock(const cubeblock &b, growarray<uchar> &buf);
bool packblockvslots(const cubeblock &b, growarray<uchar> &buf);
bool unpackcubeblock(copybufferholder &holder, bytebuf &buf);
bool unpackblockvslots(copybufferholder &holder, bytebuf &buf);
