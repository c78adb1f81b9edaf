// The movie file writer: headers, segments and their indexes, and the
// conversion of captured frames into the file's I420 layout.
#include "shell/aviwriter.h"

#include <SDL_mixer.h>
#include <unistd.h>

#include <cstring>

#include "script/script.h"
#include "shared/files.h"
#include "shared/stream.h"
#include "shared/strings.h"
#include "shell/sound.h"
#include "shell/window.h"
#include "ui/console.h"

// Builds an AVI file from pieces assembled in memory. The put helpers append fields to `out`, and
// commit or writedirect sends them, with any payload, as one unit; `filepos` moves on only when
// the whole unit has landed. open writes the headers and starts the first segment, writevideoframe
// and writesound append chunks and their index entries, and close writes the last indexes and
// patches the totals. While chunks can be taken, chunkstack holds the RIFF at level 0 and its movi
// list at level 1, so a stacktop below 1 makes both write calls fail. The convert functions turn
// bottom-up captures into top-down planes.
VAR(dbgmovie, 0, 0, 1);

// Chunks of one segment stay below this many bytes, so that every offset
// fits the 32-bit fields of the plain index.
static const long long maxsegmentbytes = 1000000000;
// Must not exceed superindexentries: close writes one 16-byte super index entry per segment into
// space that open reserved for exactly that many.
static const int maxsegments = 1024;
static const int superindexentries = 1024;

// Covers the 8 and 16-bit formats only; a wider one such as AUDIO_F32 comes out as "unkn".
const char *soundformatname(int format)
{
    switch(format)
    {
        case AUDIO_U8: return "u8";
        case AUDIO_U16LSB: return "u16l";
        case AUDIO_U16MSB: return "u16b";
        case AUDIO_S8: return "s8";
        case AUDIO_S16LSB: return "s16l";
        case AUDIO_S16MSB: return "s16b";
        default: return "unkn";
    }
}

// The put helpers store the low byte first, as RIFF requires, whatever the byte order of the
// machine: put32 of 0x01020304 appends 04 03 02 01.
static void put8(growarray<uchar> &b, uint v) { b.addbyte(uchar(v)); }
static void put16(growarray<uchar> &b, uint v) { put8(b, v); put8(b, v >> 8); }
static void put32(growarray<uchar> &b, uint v) { put16(b, v & 0xFFFF); put16(b, v >> 16); }
static void put64(growarray<uchar> &b, unsigned long long v) { put32(b, uint(v)); put32(b, uint(v >> 32)); }
static void putcode(growarray<uchar> &b, const char *code) { b.putbytes(reinterpret_cast<const uchar *>(code), 4); }
static void putzeros(growarray<uchar> &b, int n) { b.reservemore(n); memset(b.buf + b.length, 0, size_t(n)); b.length += n; }

// Gives 0 only when both arguments are 0, which open tests before it divides. For 1920 and 1080 it
// gives 120, hence 16:9.
static uint gcd(uint a, uint b)
{
    while(b) { uint t = a % b; a = b; b = t; }
    return a;
}

aviwriter::aviwriter(const char *name, int w, int h, int framerate, bool withsound)
{
    copybounded(filename, name);
    normalizepath(filename);
    if(!strchr(filename, '.'))
    {
        size_t len = strlen(filename);
        // Leaves room for the four characters of ".avi" and the terminator, so a name of full
        // length loses its tail rather than its extension.
        if(len > fixedstringsize - 5) filename[fixedstringsize - 5] = '\0';
        appendbounded(filename, ".avi");
    }
    // Chroma is stored once per 2 x 2 block, so both sides must be even: 1367 becomes 1366.
    // Negative sizes are raised to 0 before the unsigned conversion, which would otherwise make
    // them huge.
    width = uint(maximum(w, 0)) & ~1u;
    height = uint(maximum(h, 0)) & ~1u;
    fps = uint(maximum(framerate, 1));
    if(withsound && !nosound)
    {
        Uint16 format = 0;
        if(Mix_QuerySpec(&soundfrequency, &format, &soundchannels))
        {
            soundformat = format;
            if(dbgmovie) conprintf(conmsgdebug, "soundspec: %dhz %s x %d", soundfrequency, soundformatname(soundformat), soundchannels);
        }
        else soundfrequency = soundchannels = 0;
    }
}

aviwriter::~aviwriter()
{
    close();
    delete[] convbuf;
}

// Pushes the position just after the size field. endchunk relies on that: the payload length is
// counted from there, and the size field lies 4 bytes before it. The header stays in `out` until
// the next commit.
void aviwriter::openchunk(const char *code, uint size, bool list)
{
    putcode(out, code);
    put32(out, size);
    if(stacktop < 15) chunkstack[++stacktop] = position();
    (void)list;
}

// Writes what `out` holds in one piece; a write the file refuses is undone,
// so the file ends after the last whole chunk.
bool aviwriter::commit()
{
    return writedirect(nullptr, 0);
}

// `out`, then the data, as one unit: both land or neither does.
bool aviwriter::writedirect(const void *data, size_t len)
{
    long long start = filepos.load(std::memory_order_relaxed);
    size_t head = size_t(out.length);
    bool ok = true;
    if(head && file->write(out.buf, head) != head) ok = false;
    if(ok && len && file->write(data, len) != len) ok = false;
    out.setlength(0);
    if(ok)
    {
        filepos.store(start + (long long)head + (long long)len, std::memory_order_relaxed);
        return true;
    }
    // Part of the unit may have reached the disk. The error flag is cleared so that later writes
    // are not refused out of hand, the file is cut back to where the unit began, and the seek puts
    // the next write there.
    if(filestream *fs = dynamic_cast<filestream *>(file))
    {
        if(fs->file)
        {
            clearerr(fs->file);
            if(ftruncate(fileno(fs->file), off_t(start))) {}
        }
    }
    file->seek(start);
    return false;
}

// Writes a size or total over bytes already in the file (or still in `out`).
void aviwriter::patch32(long long pos, uint v)
{
    long long committed = filepos.load(std::memory_order_relaxed);
    uchar b[4] = { uchar(v), uchar(v >> 8), uchar(v >> 16), uchar(v >> 24) };
    if(pos >= committed)
    {
        if(pos + 4 <= committed + out.length) memcpy(out.buf + (pos - committed), b, 4);
        return;
    }
    if(file->seek(pos)) file->write(b, 4);
    file->seek(0, SEEK_END);
}

// Closes the innermost open chunk by writing its true size over the placeholder. RIFF chunks start
// on even offsets, but the pad byte is not part of the size: with a payload from 100 to 151 the
// size is 51, one zero follows, and the next chunk starts at 152.
void aviwriter::endchunk()
{
    if(stacktop < 0) return;
    long long top = chunkstack[stacktop--];
    long long d = position() - top;
    patch32(top - 4, uint(d));
    if(d & 1)
    {
        put8(out, 0);
        commit();
    }
}

// Assembles the whole header in `out` and leaves the writing to nextsegment, whose commit sends it
// together with the first movi list header. Nothing has been written before, so an offset in `out`
// is also a file offset, and the saved ...pos values can be patched later. The list sizes are
// fixed numbers, so adding or resizing a field means recomputing each list that encloses it.
bool aviwriter::open()
{
    if(file) return false;
    file = openanyfile(filename, "wb");
    if(!file) return false;
    // Unbuffered: a write the disk refuses shows at once, in the chunk it
    // belongs to, and can be undone there.
    if(filestream *fs = dynamic_cast<filestream *>(file)) if(fs->file) setvbuf(fs->file, nullptr, _IONBF, 0);

    const bool sound = soundfrequency > 0;
    // The low byte of an SDL sample format is its width in bits.
    const uint bytespersample = (soundformat & 0xFF) == 8 ? 1 : 2;
    const uint W = width, H = height, F = fps;

    out.setlength(0);
    putcode(out, "RIFF");
    put32(out, 0);
    // The outer RIFF is entered on the stack by hand, as its payload starts at byte 8. The
    // endchunk that closes the first segment fills in its size.
    chunkstack[stacktop = 0] = 8;
    putcode(out, "AVI ");
    putcode(out, "LIST");
    // Covers everything up to the first movi list, the odml and INFO lists included. Without
    // sound: 4 for the type, 64 for avih, 16616 for the video strl, 24 for odml and 40 for INFO
    // make 16748. The sound strl adds 16510 + 8, giving 33266.
    put32(out, sound ? 33266 : 16748);
    putcode(out, "hdrl");

    putcode(out, "avih");
    put32(out, 56);
    // Microseconds per frame, rounded down: 33333 at 30 frames a second. The stream header below
    // carries the exact rate as F over 1.
    put32(out, 1000000 / F);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0x30);
    totalframespos = out.length;
    put32(out, 0);
    put32(out, 0);
    put32(out, sound ? 2 : 1);
    put32(out, 0);
    put32(out, W);
    put32(out, H);
    putzeros(out, 16);

    putcode(out, "LIST");
    // The type code 4, strh 64, strf 48, indx 16416 and vprp 76, each with its 8-byte header, add
    // up to 16608.
    put32(out, 16608);
    putcode(out, "strl");
    putcode(out, "strh");
    put32(out, 56);
    putcode(out, "vids");
    putcode(out, "I420");
    put32(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, 1);
    put32(out, F);
    put32(out, 0);
    videolengthpos = out.length;
    put32(out, 0);
    // Bytes of one frame: a full luma plane and two chroma planes of a quarter each, so 640 x 480
    // takes 460800.
    put32(out, W * H * 3 / 2);
    put32(out, 0);
    put32(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, W);
    put16(out, H);

    putcode(out, "strf");
    put32(out, 40);
    put32(out, 40);
    put32(out, W);
    put32(out, H);
    put16(out, 3);
    put16(out, 12);
    putcode(out, "I420");
    put32(out, W * H * 3 / 2);
    putzeros(out, 16);

    putcode(out, "indx");
    // A 24-byte index header plus 1024 entries of 16 bytes. The space is reserved in full here
    // because the chunks follow directly and the header cannot grow later.
    put32(out, 16408);
    videosuperpos = out.length;
    put16(out, 4);
    put8(out, 0);
    put8(out, 0);
    // Number of entries in use, 4 bytes into the index. It stays 0 until close patches it.
    put32(out, 0);
    putcode(out, "00dc");
    putzeros(out, 12);
    putzeros(out, superindexentries * 16);

    // The window's aspect ratio when the file is opened.
    uint sw = uint(maximum(screenw, 0)), sh = uint(maximum(screenh, 0)), g = gcd(sw, sh);
    // Both window sides are 0, so the movie's own shape is used instead. The lower bound of 1
    // keeps the divisions below valid even for a movie of size 0.
    if(!g) { sw = W; sh = H; g = maximum(gcd(sw, sh), 1u); }
    putcode(out, "vprp");
    put32(out, 68);
    put32(out, 0);
    put32(out, 0);
    put32(out, F);
    put32(out, W);
    put32(out, H);
    // The height part comes first: a 1920 x 1080 window gives 9, then 16.
    put16(out, sh / g);
    put16(out, sw / g);
    put32(out, W);
    put32(out, H);
    put32(out, 1);
    put32(out, H);
    put32(out, W);
    put32(out, H);
    put32(out, W);
    putzeros(out, 16);

    if(sound)
    {
        const uint S = uint(soundfrequency), C = uint(soundchannels), B = bytespersample;
        putcode(out, "LIST");
        put32(out, 16510);
        putcode(out, "strl");
        putcode(out, "strh");
        put32(out, 56);
        putcode(out, "auds");
        put32(out, 1);
        put32(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, 1);
        put32(out, S);
        put32(out, 0);
        soundlengthpos = out.length;
        put32(out, 0);
        // Half a second of sound as the suggested buffer size.
        put32(out, C * B * S / 2);
        put32(out, 0);
        put32(out, C * B);
        putzeros(out, 8);

        putcode(out, "strf");
        put32(out, 18);
        put16(out, 1);
        put16(out, C);
        put32(out, S);
        put32(out, C * B * S);
        put16(out, C * B);
        put16(out, B == 1 ? 8 : 16);
        put16(out, 0);

        putcode(out, "indx");
        put32(out, 16408);
        soundsuperpos = out.length;
        put16(out, 4);
        put8(out, 0);
        put8(out, 0);
        put32(out, 0);
        putcode(out, "01wb");
        putzeros(out, 12);
        putzeros(out, superindexentries * 16);
    }

    putcode(out, "LIST");
    put32(out, 16);
    putcode(out, "odml");
    putcode(out, "dmlh");
    put32(out, 4);
    dmlhframespos = out.length;
    put32(out, 0);

    putcode(out, "LIST");
    put32(out, 32);
    putcode(out, "INFO");
    putcode(out, "ISFT");
    // The 19 characters of the name and its terminator, which makes the chunk even without a pad
    // byte.
    put32(out, 20);
    static const char software[20] = "Vorn 2: Glimmerhavn";
    out.putbytes(reinterpret_cast<const uchar *>(software), 20);

    if(!nextsegment())
    {
        delete file;
        file = nullptr;
        stacktop = -1;
        return false;
    }
    return true;
}

// Ends the current segment, if there is one, and starts the next. The first segment needs no RIFF
// header, as open has put it in `out` already. Afterwards the stack again holds RIFF and movi, and
// the new segment owns the entries from firstentry on. It joins `segments` only after its header
// is on disk, so close does not index a segment that was not started.
bool aviwriter::nextsegment()
{
    if(segments.length)
    {
        if(segments.length >= maxsegments) return false;
        if(!endsegment()) return false;
        openchunk("RIFF", 0);
        putcode(out, "AVIX");
    }
    openchunk("LIST", 0, true);
    putcode(out, "movi");
    // Position of the "movi" type code itself. Chunk offsets are measured from here, so the first
    // chunk of a segment has offset 4.
    long long movipos = chunkstack[stacktop];
    if(!commit())
    {
        // Not even the segment's start fits: the file ends with the last
        // complete segment, and nothing more is written.
        stacktop = -1;
        return false;
    }
    avisegment &seg = segments.add();
    memset(&seg, 0, sizeof(seg));
    seg.movipos = movipos;
    seg.firstentry = entries.length;
    return true;
}

// Counts the segment's entries, then writes its indexes in one commit. Everything is worked out
// afresh from `entries`, so endsegment can call it again after a chunk has been dropped.
bool aviwriter::writesegmentindexes(avisegment &seg)
{
    int nvideo = 0, nsound = 0, nchunks = 0;
    for(int i = seg.firstentry; i < entries.length; i++)
    {
        const avientry &e = entries[i];
        if(e.kind) { nsound++; continue; }
        nvideo++;
        // An entry with the same offset as the one just before it repeats that chunk: a frame
        // indexed in a row as numbers 4, 5 and 6 adds three entries but one chunk.
        if(i == seg.firstentry || e.offset != entries[i - 1].offset) nchunks++;
    }
    seg.videoentries = nvideo;
    seg.soundentries = nsound;
    seg.videochunks = nchunks;
    // The plain index belongs to the first RIFF alone. Taking all of `entries` is right here
    // because this segment is ended before chunks of a later one are added.
    if(&seg == &segments[0])
    {
        putcode(out, "idx1");
        put32(out, uint(16 * entries.length));
        for(const avientry &e : entries)
        {
            putcode(out, e.kind ? "01wb" : "00dc");
            // Marks the chunk as a key frame; uncompressed frames do not depend on one another.
            put32(out, 0x10);
            put32(out, uint(e.offset));
            put32(out, uint(e.size));
        }
    }
    for(int kind = 0; kind < 2; kind++)
    {
        int n = kind ? nsound : nvideo;
        // Without sound in the segment no sound index is written, and the length of 0 tells close
        // to leave the segment out of the sound super index.
        if(kind && !n) { seg.soundindexpos = 0; seg.soundindexlen = 0; break; }
        long long pos = position();
        putcode(out, kind ? "ix01" : "ix00");
        put32(out, uint(24 + 8 * n));
        put16(out, 2);
        put8(out, 0);
        put8(out, 1);
        put32(out, uint(n));
        putcode(out, kind ? "01wb" : "00dc");
        put64(out, (unsigned long long)seg.movipos);
        put32(out, 0);
        for(int i = seg.firstentry; i < entries.length; i++)
        {
            const avientry &e = entries[i];
            if(e.kind != kind) continue;
            // This index points at the data, the plain one at the chunk header. The first chunk of
            // a segment is listed as 4 there and as 12 here.
            put32(out, uint(e.offset + 8));
            put32(out, uint(e.size));
        }
        if(kind) { seg.soundindexpos = pos; seg.soundindexlen = 32 + 8 * n; }
        else { seg.videoindexpos = pos; seg.videoindexlen = 32 + 8 * n; }
    }
    return commit();
}

// Removes the segment's last chunk from the file and the index, making room
// for the indexes on a full disk. False when the segment holds no chunk.
bool aviwriter::dropsegmentchunk(avisegment &seg)
{
    int last = -1;
    // Entries are sorted by time, not by place in the file, so the last entry need not belong to
    // the last chunk; the highest offset does.
    for(int i = seg.firstentry; i < entries.length; i++) last = maximum(last, entries[i].offset);
    if(last < 0) return false;
    int kept = seg.firstentry, videodropped = 0;
    for(int i = seg.firstentry; i < entries.length; i++)
    {
        // Every entry that repeats the dropped chunk goes with it. The video ones are counted so
        // that `videoframes` still equals the next frame number.
        if(entries[i].offset == last) { if(!entries[i].kind) videodropped++; continue; }
        entries[kept++] = entries[i];
    }
    entries.setlength(kept);
    videoframes.fetch_sub(uint(videodropped), std::memory_order_relaxed);
    long long end = seg.movipos + last;
    if(filestream *fs = dynamic_cast<filestream *>(file))
    {
        if(fs->file && ftruncate(fileno(fs->file), off_t(end))) {}
    }
    file->seek(end);
    filepos.store(end, std::memory_order_relaxed);
    // endsegment has already closed the movi list and popped it from the stack, so the smaller
    // size has to be written here.
    patch32(seg.movipos - 4, uint(end - seg.movipos));
    return true;
}

// The order matters: the first endchunk closes movi, the indexes then go into the RIFF behind it,
// and the second endchunk sets the RIFF size that includes them.
bool aviwriter::endsegment()
{
    if(!segments.length || stacktop < 1) return false;
    avisegment &seg = segments.last();
    endchunk();
    bool ok;
    // Each round gives up the newest chunk, which frees its bytes and shortens the indexes. The
    // loop ends when the indexes fit or no chunk is left.
    while(!(ok = writesegmentindexes(seg)))
    {
        if(!dropsegmentchunk(seg)) break;
    }
    endchunk();
    return ok;
}

// Keeps the segment's entries sorted by time, with sound ahead of video of the same time and sound
// chunks of equal time in order of arrival. The search runs from the end, where new entries
// usually belong, and stops at firstentry so that finished segments stay untouched. Sound of time
// 5 added after video 4 and 5 lands between the two.
void aviwriter::addindex(int t, int kind, int size, int offset)
{
    int first = segments.length ? segments.last().firstentry : 0;
    int i = entries.length;
    while(i > first)
    {
        const avientry &e = entries[i - 1];
        if(e.time < t || (e.time == t && e.kind >= kind)) break;
        i--;
    }
    avientry e = { t, kind, size, offset };
    entries.insert(i, e);
}

// The chunk is written first and indexed only once it is on disk, so a refused frame leaves no
// entry and can be tried again under the same number. Planar input is written straight from
// `pixels`, which must then hold framesize() bytes.
bool aviwriter::writevideoframe(uint n, const uchar *pixels, int w, int h, int format)
{
    if(!file || stacktop < 1) return false;
    uint count = videoframes.load(std::memory_order_relaxed);
    if(n < count) return true;
    const int size = framesize();
    const uchar *data = pixels;
    if(format != aviframeplanar)
    {
        if(!convbuf) convbuf = new uchar[size_t(size)];
        if(format == aviframepacked) convertpacked(pixels, convbuf);
        else if(uint(w) == width && uint(h) == height) convertdirect(pixels, convbuf);
        else convertscaled(pixels, w, h, convbuf);
        data = convbuf;
    }
    // The test comes before the offset is taken because nextsegment changes both the position and
    // movipos. The limit is far below 2147483647, so offsets fit an int. At 640 x 480 without
    // sound a segment holds 2170 frames.
    if(position() + size - segments.last().movipos > maxsegmentbytes && !nextsegment()) return false;
    int offset = int(position() - segments.last().movipos);
    putcode(out, "00dc");
    // Both sides are even, so a frame's size is a multiple of 6 and needs no pad byte.
    put32(out, uint(size));
    if(!writedirect(data, size_t(size))) return false;
    // With 4 frames so far and n = 6, the numbers 4, 5 and 6 all point at this chunk and the next
    // expected number becomes 7.
    for(uint k = count; k <= n; k++) addindex(int(k), 0, size, offset);
    videoframes.store(n + 1, std::memory_order_relaxed);
    return true;
}

bool aviwriter::writesound(int t, const uchar *samples, int n)
{
    if(!file || stacktop < 1 || n < 0) return false;
    if(position() + n - segments.last().movipos > maxsegmentbytes && !nextsegment()) return false;
    int offset = int(position() - segments.last().movipos);
    putcode(out, "01wb");
    // The size leaves the pad byte out: 5 bytes of sound are stored as size 5 followed by 6 bytes.
    put32(out, uint(n));
    if(n & 1)
    {
        // The pad byte goes with the samples, in the same unit.
        growarray<uchar> padded;
        padded.putbytes(samples, n);
        put8(padded, 0);
        if(!writedirect(padded.buf, size_t(n + 1))) return false;
    }
    else if(!writedirect(samples, size_t(n))) return false;
    addindex(t, 1, n, offset);
    return true;
}

// Does nothing without an open file, so the destructor can call it after an explicit close. The
// last segment must be ended first, since that fills in the counts and index positions patched
// below. If a failed nextsegment has left stacktop at -1, there is no open segment to end.
void aviwriter::close()
{
    if(!file) return;
    if(stacktop >= 1) endsegment();
    stacktop = -1;
    int videoentries = 0, videochunks = 0, soundentries = 0, soundsegments = 0;
    for(const avisegment &s : segments)
    {
        videoentries += s.videoentries;
        videochunks += s.videochunks;
        soundentries += s.soundentries;
        if(s.soundindexlen) soundsegments++;
    }
    if(dbgmovie) conprintf(conmsgdebug, "fileframes: sound=%d, video=%d+%d(dups)\n", soundentries, videochunks, videoentries - videochunks);
    if(segments.length)
    {
        const avisegment &first = segments[0];
        patch32(totalframespos, uint(first.videoentries));
        patch32(videolengthpos, uint(first.videochunks));
        if(first.soundentries) patch32(soundlengthpos, uint(first.soundentries));
    }
    // Counts the frames of all segments, whereas the main header's total above covers the first
    // segment only.
    patch32(dmlhframespos, uint(videoentries));
    patch32(videosuperpos + 4, uint(segments.length));
    int i = 0;
    for(const avisegment &s : segments)
    {
        // Entries start 24 bytes into the super index and hold a 64-bit position, a length and a
        // count. The third segment's entry is at +56.
        long long at = videosuperpos + 24 + 16 * i++;
        patch32(at, uint(s.videoindexpos));
        patch32(at + 4, uint((unsigned long long)s.videoindexpos >> 32));
        patch32(at + 8, uint(s.videoindexlen));
        patch32(at + 12, uint(s.videoentries));
    }
    if(soundfrequency > 0)
    {
        patch32(soundsuperpos + 4, uint(soundsegments));
        i = 0;
        for(const avisegment &s : segments)
        {
            if(!s.soundindexlen) continue;
            // Here `i` counts only segments with sound, so the used entries stay adjacent and
            // agree with soundsegments.
            long long at = soundsuperpos + 24 + 16 * i++;
            patch32(at, uint(s.soundindexpos));
            patch32(at + 4, uint((unsigned long long)s.soundindexpos >> 32));
            patch32(at + 8, uint(s.soundindexlen));
            patch32(at + 12, uint(s.soundentries));
        }
    }
    file->seek(0, SEEK_END);
    delete file;
    file = nullptr;
}

// Y of one pixel and the chroma of a 2 x 2 block from its sums, BT.601 studio
// range in 12-bit fixed point.
static inline uchar lumaof(uint r, uint g, uint b) { return uchar((1052 * r + 2065 * g + 401 * b + 65536) >> 12); }
// Takes sums over four pixels, so the division by 4 is already in the factors. These add up to 0,
// which puts every grey at 524288 >> 12 = 128, and the offset keeps the value positive before the
// shift.
static inline uchar cbof(int r4, int g4, int b4) { return uchar((450 * b4 - 152 * r4 - 298 * g4 + 524288) >> 12); }
static inline uchar crof(int r4, int g4, int b4) { return uchar((450 * r4 - 377 * g4 - 73 * b4 + 524288) >> 12); }

// For BGRA input of exactly the movie's size. It handles two rows at a time, as a chroma sample
// needs all four pixels of its block; the even sizes set by the constructor keep src1 inside the
// image down to the last pair.
void aviwriter::convertdirect(const uchar *pixels, uchar *dst) const
{
    const uint W = width, H = height;
    uchar *yplane = dst, *cbplane = dst + W * H, *crplane = cbplane + W * H / 4;
    const size_t stride = size_t(W) * 4;
    for(uint row = 0; row < H; row += 2)
    {
        // Output rows run from the top; the source's from the bottom.
        const uchar *src0 = pixels + size_t(H - 1 - row) * stride, *src1 = src0 - stride;
        uchar *y0 = yplane + size_t(row) * W, *y1 = y0 + W;
        uchar *cb = cbplane + size_t(row / 2) * (W / 2), *cr = crplane + size_t(row / 2) * (W / 2);
        for(uint x = 0; x < W; x += 2, src0 += 8, src1 += 8)
        {
            y0[x] = lumaof(src0[2], src0[1], src0[0]);
            y0[x + 1] = lumaof(src0[6], src0[5], src0[4]);
            y1[x] = lumaof(src1[2], src1[1], src1[0]);
            y1[x + 1] = lumaof(src1[6], src1[5], src1[4]);
            int b4 = src0[0] + src0[4] + src1[0] + src1[4];
            int g4 = src0[1] + src0[5] + src1[1] + src1[5];
            int r4 = src0[2] + src0[6] + src1[2] + src1[6];
            cb[x / 2] = cbof(r4, g4, b4);
            cr[x / 2] = crof(r4, g4, b4);
        }
    }
}

// The input is already Y, Cb, Cr, so luma is copied and chroma is averaged over the block,
// rounding down.
void aviwriter::convertpacked(const uchar *pixels, uchar *dst) const
{
    const uint W = width, H = height;
    uchar *yplane = dst, *cbplane = dst + W * H, *crplane = cbplane + W * H / 4;
    const size_t stride = size_t(W) * 4;
    for(uint row = 0; row < H; row += 2)
    {
        const uchar *src0 = pixels + size_t(H - 1 - row) * stride, *src1 = src0 - stride;
        uchar *y0 = yplane + size_t(row) * W, *y1 = y0 + W;
        uchar *cb = cbplane + size_t(row / 2) * (W / 2), *cr = crplane + size_t(row / 2) * (W / 2);
        for(uint x = 0; x < W; x += 2, src0 += 8, src1 += 8)
        {
            y0[x] = src0[0];
            y0[x + 1] = src0[4];
            y1[x] = src1[0];
            y1[x + 1] = src1[4];
            cb[x / 2] = uchar((src0[1] + src0[5] + src1[1] + src1[5]) >> 2);
            cr[x / 2] = uchar((src0[2] + src0[6] + src1[2] + src1[6]) >> 2);
        }
    }
}

// One output pixel's box over the source, in 1/4096 pixel units: the whole
// pixels count fully, the first and last by the part they cover.
namespace
{
    struct boxspan
    {
        uint first, last;        // source pixels touched
        uint firstw, lastw;      // their weights (1/4096); inner pixels 4096
    };

    // Divides the source axis into `outsize` boxes. From 6 pixels to 4 the step is 6144: box 0
    // covers pixel 0 fully and pixel 1 with 2048, box 1 covers pixel 1 with 2048 and pixel 2
    // fully. When enlarging, a box can lie inside one pixel and has a single weight.
    void makespans(growarray<boxspan> &spans, uint outsize, uint srcsize)
    {
        const unsigned long long step = (unsigned long long)srcsize * 4096 / outsize;
        spans.setlength(0);
        for(uint i = 0; i < outsize; i++)
        {
            unsigned long long a = i * step, b = minimum((i + 1) * step, (unsigned long long)srcsize * 4096);
            // The step is 0 when the output is more than 4096 times the source; each box still
            // gets a weight of 1.
            if(b <= a) b = a + 1;
            boxspan s;
            s.first = uint(a >> 12);
            // The end is exclusive. Without the - 1, a box ending on a pixel's edge would also
            // touch the next pixel, with weight 0.
            s.last = uint((b - 1) >> 12);
            if(s.last >= srcsize) s.last = srcsize - 1;
            if(s.first > s.last) s.first = s.last;
            if(s.first == s.last) { s.firstw = s.lastw = uint(b - a); }
            else
            {
                s.firstw = uint(((unsigned long long)(s.first + 1) << 12) - a);
                s.lastw = uint(b - ((unsigned long long)s.last << 12));
            }
            spans.add(s);
        }
    }

    inline uint spanweight(const boxspan &s, uint i) { return i == s.first ? s.firstw : i == s.last ? s.lastw : 4096; }
}

// Scales by averaging each output pixel's box, one pair of output rows at a time, then converts
// the pair as convertdirect does. An odd source loses its rightmost column and topmost image row,
// but the stride still uses the full width.
void aviwriter::convertscaled(const uchar *pixels, int w, int h, uchar *dst) const
{
    const uint W = width, H = height;
    const uint sw = uint(w) & ~1u, sh = uint(h) & ~1u;
    if(!sw || !sh || !W || !H) { memset(dst, 0, size_t(framesize())); return; }
    const size_t stride = size_t(w) * 4;
    growarray<boxspan> xs, ys;
    makespans(xs, W, sw);
    makespans(ys, H, sh);
    // Turns a weighted sum into an average, together with the shifts below. From 1280 x 960 to 640
    // x 480 a box weighs 8192 * 8192 = 2^26, and shifting by 12, multiplying by about 1024 and
    // shifting by 24 divides by just that.
    const unsigned long long factor = (unsigned long long)W * H * 4096 / ((unsigned long long)sw * sh | 1);
    uchar *yplane = dst, *cbplane = dst + W * H, *crplane = cbplane + W * H / 4;
    // The averaged pixels of two output rows, red, green, blue.
    growarray<uint> rows;
    rows.setlength(0);
    rows.reserve(int(W * 6));
    // The length is set without filling the elements; both rows are written in full before they
    // are read.
    rows.length = int(W * 6);
    for(uint row = 0; row < H; row += 2)
    {
        for(uint k = 0; k < 2; k++)
        {
            const boxspan &ys_ = ys[int(row + k)];
            for(uint x = 0; x < W; x++)
            {
                const boxspan &xs_ = xs[int(x)];
                unsigned long long sum[3] = { 0, 0, 0 };
                for(uint sy = ys_.first; sy <= ys_.last; sy++)
                {
                    // Image rows from the top are source rows from the bottom.
                    const uchar *src = pixels + size_t(sh - 1 - sy) * stride;
                    unsigned long long rowsum[3] = { 0, 0, 0 };
                    for(uint sx = xs_.first; sx <= xs_.last; sx++)
                    {
                        uint wx = spanweight(xs_, sx);
                        const uchar *p = src + size_t(sx) * 4;
                        rowsum[0] += (unsigned long long)p[2] * wx;
                        rowsum[1] += (unsigned long long)p[1] * wx;
                        rowsum[2] += (unsigned long long)p[0] * wx;
                    }
                    uint wy = spanweight(ys_, sy);
                    for(int c = 0; c < 3; c++) sum[c] += rowsum[c] * wy;
                }
                for(int c = 0; c < 3; c++)
                {
                    unsigned long long v = ((sum[c] >> 12) * factor) >> 24;
                    rows[int((k * W + x) * 3 + c)] = uint(minimum(v, 255ull));
                }
            }
        }
        uchar *y0 = yplane + size_t(row) * W, *y1 = y0 + W;
        uchar *cb = cbplane + size_t(row / 2) * (W / 2), *cr = crplane + size_t(row / 2) * (W / 2);
        const uint *p0 = rows.buf, *p1 = rows.buf + W * 3;
        for(uint x = 0; x < W; x += 2, p0 += 6, p1 += 6)
        {
            y0[x] = lumaof(p0[0], p0[1], p0[2]);
            y0[x + 1] = lumaof(p0[3], p0[4], p0[5]);
            y1[x] = lumaof(p1[0], p1[1], p1[2]);
            y1[x + 1] = lumaof(p1[3], p1[4], p1[5]);
            int r4 = int(p0[0] + p0[3] + p1[0] + p1[3]);
            int g4 = int(p0[1] + p0[4] + p1[1] + p1[4]);
            int b4 = int(p0[2] + p0[5] + p1[2] + p1[5]);
            cb[x / 2] = cbof(r4, g4, b4);
            cr[x / 2] = crof(r4, g4, b4);
        }
    }
}
