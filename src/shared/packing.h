// Packed-integer message coding.
//
// Every game message (over ENet, to the local server in the same process, in
// demos and in edit buffers) is a sequence of packed ints, packed unsigned
// ints, raw floats and packed strings. The byte layouts are the wire format of
// the game protocol, so they never change:
//   int:    -126..127 as one byte; 0x80 + 16-bit LE; otherwise 0x81 + 32-bit LE.
//   uint:   7 bits per byte, low bits first, bit 7 = more; at most 4 bytes, the
//           4th holding bits 21..28 whole. The reader sign-extends from bit 28,
//           so -2^28..2^28-1 survive the trip.
//   float:  the 4 IEEE bytes, little-endian.
//   string: each byte as the packed int of its signed 8-bit value, then 0.
//
// Three buffers carry them: `bytebuf` over memory someone else owns, a
// `packetwriter` that grows an ENet packet as it is written, and a byte
// `growarray` (the append* functions). Nothing here fails loudly: a read past
// the end yields 0 and sets bit 0 of `flags`, a write that does not fit is cut
// and sets bit 1. Message parsers read until bit 0 is set.
//
// Main thread only.
#pragma once

#include <cstddef>

#include <enet/enet.h>

#include "shared/containers.h"

// A fixed window over bytes owned elsewhere; one position for reading and writing.
struct bytebuf
{
    enum { overreadflag = 1, overwriteflag = 2 };

    uchar *data = nullptr;
    int position = 0;
    int size = 0;
    int flags = 0;

    bytebuf() {}
    bytebuf(uchar *data, int size) : data(data), size(size > 0 ? size : 0) {}

    bool overread() const { return (flags & overreadflag) != 0; }
    bool overwrote() const { return (flags & overwriteflag) != 0; }
    int remaining() const { return position < size ? size - position : 0; }

    // The next byte; past the end sets the over-read flag and gives 0.
    uchar getbyte();
    // Stores one byte; when full sets the over-write flag and drops it.
    void putbyte(uchar c);
    // Copies min(n, remaining) bytes to dst (which holds n); fewer than n sets
    // the over-read flag. Returns the count copied.
    int getbytes(void *dst, int n);

    void packint(int n);
    void packuint(uint n);
    // Writes what fits of the 4 bytes.
    void packfloat(float f);
    void packstring(const char *s);

    int unpackint();
    // Sign-extended from bit 28 (see above).
    int unpackuint();
    // Missing bytes count as 0.
    float unpackfloat();
};

// A bytebuf bound to an ENet packet that grows by `growth` bytes when a write
// needs room. Without a packet, or with growth 0, it is a fixed bytebuf.
// While a packet is attached, data and size mirror the packet's.
// Destroying the writer frees a packet nobody took (see freepacketbuf).
struct packetwriter : bytebuf
{
    ENetPacket *packet = nullptr;
    int growth = 0;

    // A fixed writer over caller memory.
    packetwriter(uchar *buf, int size) : bytebuf(buf, size) {}
    // Binds an existing packet; the writer starts at its first byte.
    packetwriter(ENetPacket *packet, int growth);
    // Creates a packet of `growth` bytes with the ENet packet flags
    // (ENET_PACKET_FLAG_RELIABLE or 0).
    packetwriter(int growth, uint packetflags);
    ~packetwriter();
    packetwriter(const packetwriter &) = delete;
    packetwriter &operator=(const packetwriter &) = delete;

    // Grows the packet first when full and allowed; otherwise as bytebuf::putbyte.
    void putbyte(uchar c);
    // Grows to hold n more when allowed, then copies what fits; fewer than n
    // sets the over-write flag.
    void putbytes(const void *src, int n);

    void packint(int n);
    void packuint(uint n);
    void packfloat(float f);
    void packstring(const char *s);

    // Shrinks the packet to the bytes written; call before sending it.
    // Returns the packet (null when none is attached).
    ENetPacket *finishpacket();
};

// Call after the packet was handed on: destroys it when the writer may grow it
// and nobody took a reference (ENet holds none), and clears the writer's
// packet, data, position and size (flags stay). Otherwise does nothing.
void freepacketbuf(packetwriter &w);

// A world coordinate as messages carry it, in sixteenths: positions come
// from clients (or stand unknown far outside the world), so values past what
// an int holds go as the nearest it may hold, and a non-number as 0.
inline int packedcoord(float c)
{
    float v = c * 16;
    if(!(v == v)) return 0;
    const float limit = float(1 << 30);
    return v >= limit ? 1 << 30 : v <= -limit ? -(1 << 30) : int(v);
}

// Byte-array writers: the same formats, growing the array; they never fail.
void appendpackedint(growarray<uchar> &buf, int n);
void appendpackeduint(growarray<uchar> &buf, uint n);
void appendpackedfloat(growarray<uchar> &buf, float f);
void appendpackedstring(growarray<uchar> &buf, const char *s);

// Reads a packed string into dst (size len >= 1), always terminated. A longer
// string is cut to len - 1 characters and its rest stays unread in p. At the
// exact end of the data it stores an empty text without setting a flag.
void unpackstring(char *dst, bytebuf &p, size_t len);
template<size_t N> inline void unpackstring(char (&dst)[N], bytebuf &p) { unpackstring(dst, p, N); }

// An IPv4 address and mask, both in network byte order (first octet in the
// first byte).
struct ipmask
{
    uint address = 0;
    uint mask = 0;
};

// Parses "a.b.c.d" with an optional "/bits". Missing or non-numeric octets
// ("10.0.*") stay 0 in both address and mask; "/bits" above 0 replaces the mask
// with that prefix and the address is masked. Refuses (returns false, result
// cleared) an octet outside 0..255 rather than naming another host.
bool parseipmask(const char *text, ipmask &result);
