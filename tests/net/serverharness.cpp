// The stand-in engine server of serverharness.h.
#include "serverharness.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <memory>

#include <enet/enet.h>

#include "game/modeinterface.h"
#include "net/damage.h"
#include "net/gameevents.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/privileges.h"
#include "physics/physics.h"
#include "shared/packing.h"
#include "shell/clock.h"

namespace serverharness
{
    std::vector<sentmessage> sent;
    std::vector<drop> drops;
    std::vector<ban> bans;
    std::vector<sentpacket> packets;
    bool acceptpackets = false;
    std::vector<std::vector<uchar>> inforeplies;
    // Reservations count this down; the starting value is large enough that a test which sets
    // nothing does not run into the limit.
    int inforeplybudget = 1 << 30;

    namespace
    {
        // One client slot as the engine's lookups see it. The peer is handed out only while
        // haspeer is set, so its contents mean nothing otherwise.
        struct slot
        {
            server::servplayer *record = nullptr;
            uint address = 0;
            bool haspeer = false;
            ENetPeer peer;
        };
        // Bounds both the client slots and the harness's bots. The add functions index without
        // checking, so cn or index must lie in 0 to 15.
        const int maxslots = 16;
        slot slots[maxslots];
        server::servplayer *bots[maxslots];
        // Replies reserved for the query being answered, as the engine
        // server counts them.
        int reservedinforeplies = 0;
        // Records made by newplayer, kept here because the server's lists hold plain pointers;
        // TearDown deletes them.
        std::vector<server::servplayer *> owned;

        server::servplayer *newplayer(int cn, int host, const char *team)
        {
            server::servplayer *ci = server::newservplayer();
            owned.push_back(ci);
            ci->clientnumber = cn;
            ci->hostnumber = host;
            copybounded(ci->team, team);
            ci->playstate = statealive;
            return ci;
        }

        // Sets the flag and adds to the list together, since the list of joined players and the
        // record's own flag have to agree.
        void join(server::servplayer *ci)
        {
            ci->joined = true;
            server::servplayers.add(ci);
        }
    }

    // Returns copies, so a result stays valid when later sends make the recorded list grow or a
    // test clears it.
    std::vector<sentmessage> sentoftype(int type)
    {
        std::vector<sentmessage> out;
        for(const sentmessage &m : sent)
            if(m.type() == type) out.push_back(m);
        return out;
    }

    // Values of type, 'h', 'i', 0, 5 give "hi" and leave 5 in rest. Reading starts at index 1 to
    // skip the type.
    std::string textof(const sentmessage &m, std::vector<int> *rest)
    {
        std::string s;
        size_t i = 1;
        for(; i < m.values.size() && m.values[i]; i++) s += char(m.values[i]);
        // Without a terminator i already equals the size, and i + 1 would lie past the end; the
        // minimum leaves rest empty instead.
        if(rest) rest->assign(m.values.begin() + std::min(i + 1, m.values.size()), m.values.end());
        return s;
    }

    std::vector<std::string> servertexts()
    {
        std::vector<std::string> out;
        for(const sentmessage &m : sentoftype(msgservertext)) out.push_back(textof(m));
        return out;
    }

    // The address is in network byte order on a little-endian machine: slot 3 gives 0x0300000A,
    // whose bytes in memory are 10, 0, 0, 3.
    uint fixture::addressof(int cn) { return 0x0A | (uint(cn) << 24); }

    // The game server keeps its state in globals that outlive a test, so a new fixture object
    // alone resets nothing; whatever a test may change has to be put back here.
    void fixture::SetUp()
    {
        sent.clear();
        drops.clear();
        bans.clear();
        packets.clear();
        acceptpackets = false;
        inforeplies.clear();
        inforeplybudget = 1 << 30;
        reservedinforeplies = 0;
        for(slot &s : slots) s = slot();
        for(server::servplayer *&b : bots) b = nullptr;
        server::servplayers.setlength(0);
        server::connectingplayers.setlength(0);
        server::serveritems.setlength(0);
        server::gamemode = 0;
        server::gametime = 0;
        server::timelimit = 600000;
        server::intermission = 0;
        server::speedcheckdue = 0;
        server::activemode = nullptr;
        server::clearteamscores();
        server::clearteamkills();
        server::teamkillrules.setlength(0);
        server::gamespeed = 100;
        server::gamepaused = false;
        server::shouldstep = server::botrefresh = false;
        server::mapname[0] = '\0';
        server::maprotationlist.setlength(0);
        server::rotationpos = server::rotationmodes = 0;
        server::lockmaprotation = 0;
        server::mastermode = 0;
        server::mastermask = 0x100F;
        framestep = 0;
    }

    void fixture::TearDown()
    {
        // Every message must be what the catalogue says a client reads.
        for(const sentmessage &m : sent)
        {
            // Only a positive size is compared below. The size counts the type as well, because
            // values holds it first.
            int size = server::messagesize(m.type());
            // Flag and skull takes, ammunition grants and deliveries go out
            // with the client's number in front: the table gives the size a
            // client sends.
            bool fromclient = m.type() == msgtakeflag || m.type() == msgrepammo || m.type() == msgtaketoken ||
                              m.type() == msgdeposittokens;
            if(size > 0 && !fromclient)
            {
                EXPECT_EQ(int(m.values.size()), size) << "message " << m.type();
            }
            EXPECT_EQ(m.channel, messagechannel(m.type())) << "message " << m.type();
            EXPECT_TRUE(m.reliable) << "message " << m.type();
        }
        // The lists are emptied before the records are deleted, so that neither is left pointing
        // at freed players.
        server::servplayers.setlength(0);
        server::connectingplayers.setlength(0);
        for(server::servplayer *ci : owned) server::deleteservplayer(ci);
        owned.clear();
        for(slot &s : slots) s = slot();
        for(server::servplayer *&b : bots) b = nullptr;
        server::activemode = nullptr;
        server::clearteamscores();
        server::teamkillrules.setlength(0);
    }

    // With rtt below 0 the slot gets no peer and the peer lookup returns null for it. An address
    // of 0 selects the default one, so a client with address 0 cannot be made here.
    server::servplayer *fixture::addclient(int cn, const char *team, int rtt, int variance, uint address)
    {
        server::servplayer *ci = newplayer(cn, cn, team);
        slot &s = slots[cn];
        s.record = ci;
        s.address = address ? address : addressof(cn);
        if(rtt >= 0)
        {
            memset(&s.peer, 0, sizeof(s.peer));
            s.peer.roundTripTime = enet_uint32(rtt);
            s.peer.roundTripTimeVariance = enet_uint32(variance);
            s.haspeer = true;
        }
        join(ci);
        return ci;
    }

    // The player's number is botnumberbase plus index, while the harness stores the bot under the
    // bare index, which is what the lookup by index receives.
    server::servplayer *fixture::addbot(int index, int host, const char *team)
    {
        server::servplayer *ci = newplayer(server::botnumberbase + index, host, team);
        ci->bottype = 1;
        bots[index] = ci;
        join(ci);
        return ci;
    }

    // Goes on the connecting list and not through join, and replaces the living state that
    // newplayer sets. The address is stored as given, even 0.
    server::servplayer *fixture::addconnecting(int cn, uint address)
    {
        server::servplayer *ci = newplayer(cn, cn, "");
        ci->playstate = statedead;
        slots[cn].record = ci;
        slots[cn].address = address;
        server::connectingplayers.add(ci);
        return ci;
    }

    namespace
    {
        // Writes the count, then seven integers per hit. One hit with announced 3 gives a count of
        // 3 followed by seven integers only, which lets a test send a body shorter than it claims.
        void appendhits(growarray<uchar> &b, const std::vector<wirehit> &hits, int announced)
        {
            appendpackedint(b, announced >= 0 ? announced : int(hits.size()));
            for(const wirehit &h : hits)
                for(int v : {h.target, h.lifeseq, h.distance16, h.rays, h.dx, h.dy, h.dz}) appendpackedint(b, v);
        }
    }

    // Coordinates go out in sixteenths, cut toward zero: 1.5 becomes 24, and 2.03 becomes 32.
    growarray<uchar> firemessage(int stamp, int gun, const vec3f &from, const vec3f &to, const std::vector<wirehit> &hits, int announced)
    {
        growarray<uchar> b;
        appendpackedint(b, stamp);
        appendpackedint(b, gun);
        for(int k = 0; k < 3; k++) appendpackedint(b, int(from[k] * 16));
        for(int k = 0; k < 3; k++) appendpackedint(b, int(to[k] * 16));
        appendhits(b, hits, announced);
        return b;
    }

    // Has the layout of a fire message, except that a single id stands where the two positions
    // would be.
    growarray<uchar> explodemessage(int stamp, int gun, int id, const std::vector<wirehit> &hits, int announced)
    {
        growarray<uchar> b;
        appendpackedint(b, stamp);
        appendpackedint(b, gun);
        appendpackedint(b, id);
        appendhits(b, hits, announced);
        return b;
    }

    // The clock moves before the events run, so they are handled at the new time. Two calls with
    // 25 from a fresh start leave gametime at 50 and framestep at 25.
    void fixture::runframe(int step)
    {
        server::gametime += step;
        framestep = step;
        server::runclientevents();
    }
}

// The stand-ins, under the names the link gives the wrapped calls (see
// tests/CMakeLists.txt): the mangled names of the engine server's functions
// with "__wrap_" in front.
using namespace serverharness;

// C linkage keeps the compiler from mangling these already mangled names again; the linker has to
// find them exactly as written.
extern "C"
{
    // Walks the format, packs the arguments into bytes, then decodes those bytes again, so tests
    // see what a reader would get and not what the caller passed. No packet is made, hence the
    // null result.
    ENetPacket *__wrap__Z13sendformattediiPKcz(int cn, int channel, const char *format, ...)
    {
        sentmessage m{cn, channel, -1, false, {}, {}};
        growarray<uchar> bytes;
        va_list args;
        va_start(args, format);
        // Only a leading r marks the message reliable. Further on, an r or an unknown letter
        // matches no case, writes nothing and takes no argument.
        if(*format == 'r')
        {
            m.reliable = true;
            format++;
        }
        for(const char *f = format; *f; f++)
        {
            switch(*f)
            {
                case 'i':
                case 'f':
                {
                    // The letter is saved because reading the count moves f onto the digit. "i3"
                    // takes three ints, "i" one and "i0" none; a count is one digit at most.
                    char kind = *f;
                    int n = isdigit(uchar(f[1])) ? *++f - '0' : 1;
                    // A float passed through variable arguments arrives as a double, so it must be
                    // read as one and narrowed afterwards.
                    for(; n > 0; n--)
                        if(kind == 'f') appendpackedfloat(bytes, float(va_arg(args, double)));
                        else appendpackedint(bytes, va_arg(args, int));
                    break;
                }
                case 's': appendpackedstring(bytes, va_arg(args, const char *)); break;
                case 'v':
                {
                    int n = va_arg(args, int);
                    const int *v = va_arg(args, const int *);
                    for(int i = 0; i < n; i++) appendpackedint(bytes, v[i]);
                    break;
                }
                case 'm':
                {
                    int n = va_arg(args, int);
                    const uchar *b = va_arg(args, const uchar *);
                    // Both arguments have been read by now even when n is 0; otherwise the letters
                    // after this one would pick up the wrong arguments.
                    if(n > 0) bytes.putbytes(b, n);
                    break;
                }
                case 'x': m.exclude = va_arg(args, int); break;
            }
        }
        va_end(args);
        // All bytes are decoded as packed integers, including those written by f and m. For such
        // messages values does not show the original fields, and bytes is the one to compare.
        bytebuf in(bytes.buf, bytes.length);
        while(in.remaining() > 0) m.values.push_back(in.unpackint());
        m.bytes.assign(bytes.buf, bytes.buf + bytes.length);
        sent.push_back(m);
        return nullptr;
    }

    void __wrap__Z19sendpackettoclientsiiP11_ENetPacketi(int cn, int channel, ENetPacket *packet, int exclude)
    {
        // Unless the test has opted in, the failure is noted and the packet is not recorded, but
        // the test runs on.
        if(!acceptpackets)
        {
            ADD_FAILURE() << "the game server sends formatted messages only";
            return;
        }
        // The contents are copied, while the data pointer is kept only to compare buffers and may
        // outlive what it points to. The packet's reference count is left alone.
        packets.push_back({cn, channel, uint(packet->flags), server::gametime,
                           std::vector<uchar>(packet->data, packet->data + packet->dataLength), packet->data});
        (void)exclude;
    }

    // Only notes the drop: the slot, the record and the player lists stay as they were, so the
    // player can still be found afterwards.
    void __wrap__Z10dropclientii(int n, int reason) { drops.push_back({n, reason}); }

    uint __wrap__Z11getclientipi(int n) { return n >= 0 && n < maxslots ? slots[n].address : 0; }

    ENetPeer *__wrap__Z13getclientpeeri(int n) { return n >= 0 && n < maxslots && slots[n].haspeer ? &slots[n].peer : nullptr; }

    server::servplayer *__wrap__Z15getclientrecordi(int n) { return n >= 0 && n < maxslots ? slots[n].record : nullptr; }

    // Noted only; the ban does not reach the server's own list.
    void __wrap__ZN6server6addbanEji(uint address, int duration) { bans.push_back({address, duration}); }

    // The harness's own bots first, then those of the real bot manager.
    server::servplayer *__real__ZN6server10botbyindexEi(int index);
    // The __real_ name is bound by the linker to the wrapped function itself, so an index without
    // a harness bot still gets the bot manager's answer.
    server::servplayer *__wrap__ZN6server10botbyindexEi(int index)
    {
        server::servplayer *b = index >= 0 && index < maxslots ? bots[index] : nullptr;
        return b ? b : __real__ZN6server10botbyindexEi(index);
    }

    // All or nothing: with a budget of 2, a request for 3 is refused and the 2 remain.
    bool __wrap__Z18reserveinforepliesi(int count)
    {
        if(count > inforeplybudget) return false;
        inforeplybudget -= count;
        reservedinforeplies += count;
        return true;
    }

    // Uses up an earlier reservation if there is one, else tries to reserve one now. With a budget
    // of 1 and nothing reserved, the first reply is recorded and the second is dropped. An empty
    // reply returns before it costs anything.
    void __wrap__Z13sendinforeplyR7bytebuf(bytebuf &reply)
    {
        if(reply.position <= 0) return;
        if(reservedinforeplies <= 0 && !__wrap__Z18reserveinforepliesi(1)) return;
        reservedinforeplies--;
        // The copy is cut at the buffer's size in case the position has moved beyond it.
        inforeplies.emplace_back(reply.data, reply.data + std::min(reply.position, reply.size));
    }
}
