// Files many clients download, in one buffer each that the transfers'
// packets refer to. Kept apart from the other sends: the game server's tests
// put a stand-in in place of those, which a call from within their own file
// would miss.
#include <cstring>

#include <enet/enet.h>

#include "net/server.h"
#include "shared/packing.h"
#include "shared/stream.h"

namespace
{
    // One transfer of a shared file: what its packet's free callback needs.
    struct sharedtransfer
    {
        sharedfile *file;
        void (*ended)(ENetPacket *packet);
    };

    void endsharedtransfer(ENetPacket *packet)
    {
        sharedtransfer *t = static_cast<sharedtransfer *>(packet->userData);
        packet->userData = nullptr;
        if(!t) return;
        if(t->ended) t->ended(packet);
        releasesharedfile(t->file);
        delete t;
    }
}

sharedfile *newsharedfile(int type, stream *file, int maxlength)
{
    if(!file) return nullptr;
    stream::offset total = file->totalsize();
    int length = int(maximum(minimum(total, stream::offset(maxlength)), stream::offset(0)));
    if(length <= 0) return nullptr;
    uchar header[8];
    bytebuf h(header, sizeof(header));
    h.packint(type);
    sharedfile *f = new sharedfile;
    f->headerlength = h.position;
    f->data = new uchar[size_t(h.position) + size_t(length)];
    memcpy(f->data, header, size_t(h.position));
    size_t got = file->seek(0, SEEK_SET) ? file->read(f->data + h.position, size_t(length)) : 0;
    f->length = h.position + int(got);
    return f;
}

void releasesharedfile(sharedfile *file)
{
    if(!file || --file->uses > 0) return;
    delete[] file->data;
    delete file;
}

ENetPacket *sendsharedfile(int cn, int chan, sharedfile *file, void (*ended)(ENetPacket *packet))
{
    if(!file || cn < 0) return nullptr;
    ENetPacket *packet = enet_packet_create(file->data, size_t(file->length), ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_NO_ALLOCATE);
    if(!packet) return nullptr;
    file->uses++;
    packet->userData = new sharedtransfer{file, ended};
    packet->freeCallback = endsharedtransfer;
    sendpackettoclients(cn, chan, packet, -1);
    if(packet->referenceCount > 0) return packet;
    enet_packet_destroy(packet);
    return nullptr;
}
