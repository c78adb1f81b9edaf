// Demos: the game server's recordings of a match and their playback.
//
// A recording holds every packet the server broadcast during one match, each
// with the game time it went out at. The file is gzip over a 24-byte header
// (the 16 characters of `demoheader` without terminator, then version 1 and
// protocol 260 as 32-bit little-endian values) and the records: game time,
// channel and length n (32-bit little-endian each), then the packet's n
// bytes. The first record is a welcome packet built for no client.
//
// Finished recordings stay in memory (`demos`, oldest first) until clients
// fetch or clear them. A server in the demo mode instead plays the file
// "<map>.dmo" back to its clients, each record at its recorded time behind a
// one-byte `msgdemopacket` prefix. Demo files are downloaded content: every
// length and channel read from one is checked before it is used.
//
// Main thread only.
#pragma once

#include "shared/containers.h"

struct sharedfile;

typedef struct _ENetPacket ENetPacket;

namespace server
{
    struct servplayer;

    extern const char demoheader[16];
    enum
    {
        demoversion = 1,
        demoheadersize = 24,
        demorecordheadsize = 12,
        // The largest record playback accepts: no broadcast is bigger.
        maxdemorecord = 16 * 1024 * 1024,
    };

    // One finished recording: its description (date, mode, map, size) and
    // the whole compressed file, held in the buffer its downloads share
    // (`data` and `length` are the file's part of it; null and 0 for none).
    struct demoentry
    {
        char info[260];
        sharedfile *file;
        uchar *data;
        int length;
    };
    extern growarray<demoentry> demos;
    // Demos kept (0..25) and the size limit of one recording in MiB (0..31);
    // either 0 disables recording.
    extern int maxdemos, maxdemosize;
    // A client asked for the next match to be recorded.
    extern bool demonextmatch;

    // Recording --------------------------------------------------------------

    bool demorecording();
    // Starts recording the match that begins now (the map change calls it);
    // nothing in local-only and edit modes, or when the scratch file fails.
    void startdemorecord();
    // Appends one broadcast packet while recording; a recording that reaches
    // `maxdemosize` ends there.
    void recorddemopacket(int channel, const uchar *data, int length);
    // Ends a recording and keeps it (or drops it when recording is disabled).
    void stopdemorecord();

    // The description of a recording of `length` bytes, into 260 bytes:
    // "date: mode, map, size" with the size in kB up to 1 MiB, else in MB.
    void describedemo(char *out, const char *date, int mode, const char *map, int length);

    // Client requests -----------------------------------------------------------

    // `msgdemolist` to the client: the count and each description.
    void listdemos(servplayer *ci);
    // Demo n (1-based, 0 the newest) to the client on the file channel;
    // nothing while one is on its way to it or for a number out of range.
    void senddemo(servplayer *ci, int n);
    // The ENet free callback of a demo on its way: its client may ask again.
    void freedemodownload(ENetPacket *packet);
    // Demo n is dropped (0: all), and everybody is told.
    void cleardemos(int n);
    // Records the next match (value non-zero) or not.
    void recordnextmatch(servplayer *ci, int value);
    // Stops playback in the demo mode, else the recording.
    void stopdemo();

    // Playback ------------------------------------------------------------------

    bool demoplaying();
    // Opens "<map>.dmo" (the current map's name through the map-name filter)
    // and tells the clients; a file that cannot be played is named to all.
    void startdemoplayback();
    // Sends the records that are due by the playback's game time; the frame
    // step calls it while the game clock runs in the demo mode.
    void demoplaybackstep();
    // Ends playback; every joined client gets a fresh welcome.
    void stopdemoplayback();
}
