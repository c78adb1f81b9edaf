// The movie file writer: an OpenDML (AVI 2.0) file with one uncompressed
// planar YUV 4:2:0 ("I420") video stream and, optionally, one PCM sound
// stream.
//
// The file is written once, front to back: the headers with their totals left
// at zero, then "movi" lists of chunks in RIFF segments ("AVI ", then "AVIX"
// ones past a billion bytes of chunks, each closed by its own indexes), and at
// the close the totals and the super indexes are patched in place. A frame
// numbered past the next expected one is indexed once for every number it
// covers, so a slow recorder's gaps become repeated frames. Every chunk is
// written whole or not at all: a write the file system refuses (a full disk)
// is undone, the call fails, and what was written before stays a complete file
// once closed. One thread at a time uses a writer; only the counters
// `videoframes` and `filepos` may be read from another.
#pragma once

#include <atomic>

#include "shared/containers.h"
#include "shared/strings.h"

struct stream;

// Debug messages of the writer (script variable).
extern int dbgmovie;

// One index entry: a video frame number (or the frame number at which a sound
// chunk arrived), its kind (0 video, 1 sound), the chunk's data size and its
// header's offset from the segment's "movi" type code.
struct avientry
{
    int time;
    int kind;
    int size;
    int offset;
};

// One RIFF segment and its indexes; index lengths include the chunk headers.
struct avisegment
{
    long long movipos;
    long long videoindexpos, soundindexpos;
    int firstentry;
    int videoindexlen, soundindexlen;
    int videoentries, videochunks, soundentries;
};

// The pixel layouts `writevideoframe` takes.
enum
{
    aviframebgra = 0,   // 4 bytes blue, green, red, alpha; rows bottom up
    aviframepacked = 1, // 4 bytes Y, Cb, Cr, ignored; rows bottom up, movie size
    aviframeplanar = 2  // the file's own layout: Y, Cb, Cr planes, rows top down
};

struct aviwriter
{
    stream *file = nullptr;
    uchar *convbuf = nullptr;             // 8 bytes of chunk header, then one frame
    std::atomic<uint> videoframes{0};     // video index entries so far = next frame number
    std::atomic<long long> filepos{0};    // bytes in the file so far
    uint width = 0, height = 0, fps = 0;
    fixedstring filename;
    int soundfrequency = 0, soundchannels = 0, soundformat = 0;
    growarray<avientry> entries;
    growarray<avisegment> segments;
    long long totalframespos = 0, dmlhframespos = 0, videolengthpos = 0, soundlengthpos = 0,
              videosuperpos = 0, soundsuperpos = 0;
    long long chunkstack[16];
    int stacktop = -1;
    growarray<uchar> out;                 // bytes assembled for the next write

    // Name cut at 259 characters, normalised, ".avi" added when it has no
    // '.'; size rounded down to even; with sound, the mixer's format is
    // taken (none while sound is off).
    aviwriter(const char *name, int w, int h, int framerate, bool withsound);
    ~aviwriter();
    aviwriter(const aviwriter &) = delete;
    aviwriter &operator=(const aviwriter &) = delete;

    // Creates the file in the home folder and writes everything up to the
    // first "movi" list. False when it cannot be created or written.
    bool open();
    // Converts and writes frame number n. A frame whose number was passed
    // already succeeds without writing. False when the file cannot take it.
    bool writevideoframe(uint n, const uchar *pixels, int w, int h, int format);
    // Writes n bytes of sound (already in the file's sample form) that arrived
    // at frame number t. False when the file cannot take it.
    bool writesound(int t, const uchar *samples, int n);
    // Completes the indexes and totals and closes the file.
    void close();

    int framesize() const { return int(width * height * 3 / 2); }

    // Internal steps.
    void addindex(int t, int kind, int size, int offset);
    void openchunk(const char *code, uint size, bool list = false);
    void endchunk();
    bool nextsegment();
    bool endsegment();
    bool commit();
    bool writedirect(const void *data, size_t len);
    void patch32(long long pos, uint v);
    bool writesegmentindexes(avisegment &seg);
    bool dropsegmentchunk(avisegment &seg);
    void convertdirect(const uchar *pixels, uchar *dst) const;
    void convertscaled(const uchar *pixels, int w, int h, uchar *dst) const;
    void convertpacked(const uchar *pixels, uchar *dst) const;
    long long position() const { return filepos.load(std::memory_order_relaxed) + out.length; }
};

// Name of an SDL sample format for the debug message.
const char *soundformatname(int format);
