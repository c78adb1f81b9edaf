// The map store of cooperative editing and the map checks of play. The
// server holds no world of its own: a whole map one editor uploads is kept
// in the scratch file "mapdata" until the next upload and sent to every
// editor that asks (all of them sharing one buffer of it), and an editor's copy buffer is relayed to the clients
// that arrived after the copy, just before its paste. In play every client
// reports its map's checksum, and players whose map differs from the
// majority's (or the server's own) are named and may be made spectators.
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

    // `modifiedmapspectator`: 0 never forces warned players out of play, 1
    // when the server knows the map's checksum, 2 always.
    extern int modifiedmapspectator;
    // Before ci's paste is relayed: ci's copy buffer to every other client
    // that arrived or fetched the map since ci's copy, after a forced world
    // state so that earlier edits arrive first.
    void relayclipboard(servplayer *ci);
    // Names the players whose map differs from the majority's: to the
    // requester, or with -1 to all, once per player, forcing them into
    // spectator mode as `modifiedmapspectator` says. Nothing in edit modes.
    void checkmapcrcs(int requester);
    // Whether ci stays a spectator for its modified map.
    bool mustspectate(const servplayer *ci);
}
