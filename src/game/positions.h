// Position records: channel 0, one compact record per player per tick.
//
// Every 33 ms the client packs one record for the local player and one for
// each bot it runs into one unreliable packet; the server relays records
// unchanged, and each client applies them to its copies of the other
// players, keeping the jump from the old position so that the per-frame
// movement of remote players can smooth it away. A record carries its
// player's whole state; a bit of the life sequence ties it to one life, and
// records of an earlier life are read and ignored. Main thread only.
#pragma once

#include "shared/vec.h"

struct gameplayer;
struct bytebuf;
struct packetwriter;

namespace game
{
    // One record as read: the player's number, the physics byte (physics
    // state, life bit, move and strafe), the flags (0x80: standing in game
    // clip), feet position, velocity, falling velocity and view angles.
    struct positionrecord
    {
        int cn, physbyte;
        uint flags;
        vec3f pos, vel, fall;
        float yaw, pitch, roll;
    };
    // Reads one record after its type; the server and the client read them
    // the same way. Past the end the buffer's over-read flag is set.
    void readpositionrecord(bytebuf &p, positionrecord &r);
    // A heading and an elevation as one direction value (0..65159), and back.
    int packdirection(float yaw, float pitch);
    void unpackdirection(int value, float &yaw, float &pitch);
    // Appends one record of the player.
    void packposition(const gameplayer *d, packetwriter &q);
    // The records of the local player and this client's bots that are alive
    // or editing, as one packet; nothing when none is.
    void sendpositions();
    // One player's record at once (before a teleport or jump-pad notice).
    void sendposition(const gameplayer *d);
    // Applies a channel-0 packet from the server: records, the relayed
    // teleport and jump-pad notices and demo prefixes; any other type is a
    // protocol error that ends the connection.
    void handlepositions(bytebuf &p);
}
