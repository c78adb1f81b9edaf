// The world-state relay: position records (channel 0) and relayed messages
// (channel 1) gathered from every player every 33 ms and sent to each human
// as windows into one shared buffer. Main thread only.
#pragma once

#include "shared/containers.h"

typedef struct _ENetPacket ENetPacket;

namespace server
{
    struct servplayer;

    // One gathering's bytes; lives until the last packet into it is freed.
    struct worldstatebuf
    {
        int uses = 0;       // packets still referring to the data
        int length = 0;
        bool overflowed = false;
        uchar *data = nullptr;  // malloc'd
    };
    extern growarray<worldstatebuf> worldstates;
    // Makes the next message chunks reliable; cleared after every gathering.
    extern bool reliablenext;
    // ENet time of the last gathering, advanced in steps of 33 ms.
    extern uint lastworldstate;

    // True when some packet still refers to the new buffer.
    bool gatherworldstate();
    // The free callback of every shared packet.
    void releaseworldstate(ENetPacket *packet);
    // Sends a player's waiting position record at once to everyone but its host.
    void flushposition(servplayer *ci);
}
