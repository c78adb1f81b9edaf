// The map store of cooperative editing: the server holds no world of its
// own, so a whole map one editor uploads is kept in the scratch file
// "mapdata" until the next upload, and sent to every editor that asks.
//
// Main thread only.
#pragma once

typedef struct _ENetPacket ENetPacket;

namespace server
{
    struct servplayer;

    // Uploads are at most 4 MiB.
    enum { maxmapupload = 4 * 1024 * 1024 };

    // A map file the client uploaded (the parser checked mode, size and
    // sender); it replaces the kept one and everybody is told.
    void receivemap(servplayer *ci, const unsigned char *data, int length);
    // The kept map to the client on the file channel, one transfer at a time.
    void sendmapfile(servplayer *ci);
    // The ENet free callback of a map on its way: its client may ask again.
    void freemapdownload(ENetPacket *packet);
}
