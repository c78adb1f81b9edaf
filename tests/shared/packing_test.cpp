/*
 * Pins down the byte layouts of the packing code and its behaviour at the ends of a buffer. Small
 * functors send one value through a fixed buffer, a growing packet writer and a growing array;
 * encodeall compares the three results and returns one, which the layout tests match against
 * hand-written bytes and read back through a bytebuf. Further tests cover cut-short reads and
 * writes, packet growth and ownership, a trip between two ENet hosts, and the parsing of address
 * masks. The layouts carry no type information, so reads must follow the order of the writes.
 */
#include "shared/packing.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
typedef std::vector<uchar> bytes;

// Puts one space between pairs and gives an empty string for no bytes. t has exactly the room for
// a space, two digits and the terminator.
std::string hex(const bytes &b)
{
    std::string s;
    char t[4];
    for(uchar c : b)
    {
        snprintf(t, sizeof(t), s.empty() ? "%02X" : " %02X", c);
        s += t;
    }
    return s;
}

// Runs the same writes through all three buffer kinds and checks they agree:
// the format must not depend on the carrier.
template<class F> bytes encodeall(F write)
{
    uchar fixed[64];
    bytebuf b(fixed, sizeof(fixed));
    write(b);
    EXPECT_EQ(b.flags, 0);
    bytes viabytebuf(fixed, fixed + b.position);

    packetwriter w(4, 0); // a tiny packet, so the writes exercise growth
    write(w);
    EXPECT_EQ(w.flags, 0);
    bytes viawriter(w.data, w.data + w.position);

    growarray<uchar> a;
    write(a);
    bytes viaarray(a.begin(), a.end());

    EXPECT_EQ(hex(viabytebuf), hex(viawriter));
    EXPECT_EQ(hex(viabytebuf), hex(viaarray));
    return viabytebuf;
}

// One call operator per carrier lets encodeall pass the same object three times. The two buffer
// classes pack through member functions and the array through free functions, so a single generic
// body would not compile for them.
struct intwriter
{
    int n;
    void operator()(bytebuf &b) const { b.packint(n); }
    void operator()(packetwriter &w) const { w.packint(n); }
    void operator()(growarray<uchar> &a) const { appendpackedint(a, n); }
};
struct uintwriter
{
    uint n;
    void operator()(bytebuf &b) const { b.packuint(n); }
    void operator()(packetwriter &w) const { w.packuint(n); }
    void operator()(growarray<uchar> &a) const { appendpackeduint(a, n); }
};
struct stringwriter
{
    const char *s;
    void operator()(bytebuf &b) const { b.packstring(s); }
    void operator()(packetwriter &w) const { w.packstring(s); }
    void operator()(growarray<uchar> &a) const { appendpackedstring(a, s); }
};
struct floatwriter
{
    float f;
    void operator()(bytebuf &b) const { b.packfloat(f); }
    void operator()(packetwriter &w) const { w.packfloat(f); }
    void operator()(growarray<uchar> &a) const { appendpackedfloat(a, f); }
};

// The result points into b and copies nothing, so b has to outlive it and keep its size. Taking a
// non-const reference also stops a temporary from being passed.
bytebuf reader(bytes &b) { return bytebuf(b.data(), int(b.size())); }
} // namespace

TEST(Packing, IntLayouts)
{
    // One byte holds -126 to 127. The patterns 80 and 81 are markers for a following 16-bit or
    // 32-bit value, low byte first, which is why -127 and -128 need the long form although they
    // fit a signed byte: -127 is 0xFF81 and goes out as 80 81 FF.
    const struct { int value; const char *layout; } cases[] = {
        {0, "00"}, {127, "7F"}, {-1, "FF"}, {-126, "82"},
        {128, "80 80 00"}, {-127, "80 81 FF"}, {-128, "80 80 FF"},
        {-32768, "80 00 80"}, {32767, "80 FF 7F"},
        {32768, "81 00 80 00 00"}, {-32769, "81 FF 7F FF FF"},
        {INT_MAX, "81 FF FF FF 7F"}, {INT_MIN, "81 00 00 00 80"},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.value);
        bytes b = encodeall(intwriter{c.value});
        EXPECT_EQ(hex(b), c.layout);
        bytebuf r = reader(b);
        EXPECT_EQ(r.unpackint(), c.value);
        EXPECT_EQ(r.remaining(), 0);
        EXPECT_EQ(r.flags, 0);
    }
}

TEST(Packing, UintLayouts)
{
    // The low seven bits go first and the top bit of a byte says that another follows, so 128
    // becomes 80 01. The fourth byte is the last and carries eight data bits, which makes 3 * 7 +
    // 8 = 29 bits in total. Bit 28 acts as the sign on reading: 1u << 28 is sent as 80 80 80 80
    // and comes back as -(1 << 28).
    const struct { uint value; const char *layout; int readback; } cases[] = {
        {0, "00", 0}, {127, "7F", 127}, {128, "80 01", 128}, {16383, "FF 7F", 16383},
        {16384, "80 80 01", 16384}, {(1u << 21) - 1, "FF FF 7F", (1 << 21) - 1},
        {1u << 21, "80 80 80 01", 1 << 21}, {(1u << 28) - 1, "FF FF FF 7F", (1 << 28) - 1},
        {1u << 28, "80 80 80 80", -(1 << 28)}, {uint(-1), "FF FF FF FF", -1},
        {uint(-(1 << 28)), "80 80 80 80", -(1 << 28)},
        // Bits 29..31 are not sent.
        {0xE0000005u, "85 80 80 00", 5},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.value);
        bytes b = encodeall(uintwriter{c.value});
        EXPECT_EQ(hex(b), c.layout);
        bytebuf r = reader(b);
        EXPECT_EQ(r.unpackuint(), c.readback);
        EXPECT_EQ(r.remaining(), 0);
        EXPECT_EQ(r.flags, 0);
    }
}

TEST(Packing, StringAndFloatLayouts)
{
    // Characters are packed as signed ints and closed by a zero. \x80 is -128 and takes three
    // bytes, whereas \x82 is -126 and still fits in one.
    EXPECT_EQ(hex(encodeall(stringwriter{"a\x80"})), "61 80 80 FF 00");
    EXPECT_EQ(hex(encodeall(stringwriter{"\x81\x82\x7F"})), "80 81 FF 82 7F 00");
    EXPECT_EQ(hex(encodeall(stringwriter{""})), "00");
    EXPECT_EQ(hex(encodeall(floatwriter{1.0f})), "00 00 80 3F");
    EXPECT_EQ(hex(encodeall(floatwriter{-2.5f})), "00 00 20 C0");
}

TEST(Packing, RandomRoundTrips)
{
    std::mt19937 rng(1234);
    // A round needs at most 20 * (5 + 4 + 4) bytes for the numbers and 30 * 3 + 1 for the text,
    // 351 together, so the flags check after packing does not fail for lack of room.
    uchar mem[4096];
    for(int round = 0; round < 200; round++)
    {
        std::vector<int> ints, uints;
        std::vector<uint> floatbits;
        std::string text;
        bytebuf w(mem, sizeof(mem));
        for(int i = 0; i < 20; i++)
        {
            // Mix full-range values with ones near the form boundaries.
            int v = int(rng());
            if(i % 3 == 1) v >>= rng() % 31;
            ints.push_back(v);
            w.packint(v);
            int u = int(rng() & 0x1FFFFFFF) - (1 << 28); // -2^28 .. 2^28-1
            if(i % 3 == 1) u >>= rng() % 29;
            uints.push_back(u);
            w.packuint(uint(u));
            uint fb = rng();
            floatbits.push_back(fb);
            float f;
            memcpy(&f, &fb, 4);
            w.packfloat(f);
        }
        for(int i = 0; i < 30; i++) text += char(1 + rng() % 255);
        w.packstring(text.c_str());
        ASSERT_EQ(w.flags, 0);

        bytebuf r(mem, w.position);
        for(int i = 0; i < 20; i++)
        {
            ASSERT_EQ(r.unpackint(), ints[i]);
            ASSERT_EQ(r.unpackuint(), uints[i]);
            float f = r.unpackfloat();
            uint fb;
            // Random bits include NaNs, which compare unequal to themselves, so the floats are
            // checked through their bit patterns.
            memcpy(&fb, &f, 4);
            ASSERT_EQ(fb, floatbits[i]);
        }
        char out[64];
        unpackstring(out, r);
        ASSERT_EQ(std::string(out), text);
        ASSERT_EQ(r.remaining(), 0);
        ASSERT_EQ(r.flags, 0);
    }
}

TEST(Packing, ReadingPastTheEnd)
{
    // Every cut-short encoding reads as 0 for the missing bytes and flags bit 0.
    const struct { bytes data; int value; } ints[] = {
        {{0x80}, 0}, {{0x80, 0x05}, 5}, {{0x81, 0x01, 0x02}, 0x0201}, {{}, 0},
    };
    // Copied by value because reader needs a modifiable vector and the table is const.
    for(auto c : ints)
    {
        bytebuf r = reader(c.data);
        EXPECT_EQ(r.unpackint(), c.value);
        EXPECT_EQ(r.flags, int(bytebuf::overreadflag));
    }
    bytes u = {0xFF, 0xFF};
    bytebuf ru = reader(u);
    // Both bytes ask for a successor, and the missing third one reads as 0 and ends the number:
    // 0x7F | 0x7F << 7 = 0x3FFF.
    EXPECT_EQ(ru.unpackuint(), 0x3FFF);
    EXPECT_TRUE(ru.overread());

    bytes f = {0x00, 0x00, 0x80};
    bytebuf rf = reader(f);
    float value = rf.unpackfloat();
    uint bits;
    memcpy(&bits, &value, 4);
    EXPECT_EQ(bits, 0x00800000u);
    EXPECT_TRUE(rf.overread());

    bytes three = {1, 2, 3};
    bytebuf rb = reader(three);
    uchar out[8] = {};
    EXPECT_EQ(rb.getbytes(out, 2), 2);
    EXPECT_FALSE(rb.overread());
    EXPECT_EQ(rb.getbytes(out, 5), 1);
    EXPECT_EQ(out[0], 3);
    EXPECT_TRUE(rb.overread());
    EXPECT_EQ(rb.getbytes(out, -4), 0);
    EXPECT_EQ(rb.getbyte(), 0);
}

TEST(Packing, WritingPastTheEnd)
{
    uchar mem[3] = {0xEE, 0xEE, 0xEE};
    bytebuf b(mem, 2);
    b.packint(32768); // 81 00 80 00 00: cut after two bytes
    EXPECT_EQ(b.position, 2);
    EXPECT_EQ(b.flags, int(bytebuf::overwriteflag));
    EXPECT_EQ(mem[0], 0x81);
    EXPECT_EQ(mem[2], 0xEE);

    bytebuf f(mem, 3);
    f.position = 1;
    f.packfloat(1.0f);
    EXPECT_EQ(f.position, 3);
    EXPECT_TRUE(f.overwrote());

    // A writer without a packet, or one that may not grow, is fixed.
    packetwriter fixed(mem, 1);
    fixed.packuint(200);
    EXPECT_EQ(fixed.position, 1);
    EXPECT_TRUE(fixed.overwrote());
    ENetPacket *p = enet_packet_create(nullptr, 2, 0);
    {
        packetwriter nogrowth(p, 0);
        nogrowth.putbytes("abc", 3);
        EXPECT_EQ(nogrowth.position, 2);
        EXPECT_TRUE(nogrowth.overwrote());
        EXPECT_EQ(p->dataLength, 2u);
    }
    enet_packet_destroy(p); // growth 0: the writer never owned it
}

TEST(Packing, UnpackString)
{
    growarray<uchar> a;
    appendpackedstring(a, "hello");
    appendpackedstring(a, "\x80\x81z");
    bytebuf r(a.buf, a.length);
    char small[4];
    // With room for four, the reader takes h, e, l and l, and the fourth character gives way to
    // the terminator. That second l is consumed and lost, so the next read starts at o.
    unpackstring(small, r);
    EXPECT_STREQ(small, "hel");
    char rest[16];
    unpackstring(rest, r); // the cut string's tail stays in the buffer
    EXPECT_STREQ(rest, "o");
    unpackstring(rest, r);
    EXPECT_STREQ(rest, "\x80\x81z");
    EXPECT_EQ(r.flags, 0);
    unpackstring(rest, r); // exactly at the end: empty, no flag
    EXPECT_STREQ(rest, "");
    EXPECT_EQ(r.flags, 0);

    char one[1] = {'x'};
    bytebuf r2(a.buf, a.length);
    unpackstring(one, r2);
    EXPECT_EQ(one[0], '\0');

    // Unterminated, and a long form cut short: terminated, bit 0 set.
    bytes cut = {'a', 'b', 0x81, 'c', 0};
    // 81 announces four more bytes, but just 'c' and 0 are there. The missing two read as 0, so
    // the value is 0x63, the letter c, and the next read gives the 0 that ends the string.
    bytebuf r3 = reader(cut);
    unpackstring(rest, r3);
    EXPECT_STREQ(rest, "abc");
    EXPECT_TRUE(r3.overread());
}

TEST(Packing, PacketGrowthAndFree)
{
    ENetPacket *p = enet_packet_create(nullptr, 100, ENET_PACKET_FLAG_RELIABLE);
    packetwriter w(p, 32);
    for(int i = 0; i < 100; i++) w.putbyte(uchar(i));
    EXPECT_EQ(w.size, 100);
    // The packet is full at 100, so this byte makes it grow by the step of 32. Resizing can move
    // the packet's data, and the writer's own pointer has to follow, hence the comparison with
    // p->data.
    w.putbyte(100);
    EXPECT_EQ(p->dataLength, 132u);
    EXPECT_EQ(w.size, 132);
    EXPECT_EQ(w.data, p->data);
    // A block bigger than the step grows to what it needs.
    std::vector<uchar> block(100, 7);
    // 101 + 100 = 201 bytes are needed, more than 132 + 32 = 164, so the size becomes exactly 201.
    w.putbytes(block.data(), int(block.size()));
    EXPECT_EQ(w.size, 201);
    EXPECT_EQ(w.flags, 0);
    for(int i = 0; i <= 100; i++) ASSERT_EQ(w.data[i], uchar(i));

    EXPECT_EQ(w.finishpacket(), p);
    EXPECT_EQ(p->dataLength, 201u);
    // 1000 is packed as 80 E8 03. Finishing trims the packet's length to the bytes written, 201 +
    // 3 = 204, whatever room growth had added.
    w.packint(1000); // still writable after finishing
    EXPECT_EQ(w.finishpacket()->dataLength, 204u);

    // Taken by someone: left alone.
    p->referenceCount++;
    freepacketbuf(w);
    EXPECT_EQ(w.packet, p);
    p->referenceCount--;
    // Nobody took it: destroyed and the writer cleared, flags kept.
    w.flags = bytebuf::overreadflag;
    freepacketbuf(w);
    EXPECT_EQ(w.packet, nullptr);
    EXPECT_EQ(w.data, nullptr);
    EXPECT_EQ(w.position, 0);
    EXPECT_EQ(w.size, 0);
    EXPECT_EQ(w.flags, int(bytebuf::overreadflag));
    // With nothing attached a writer is a zero-size fixed buffer.
    w.putbyte(1);
    EXPECT_TRUE(w.overwrote());
}

TEST(Packing, PacketReachesAnotherHost)
{
    ASSERT_EQ(enet_initialize(), 0);
    ENetAddress bindaddress;
    enet_address_set_host(&bindaddress, "127.0.0.1");
    bindaddress.port = 0; // ephemeral, so parallel runs never collide
    ENetHost *server = enet_host_create(&bindaddress, 1, 2, 0, 0);
    ASSERT_NE(server, nullptr);
    ENetAddress serveraddress;
    ASSERT_EQ(enet_socket_get_address(server->socket, &serveraddress), 0);
    enet_address_set_host(&serveraddress, "127.0.0.1");
    ASSERT_NE(serveraddress.port, 0);
    ENetHost *client = enet_host_create(nullptr, 1, 2, 0, 0);
    ASSERT_NE(client, nullptr);
    ENetPeer *peer = enet_host_connect(client, &serveraddress, 2, 0);
    ASSERT_NE(peer, nullptr);

    // Values spanning every form, in a packet that starts at 16 bytes and has
    // to grow several times.
    std::string longtext(300, 'q');
    longtext[7] = '\x80';
    const int ints[] = {0, -126, 127, -127, 32767, -32768, 32768, INT_MIN, INT_MAX};
    const uint uints[] = {0, 127, 128, 16384, 1u << 21, (1u << 28) - 1};
    bool connected = false, received = false, sent = false;
    // Both hosts run in this one thread, so they are serviced in turn. The 10 ms wait on the
    // server side paces the loop, which gives up after about five seconds if nothing arrives.
    for(int step = 0; step < 500 && !received; step++)
    {
        ENetEvent event;
        while(enet_host_service(client, &event, 0) > 0)
        {
            if(event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if(event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
        if(connected && !sent)
        {
            packetwriter w(16, ENET_PACKET_FLAG_RELIABLE);
            // The receiving loop below has to unpack in this same order. The -1 at the end shows
            // that the long string was consumed up to its terminator and not beyond.
            for(int n : ints) w.packint(n);
            for(uint n : uints) w.packuint(n);
            w.packfloat(3.25f);
            w.packstring(longtext.c_str());
            w.packint(-1);
            ASSERT_EQ(w.flags, 0);
            ASSERT_GT(w.position, 300);
            ASSERT_EQ(enet_peer_send(peer, 1, w.finishpacket()), 0);
            ENetPacket *queued = w.packet;
            freepacketbuf(w); // ENet holds it now: must survive
            EXPECT_EQ(w.packet, queued);
            enet_host_flush(client);
            sent = true;
        }
        while(!received && enet_host_service(server, &event, 10) > 0)
        {
            if(event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            EXPECT_EQ(event.channelID, 1);
            bytebuf r(event.packet->data, int(event.packet->dataLength));
            for(int n : ints) EXPECT_EQ(r.unpackint(), n);
            for(uint n : uints) EXPECT_EQ(r.unpackuint(), int(n));
            EXPECT_EQ(r.unpackfloat(), 3.25f);
            char text[512];
            unpackstring(text, r);
            EXPECT_EQ(std::string(text), longtext);
            EXPECT_EQ(r.unpackint(), -1);
            EXPECT_EQ(r.remaining(), 0);
            EXPECT_EQ(r.flags, 0);
            enet_packet_destroy(event.packet);
            received = true;
        }
    }
    EXPECT_TRUE(connected);
    EXPECT_TRUE(received);
    enet_peer_reset(peer);
    enet_host_destroy(client);
    enet_host_destroy(server);
    enet_deinitialize();
}

TEST(Packing, ParseIpMask)
{
    // Address and mask are listed as bytes in memory, in network order. An octet that is given
    // adds FF to the mask, a star or a missing one adds 00, so 1.*.3 leaves a gap. A prefix from 1
    // to 32 replaces that mask; 0, 40 or x leaves it as it is. An octet over 255 or below 0 fails
    // the call, with both fields zeroed.
    const struct { const char *text; bool ok; const char *address, *mask; } cases[] = {
        {"192.168.1.0/24", true, "C0 A8 01 00", "FF FF FF 00"},
        {"10.0.*", true, "0A 00 00 00", "FF FF 00 00"},
        {"1.2.3.4", true, "01 02 03 04", "FF FF FF FF"},
        {"192.168.7.9/16", true, "C0 A8 00 00", "FF FF 00 00"},
        {"10/8", true, "0A 00 00 00", "FF 00 00 00"},
        {"1.2.3.4/40", true, "01 02 03 04", "FF FF FF FF"},
        {"1.2.3.4/0", true, "01 02 03 04", "FF FF FF FF"},
        {"1.2/x", true, "01 02 00 00", "FF FF 00 00"},
        {"*", true, "00 00 00 00", "00 00 00 00"},
        {"", true, "00 00 00 00", "00 00 00 00"},
        {"1.*.3", true, "01 00 03 00", "FF 00 FF 00"},
        {"10.0.0.300", false, "00 00 00 00", "00 00 00 00"},
        {"256.1.1.1/8", false, "00 00 00 00", "00 00 00 00"},
        {"10.-1.0.0", false, "00 00 00 00", "00 00 00 00"},
        {"10.99999999999999999999", false, "00 00 00 00", "00 00 00 00"},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.text);
        ipmask m;
        m.address = m.mask = 0x12345678;
        EXPECT_EQ(parseipmask(c.text, m), c.ok);
        const uchar *a = reinterpret_cast<const uchar *>(&m.address), *k = reinterpret_cast<const uchar *>(&m.mask);
        EXPECT_EQ(hex(bytes(a, a + 4)), c.address);
        EXPECT_EQ(hex(bytes(k, k + 4)), c.mask);
    }

    // Against the C library's own parser for full addresses and prefixes.
    std::mt19937 rng(99);
    for(int i = 0; i < 500; i++)
    {
        uint bits = rng();
        int prefix = 1 + int(rng() % 32);
        char text[32];
        snprintf(text, sizeof(text), "%u.%u.%u.%u/%d", bits >> 24, (bits >> 16) & 0xFF, (bits >> 8) & 0xFF, bits & 0xFF, prefix);
        in_addr ref;
        *strchr(text, '/') = '\0';
        // inet_pton takes no prefix, so the slash is replaced by a terminator for this call and
        // put back on the next line.
        ASSERT_EQ(inet_pton(AF_INET, text, &ref), 1);
        text[strlen(text)] = '/';
        // For 24 the shift leaves 0xFF and the inversion gives 0xFFFFFF00. 32 is handled apart
        // because the inversion of a shift by 32, the full width of the type, would be undefined.
        uint refmask = htonl(prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix));
        ipmask m;
        ASSERT_TRUE(parseipmask(text, m)) << text;
        ASSERT_EQ(m.mask, refmask) << text;
        ASSERT_EQ(m.address, ref.s_addr & refmask) << text;
    }
}
