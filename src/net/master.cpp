// The master-server link: the server's long-lived connection and the
// client's list fetch.
#include "net/master.h"

#include <climits>
#include <cstring>

#include <SDL.h>
#include <enet/enet.h>

#include "net/gameserver.h"
#include "net/masterlines.h"
#include "net/resolver.h"
#include "net/server.h"
#include "net/serverlog.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/input.h"
#include "shell/loading.h"
#include "shell/serverwindow.h"
#include "ui/console.h"

namespace
{
    // Exchanges text lines with the master server in two separate ways. The server's link is a
    // non-blocking socket: requestmaster opens it on demand and queues text, and repeated calls of
    // updatemasterlink give up a slow connect, send the queue and poll for the connect's result
    // and for replies. disconnectmaster tears that link down and clears its buffers and the
    // looked-up address with it. fetchmasterlist uses a socket of its own and blocks behind a
    // progress bar until the list is in, Escape is pressed or the time is up.
    enum
    {
        defaultmasterport = 28787,
        connecttimeout = 60000,        // the server's non-blocking connect
        retrydelay = 300000,           // after a connect attempt
        registerinterval = 3600000,
        waitlimit = 20000,             // the client's blocking exchange
        waitstep = 250,
    };

    // Program-long state of the server's link. Times are totalmillis stamps,
    // 0 = none.
    ENetSocket mastersock = ENET_SOCKET_NULL;
    ENetAddress masteraddress = { ENET_HOST_ANY, ENET_PORT_ANY };   // host unset: look it up
    growarray<char> masterout;
    // Bytes of masterout already sent; the rest waits for the next update.
    int masteroutpos = 0;
    masterinput masterin;
    // At most one of the first two is set: connectingsince until the connect succeeds,
    // connectedsince from then on.
    int connectingsince = 0, connectedsince = 0, lastconnectattempt = 0, lastregistration = 0;

    // 0 is kept for "no stamp", so a clock standing at 0 gives 1.
    int stampnow() { return totalmillis ? totalmillis : 1; }

    // An unset stamp must stay 0, and a set one that lands on 0 is moved to 1, or it would read as
    // unset.
    void rebasestamp(int &stamp, int shift)
    {
        if(!stamp) return;
        stamp = rebasedstamp(stamp, shift, INT_MIN);
        if(!stamp) stamp = 1;
    }

    void rebasetimers(int shift)
    {
        rebasestamp(connectingsince, shift);
        rebasestamp(connectedsince, shift);
        rebasestamp(lastconnectattempt, shift);
        rebasestamp(lastregistration, shift);
    }
    // The initializer registers rebasetimers during static initialization.
    bool rebased = addclockrebase(rebasetimers);

    // The link's own failures are the dedicated server's log lines; in the
    // game they are console errors.
    void reportfailure(const char *text)
    {
        if(dedicatedserver) serverlog("%s", text);
        else conprintf(conmsgerror, "%s", text);
    }

    // The progress bar of a blocking exchange; true when it must end (Escape
    // or the time limit).
    bool waitprogress(Uint32 start, const char *text)
    {
        // Unsigned subtraction stays right when the tick counter wraps. After 5000 ms the bar
        // stands at 0.25.
        Uint32 elapsed = SDL_GetTicks() - start;
        showprogress(minimum(float(elapsed) / waitlimit, 1.0f), text);
        return pollescape() || elapsed > Uint32(waitlimit);
    }

    // A non-blocking connect waited for behind the progress screen.
    bool connectwithtimeout(ENetSocket sock, const char *name, const ENetAddress &address)
    {
        fixedstring text;
        formatfixed(text, "connecting to %s... (esc to abort)", name);
        showprogress(0, text);
        if(enet_socket_connect(sock, &address) < 0) return false;
        Uint32 start = SDL_GetTicks();
        for(;;)
        {
            ENetSocketSet readset, writeset;
            ENET_SOCKETSET_EMPTY(readset);
            ENET_SOCKETSET_EMPTY(writeset);
            ENET_SOCKETSET_ADD(readset, sock);
            ENET_SOCKETSET_ADD(writeset, sock);
            // Waiting in short steps lets the bar move and Escape be noticed in between.
            int ready = enet_socketset_select(sock, &readset, &writeset, waitstep);
            if(ready < 0) return false;
            if(ready > 0)
            {
                // A ready socket only shows that the connect has ended; its pending error tells
                // whether it worked.
                int error = 0;
                return enet_socket_get_option(sock, ENET_SOCKOPT_ERROR, &error) >= 0 && !error;
            }
            if(waitprogress(start, text)) return false;
        }
    }

    // A new connection to the master (blocking when `wait`), or none.
    ENetSocket connecttomaster(bool wait)
    {
        if(!*mastername) return ENET_SOCKET_NULL;
        // The name is copied: a script run behind the progress screen may
        // change the setting while it is looked up.
        fixedstring name;
        copybounded(name, mastername);
        // The address is kept after the first lookup until disconnectmaster unsets the host, and
        // both kinds of connection use it.
        if(masteraddress.host == ENET_HOST_ANY)
        {
            if(dedicatedserver) serverlog("looking up %s...", name);
            masteraddress.port = enet_uint16(masterport);
            if(!resolvehostwait(name, masteraddress)) return ENET_SOCKET_NULL;
        }
        ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_STREAM);
        if(sock == ENET_SOCKET_NULL)
        {
            reportfailure("could not open master server socket");
            return ENET_SOCKET_NULL;
        }
        bool ok = true;
        // Only the server's link is bound to the server's own address; for the client's fetch the
        // system chooses.
        if(!wait && serverownaddress())
        {
            ENetAddress own = { serverownaddress(), ENET_PORT_ANY };
            ok = enet_socket_bind(sock, &own) >= 0;
        }
        if(ok) ok = enet_socket_set_option(sock, ENET_SOCKOPT_NONBLOCK, 1) >= 0;
        // Without wait, success means only that the connect has begun; pollmastersocket finds out
        // how it ended.
        if(ok) ok = wait ? connectwithtimeout(sock, name, masteraddress) : enet_socket_connect(sock, &masteraddress) >= 0;
        if(!ok)
        {
            enet_socket_destroy(sock);
            reportfailure("could not connect to master server");
            return ENET_SOCKET_NULL;
        }
        return sock;
    }

    // The two registration replies are reported here; any other line goes to the server code.
    void handlemasterline(const masterline &line)
    {
        if(masterlineis(line, "failreg")) conprintf(conmsgerror, "master server registration failed: %s", line.args);
        else if(masterlineis(line, "succreg")) coninfo("master server registration succeeded");
        else server::onmasterline(line.text, line.wordlength, line.args);
    }

    void readmasterlines()
    {
        int length = 0;
        char *space = masterin.space(length);
        ENetBuffer buf;
        buf.data = space;
        buf.dataLength = size_t(maximum(length, 0));
        // The socket was reported readable, so 0 bytes means that the master has closed the
        // connection. A buffer without room ends the link in the same way.
        int got = length > 0 ? enet_socket_receive(mastersock, nullptr, &buf, 1) : -1;
        if(got <= 0)
        {
            disconnectmaster();
            return;
        }
        masterin.received(got);
        masterline line;
        int status;
        // One read may bring several lines, so all complete ones are handled before returning to
        // the poll.
        while((status = masterin.nextline(line)) > 0)
        {
            handlemasterline(line);
            // A handler may have closed the link, and its buffer with it.
            if(mastersock == ENET_SOCKET_NULL) return;
        }
        if(status < 0)
        {
            serverlog("master server sent a line longer than %d bytes", int(maxmasterline));
            disconnectmaster();
        }
    }

    void sendmasteroutput()
    {
        // Text queued during the connect waits here until connectedsince is set.
        if(masteroutpos >= masterout.length || !connectedsince) return;
        ENetBuffer buf;
        buf.data = masterout.buf + masteroutpos;
        buf.dataLength = size_t(masterout.length - masteroutpos);
        int sent = enet_socket_send(mastersock, nullptr, &buf, 1);
        if(sent < 0)
        {
            disconnectmaster();
            return;
        }
        // A send may take only part of the data: if 60 of 100 bytes went out, the next call starts
        // at byte 60.
        masteroutpos += sent;
        if(masteroutpos >= masterout.length)
        {
            masterout.shrink(0);
            masteroutpos = 0;
        }
    }

    void pollmastersocket()
    {
        if(mastersock == ENET_SOCKET_NULL) return;
        ENetSocketSet readset, writeset;
        ENET_SOCKETSET_EMPTY(readset);
        ENET_SOCKETSET_EMPTY(writeset);
        ENET_SOCKETSET_ADD(readset, mastersock);
        // Writability is watched only during the connect, whose end it signals; a connected socket
        // is writable nearly all the time.
        if(!connectedsince) ENET_SOCKETSET_ADD(writeset, mastersock);
        // The timeout of 0 makes this a check that returns at once.
        if(enet_socketset_select(mastersock, &readset, &writeset, 0) <= 0) return;
        bool readable = ENET_SOCKETSET_CHECK(readset, mastersock);
        if(!connectedsince && (readable || ENET_SOCKETSET_CHECK(writeset, mastersock)))
        {
            int error = 0;
            if(enet_socket_get_option(mastersock, ENET_SOCKOPT_ERROR, &error) < 0 || error)
            {
                serverlog("could not connect to master server");
                disconnectmaster();
                return;
            }
            connectingsince = 0;
            connectedsince = stampnow();
        }
        if(readable) readmasterlines();
    }
}

// A new name or port drops the link along with the address looked up for the old one; the next
// request connects afresh.
SVARF(mastername, "", disconnectmaster());
VARF(masterport, 1, defaultmasterport, 0xFFFF, disconnectmaster());
VAR(updatemaster, 0, 1, 1);

// True means that the text was queued, not that it was sent. The limit is tested before adding, so
// the last text may run past it.
bool requestmaster(const char *text)
{
    if(mastersock == ENET_SOCKET_NULL)
    {
        mastersock = connecttomaster(false);
        if(mastersock == ENET_SOCKET_NULL) return false;
        lastconnectattempt = connectingsince = stampnow();
    }
    if(masterout.length >= maxmasteroutput) return false;
    masterout.putbytes(text, int(strlen(text)));
    return true;
}

bool requestmasterf(const char *fmt, ...)
{
    fixedstring text;
    va_list args;
    va_start(args, fmt);
    vformatbounded(text, fmt, args, sizeof(text));
    va_end(args);
    return requestmaster(text);
}

void registerwithmaster()
{
    // A failed master is retried every five minutes; before the first
    // attempt nothing holds a registration back.
    if(mastersock == ENET_SOCKET_NULL && lastconnectattempt && totalmillis - lastconnectattempt <= retrydelay) return;
    if(*mastername && updatemaster) requestmasterf("regserv %d\n", serverport);
    // Stamped even if nothing was sent, so the next registration falls due after the full interval
    // unless disconnectmaster clears the stamp first.
    lastregistration = stampnow();
}

bool masterregistrationdue() { return !lastregistration || totalmillis - lastregistration > registerinterval; }

void updatemasterlink()
{
    if(connectingsince && totalmillis - connectingsince >= connecttimeout)
    {
        serverlog("could not connect to master server");
        disconnectmaster();
    }
    // Sending comes before polling, so text queued during the connect leaves on the call after the
    // one that sees it succeed. Sending may also close the link, which pollmastersocket checks for
    // itself.
    if(mastersock != ENET_SOCKET_NULL) sendmasteroutput();
    pollmastersocket();
}

bool masterconnected() { return mastersock != ENET_SOCKET_NULL && connectedsince; }

void disconnectmaster()
{
    if(mastersock != ENET_SOCKET_NULL)
    {
        // The server code is told only if there was a link, and before the socket is destroyed.
        server::masterdisconnected();
        enet_socket_destroy(mastersock);
        mastersock = ENET_SOCKET_NULL;
    }
    masterout.destroy();
    masteroutpos = 0;
    masterin.data.destroy();
    masterin.start = 0;
    masteraddress.host = ENET_HOST_ANY;
    // Clearing lastregistration makes a registration due again, while lastconnectattempt is left
    // alone so that registerwithmaster keeps to its retry delay.
    connectingsince = connectedsince = lastregistration = 0;
}

void fetchmasterlist(growarray<char> &reply)
{
    ENetSocket sock = connecttomaster(true);
    if(sock == ENET_SOCKET_NULL) return;
    fixedstring text;
    formatfixed(text, "retrieving servers from %s... (esc to abort)", mastername);
    showprogress(0, text);
    // One time limit covers both sending and receiving; the connect before it had its own.
    Uint32 start = SDL_GetTicks();

    static const char request[] = "list\n";
    // The terminating zero is not sent, so total is 5.
    int sent = 0, total = int(sizeof(request)) - 1;
    while(sent < total)
    {
        enet_uint32 events = ENET_SOCKET_WAIT_SEND;
        if(enet_socket_wait(sock, &events, waitstep) >= 0 && (events & ENET_SOCKET_WAIT_SEND))
        {
            ENetBuffer buf;
            buf.data = const_cast<char *>(request + sent);
            buf.dataLength = size_t(total - sent);
            int n = enet_socket_send(sock, nullptr, &buf, 1);
            if(n < 0) break;
            sent += n;
        }
        if(sent < total && waitprogress(start, text)) break;
    }

    bool cut = false;
    // Entered only if the whole request went out; otherwise the reply is skipped.
    while(sent >= total)
    {
        enet_uint32 events = ENET_SOCKET_WAIT_RECEIVE;
        if(enet_socket_wait(sock, &events, waitstep) >= 0 && (events & ENET_SOCKET_WAIT_RECEIVE))
        {
            if(reply.length >= reply.capacity) reply.reserve(minimum(reply.capacity + 4096, int(maxmasterlist)));
            ENetBuffer buf;
            buf.data = reply.buf + reply.length;
            // The read size is capped so that the reply cannot grow past maxmasterlist, even if
            // the buffer has more room.
            buf.dataLength = size_t(minimum(reply.capacity, int(maxmasterlist)) - reply.length);
            int n = enet_socket_receive(sock, nullptr, &buf, 1);
            // The list has no end mark here: it is taken as finished when the master closes the
            // connection.
            if(n <= 0) break;
            reply.length += n;
            if(reply.length >= maxmasterlist)
            {
                cut = true;
                break;
            }
        }
        // Stopping by Escape or the time limit keeps what has arrived so far.
        if(waitprogress(start, text)) break;
    }
    enet_socket_destroy(sock);

    // A reply cut at its limit ends with its last whole line.
    if(cut)
    {
        // "ab\ncd" is shortened to "ab\n"; without any line end nothing is kept.
        int keep = reply.length;
        while(keep > 0 && reply[keep - 1] != '\n') keep--;
        reply.shrink(keep);
    }
    // A reply that is still empty gets no terminator, so its length stays 0 and shows that nothing
    // came.
    if(reply.length) reply.add('\0');
}
