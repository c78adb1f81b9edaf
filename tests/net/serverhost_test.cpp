// The server host in this process against ENet peers of the protocol kit
// (Debian's python3-enet) run beside it: slots, sends, drops, info replies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <enet/enet.h>

#include "game/tables.h"
#include "net/gameserver.h"
#include "net/inforate.h"
#include "net/master.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "script/script.h"
#include "shared/stream.h"
#include "shell/clock.h"
#include "peerrun.h"
#include "testfiles.h"

namespace
{
    // A peer's output lines, less the server info every new client gets
    // first on channel 1 (type 1).
    std::vector<std::string> gamelines(const peerrun &peer)
    {
        std::vector<std::string> out;
        bool firstmessage = true;
        for(const std::string &l : peer.lines())
        {
            if(l.compare(0, 2, "1 ") == 0 && firstmessage)
            {
                firstmessage = false;
                if(l.compare(0, 4, "1 01") == 0) continue;
            }
            out.push_back(l);
        }
        return out;
    }

    // Steps the server as the main loop does until `done` holds or the time
    // is up.
    bool serveuntil(const std::function<bool()> &done, int millis = 10000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
        while(std::chrono::steady_clock::now() < end)
        {
            if(done()) return true;
            serverframe(false, 5);
        }
        return done();
    }

    void serveuntilended(peerrun &peer) { serveuntil([&] { return !peer.running(); }, 20000); }

    struct serverhosttest : testing::Test
    {
        int port = 0;

        void SetUp() override
        {
            enet_initialize();
            initargidents();
            server::gamemode = 0;
            // Ports above 30000 apart from other test programs: tried until
            // one is free (the info port beside it too).
            for(int tries = 0; tries < 20 && !serverhost; tries++)
            {
                port = testport(unsigned(tries));
                setvar("serverport", port);
                createserverhost(false);
            }
            ASSERT_NE(serverhost, nullptr);
        }

        void TearDown() override
        {
            dropremoteclients(0);
            droplocalclients(true);
            serverframe(false, 0);
            shutdownserverhost();
        }

        std::string portarg() const { return std::to_string(port); }

        // Waits for `count` remote clients and marks them joined.
        bool joinremote(int count)
        {
            if(!serveuntil([&] { return remoteclientcount >= count; })) return false;
            for(int i = 0; i < netclientslots.length; i++)
                if(server::servplayer *ci = getclientrecord(i)) ci->joined = true;
            return true;
        }
    };

    struct sizedstream : stream
    {
        offset size;
        offset pos = 0;
        explicit sizedstream(offset size) : size(size) {}
        bool close() override { return true; }
        bool atend() override { return pos >= size; }
        offset position() override { return pos; }
        bool seek(offset p, int whence) override
        {
            if(whence != SEEK_SET) return false;
            pos = p;
            return true;
        }
        offset totalsize() override { return size; }
        size_t read(void *buf, size_t len) override
        {
            size_t n = size_t(minimum(offset(len), size - pos));
            for(size_t i = 0; i < n; i++) static_cast<uchar *>(buf)[i] = uchar('a' + (pos + offset(i)) % 26);
            pos += offset(n);
            return n;
        }
    };
}

TEST(serveroptions, optionsandvariablehandlers)
{
    initargidents();
    struct { const char *option; const int *variable; int want; } ints[] = {
        { "-c0", &maxclients, 8 },      // 0 becomes the default
        { "-c12", &maxclients, 12 },
        { "-c500", &maxclients, 128 },  // clamped
        { "-j0", &serverport, 28785 },
        { "-j40000", &serverport, 40000 },
        { "-u2048", &serveruprate, 2048 },
        { "-mmaster.example", &updatemaster, 1 },
        { "-m", &updatemaster, 0 },     // no master named: no listing
    };
    for(auto &c : ints)
    {
        EXPECT_TRUE(parseserveroption(c.option)) << c.option;
        EXPECT_EQ(*c.variable, c.want) << c.option;
    }
    EXPECT_TRUE(parseserveroption("-i127.0.0.5"));
    EXPECT_STREQ(serverip, "127.0.0.5");
    EXPECT_TRUE(parseserveroption("-m"));
    EXPECT_STREQ(mastername, "");
    for(const char *other : { "-x", "-n", "-p", "-y" }) EXPECT_FALSE(parseserveroption(other)) << other;
    setsvar("serverip", "");
    setvar("maxclients", 8);
}

TEST(serveroptions, reasontexts)
{
    const char *want[] = { nullptr, "end of packet", "server is in local mode", "kicked/banned", "message error",
                           "ip is banned", "server is in private mode", "server FULL", "connection timed out",
                           "overflow", "invalid password", nullptr };
    for(int r = 0; r <= 11; r++)
    {
        const char *text = disconnectreasontext(r);
        if(want[r]) EXPECT_STREQ(text, want[r]) << r;
        else EXPECT_EQ(text, nullptr) << r;
    }
    EXPECT_EQ(disconnectreasontext(-1), nullptr);
}

TEST(serveroptions, sessionidsaretwentyfourrandombits)
{
    int ored = 0, same = 0, last = -1;
    for(int i = 0; i < 64; i++)
    {
        int id = newsessionid();
        EXPECT_GE(id, 0);
        EXPECT_LE(id, 0xFFFFFF);
        ored |= id;
        if(id == last) same++;
        last = id;
    }
    EXPECT_EQ(ored, 0xFFFFFF);
    EXPECT_LT(same, 2);
}

TEST(inforate, bucketsperaddressandsharedbudget)
{
    inforatelimiter l;
    l.rate = 4;
    l.burst = 8;
    l.total = 20;
    const uint a = 0x0100007F, b = 0x0200007F;
    struct { uint address; int count; long long at; bool want; const char *why; } steps[] = {
        { a, 8, 0, true, "a full bucket holds the burst" },
        { a, 1, 0, false, "and then nothing" },
        { a, 1, 249, false, "a quarter second less a millisecond refills less than one" },
        { a, 1, 250, true, "a quarter second refills one" },
        { b, 8, 250, true, "another source has its own bucket" },
        { b, 1, 250, false, "" },
        { 0x0500007F, 9, 5000, true, "a reservation above the burst takes a full bucket into debt" },
        { 0x0500007F, 1, 5499, false, "which is paid off first" },
        { 0x0500007F, 1, 5500, true, "" },
        { a, 2, 10000, true, "a long pause refills only up to the burst" },
        { a, 6, 10000, true, "" },
        { a, 1, 10000, false, "" },
        { 0x0300007F, 8, 10000, true, "" },
        { 0x0400007F, 8, 10000, false, "the shared budget (20 a second) has only four left" },
        { 0x0400007F, 4, 10000, true, "" },
        { 0x0400007F, 1, 10000, false, "" },
        { 0x0400007F, 4, 10200, true, "a fifth of a second brings four back" },
        { 0x0600007F, 25, 20000, true, "a full shared budget lets a reservation above it go" },
        { 0x0700007F, 1, 20000, false, "and is then in debt" },
        { 0x0700007F, 1, 20299, false, "" },
        { 0x0700007F, 1, 20300, true, "" },
    };
    for(auto &s : steps) EXPECT_EQ(l.take(s.address, s.count, s.at), s.want) << s.why << " at " << s.at;

    // Limits of 0 lift them.
    inforatelimiter open;
    open.rate = 0;
    open.total = 0;
    for(int i = 0; i < 1000; i++) ASSERT_TRUE(open.take(a, 1, 0));

    // A flood from ever new sources stays bounded; sources whose buckets are
    // full again are forgotten to make room.
    inforatelimiter flood;
    flood.total = 0;
    int refused = 0;
    for(uint i = 0; i < 10000; i++) refused += !flood.take(0x0A000000u + i, 1, 0);
    EXPECT_LE(flood.tracked(), 4096);
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(flood.take(0x0B000001u, 1, 10000));
}

TEST(inforate, sourcesthatcannotbeanswered)
{
    struct { const char *address; int port; bool want; } cases[] = {
        { "127.0.0.1", 40000, true }, { "10.1.2.3", 1, true }, { "127.0.0.1", 0, false },
        { "0.0.0.0", 40000, false }, { "255.255.255.255", 40000, false }, { "224.0.0.1", 40000, false },
        { "239.255.255.250", 1900, false }, { "223.255.255.255", 40000, true },
    };
    for(auto &c : cases)
    {
        ENetAddress a;
        ASSERT_EQ(enet_address_set_host_ip(&a, c.address), 0);
        EXPECT_EQ(infosourceallowed(a.host, c.port), c.want) << c.address << ":" << c.port;
    }
}

TEST_F(serverhosttest, peercountfollowsmaxclients)
{
    EXPECT_EQ(serverhost->peerCount, size_t(minimum(maxclients + 3, 128)));
    EXPECT_EQ(serverhost->channelLimit, size_t(3));
    EXPECT_EQ(serverhost->maximumPacketSize, size_t(maxclientpacket));
    EXPECT_GT(getservermtu(), 0);
    struct { int clients; size_t peers; } cases[] = { { 100, 103 }, { 128, 128 }, { 0, 11 } };
    for(auto &c : cases)
    {
        shutdownserverhost();
        setvar("maxclients", c.clients);
        ASSERT_TRUE(createserverhost(false));
        EXPECT_EQ(serverhost->peerCount, c.peers) << c.clients;
    }
    setvar("maxdupclients", 3);
    EXPECT_EQ(serverhost->duplicatePeers, size_t(3));
    setvar("maxdupclients", 0);
    EXPECT_EQ(serverhost->duplicatePeers, size_t(128));
    setvar("maxclients", 8);
}

// Each format's bytes as the peer receives them.
TEST_F(serverhosttest, formattedsendsarriveasbuilt)
{
    peerrun peer;
    peer.start("recv " + portarg() + " 10 10");
    ASSERT_TRUE(joinremote(1));
    const int v[] = { 1, -1, 200 };
    const uchar raw[] = { 0xde, 0xad, 0x00 };
    sendformatted(0, 1, "ri2", 5, 300);
    sendformatted(0, 1, "ri0i", 7);               // i0 takes nothing
    sendformatted(0, 1, "rf2", 1.0, -2.5);
    sendformatted(0, 1, "rs", "A\x80\x81\xff");   // 128 and 129 take three bytes
    sendformatted(0, 1, "rv", 3, v);
    sendformatted(0, 1, "rvi", 0, v, 9);          // an empty vector writes nothing
    sendformatted(0, 1, "rmr?i", 3, raw, 1);      // a later r and unknown letters write nothing
    sendformatted(0, 2, "rs", "");
    EXPECT_EQ(sendformatted(5, 1, "ri", 1), nullptr); // no such slot: nobody holds it
    sendformatted(0, 0, "i", 4);                  // unreliable
    serveuntilended(peer);
    std::vector<std::string> want = {
        "connected", "1 05802c01", "1 07", "1 0000803f000020c0", "1 418080ff8081ffff00", "1 01ff80c800", "1 09",
        "1 dead0001", "2 00", "0 04",
    };
    // The unreliable packet may overtake the reliable ones.
    std::vector<std::string> got = gamelines(peer);
    std::sort(want.begin() + 1, want.end());
    if(got.size() > 1) std::sort(got.begin() + 1, got.end());
    EXPECT_EQ(got, want);
}

TEST_F(serverhosttest, broadcastsreachjoinedclientsbuttheexcludedone)
{
    peerrun a, b, c;
    a.start("recv " + portarg() + " 3 6");
    b.start("recv " + portarg() + " 3 6");
    ASSERT_TRUE(joinremote(2));
    c.start("recv " + portarg() + " 2 4");
    ASSERT_TRUE(serveuntil([] { return remoteclientcount == 3; })); // connected, never joined
    sendformatted(-1, 1, "rxi", 1, 11);
    sendformatted(-1, 1, "ri", 22);
    serveuntilended(a);
    serveuntilended(b);
    serveuntilended(c);
    // Which python peer got slot 0 is up to ENet's ordering: compare as sets.
    // The peer that ends first leaves, and the other may hear of it: that
    // notice (type 7) is not part of what is compared.
    std::vector<std::vector<std::string>> got;
    for(const peerrun *r : { &a, &b })
    {
        std::vector<std::string> l = gamelines(*r);
        l.erase(std::remove_if(l.begin(), l.end(), [](const std::string &x) { return x.compare(0, 4, "1 07") == 0; }), l.end());
        got.push_back(l);
    }
    std::sort(got.begin(), got.end());
    std::vector<std::vector<std::string>> want = { { "connected", "1 0b", "1 16" }, { "connected", "1 16" } };
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(gamelines(c), std::vector<std::string>{ "connected" });
}

TEST_F(serverhosttest, freedslotsarereusedlowestfirst)
{
    peerrun a, b, c;
    a.start("recv " + portarg() + " 2 20");
    ASSERT_TRUE(serveuntil([] { return remoteclientcount == 1; }));
    b.start("recv " + portarg() + " 2 20");
    ASSERT_TRUE(serveuntil([] { return remoteclientcount == 2; }));
    c.start("recv " + portarg() + " 2 20");
    ASSERT_TRUE(serveuntil([] { return remoteclientcount == 3; }));
    // Slot 0's peer is kicked; it learns why.
    dropclient(0, disconnectkicked);
    EXPECT_EQ(remoteclientcount, 2);
    serveuntilended(a);
    EXPECT_EQ(gamelines(a), (std::vector<std::string>{ "connected", "disconnect 3" }));
    EXPECT_EQ(getclientrecord(0), nullptr);
    EXPECT_STREQ(getclienthostname(0), "127.0.0.1"); // a freed slot keeps its text
    addlocalclient();
    EXPECT_EQ(localclientcount, 1);
    ASSERT_NE(getclientrecord(0), nullptr);
    EXPECT_TRUE(getclientrecord(0)->islocal);
    EXPECT_STREQ(getclienthostname(0), "local");
    EXPECT_EQ(getclientpeer(0), nullptr);
    EXPECT_EQ(getclientip(0), 0u);
    EXPECT_EQ(getclientip(1), 0x0100007Fu);
    EXPECT_GE(netclientslots.length, 3);
    dropclient(0, disconnectkicked); // a local slot is not dropped this way
    EXPECT_EQ(localclientcount, 1);
    droplocalclients(true);
    EXPECT_EQ(localclientcount, 0);
    EXPECT_EQ(getclientrecord(0), nullptr);
}

// Reading past a packet's end and connecting during a local-only mode drop
// the client with the reason as ENet's disconnect data.
TEST_F(serverhosttest, protocolbreachesdropwiththereason)
{
    struct { const char *packet; int mode; int reason; } cases[] = {
        { "0081", 0, disconnectendofpacket },   // a connect cut inside a 32-bit int
        { "008001", 0, disconnectendofpacket }, // and inside a 16-bit int
        { "0581", 0, disconnectmessageerror },  // anything but a connect before joining
        { "05", modeflaglocal, disconnectlocalmode },
    };
    for(auto &c : cases)
    {
        int mode = 0;
        if(c.mode) for(int m = firstgamemode; m <= lastgamemode; m++) if(modehas(m, modeflaglocal)) mode = m;
        server::gamemode = mode;
        peerrun peer;
        peer.start("send " + portarg() + " " + c.packet + " 5");
        serveuntilended(peer);
        EXPECT_EQ(gamelines(peer), std::vector<std::string>{ "disconnect " + std::to_string(c.reason) }) << c.packet;
        EXPECT_EQ(remoteclientcount, 0) << c.packet;
    }
    server::gamemode = 0;

    // A whole packet keeps the client.
    peerrun fine;
    fine.start("send " + portarg() + " 1e812c0100001e05 2"); // two pings
    serveuntilended(fine);
    EXPECT_TRUE(gamelines(fine).empty());
}

TEST_F(serverhosttest, filepacketsofallowedsizes)
{
    peerrun peer;
    peer.start("recv " + portarg() + " 2 10");
    ASSERT_TRUE(joinremote(1));
    sizedstream empty(0), huge(17000000), small(30);
    EXPECT_EQ(sendfilepacket(0, 2, &empty, "ril", msgsendmap), nullptr);
    EXPECT_EQ(sendfilepacket(0, 2, &huge, "ril", msgsendmap), nullptr);
    EXPECT_EQ(sendfilepacket(7, 2, &small, "ril", msgsendmap), nullptr);
    small.pos = 11; // rewound before reading
    sendfilepacket(0, 2, &small, "isl", msgsendmap, "m");
    serveuntilended(peer);
    std::string body;
    for(int i = 0; i < 30; i++) body += char('a' + i % 26);
    std::string hex;
    for(unsigned char ch : body)
    {
        char h[3];
        snprintf(h, sizeof(h), "%02x", ch);
        hex += h;
    }
    EXPECT_EQ(gamelines(peer), (std::vector<std::string>{ "connected", "2 376d001e" + hex }));
}

// A file larger than what clients may send still reaches them.
TEST_F(serverhosttest, largefilesgooutwhole)
{
    peerrun peer;
    peer.start("recv " + portarg() + " 2 20");
    ASSERT_TRUE(joinremote(1));
    sizedstream big(maxclientpacket + 100000);
    sendfilepacket(0, 2, &big, "i", 7);
    serveuntilended(peer);
    std::vector<std::string> got = gamelines(peer);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].size(), size_t(2 + 2 * (1 + maxclientpacket + 100000)));
    EXPECT_EQ(serverhost->maximumPacketSize, size_t(maxclientpacket));
}

namespace
{
    std::vector<ENetPacket *> endedtransfers;
    void notetransferend(ENetPacket *packet) { endedtransfers.push_back(packet); }
}

// Two clients fetching one file get the same bytes from one buffer: while
// both transfers are on their way their packets hold the file's own buffer,
// and once delivered the holder's use is all that is left.
TEST_F(serverhosttest, sharedfilesgotoeveryrequesterfromonebuffer)
{
    peerrun a, b;
    a.start("recv " + portarg() + " 2 10");
    b.start("recv " + portarg() + " 2 10");
    ASSERT_TRUE(joinremote(2));
    sizedstream empty(0), small(30);
    EXPECT_EQ(newsharedfile(msgsendmap, &empty, 100), nullptr);
    EXPECT_EQ(newsharedfile(msgsendmap, nullptr, 100), nullptr);
    sharedfile *f = newsharedfile(msgsendmap, &small, 20); // cut at 20 bytes
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->length, 21);
    endedtransfers.clear();
    ENetPacket *first = sendsharedfile(0, 2, f, notetransferend);
    ENetPacket *second = sendsharedfile(1, 2, f, notetransferend);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->data, f->data);
    EXPECT_EQ(second->data, f->data);
    EXPECT_EQ(f->uses, 3);
    EXPECT_EQ(sendsharedfile(5, 2, f, notetransferend), nullptr); // no such slot
    EXPECT_EQ(f->uses, 3);
    ASSERT_TRUE(serveuntil([] { return endedtransfers.size() >= 3; }));
    EXPECT_EQ(f->uses, 1);
    serveuntilended(a);
    serveuntilended(b);
    std::string hex = "37";
    for(int i = 0; i < 20; i++)
    {
        char h[3];
        snprintf(h, sizeof(h), "%02x", 'a' + i);
        hex += h;
    }
    for(peerrun *p : {&a, &b})
    {
        // The one that stays longer may hear of the other leaving.
        std::vector<std::string> got = gamelines(*p);
        got.erase(std::remove(got.begin(), got.end(), "1 0701"), got.end());
        got.erase(std::remove(got.begin(), got.end(), "1 0700"), got.end());
        EXPECT_EQ(got, (std::vector<std::string>{ "connected", "2 " + hex }));
    }
    releasesharedfile(f);
}

TEST_F(serverhosttest, infoqueriesechoedwithinbudget)
{
    struct { int count, size; size_t replies; } cases[] = {
        { 1, 32, 1 },  // the largest query gets a reply
        { 1, 33, 0 },  // one byte more gets nothing
        { 1, 0, 1 },   // an empty query gets the ordinary reply
        { 20, 5, 8 },  // the burst of one source, then silence
    };
    for(auto &c : cases)
    {
        shutdownserverhost();
        ASSERT_TRUE(createserverhost(false)); // a fresh budget
        peerrun peer;
        long long started = clockmillis64();
        peer.start("info " + portarg() + " " + std::to_string(c.count) + " " + std::to_string(c.size));
        serveuntilended(peer);
        long long elapsed = clockmillis64() - started;
        std::vector<std::string> got = gamelines(peer);
        // A loaded machine stretches the burst, and the bucket refills at
        // 4 replies a second meanwhile: allow those, never fewer.
        size_t refilled = c.count > int(c.replies) && c.replies > 0 ? size_t(elapsed * 4 / 1000) : 0;
        EXPECT_GE(got.size(), c.replies) << c.count << "x" << c.size;
        EXPECT_LE(got.size(), c.replies + refilled) << c.count << "x" << c.size << " in " << elapsed << " ms";
        // Every reply starts with the query echoed.
        std::string echo = "reply ";
        for(int i = 0; i < c.size; i++) echo += "41";
        if(!got.empty()) { EXPECT_EQ(got[0].compare(0, echo.size(), echo), 0) << got[0]; }
    }
}

// The dedicated server as started from a shell: its three ports (`ss`), the
// end of packet drop, the peer limit, the log file's rules and SIGINT; peers
// dropped over and over before joining, and a flood of random packets from
// hostile peers beside a playing pair.
TEST(dedicatedserver, checkedfromoutside)
{
    ASSERT_TRUE(havetool("ss"));
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore dedicated_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// Joining the dedicated server with protocol peers: the welcome packet, the
// password cases with hashes from rhash, the full server, the silent client,
// the saved state of a rejoiner and the world-state relay between two peers.
TEST(dedicatedserver, joiningpeers)
{
    ASSERT_TRUE(havetool("rhash"));
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore joining_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// The game server through protocol peers: a map vote passed by two peers,
// violations dropped with their reasons, chat filtering and its log line,
// speaking for a player one does not run, and vote names.
TEST(dedicatedserver, gameserverpeers)
{
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore gameserver_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// Privileges through protocol peers: claims and releases, admin by password
// (hashes from rhash), a kick's ban until the bans are cleared, `ipban` in
// server-init.cfg, `publicserver 1` and the fake master's global bans.
TEST(dedicatedserver, privilegepeers)
{
    ASSERT_TRUE(havetool("rhash"));
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore privileges_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// Authentication from outside, against python3-cryptography on P-192: the
// client's keys and "auth.cfg", its master and admin requests to a kit
// server, and the dedicated server's local, master-domain and connect-time
// challenges answered by protocol peers.
TEST(dedicatedserver, authpeers)
{
    ASSERT_TRUE(havetool("rhash"));
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore auth_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
