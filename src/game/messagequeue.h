// The client's outgoing messages: one builder, one queue, one send per tick.
//
// Every message the client sends on the message channel is built by
// `composemessage` from its type and format letters and appended to
// `messagequeue`. Every 33 ms of real time the network tick sends the
// positions of the players this client runs (channel 0) and then the whole
// queue, with the map checksum, the item list and a ping when due, as one
// packet on channel 1; that packet goes out on every tick, also empty. A
// bot's messages are preceded by `msgfrombot` naming it, so that the server
// credits them to the bot. Main thread only.
#pragma once

#include "shared/containers.h"

namespace game
{
    enum { messagebufsize = 5000 };

    // The scratch buffer one message is built in.
    extern uchar messagebuf[messagebufsize];
    // Messages (and raw blocks callers append after theirs) waiting for the
    // next tick, in the order they were composed.
    extern growarray<uchar> messagequeue;
    // The player the queue speaks for now: -1 the connection's own, else the
    // bot named by the last `msgfrombot`.
    extern int messagecn;
    // A queued message asked for reliable delivery.
    extern bool messagereliable;
    // Send the map checksum / the item list (and the mode's spots) with the
    // next tick.
    extern bool sendcrcpending, senditemspending;
    // totalmillis of the last ping and of the last tick that sent.
    extern int lastpingmillis, lastsendmillis;

    // Builds one message and queues it; false (nothing queued) when the
    // client is not in a game, or when the message does not fit the scratch
    // buffer (an error is printed). Letters: "r" reliable; "c" (player) the
    // sender, a bot or the local player; "i"/"iN" ints; "f"/"fN" floats; "s"
    // a text; "v" (count, int *) ints. A fixed-size type whose letters do not
    // add up to its size ends the program: that is a fault in the caller.
    bool composemessage(int type, const char *fmt, ...);
    // Sends the queue and the pending notices as one channel-1 packet.
    void sendqueuedmessages();
    // Every 33 ms (or when forced): positions, then the queue, then a flush.
    void networktick(bool force);
    // Empties the queue (leaving a server).
    void resetmessagequeue();
}
