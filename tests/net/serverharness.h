// An in-process stand-in for the engine server below the game server: client
// slots holding records, every formatted send recorded and decoded, drops,
// bans and info replies recorded. The game server's rules run unchanged on
// top of it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/servplayer.h"
#include "shared/containers.h"

namespace serverharness
{
    // One message as the clients would receive it: the packed integers
    // decoded from the packet's bytes, its type first.
    struct sentmessage
    {
        int cn;       // receiver; -1 every joined client
        int channel;
        int exclude;  // left out of a broadcast; -1 none
        bool reliable;
        std::vector<int> values;
        std::vector<uchar> bytes; // as sent
        int type() const { return values.empty() ? -1 : values[0]; }
    };
    // A packet the game server finished itself and sent whole.
    struct sentpacket
    {
        int cn;       // receiver; -1 every joined client
        int channel;
        uint flags;   // ENet's packet flags
        int gametime; // the game clock when it went out
        std::vector<uchar> bytes;
        const uchar *data; // the packet's own bytes, to tell shared buffers
    };
    struct drop
    {
        int cn, reason;
    };
    struct ban
    {
        uint address;
        int duration;
    };

    extern std::vector<sentmessage> sent;
    extern std::vector<drop> drops;
    extern std::vector<ban> bans;
    // Finished packets are taken only by tests that set `acceptpackets`
    // (cleared by every set-up); otherwise one fails the test.
    extern std::vector<sentpacket> packets;
    extern bool acceptpackets;
    // Info reply datagrams as they would leave the info socket, and how many
    // more the sender's budget allows (a large number by default).
    extern std::vector<std::vector<uchar>> inforeplies;
    extern int inforeplybudget;

    // The messages of one type, in sending order.
    std::vector<sentmessage> sentoftype(int type);
    // The text that opens a message (its fields after the type up to the
    // terminator), and the ints after the terminator when `rest` is given.
    std::string textof(const sentmessage &m, std::vector<int> *rest = nullptr);
    // The text of every server text sent, in sending order.
    std::vector<std::string> servertexts();

    // A game server with no players, no mode object, free-for-all on no map,
    // the clock at 0 with a 10-minute limit, normal speed, not paused, an
    // empty map rotation, master mode open, and nothing recorded.
    struct fixture : ::testing::Test
    {
        void SetUp() override;
        void TearDown() override;

        // A joined, living client in slot cn (address 10.0.0.cn unless given);
        // with rtt >= 0 it has a remote peer with that round trip and variance.
        server::servplayer *addclient(int cn, const char *team = "", int rtt = -1, int variance = 0, uint address = 0);
        // A joined, living bot in bot slot index, hosted by `host` (-1 none).
        server::servplayer *addbot(int index, int host, const char *team = "");
        // A connected client that has not joined.
        server::servplayer *addconnecting(int cn, uint address);

        // Advances the game clock by `step` and runs the events.
        void runframe(int step);

        // The address the harness gives slot cn by default.
        static uint addressof(int cn);
    };

    // One reported hit as the client writes it: distance in 1/16 units,
    // direction in 1/100.
    struct wirehit
    {
        int target, lifeseq, distance16, rays, dx, dy, dz;
    };
    // Message bodies after the type, as a client sends them; `announced`
    // overrides the hit count written (-1: the number of hits given).
    growarray<uchar> firemessage(int stamp, int gun, const vec3f &from, const vec3f &to,
                                 const std::vector<wirehit> &hits = {}, int announced = -1);
    growarray<uchar> explodemessage(int stamp, int gun, int id, const std::vector<wirehit> &hits = {}, int announced = -1);
}
