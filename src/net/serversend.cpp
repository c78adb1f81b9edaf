// The sends through which the game server reaches its clients.
#include <cctype>
#include <climits>

#include <enet/enet.h>

#include "net/client.h"
#include "net/demos.h"
#include "net/gameserver.h"
#include "net/server.h"
#include "shared/packing.h"
#include "shared/stream.h"

namespace
{
    // Bytes: the room a packet starts with beyond any file it carries, and the largest file
    // sendfilepacket accepts.
    enum { packetgrowth = 5000, maxfilesize = 16 * 1024 * 1024 };

    // The host refuses incoming packets above its limit, and ENet applies the
    // same limit to sends; the server's own files may be larger, so the
    // limit is lifted for the one send.
    void peersend(ENetPeer *peer, int chan, ENetPacket *packet)
    {
        ENetHost *host = peer->host;
        size_t limit = host->maximumPacketSize;
        if(packet->dataLength > limit) host->maximumPacketSize = packet->dataLength;
        enet_peer_send(peer, enet_uint8(chan), packet);
        host->maximumPacketSize = limit;
    }

    // The count after "i" or "f": a digit, else 1.
    int repeatcount(const char *&format)
    {
        // One digit only: "i0" packs nothing, and "i12" packs one integer, with the 2 then skipped
        // as an unknown letter. The cast matters because isdigit is undefined for negative
        // characters.
        if(isdigit(uchar(*format))) return *format++ - '0';
        return 1;
    }

    // The packet to hand back: null once nobody holds it (the writer then
    // destroys it).
    ENetPacket *heldpacket(ENetPacket *packet) { return packet && packet->referenceCount > 0 ? packet : nullptr; }
}

void sendpackettoclients(int cn, int chan, ENetPacket *packet, int exclude)
{
    if(cn < 0)
    {
        // Recorded once per broadcast, before the recipients are chosen, so an excluded client
        // does not affect the demo.
        server::recorddemopacket(chan, packet->data, int(minimum(packet->dataLength, size_t(INT_MAX))));
        for(int i = 0; i < netclientslots.length; i++)
            if(i != exclude && server::allowbroadcast(i)) sendpackettoclients(i, chan, packet, -1);
        return;
    }
    if(cn >= netclientslots.length) return;
    // A slot that is neither local nor remote with a peer matches no branch, so the packet is not
    // sent.
    const netclientslot &slot = *netclientslots[cn];
    if(slot.kind == slotlocal) clientreceivepacket(chan, packet);
    else if(slot.kind == slotremote && slot.peer) peersend(slot.peer, chan, packet);
}

ENetPacket *sendformatted(int cn, int chan, const char *format, ...)
{
    // Only a leading r counts: "ri2" makes a reliable packet of two integers, "i2" an unreliable
    // one.
    bool reliable = *format == 'r';
    if(reliable) format++;
    packetwriter p(packetgrowth, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if(!p.packet) return nullptr;
    // Applied after the whole format is read, so x may stand anywhere. It takes an argument but
    // adds nothing to the packet.
    int exclude = -1;
    va_list args;
    va_start(args, format);
    while(*format) switch(*format++)
    {
        case 'x': exclude = va_arg(args, int); break;
        case 'i':
            for(int n = repeatcount(format); n > 0; n--) p.packint(va_arg(args, int));
            break;
        case 'f':
            // Variable arguments promote float to double, so that is the type to fetch.
            for(int n = repeatcount(format); n > 0; n--) p.packfloat(float(va_arg(args, double)));
            break;
        case 's': p.packstring(va_arg(args, const char *)); break;
        case 'v':
        {
            // The count is passed before the pointer; m below follows the same order.
            int n = va_arg(args, int);
            const int *v = va_arg(args, const int *);
            for(int i = 0; i < n; i++) p.packint(v[i]);
            break;
        }
        case 'm':
        {
            int n = va_arg(args, int);
            const uchar *bytes = va_arg(args, const uchar *);
            if(n > 0) p.putbytes(bytes, n);
            break;
        }
    }
    va_end(args);
    ENetPacket *packet = p.finishpacket();
    sendpackettoclients(cn, chan, packet, exclude);
    return heldpacket(packet);
}

// A non-negative cn sends the file to that client. A negative one sends it the other way, from
// this client to its server, whether connected or local.
ENetPacket *sendfilepacket(int cn, int chan, stream *file, const char *format, ...)
{
    if(cn >= 0 && cn >= netclientslots.length) return nullptr;
    if(!file) return nullptr;
    stream::offset total = file->totalsize();
    // Limited to the int range before the conversion, so a huge file cannot wrap to a small length
    // and slip past the size test.
    int length = int(minimum(total, stream::offset(INT_MAX)));
    if(length <= 0 || length > maxfilesize) return nullptr;

    packetwriter p(length + packetgrowth, ENET_PACKET_FLAG_RELIABLE);
    if(!p.packet) return nullptr;
    va_list args;
    va_start(args, format);
    while(*format) switch(*format++)
    {
        case 'i':
            for(int n = repeatcount(format); n > 0; n--) p.packint(va_arg(args, int));
            break;
        case 's': p.packstring(va_arg(args, const char *)); break;
        case 'l': p.packint(length); break;
    }
    va_end(args);

    // The file lands behind the header; only what the stream yields is sent.
    file->seek(0, SEEK_SET);
    uchar chunk[16384];
    for(int left = length; left > 0;)
    {
        // Reading in pieces of at most 16384 bytes keeps a large file off the stack.
        size_t got = file->read(chunk, size_t(minimum(left, int(sizeof(chunk)))));
        if(!got) break;
        p.putbytes(chunk, int(got));
        left -= int(got);
    }
    ENetPacket *packet = p.finishpacket();
    if(cn >= 0) sendpackettoclients(cn, chan, packet, -1);
    else if(serverpeer) enet_peer_send(serverpeer, enet_uint8(chan), packet);
    else localclienttoserver(chan, packet);
    return heldpacket(packet);
}
