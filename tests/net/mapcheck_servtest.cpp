// The copy buffers of cooperative editing and the modified-map check of play,
// driven through the game server's parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <enet/enet.h>

#include "game/tables.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/mapstore.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "packetbuilder.h"
#include "physics/physics.h"
#include "serverharness.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "world/mapfile.h"

using namespace serverharness;
using server::servplayer;

namespace
{
    enum { ffa = 0, coopedit = 1 };

    struct packet : packetbuilder<packet>
    {
        // A selection edit without extra fields.
        packet &sel(int type)
        {
            i(type);
            for(int k = 0; k < 13; k++) i(k == 6 ? 16 : 0);
            return *this;
        }
    };

    std::vector<int> ints(const std::vector<uchar> &b, size_t count)
    {
        std::vector<int> out;
        bytebuf in(const_cast<uchar *>(b.data()), int(b.size()));
        while(in.remaining() > 0 && out.size() < count) out.push_back(in.unpackint());
        return out;
    }

    struct mapcheck : fixture
    {
        int savedspectator = 1;
        void SetUp() override
        {
            fixture::SetUp();
            savedspectator = server::modifiedmapspectator;
            totalmillis = 1000;
        }
        void TearDown() override
        {
            server::modifiedmapspectator = savedspectator;
            servmapcrc = 0;
            fixture::TearDown();
        }
        void parse(int cn, const packet &pk)
        {
            growarray<uchar> copy;
            copy.putbytes(pk.b.buf, pk.b.length);
            bytebuf p(copy.buf, copy.length);
            server::parseclientpacket(cn, channelmessages, p, ENET_PACKET_FLAG_RELIABLE);
        }
        servplayer *remote(int cn) { return addclient(cn, "", 50); }
        // The packets sent to client cn that start with msgclipboard.
        std::vector<std::vector<uchar>> clipboardsto(int cn)
        {
            std::vector<std::vector<uchar>> out;
            for(const sentpacket &p : packets)
                if(p.cn == cn && !p.bytes.empty() && ints(p.bytes, 1)[0] == msgclipboard) out.push_back(p.bytes);
            return out;
        }
        // (receiver, text) of every server text.
        std::vector<std::pair<int, std::string>> texts()
        {
            std::vector<std::pair<int, std::string>> out;
            for(const sentmessage &m : sentoftype(msgservertext)) out.push_back({m.cn, textof(m)});
            return out;
        }
    };
}

TEST_F(mapcheck, copybufferreachesonlylatecomersbeforethepaste)
{
    server::gamemode = coopedit;
    acceptpackets = true;
    servplayer *a = remote(0);
    servplayer *b = remote(1);
    a->clipboardwanted = b->clipboardwanted = 500;
    std::vector<uchar> data = {9, 8, 7};
    parse(0, packet().sel(msgcopy).i(msgclipboard).i(50).i(3).raw(data));
    ASSERT_EQ(a->clipboardtime, 1000);
    ASSERT_NE(a->clipboardpacket, nullptr);
    totalmillis = 2000;
    servplayer *c = remote(2);
    c->clipboardwanted = 2000;
    packets.clear();
    parse(0, packet().sel(msgpaste));
    EXPECT_TRUE(clipboardsto(1).empty());
    std::vector<std::vector<uchar>> got = clipboardsto(2);
    ASSERT_EQ(got.size(), 1u);
    std::vector<int> want = {msgclipboard, 0, 50, 3};
    EXPECT_EQ(ints(got[0], 4), want);
    EXPECT_EQ(std::vector<uchar>(got[0].end() - 3, got[0].end()), data);
    // The paste itself waits for the next world state, after the buffer.
    EXPECT_GT(a->msgbuffer.length, 0);
    // A spectator's paste relays nothing; a new copy drops the buffer.
    packets.clear();
    a->playstate = statespectator;
    parse(0, packet().sel(msgpaste));
    EXPECT_TRUE(clipboardsto(2).empty());
    a->playstate = statealive;
    parse(0, packet().sel(msgcopy).sel(msgpaste));
    EXPECT_EQ(a->clipboardpacket, nullptr);
    EXPECT_TRUE(clipboardsto(2).empty());
}

TEST_F(mapcheck, clipboardlengthsoutsidetheirboundsareemptied)
{
    server::gamemode = coopedit;
    servplayer *a = remote(0);
    remote(1);
    struct
    {
        int unpacked, packed, present;
        int wantunpacked, wantpacked;
    } cases[] = {
        {50, 3, 3, 50, 3},
        {1, 65536, 65536, 1, 65536},
        {50, 70000, 100, 0, 0},           // packed beyond 64 KiB
        {0, 3, 3, 0, 0},                  // nothing to unpack
        {50, 0, 0, 0, 0},
        {50, -5, 0, 0, 0},
        {2147483647, 2147483647, 16, 0, 0}, // hostile lengths, a few bytes
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.packed);
        drops.clear();
        parse(0, packet().i(msgclipboard).i(t.unpacked).i(t.packed).raw(std::vector<uchar>(size_t(t.present), 5)));
        EXPECT_TRUE(drops.empty());
        ASSERT_NE(a->clipboardpacket, nullptr);
        std::vector<uchar> kept(a->clipboardpacket->data, a->clipboardpacket->data + a->clipboardpacket->dataLength);
        std::vector<int> want = {msgclipboard, 0, t.wantunpacked, t.wantpacked};
        EXPECT_EQ(ints(kept, 4), want);
        EXPECT_LE(kept.size(), size_t(t.wantpacked) + 16);
    }
}

TEST_F(mapcheck, modifiedmapsarenamed)
{
    // Each case: the server's checksum (0 unknown) and what each of the
    // joined players reported (-2: nothing yet, -1: lacks the map), the
    // players named and whether the named ones end as spectators.
    struct
    {
        int servercrc;
        std::vector<int> reports;
        std::vector<int> named;
        bool spectate;
    } cases[] = {
        {0x1234, {0x1234, 0x1234, 0x1234, 0x999}, {3}, true},
        {0, {0x1234, 0x1234, 0x1234, 0x999}, {3}, false},    // majority, checksum unknown
        {0, {0x1234, 0x1234, 0x999, -2, -2}, {}, false},     // three reports of five
        {0, {0x1234, 0x999}, {0, 1}, false},                  // no majority: both named
        {0x1234, {0x1234, -1}, {1}, true},                    // lacks the map
        {0x1234, {0x1234, 0x1234}, {}, false},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.reports.size());
        SetUp();
        server::changemap("m1", ffa);
        servmapcrc = uint(t.servercrc);
        for(size_t i = 0; i < t.reports.size(); i++) remote(int(i));
        sent.clear();
        for(size_t i = 0; i < t.reports.size(); i++)
        {
            if(t.reports[i] == -1) getclientrecord(int(i))->reportedcrc = -1;
            else if(t.reports[i] >= 0) parse(int(i), packet().i(msgmapcrc).s("m1").i(t.reports[i]));
        }
        server::checkmapcrcs(-1);
        std::vector<std::pair<int, std::string>> want;
        for(int n : t.named)
            want.push_back({-1, server::displayname(getclientrecord(n)) + std::string(" has modified map \"m1\"")});
        EXPECT_EQ(texts(), want);
        for(int n : t.named)
            EXPECT_EQ(getclientrecord(n)->playstate == statespectator, t.spectate) << n;
        // Asked by a player, the names go to that player alone, every time.
        sent.clear();
        parse(0, packet().i(msgcheckmaps).i(msgcheckmaps));
        for(auto &w : want) w.first = 0;
        std::vector<std::pair<int, std::string>> twice = want;
        twice.insert(twice.end(), want.begin(), want.end());
        // Players made spectators are no longer counted.
        if(!t.spectate)
        {
            EXPECT_EQ(texts(), twice);
        }
        TearDown();
    }
}

TEST_F(mapcheck, checkreachesspawnsandspectators)
{
    server::changemap("m1", ffa);
    servmapcrc = 0x1234;
    servplayer *a = remote(0);
    // A spawn request before any report: the client lacks the map.
    a->playstate = statedead;
    a->spawnsent = -1;
    parse(0, packet().i(msgtryspawn));
    EXPECT_EQ(a->reportedcrc, -1);
    EXPECT_TRUE(a->mapwarned);
    EXPECT_EQ(a->playstate, statespectator);
    // It stays a spectator while the map is known and checked.
    server::leavespectator(a);
    EXPECT_EQ(a->playstate, statespectator);
    server::modifiedmapspectator = 0;
    server::leavespectator(a);
    EXPECT_EQ(a->playstate, statedead);
    // In edit modes nothing is checked.
    sent.clear();
    server::gamemode = coopedit;
    a->mapwarned = false;
    server::checkmapcrcs(-1);
    EXPECT_TRUE(sentoftype(msgservertext).empty());
}
