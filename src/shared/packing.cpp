/*
 * Converts ints, strings and floats to and from the packed byte format. The int, uint and string
 * encoders are templates that emit through their sink's putbyte: a bytebuf drops bytes when full,
 * a packetwriter tries to grow its ENet packet first, an arraysink appends to a growarray. Floats
 * go out as four raw bytes. Reads advance the buffer's one position and record trouble in flags,
 * so a caller can unpack several values and test the flags afterwards. Address mask parsing uses
 * none of the buffers.
 */
#include "shared/packing.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
// The encoders, written once over any sink with putbyte(uchar), so the three
// buffer kinds cannot drift apart in format.
template<class S> void encodeint(S &out, int n)
{
    // As single bytes -127 and -128 would be 0x81 and 0x80, the two markers, so they take the
    // 16-bit form: -127 goes out as 80 81 FF.
    if(n < 128 && n > -127) out.putbyte(uchar(n));
    else if(n < 0x8000 && n >= -0x8000)
    {
        out.putbyte(0x80);
        out.putbyte(uchar(n));
        out.putbyte(uchar(n >> 8));
    }
    else
    {
        out.putbyte(0x81);
        out.putbyte(uchar(n));
        out.putbyte(uchar(n >> 8));
        out.putbyte(uchar(n >> 16));
        out.putbyte(uchar(n >> 24));
    }
}

template<class S> void encodeuint(S &out, uint n)
{
    if(n < (1u << 7)) out.putbyte(uchar(n));
    else if(n < (1u << 14))
    {
        // The cast keeps the low 8 bits and the OR puts the continuation bit over bit 7, which the
        // next byte carries again: 300 goes out as AC 02.
        out.putbyte(uchar(n | 0x80));
        out.putbyte(uchar(n >> 7));
    }
    else if(n < (1u << 21))
    {
        out.putbyte(uchar(n | 0x80));
        out.putbyte(uchar((n >> 7) | 0x80));
        out.putbyte(uchar(n >> 14));
    }
    else
    {
        out.putbyte(uchar(n | 0x80));
        out.putbyte(uchar((n >> 7) | 0x80));
        out.putbyte(uchar((n >> 14) | 0x80));
        out.putbyte(uchar(n >> 21));
    }
}

template<class S> void encodestring(S &out, const char *s)
{
    // Read as signed, 0x82 to 0xFF become -126 to -1 and still take one byte; 0x80 and 0x81 take
    // three.
    for(const signed char *c = reinterpret_cast<const signed char *>(s); *c; c++) encodeint(out, *c);
    encodeint(out, 0);
}

struct arraysink
{
    growarray<uchar> &buf;
    void putbyte(uchar c) { buf.addbyte(c); }
};

void floatbytes(float f, uchar out[4]) { memcpy(out, &f, 4); }
} // namespace

// ---- bytebuf

uchar bytebuf::getbyte()
{
    if(position < size) return data[position++];
    flags |= overreadflag;
    return 0;
}

void bytebuf::putbyte(uchar c)
{
    if(position < size) data[position++] = c;
    else flags |= overwriteflag;
}

int bytebuf::getbytes(void *dst, int n)
{
    if(n < 0) n = 0;
    int count = minimum(n, remaining());
    if(count > 0) memcpy(dst, &data[position], size_t(count));
    position += count;
    if(count < n) flags |= overreadflag;
    return count;
}

void bytebuf::packint(int n) { encodeint(*this, n); }
void bytebuf::packuint(uint n) { encodeuint(*this, n); }
void bytebuf::packstring(const char *s) { encodestring(*this, s); }

void bytebuf::packfloat(float f)
{
    uchar b[4];
    floatbytes(f, b);
    int count = minimum(4, remaining());
    if(count > 0) memcpy(&data[position], b, size_t(count));
    position += count;
    if(count < 4) flags |= overwriteflag;
}

int bytebuf::unpackint()
{
    int b = static_cast<signed char>(getbyte());
    if(b == -128)
    {
        int lo = getbyte();
        // Only the high byte carries the sign: 80 81 FF gives 129 + (-1) * 256 = -127.
        int hi = static_cast<signed char>(getbyte());
        return lo + hi * 256;
    }
    if(b == -127)
    {
        uint n = getbyte();
        n |= uint(getbyte()) << 8;
        n |= uint(getbyte()) << 16;
        n |= uint(getbyte()) << 24;
        return int(n);
    }
    return b;
}

int bytebuf::unpackuint()
{
    uint n = getbyte();
    if(n & (1u << 7))
    {
        // Subtracting 1 << 7 removes the continuation bit already counted in n: AC 02 gives 172 +
        // 256 - 128 = 300. The next two steps do the same one byte higher.
        n += (uint(getbyte()) << 7) - (1u << 7);
        if(n & (1u << 14)) n += (uint(getbyte()) << 14) - (1u << 14);
        if(n & (1u << 21)) n += (uint(getbyte()) << 21) - (1u << 21);
        // The encoder dropped bits 29 to 31, so bit 28 fills them: FF FF FF FF adds up to
        // 0x1FFFFFFF and becomes -1.
        if(n & (1u << 28)) n |= 0xF0000000u;
    }
    return int(n);
}

float bytebuf::unpackfloat()
{
    uchar b[4] = {0, 0, 0, 0};
    getbytes(b, 4);
    float f;
    memcpy(&f, b, 4);
    return f;
}

// ---- packetwriter

packetwriter::packetwriter(ENetPacket *p, int growth) : packet(p), growth(growth)
{
    if(packet)
    {
        data = packet->data;
        size = int(packet->dataLength);
    }
}

packetwriter::packetwriter(int growth, uint packetflags) : growth(growth)
{
    packet = enet_packet_create(nullptr, size_t(maximum(growth, 0)), packetflags);
    if(packet)
    {
        data = packet->data;
        size = int(packet->dataLength);
    }
}

packetwriter::~packetwriter() { freepacketbuf(*this); }

// Resizes the packet to hold at least `needed` bytes, by at least one growth
// step; when that fails the packet keeps its size and the write is cut.
static void growpacket(packetwriter &w, long long needed)
{
    if(needed <= w.size || !w.packet || w.growth <= 0) return;
    // With size 100 and growth 50, needing 101 bytes gives 150 and needing 200 gives 200. The sum
    // is 64-bit so that it can pass INT_MAX and be refused below.
    long long want = maximum(needed, (long long)w.size + w.growth);
    if(want > INT_MAX) return;
    if(enet_packet_resize(w.packet, size_t(want)) < 0) return;
    // Resizing may move the bytes to a new block, so the old data pointer must not be used after
    // it.
    w.data = w.packet->data;
    w.size = int(w.packet->dataLength);
}

void packetwriter::putbyte(uchar c)
{
    if(position >= size) growpacket(*this, (long long)position + 1);
    bytebuf::putbyte(c);
}

void packetwriter::putbytes(const void *src, int n)
{
    if(n <= 0) return;
    growpacket(*this, (long long)position + n);
    int count = minimum(n, remaining());
    if(count > 0) memcpy(&data[position], src, size_t(count));
    position += count;
    if(count < n) flags |= overwriteflag;
}

// These repeat bytebuf's versions because putbyte is not virtual: the inherited ones would call
// bytebuf::putbyte and never grow the packet. For the same reason, packing through a bytebuf
// reference to a writer does not grow it.
void packetwriter::packint(int n) { encodeint(*this, n); }
void packetwriter::packuint(uint n) { encodeuint(*this, n); }
void packetwriter::packstring(const char *s) { encodestring(*this, s); }

void packetwriter::packfloat(float f)
{
    uchar b[4];
    floatbytes(f, b);
    putbytes(b, 4);
}

ENetPacket *packetwriter::finishpacket()
{
    if(!packet) return nullptr;
    if(size_t(position) != packet->dataLength && enet_packet_resize(packet, size_t(position)) == 0)
    {
        data = packet->data;
        size = int(packet->dataLength);
    }
    return packet;
}

void freepacketbuf(packetwriter &w)
{
    if(w.growth <= 0 || !w.packet || w.packet->referenceCount != 0) return;
    enet_packet_destroy(w.packet);
    w.packet = nullptr;
    w.data = nullptr;
    // With packet null a second call does nothing, so the destructor may follow an explicit call.
    // Later writes find size 0 and set the over-write flag.
    w.position = w.size = 0;
}

// ---- byte arrays

void appendpackedint(growarray<uchar> &buf, int n)
{
    arraysink out{buf};
    encodeint(out, n);
}

void appendpackeduint(growarray<uchar> &buf, uint n)
{
    arraysink out{buf};
    encodeuint(out, n);
}

void appendpackedfloat(growarray<uchar> &buf, float f)
{
    uchar b[4];
    floatbytes(f, b);
    buf.putbytes(b, 4);
}

void appendpackedstring(growarray<uchar> &buf, const char *s)
{
    arraysink out{buf};
    encodestring(out, s);
}

// ---- strings

void unpackstring(char *dst, bytebuf &p, size_t len)
{
    if(!len) return;
    for(size_t stored = 0;; stored++)
    {
        // Reached when len characters came without a terminator: the last one stored gives way to
        // the zero, though it has already been consumed from p.
        if(stored == len)
        {
            dst[len - 1] = '\0';
            return;
        }
        if(p.position == p.size)
        {
            dst[stored] = '\0';
            return;
        }
        uchar b = p.getbyte();
        uchar c = b;
        if(b == 0x80 || b == 0x81)
        {
            // The character is the low byte right after the marker; the high bytes, one for 0x80
            // and three for 0x81, must still be consumed to stay in step.
            c = p.getbyte();
            for(int skip = b == 0x80 ? 1 : 3; skip > 0; skip--) p.getbyte();
        }
        dst[stored] = char(c);
        if(!c) return;
    }
}

// ---- address masks

bool parseipmask(const char *text, ipmask &result)
{
    result.address = result.mask = 0;
    uchar *address = reinterpret_cast<uchar *>(&result.address), *mask = reinterpret_cast<uchar *>(&result.mask);
    const char *p = text;
    for(int i = 0; i < 4; i++)
    {
        char *end;
        errno = 0;
        long n = strtol(p, &end, 10);
        // Without digits strtol leaves end at p, so the octet adds nothing to address or mask:
        // "10.0.*" gives the mask 255.255.0.0.
        if(end > p)
        {
            // Taking the low bits would silently name another host.
            if(n < 0 || n > 255 || errno == ERANGE)
            {
                result.address = result.mask = 0;
                return false;
            }
            address[i] = uchar(n);
            mask[i] = 0xFF;
            p = end;
        }
        while(*p && *p != '.' && *p != '/') p++;
        if(*p == '/')
        {
            long bits = strtol(p + 1, nullptr, 10);
            if(bits > 0)
            {
                // Shifting a 32-bit value by 32 is undefined, so 32 and above are handled apart;
                // /16 gives ~0x0000FFFF = 0xFFFF0000.
                uint prefix = bits >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
                result.mask = ENET_HOST_TO_NET_32(prefix);
            }
            result.address &= result.mask;
            return true;
        }
        if(*p == '.') p++;
    }
    return true;
}
