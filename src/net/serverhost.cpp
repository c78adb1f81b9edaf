// The server's ENet host, its info sockets and the per-frame server step.
#include <ifaddrs.h>
#include <netinet/in.h>

#include <climits>

#include <enet/enet.h>

#include "net/gameserver.h"
#include "net/inforate.h"
#include "net/master.h"
#include "net/messages.h"
#include "net/peerlog.h"
#include "net/server.h"
#include "net/serverlog.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "shell/fatal.h"
#include "ui/console.h"

namespace
{
    // Ports, byte counts and a time in milliseconds. The LAN info port is fixed, whereas the main
    // info socket takes the server port plus one, 28786 by default.
    enum
    {
        defaultserverport = 28785,
        laninfoport = 28784,
        maxinfoquery = 32,
        infobuffersize = 5000,
        statusinterval = 60000,
    };

    // Program-long state of the host and its sockets.
    ENetSocket infosocket = ENET_SOCKET_NULL, laninfosocket = ENET_SOCKET_NULL;
    // The host part stays ENET_HOST_ANY unless serverip is set and resolves; serverownaddress
    // hands it out.
    ENetAddress ownaddress = { ENET_HOST_ANY, 0 };

    // The info query being answered: its sender and the replies it reserved.
    ENetAddress querier;
    // Replies the current query has already been granted. Cleared before and after each query, so
    // an unused rest cannot pass to the next sender.
    int reservedreplies = 0;
    inforatelimiter inforeplies;

    // The directly connected IPv4 subnets (address and mask, network byte
    // order), read at host creation: LAN queries are answered only from them.
    struct subnet
    {
        uint address, mask;
    };
    growarray<subnet> localsubnets;

    // Timers, in totalmillis.
    int laststatus = 0, lastsecond = 0;
    // The dedicated server's game-speed remainder carried between frames.
    int dedicatedcarry = 0;

    // Both stamps are compared with totalmillis and so must move with it when the clock is
    // re-based; otherwise the next differences would be wrong.
    void rebasetimers(int shift)
    {
        laststatus = rebasedstamp(laststatus, shift, INT_MIN);
        lastsecond = rebasedstamp(lastsecond, shift, INT_MIN);
    }
    // The variable exists so that the registration runs during static initialisation.
    bool rebased = addclockrebase(rebasetimers);

    void applyduplicatelimit()
    {
        // Zero stands for no limit of its own and becomes 128, the most peers the host is ever
        // created with. The variable can change while there is no host, so createserverhost
        // applies it again.
        if(serverhost) serverhost->duplicatePeers = size_t(maxdupclients ? maxdupclients : 128);
    }

    void readsubnets()
    {
        // Cleared first, so a restarted host does not collect subnets twice. If the query fails
        // the list stays empty, and LAN queries then go unanswered.
        localsubnets.shrink(0);
        ifaddrs *list = nullptr;
        if(getifaddrs(&list) != 0) return;
        for(ifaddrs *i = list; i; i = i->ifa_next)
        {
            // Interfaces can lack an address or a netmask, and only AF_INET entries may be read as
            // sockaddr_in below.
            if(!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET) continue;
            subnet &s = localsubnets.add();
            s.address = reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr;
            s.mask = reinterpret_cast<const sockaddr_in *>(i->ifa_netmask)->sin_addr.s_addr;
        }
        freeifaddrs(list);
    }

    bool onlocalsubnet(uint address)
    {
        // The exclusive or leaves the bits in which the addresses differ, and the mask keeps those
        // of the network part. Under a 24-bit mask, hosts 5 and 20 of one network differ in the
        // last octet only, so the result is zero.
        for(const subnet &s : localsubnets) if(((address ^ s.address) & s.mask) == 0) return true;
        return false;
    }

    // A subnet's broadcast address as a source is forged: nobody sends from it.
    bool isbroadcastofsubnet(uint address)
    {
        // A broadcast address has all host bits set, such as a last octet of 255 under a 24-bit
        // mask. A full mask has no host bits and would make the interface's own address pass as a
        // broadcast, so it is left out.
        for(const subnet &s : localsubnets)
            if(s.mask != 0xFFFFFFFFu && ((address ^ s.address) & s.mask) == 0 && (address | s.mask) == 0xFFFFFFFFu)
                return true;
        return false;
    }

    // Resets the caller's variable, so closing twice does nothing and the null test stays valid
    // everywhere.
    void closesocket(ENetSocket &sock)
    {
        if(sock == ENET_SOCKET_NULL) return;
        enet_socket_destroy(sock);
        sock = ENET_SOCKET_NULL;
    }

    // A dedicated server goes to fatalerror. A listen server prints the text, releases whatever
    // had been created and returns false for createserverhost to pass on.
    bool serverhosterror(bool dedicated, const char *text)
    {
        if(dedicated) fatalerror("%s", text);
        conprintf(conmsgerror, "%s", text);
        shutdownserverhost();
        return false;
    }

    // One datagram from an info socket, answered through the info socket.
    void serveinfoquery(ENetSocket sock, bool lan)
    {
        static uchar data[infobuffersize];
        ENetBuffer buf;
        buf.data = data;
        buf.dataLength = sizeof(data);
        ENetAddress from;
        int len = enet_socket_receive(sock, &from, &buf, 1);
        if(len < 0 || len > maxinfoquery) return;
        uint source = from.host;
        if(!infosourceallowed(source, from.port) || isbroadcastofsubnet(source)) return;
        if(lan && !onlocalsubnet(source)) return;
        // reserveinforeplies and sendinforeply take the recipient from here, so they have meaning
        // only while this query is being answered.
        querier = from;
        reservedreplies = 0;
        bytebuf request(data, len), reply(data, sizeof(data));
        // Query and reply share one buffer. Writing starts behind the query, so a 3-byte query
        // comes back as the first 3 bytes of its answer.
        reply.position = len;
        server::answerinfoquery(request, reply);
        reservedreplies = 0;
    }

    // The info sockets' share of the server's socket poll: never waits.
    void serviceinfosockets()
    {
        if(infosocket == ENET_SOCKET_NULL) return;
        ENetSocketSet readset;
        ENET_SOCKETSET_EMPTY(readset);
        ENET_SOCKETSET_ADD(readset, infosocket);
        ENetSocket highest = infosocket;
        if(laninfosocket != ENET_SOCKET_NULL)
        {
            ENET_SOCKETSET_ADD(readset, laninfosocket);
            // The select call needs the highest descriptor in the set.
            highest = maximum(highest, laninfosocket);
        }
        if(enet_socketset_select(highest, &readset, nullptr, 0) <= 0) return;
        // At most one datagram per socket is read in a frame; the rest wait in the socket, so a
        // flood of queries cannot hold up the game.
        if(ENET_SOCKETSET_CHECK(readset, infosocket)) serveinfoquery(infosocket, false);
        if(laninfosocket != ENET_SOCKET_NULL && ENET_SOCKETSET_CHECK(readset, laninfosocket))
            serveinfoquery(laninfosocket, true);
    }

    void connectevent(ENetPeer *peer)
    {
        netclientslot *slot = addclientslot(slotremote);
        if(!slot)
        {
            enet_peer_disconnect(peer, disconnectfull);
            return;
        }
        // Linked both ways: sends go from the slot to its peer, and later events find the slot
        // through peer->data.
        slot->peer = peer;
        peer->data = slot;
        if(enet_address_get_host_ip(&peer->address, slot->hostname, sizeof(slot->hostname)) < 0)
            copybounded(slot->hostname, "unknown", sizeof(slot->hostname));
        logpeerline(peer->address.host, "client connected (%s)", slot->hostname);
        // Runs once the slot is complete, because the game gets only its number. A non-zero result
        // refuses the client and becomes the disconnect reason.
        int reason = server::clientconnect(slot->number);
        if(reason) dropclient(slot->number, reason);
    }

    void disconnectevent(ENetPeer *peer)
    {
        netclientslot *slot = static_cast<netclientslot *>(peer->data);
        // A peer without a slot was never announced to the game, so there is nothing to undo.
        if(!slot) return;
        logpeerline(peer->address.host, "disconnected client (%s)", slot->hostname);
        // The game is told first, while the slot still holds its data.
        server::onclientleft(slot->number);
        freeclientslot(*slot);
    }

    void handleevent(ENetEvent &event)
    {
        switch(event.type)
        {
            case ENET_EVENT_TYPE_CONNECT: connectevent(event.peer); break;
            case ENET_EVENT_TYPE_DISCONNECT: disconnectevent(event.peer); break;
            case ENET_EVENT_TYPE_RECEIVE:
            {
                const netclientslot *slot = static_cast<const netclientslot *>(event.peer->data);
                if(slot) servreceivepacket(slot->number, event.channelID, event.packet);
                // A received packet belongs to the receiver. If handling it passed it on to
                // another peer, ENet holds a reference and frees it after sending; destroying it
                // here would pull it from under that send.
                if(event.packet->referenceCount == 0) enet_packet_destroy(event.packet);
                break;
            }
            default: break;
        }
    }

    // The dedicated server has no main loop to keep its clocks.
    void advancededicatedclock()
    {
        int now = clockmillis();
        int elapsed = now - totalmillis;
        // The remainder is carried so that slow speeds lose no time: at speed 50, 7 ms give 350, a
        // step of 3 and a carry of 50; the next 7 ms give 400 and a step of 4. The product is 64
        // bits wide because a long stall at speed 1000 could overflow an int.
        long long n = (long long)elapsed * server::scaletime() + dedicatedcarry;
        int step = int(n / 100);
        dedicatedcarry = int(n % 100);
        // Only the game's step stops. totalmillis still moves on, so the game does not leap ahead
        // when it resumes.
        if(server::ispaused()) step = 0;
        elapsedmillis = elapsed;
        // The game server's clock and events advance by the frame's step.
        framestep = step;
        gamemillis += step;
        totalmillis = now;
        // Comes after totalmillis is updated, since it measures from that.
        tickservseconds();
    }

    void logstatus()
    {
        // 64 bits: a re-base can leave the stamp at INT_MIN.
        if((long long)totalmillis - laststatus <= statusinterval) return;
        laststatus = totalmillis;
        // The divisor 61440 is 60 seconds times 1024 bytes: 614400 bytes in the interval show as
        // 10.0. An interval without clients or traffic logs nothing.
        if(remoteclientcount > 0 || serverhost->totalSentData || serverhost->totalReceivedData)
            serverlog("status: %d remote clients, %.1f send, %.1f rec (K/sec)", remoteclientcount,
                      serverhost->totalSentData / 61440.0, serverhost->totalReceivedData / 61440.0);
        serverhost->totalSentData = serverhost->totalReceivedData = 0;
    }
}

// Null while no host runs; the frame step, flushserver and the listen-server commands all branch
// on it.
ENetHost *serverhost = nullptr;
int serverseconds = 0;

VARF(maxclients, 0, 8, 128, { if(!maxclients) maxclients = 8; });
VARF(maxdupclients, 0, 0, 128, applyduplicatelimit());
// Outgoing bandwidth in bytes per second, 0 for no limit. It is handed over at host creation, so a
// later change waits for the next host.
VAR(serveruprate, 0, 0, INT_MAX);
SVAR(serverip, "");
// The upper bound stays one below the highest port because the info socket needs the port after
// it.
VARF(serverport, 0, defaultserverport, 0xFFFF - 1, { if(!serverport) serverport = defaultserverport; });

// The reply budget of the info sockets (see net/inforate.h); 0 lifts a limit.
VARF(inforeplyrate, 0, 4, 1000, inforeplies.rate = inforeplyrate);
VARF(inforeplyburst, 1, 8, 1000, inforeplies.burst = inforeplyburst);
VARF(inforeplytotal, 0, 200, 100000, inforeplies.total = inforeplytotal);

bool createserverhost(bool dedicated)
{
    ENetAddress address = { ENET_HOST_ANY, enet_uint16(serverport <= 0 ? defaultserverport : serverport) };
    ownaddress.host = ENET_HOST_ANY;
    if(*serverip)
    {
        if(enet_address_set_host(&address, serverip) < 0) conprintf(conmsgwarning, "WARNING: server ip not resolved");
        else ownaddress.host = address.host;
    }
    // Three peers are added to maxclients, up to 128 in all: 8 clients give 11 peers, 126 give
    // 128.
    serverhost = enet_host_create(&address, size_t(minimum(maxclients + 3, 128)), numchannels, 0, enet_uint32(serveruprate));
    if(!serverhost) return serverhosterror(dedicated, "could not create server host");
    applyduplicatelimit();
    // Nothing a client may legally send is larger; more would only tie up
    // memory until the packet is complete.
    serverhost->maximumPacketSize = maxclientpacket;
    serverhost->maximumWaitingData = 2 * size_t(maxclientpacket);

    address.port = enet_uint16(address.port + 1);
    infosocket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    // A failed bind also leaves the socket null, so the one test below covers both failures.
    if(infosocket != ENET_SOCKET_NULL && enet_socket_bind(infosocket, &address) < 0) closesocket(infosocket);
    if(infosocket == ENET_SOCKET_NULL) return serverhosterror(dedicated, "could not create server info socket");
    enet_socket_set_option(infosocket, ENET_SOCKOPT_NONBLOCK, 1);

    address.port = laninfoport;
    laninfosocket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    // The port is the same for all servers, so address reuse must be set before the bind to let
    // several on one machine share it. A failure here costs only LAN queries and is no more than a
    // warning.
    if(laninfosocket != ENET_SOCKET_NULL &&
       (enet_socket_set_option(laninfosocket, ENET_SOCKOPT_REUSEADDR, 1) < 0 || enet_socket_bind(laninfosocket, &address) < 0 ||
        enet_socket_set_option(laninfosocket, ENET_SOCKOPT_NONBLOCK, 1) < 0))
        closesocket(laninfosocket);
    if(laninfosocket == ENET_SOCKET_NULL) conprintf(conmsgwarning, "WARNING: could not create LAN server info socket");

    readsubnets();
    inforeplies.clear();
    return true;
}

// Each part is tested on its own, so this also cleans up a host that was only partly created.
void shutdownserverhost()
{
    if(serverhost)
    {
        enet_host_destroy(serverhost);
        serverhost = nullptr;
    }
    closesocket(infosocket);
    closesocket(laninfosocket);
}

uint serverownaddress() { return ownaddress.host; }

int getservermtu() { return serverhost ? int(serverhost->mtu) : -1; }

int newsessionid()
{
    uint bits = 0;
    if(!platform::securerandom(&bits, sizeof(bits))) bits = uint(clockmillis64()) * 2654435761u;
    // Keeping 24 bits makes the id non-negative, from 0 to 16777215.
    return int(bits & 0xFFFFFF);
}

void tickservseconds()
{
    // After a clock rebase the stamp may lie far back (as far as INT_MIN):
    // the difference is taken without overflow.
    long long since = (long long)totalmillis - lastsecond;
    if(since < 1000) return;
    long long n = since / 1000;
    serverseconds += int(n);
    // The stamp moves by whole seconds only. After 2300 ms, 2 seconds are counted and the
    // remaining 300 ms go towards the next one.
    lastsecond = int(lastsecond + n * 1000);
}

// All or nothing: when the limiter refuses, no part of the count is reserved.
bool reserveinforeplies(int count)
{
    if(!inforeplies.take(querier.host, count, clockmillis64())) return false;
    reservedreplies += count;
    return true;
}

void sendinforeply(bytebuf &reply)
{
    if(infosocket == ENET_SOCKET_NULL || reply.position <= 0) return;
    // A reply beyond the reserved ones asks for a single one itself. After a reservation of 3,
    // three sends use it up and the fourth has to pass the limiter again.
    if(reservedreplies <= 0 && !reserveinforeplies(1)) return;
    reservedreplies--;
    ENetBuffer buf;
    buf.data = reply.data;
    buf.dataLength = size_t(minimum(reply.position, reply.size));
    enet_socket_send(infosocket, &querier, &buf, 1);
}

void serverframe(bool dedicated, int waitmillis)
{
    if(!serverhost)
    {
        // Without a host the game still steps and sends its world state, but no socket is touched.
        server::advanceframe();
        server::sendworldstateifdue(false);
        return;
    }
    // Sets framestep, which advanceframe consumes, so it has to come first.
    if(dedicated) advancededicatedclock();
    server::advanceframe();
    updatemasterlink();
    serviceinfosockets();
    flushpeerlog();
    if(masterregistrationdue()) registerwithmaster();
    logstatus();

    // Events ENet already holds first; the network is waited on at most once.
    for(;;)
    {
        ENetEvent event;
        int got = enet_host_check_events(serverhost, &event);
        bool serviced = false;
        if(got <= 0)
        {
            // A negative wait would turn into a huge unsigned timeout, hence the lower bound.
            got = enet_host_service(serverhost, &event, enet_uint32(maximum(waitmillis, 0)));
            serviced = true;
        }
        if(got <= 0) break;
        handleevent(event);
        // The event may have led to the host's end (a listen server stopped).
        if(serviced || !serverhost) break;
    }
    // Pushes fresh world state out now; otherwise it would stay queued until the next frame
    // services the host.
    if(serverhost && server::sendworldstateifdue(false)) enet_host_flush(serverhost);
}

void flushserver()
{
    // The world state comes first in the condition, so it is forced out to a local player even
    // when there is no host to flush.
    if(server::sendworldstateifdue(true) && serverhost) enet_host_flush(serverhost);
}

static void startlistenserver(int *usemaster)
{
    if(serverhost)
    {
        conprintf(conmsgerror, "listen server is already running");
        return;
    }
    updatemaster = *usemaster > 0 ? 1 : 0;
    // serverhosterror has already printed the reason and cleaned up.
    if(!createserverhost(false)) return;
    registerwithmaster();
    coninfo("listen server started for %d clients%s", maxclients, updatemaster ? " and listed with master server" : "");
}
COMMAND(startlistenserver, "i");

static void stoplistenserver()
{
    if(!serverhost)
    {
        conprintf(conmsgerror, "listen server is not running");
        return;
    }
    dropremoteclients(0);
    // Sends what dropping the clients has queued before the host is destroyed; otherwise they
    // would notice only by timing out.
    enet_host_flush(serverhost);
    shutdownserverhost();
    coninfo("listen server stopped");
}
COMMAND(stoplistenserver, "");
