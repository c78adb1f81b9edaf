// Client packets as the game server reads them: one packet from client 0,
// with two other joined clients beside it, then one server frame and a
// world-state send. The input's first two bytes set the scene, the rest is
// the packet:
//   byte 0: bit 0 the sender is still connecting; bits 1-2 the channel (3:
//           1); bit 3 the sender is a remote client; bit 4 cooperative
//           editing, else bit 5 team play, else free-for-all; bit 6 the
//           sender is a spectator; bit 7 ENet's reliable flag.
//   byte 1: bits 0-1 the sender's privilege; bit 2 the sender has reported
//           the map; bit 3 the server still waits for an item list.
// Packets to the local clients go nowhere (the link sends the engine's hand-
// over to the game client to a stub), so only the server's side is read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <enet/enet.h>

#include "fuzzinit.h"
#include "game/capturemode.h"
#include "game/collectmode.h"
#include "net/bots.h"
#include "net/damage.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/privileges.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "shared/packing.h"
#include "shared/strings.h"
#include "shell/clock.h"

namespace
{
    enum { numslots = 3 };
    netclientslot *slots[numslots];

    void freeslots()
    {
        // Bots an input added go with their hosts, before them.
        server::clearbots();
        server::servplayers.setlength(0);
        server::connectingplayers.setlength(0);
        for(netclientslot *&s : slots)
            if(s)
            {
                freeclientslot(*s);
                s = nullptr;
            }
    }

    server::servplayer *setupslot(int i, bool joined, bool remote)
    {
        slots[i] = addclientslot(slotlocal);
        if(!slots[i]) abort();
        server::servplayer *ci = slots[i]->record;
        ci->clientnumber = ci->hostnumber = slots[i]->number;
        ci->islocal = !remote;
        ci->sessionid = 0x123456;
        copybounded(ci->name, i ? "other" : "sender", 16);
        copybounded(ci->team, i & 1 ? "evil" : "good", 5);
        ci->playstate = statealive;
        copybounded(ci->reportedmap, "m1");
        ci->joined = joined;
        if(joined) server::servplayers.add(ci);
        else server::connectingplayers.add(ci);
        return ci;
    }
}

extern "C" void __wrap__Z19clientreceivepacketiP11_ENetPacket(int channel, ENetPacket *packet)
{
    (void)channel;
    (void)packet;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    atexit(freeslots);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size < 2) return 0;
    uint8_t scene = data[0], extra = data[1];
    std::vector<uchar> packet(data + 2, data + size);

    freeslots();
    server::resetmapstate();
    server::gamemode = scene & 0x10 ? 1 : scene & 0x20 ? 2 : 0;
    server::gametime = 0;
    server::timelimit = 600000;
    server::intermission = 0;
    server::gamespeed = 100;
    server::gamepaused = false;
    server::clearteamscores();
    // Kicks, bans and master modes of one input do not reach the next.
    server::onserverempty();
    server::mastermode = 0;
    copybounded(server::mapname, "m1", sizeof(server::mapname));
    server::waitingforitems = (extra & 8) != 0;
    server::servplayer *s = setupslot(0, !(scene & 1), (scene & 8) != 0);
    for(int i = 1; i < numslots; i++) setupslot(i, true, true);
    if(scene & 0x40) s->playstate = statespectator;
    s->privilege = extra & 3;
    if(!(extra & 4)) s->reportedmap[0] = '\0';
    server::addteamscore("good");
    server::addteamscore("evil");
    // In capture the bases are awaited: a trusted sender's list is read and
    // taken.
    bool capture = (extra & 0x10) != 0, collect = !capture && (extra & 0x20);
    if(collect)
    {
        server::gamemode = 20;
        server::activemode = &server::collectmode;
        server::collectmode.resetmodestate();
        copybounded(s->team, "good");
    }
    if(capture)
    {
        server::gamemode = 9;
        server::activemode = &server::capturemode;
        server::capturemode.resetmodestate();
        copybounded(s->team, "good");
        s->lastpos = vec3f(0, 0, 0);
    }

    int channel = (scene >> 1) & 3;
    if(channel == 3) channel = 1;
    bytebuf p(packet.data(), int(packet.size()));
    server::parseclientpacket(0, channel, p, scene & 0x80 ? ENET_PACKET_FLAG_RELIABLE : 0);
    if(p.position > p.size) abort();

    // What the packet queued and relayed is run and sent as in a frame.
    server::shouldstep = true;
    framestep = 33;
    totalmillis += 33;
    server::advanceframe();
    server::sendworldstateifdue(true);
    if(collect)
    {
        server::collectmode.updatemode();
        if(server::collectmode.bases.length > server::collectservmode::maxbases) abort();
        for(const server::servplayer *q : server::servplayers)
            if(q->tokens < 0 || q->tokens > server::collectservmode::maxcarried) abort();
        server::collectmode.clearmapspots();
        server::activemode = nullptr;
    }
    if(capture)
    {
        server::capturemode.updatemode();
        if(server::capturemode.bases.length > server::captureservmode::maxbases) abort();
        server::capturemode.clearmapspots();
        server::activemode = nullptr;
    }
    return 0;
}
