// The server browser's pings: one UDP socket sends stamps to every entry's
// info port (and to the LAN), the info replies give the round trip and the
// server's state; host names come from the resolver threads.
#include "net/browser.h"

#include <climits>
#include <cstring>

#include "net/resolver.h"
#include "shared/charset.h"
#include "shared/packing.h"
#include "shared/random.h"
#include "shared/strings.h"
#include "shell/clock.h"

namespace
{
    enum { lanqueryport = 28784, maxreply = 5000 };

    ENetSocket pingsocket = ENET_SOCKET_NULL;
    int lanstampoffset = 0;
    int lanstamps[2] = {0, 0};           // the two latest LAN stamps, newest first
    int lastpingbatch = 0, pingcursor = 0;
    bool pingedonce = false;             // no batch yet: the first is due at once
    int lastrefresh = 0, resettime = 0;

    int newstampoffset() { return int((nextrandom() & 0x7FFFFFFF) % 16777215) + 1; }

    // Zero means an empty slot in sentstamps and lanstamps, so a sum that comes to zero is sent as
    // 1.
    int stampnow(int offset)
    {
        int stamp = totalmillis + offset;
        return stamp ? stamp : 1;
    }

    void resetpings(browserentry &e)
    {
        e.ping = browserentry::waiting;
        for(int &s : e.samples) s = browserentry::waiting;
        e.waitingsince = -1;
        e.nextsample = 0;
        e.sentstamps[0] = e.sentstamps[1] = 0;
        e.attributes.setlength(0);
        e.players = 0;
    }

    void sendstamp(const ENetAddress &to, int stamp)
    {
        uchar data[8];
        bytebuf p(data, sizeof(data));
        p.packint(stamp);
        ENetBuffer buf;
        buf.data = data;
        buf.dataLength = size_t(p.position);
        enet_socket_send(pingsocket, &to, &buf, 1);
    }

    // A text of the reply: colour codes and unprintable characters dropped,
    // white space kept as blanks or dropped, at most 259 characters.
    void readtext(bytebuf &p, char (&dst)[260], bool keepspace)
    {
        static char raw[maxreply + 1];
        unpackstring(raw, p, sizeof(raw));
        sanitizetext(dst, raw, keepspace, true, sizeof(dst) - 1);
    }

    // Stamps and the time they count from move with the clock's re-basing;
    // a ping in flight across one is simply not timed.
    void rebasepings(int shift)
    {
        lastpingbatch = rebasedstamp(lastpingbatch, shift, INT_MIN);
        lastrefresh = rebasedstamp(lastrefresh, shift, INT_MIN);
        resettime = rebasedstamp(resettime, shift, INT_MIN);
        lanstamps[0] = lanstamps[1] = 0;
        for(browserentry *e : servers)
        {
            e->sentstamps[0] = e->sentstamps[1] = 0;
            e->waitingsince = rebasedstamp(e->waitingsince, shift, -1);
        }
    }
    bool pingsrebased = addclockrebase(rebasepings);
}

void closepingsocket()
{
    if(pingsocket == ENET_SOCKET_NULL) return;
    enet_socket_destroy(pingsocket);
    pingsocket = ENET_SOCKET_NULL;
}

// Opens the socket on first use, then pings up to maxservpings entries from pingcursor on, so that
// successive calls work their way round a long list.
void sendserverpings()
{
    if(pingsocket == ENET_SOCKET_NULL)
    {
        pingsocket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if(pingsocket != ENET_SOCKET_NULL)
        {
            // readpingreplies receives until nothing is left, which would hang the frame on a
            // blocking socket.
            enet_socket_set_option(pingsocket, ENET_SOCKOPT_NONBLOCK, 1);
            enet_socket_set_option(pingsocket, ENET_SOCKOPT_BROADCAST, 1);
            lanstampoffset = newstampoffset();
        }
    }
    // Noted even when there is no socket, so that a failed creation is tried again at the batch
    // rate and not every frame.
    lastpingbatch = totalmillis;
    pingedonce = true;
    if(pingsocket == ENET_SOCKET_NULL) return;

    if(pingcursor >= servers.length) pingcursor = 0;
    int batch = maxservpings ? minimum(servers.length, maxservpings) : servers.length;
    for(int visited = 0; visited < batch; visited++)
    {
        browserentry &e = *servers[pingcursor];
        pingcursor = (pingcursor + 1) % servers.length;
        if(!e.address.host) continue;
        int stamp = stampnow(e.stampoffset);
        // The previous stamp moves down, so a reply slower than the ping interval can still be
        // timed; the one before it is given up.
        e.sentstamps[1] = e.sentstamps[0];
        e.sentstamps[0] = stamp;
        sendstamp(e.address, stamp);
        if(e.waitingsince >= 0 && totalmillis - e.waitingsince >= servpingdecay) resetpings(e);
        // Later unanswered pings leave the mark alone, so the silence is measured from the first
        // of them.
        if(e.waitingsince < 0) e.waitingsince = totalmillis;
    }
    if(searchlan)
    {
        int stamp = stampnow(lanstampoffset);
        lanstamps[1] = lanstamps[0];
        lanstamps[0] = stamp;
        ENetAddress lan;
        lan.host = ENET_HOST_BROADCAST;
        lan.port = lanqueryport;
        sendstamp(lan, stamp);
    }
}

void takepingreply(const ENetAddress &from, const uchar *data, int len)
{
    bytebuf p(const_cast<uchar *>(data), len);
    int stamp = p.unpackint();
    // In 64 bits: a stamp is the sender's word until it matched one of ours.
    long long senttime = 0;
    browserentry *e = nullptr;
    for(browserentry *s : servers)
        if(s->address.host == from.host && s->address.port == from.port) { e = s; break; }
    if(e)
    {
        // A stamp of zero is refused first, because it would match an emptied slot.
        int slot = !stamp ? -1 : stamp == e->sentstamps[0] ? 0 : stamp == e->sentstamps[1] ? 1 : -1;
        if(slot < 0) return;
        // A stamp counts once: a duplicate of the datagram finds no match and is dropped.
        e->sentstamps[slot] = 0;
        // With an offset of 300, a ping sent at 5000 carries 5300; taking the offset off gives
        // 5000 back, and a reply at 5080 makes a round trip of 80 ms.
        senttime = (long long)stamp - e->stampoffset;
    }
    else
    {
        // LAN stamps are not cleared on a match, since several servers may answer one broadcast.
        if(!searchlan || !stamp || (stamp != lanstamps[0] && stamp != lanstamps[1])) return;
        e = newbrowserentry(nullptr, int(from.port) - 1, from.host);
        if(!e) return;
        senttime = (long long)stamp - lanstampoffset;
    }
    long long rtt = maximum(minimum(totalmillis - senttime, (long long)minimum(servpingdecay, totalmillis)), 0LL);
    // A round trip cut to servpingdecay is no real sample, and one begun before resettime may
    // include time when nobody read the socket; the server's state is still taken from either.
    if(senttime >= resettime && rtt < servpingdecay)
    {
        if(senttime >= e->waitingsince) e->waitingsince = -1;
        e->samples[e->nextsample] = int(rtt);
        e->nextsample = (e->nextsample + 1) % 3;
        long long sum = 0;
        int count = 0;
        for(int s : e->samples) if(s != browserentry::waiting) { sum += s; count++; }
        // Samples of 40 and 60 with the third still empty give 100 / 2 = 50.
        e->ping = count ? int(sum / count) : browserentry::waiting;
    }
    e->players = p.unpackint();
    int n = p.unpackint();
    // The count is the sender's word: take attributes only as they come.
    e->attributes.setlength(0);
    for(int i = 0; i < n && p.remaining() > 0; i++) e->attributes.add(p.unpackint());
    readtext(p, e->map, false);
    readtext(p, e->description, true);
}

void readpingreplies()
{
    if(pingsocket == ENET_SOCKET_NULL) return;
    static uchar data[maxreply];
    for(;;)
    {
        ENetBuffer buf;
        buf.data = data;
        buf.dataLength = sizeof(data);
        ENetAddress from;
        int len = enet_socket_receive(pingsocket, &from, &buf, 1);
        if(len <= 0) break;
        takepingreply(from, data, len);
    }
}

void checkresolvedservers()
{
    int pending = 0;
    for(browserentry *e : servers)
    {
        if(e->resolve == browserentry::resolved || e->address.host) continue;
        pending++;
        if(e->resolve == browserentry::unresolved)
        {
            e->resolve = browserentry::resolving;
            resolverquery(e->name);
        }
    }
    if(!pending) return;
    const char *name;
    ENetAddress address;
    while(resolvercheck(name, address))
    {
        for(browserentry *e : servers)
        {
            // Pointers are compared, not texts: the resolver hands back the pointer given to
            // resolverquery, so an entry's name must stay in place while its lookup is queued.
            if(e->name != name) continue;
            e->resolve = browserentry::resolved;
            e->address.host = address.host;
            break;
        }
    }
}

void refreshservers()
{
    if(totalmillis == lastrefresh) return;
    // After a gap of over a second, such as a closed menu, the silence was ours and not the
    // servers'; waiting starts afresh and older pings are not timed.
    if(totalmillis - lastrefresh > 1000)
    {
        for(browserentry *e : servers) e->waitingsince = -1;
        resettime = totalmillis;
    }
    lastrefresh = totalmillis;
    checkresolvedservers();
    // Replies are read before a new batch shifts the stamps, so that one already here can still
    // match.
    readpingreplies();
    // 25 entries at 10 a batch make (25 + 9) / 10 = 3 batches, so with a servpingrate of 5000 one
    // goes out about every 1666 ms. An empty list gives 0, and the minimum of 1 keeps the line
    // below from dividing by zero.
    int batches = maxservpings ? maximum(1, (servers.length + maxservpings - 1) / maxservpings) : 1;
    if(!pingedonce || totalmillis - lastpingbatch >= servpingrate / batches) sendserverpings();
    if(autosortservers) sortservers();
}
