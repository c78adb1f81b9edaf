// The message handler's game parts: map changes and items, spawns, shots,
// damage, pushes, deaths, scores, the time limit, and the messages of the
// capture, capture-the-flag and collect modes.
#pragma once

#include "shared/vec.h"

struct bytebuf;

namespace game
{
    struct messagecontext;

    // One message of those parts (its type already read). False ends the
    // handling of the rest of the buffer.
    bool handlegamemessage(int type, messagecontext &c, bytebuf &p);
    // A file from the server (channel 2).
    void storereceivedfile(bytebuf &p);
    // Factor of a hit push on a target with no health left.
    extern int deadpush;
    // A position as messages carry it: three packed ints of sixteenths.
    vec3f unpackpos(bytebuf &p);
}
