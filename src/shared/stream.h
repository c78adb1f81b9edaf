// Byte streams: every file the program reads or writes passes through one.
//
// `stream` is the abstract interface; `filestream` wraps a standard-library
// file, `gzstream` inflates or deflates gzip data over another stream,
// `utf8stream` converts between UTF-8 files and the game's 8-bit character set
// over another stream, and zip members are read through the archive code
// (shared/zip.h). Openers resolve names through the file search (shared/files.h)
// and return a new stream or null; the caller deletes it, which closes it.
//
// Positions and sizes are signed 64-bit, -1 meaning unknown or failure. The
// "raw" operations speak of the underlying bytes where a stream transforms data.
// A stream is used on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdio>

#include "shared/containers.h"

struct SDL_RWops;

struct stream
{
    typedef long long offset;

    virtual ~stream() {}
    // Ends the stream. For a written stream, false when any write, the final
    // flush or the close itself failed: the file is not complete. For a read
    // gzip stream, false when the data read failed its check or was cut short.
    virtual bool close() = 0;
    // True when nothing more can be read.
    virtual bool atend() = 0;
    virtual offset position() { return -1; }
    virtual offset rawposition() { return position(); }
    // whence: SEEK_SET, SEEK_CUR or SEEK_END. True on success.
    virtual bool seek(offset pos, int whence = SEEK_SET) { (void)pos; (void)whence; return false; }
    virtual offset totalsize();
    virtual offset rawtotalsize() { return totalsize(); }
    // Return the bytes transferred.
    virtual size_t read(void *buf, size_t len) { (void)buf; (void)len; return 0; }
    virtual size_t write(const void *buf, size_t len) { (void)buf; (void)len; return 0; }
    virtual bool flush() { return true; }
    // One byte as 0-255, or -1 when none came.
    virtual int getchar();
    virtual bool putchar(int c);
    // Reads up to and including a newline, at most len - 1 bytes, terminated.
    // False when nothing could be read.
    virtual bool getline(char *str, size_t len);
    virtual bool putstring(const char *str);
    virtual bool writeline(const char *str);
    // Returns the bytes written; short texts are formatted without the heap.
    virtual size_t printf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    // CRC-32 of the data read or written so far, where the stream keeps one.
    virtual uint runningcrc() { return 0; }

    // Two bytes as a little-endian value; 0 when fewer came.
    ushort readushort();
};

// A standard-library file.
struct filestream : stream
{
    FILE *file = nullptr;

    ~filestream() override { close(); }
    bool open(const char *path, const char *mode);
    bool close() override;
    bool atend() override;
    offset position() override;
    bool seek(offset pos, int whence = SEEK_SET) override;
    size_t read(void *buf, size_t len) override;
    size_t write(const void *buf, size_t len) override;
    bool flush() override;
    int getchar() override;
    bool putchar(int c) override;
    bool getline(char *str, size_t len) override;
    bool putstring(const char *str) override;
    size_t printf(const char *fmt, ...) override __attribute__((format(printf, 2, 3)));
};

// Prints gzip trailer mismatches as debug messages when set (script variable).
// A mismatch is a read error either way: the read that meets it delivers
// nothing of the damaged member, and close and a seek to the end fail.
extern int dbggz;

// Opens a resolved disk file (mode as for fopen); null when none opens.
stream *opendiskfile(const char *name, const char *mode);
// A new, empty read-write file ("w+b") at the name's place in the home folder.
stream *openscratchfile(const char *name);
// A zip member first (reading only), else a disk file.
stream *openanyfile(const char *name, const char *mode);
// Gzip over `file`, which stays open at close, or over the named file, which
// the gzip stream owns. The first 'r' or 'w' of the mode decides the direction.
stream *opengzstream(const char *name, const char *mode, stream *file = nullptr);
// UTF-8 text over the named file; reading skips a byte-order mark.
stream *openutf8stream(const char *name, const char *mode);
// A UTF-8 text file written afresh at the name's place in the home folder,
// readable and writable by its owner only (also when it existed before):
// for files that hold keys or passwords. Null when it cannot be opened.
stream *openprivatetext(const char *name);

// Reads a whole UTF-8 text file (mark dropped) converted to the character set
// into new storage, NUL-terminated; the caller frees it with deletearray.
// Null when it is empty, unreadable or too large to allocate. *len, when given,
// receives the character count.
char *loadutf8text(const char *name, size_t *len = nullptr);

// An SDL_RWops over the stream for SDL2_image and SDL2_mixer. Its close frees
// nothing: the owner releases the wrapper with SDL_FreeRW and deletes the stream.
SDL_RWops *streamrwops(stream *s);
