// The client's message builder, its outgoing queue and the network tick.
#include "game/messagequeue.h"

#include <cctype>
#include <climits>
#include <cstdarg>

#include <enet/enet.h>

#include "game/life.h"
#include "game/mapchange.h"
#include "game/session.h"
#include "game/positions.h"
#include "game/modeinterface.h"
#include "game/players.h"
#include "game/tables.h"
#include "net/client.h"
#include "net/messages.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "shell/fatal.h"
#include "ui/console.h"
#include "world/entities.h"
#include "world/mapfile.h"

namespace game
{
    uchar messagebuf[messagebufsize];
    growarray<uchar> messagequeue;
    // Describes the end of the queue, so it must go back to -1 whenever the queue is emptied.
    int messagecn = -1;
    bool messagereliable = false;
    bool sendcrcpending = false, senditemspending = false;
    int lastpingmillis = 0, lastsendmillis = 0;

    namespace
    {
        // Reads at most one digit and steps the caller's format past it. "i3" packs three ints and
        // "i" one; in "i12" only the 1 counts, and the 2 matches no letter and is skipped.
        int repeatcount(const char *&fmt)
        {
            if(isdigit(uchar(*fmt))) return *fmt++ - '0';
            return 1;
        }

        // The ping and tick tests subtract these stamps from `totalmillis`, so they must shift
        // with the clock; otherwise the elapsed time would come out wrong after a rebase.
        void rebasetimers(int shift)
        {
            lastpingmillis = rebasedstamp(lastpingmillis, shift, INT_MIN);
            lastsendmillis = rebasedstamp(lastsendmillis, shift, INT_MIN);
        }
        // Exists for its initializer, which registers the function at program start.
        bool rebased = addclockrebase(rebasetimers);
    }

    // The message is built in the scratch buffer and reaches the queue only after the checks, so a
    // refused message leaves the queue, the sender and the reliable flag untouched.
    bool composemessage(int type, const char *fmt, ...)
    {
        if(!isconnected()) return false;
        bytebuf p(messagebuf, sizeof(messagebuf));
        p.packint(type);
        // Starts at 1 because the type itself counts towards a fixed size: "rii" gives 3.
        int count = 1, strings = 0, floats = 0, sender = -1;
        bool reliable = false;
        va_list args;
        va_start(args, fmt);
        while(*fmt) switch(*fmt++)
        {
            case 'r': reliable = true; break;
            case 'c':
            {
                const dynent *d = va_arg(args, const dynent *);
                // Null and the local player both mean the connection itself, -1. Anything else
                // must really be a `gameplayer`, since the cast is unchecked.
                sender = d && d != localgameplayer ? static_cast<const gameplayer *>(d)->clientnum : -1;
                break;
            }
            case 'i':
                for(int n = repeatcount(fmt); n > 0; n--, count++) p.packint(va_arg(args, int));
                break;
            case 'f':
                // A float passed through `...` arrives as a double, so it has to be read as one.
                for(int n = repeatcount(fmt); n > 0; n--, floats++) p.packfloat(float(va_arg(args, double)));
                break;
            case 's':
                p.packstring(va_arg(args, const char *));
                strings++;
                break;
            case 'v':
            {
                int n = va_arg(args, int);
                const int *v = va_arg(args, const int *);
                for(int i = 0; i < n; i++, count++) p.packint(v[i]);
                break;
            }
        }
        va_end(args);
        // Texts and floats have no fixed int count, so such a message must have size 0 in the
        // table. A type of size 3 sent with "ris" compares 0 with 3 and ends the program.
        if(strings || floats) count = 0;
        int size = server::messagesize(type);
        if(size && size != count) fatalerror("inconsistent msg size for %d (%d != %d)", type, count, size);
        // A message cut off by the scratch buffer would be read by the server
        // as the start of other messages.
        if(p.overwrote())
        {
            conprintf(conmsgerror, "message %d too long to send", type);
            return false;
        }
        // Reliability belongs to a whole packet, so one reliable message makes everything queued
        // with it reliable too.
        if(reliable) messagereliable = true;
        // A prefix is written only when the sender changes. Two messages from bot 7 and then one
        // from the local player queue as: prefix 7, message, message, prefix -1, message.
        if(sender != messagecn)
        {
            appendpackedint(messagequeue, msgfrombot);
            appendpackedint(messagequeue, sender);
            messagecn = sender;
        }
        messagequeue.putbytes(messagebuf, p.position);
        return true;
    }

    void sendqueuedmessages()
    {
        packetwriter p(messagebufsize, 0);
        // Returns before any flag or the queue is cleared, so everything waits for the next tick.
        if(!p.packet) return;
        bool reliable = false;
        if(sendcrcpending)
        {
            reliable = true;
            sendcrcpending = false;
            p.packint(msgmapcrc);
            p.packstring(curmapname);
            // Without a map name the checksum is sent as 0.
            p.packint(curmapname[0] ? int(getmapcrc()) : 0);
        }
        if(senditemspending)
        {
            bool items = !(activemodeflags() & modeflagnoitems);
            if(items || activeclientmode) reliable = true;
            if(items) putitems(p);
            if(activeclientmode) activeclientmode->writemapspots(p);
            // Cleared even when the mode has neither items nor an object and nothing was written.
            senditemspending = false;
        }
        if(!messagequeue.empty())
        {
            p.putbytes(messagequeue.buf, messagequeue.length);
            messagequeue.shrink(0);
            if(messagereliable) reliable = true;
            messagereliable = false;
            // The next packet starts out as the connection's own. A bot number left here would
            // make that bot's next message go out without its prefix.
            messagecn = -1;
        }
        if(totalmillis - lastpingmillis > 250)
        {
            p.packint(msgping);
            p.packint(totalmillis);
            lastpingmillis = totalmillis;
        }
        if(reliable) p.packet->flags |= ENET_PACKET_FLAG_RELIABLE;
        sendpackettoserver(p.finishpacket(), channelmessages);
    }

    void networktick(bool force)
    {
        // The stamp is set to the current time, not advanced by 33, so a long frame causes one
        // send and no burst. A forced tick restarts the interval as well.
        if(!force && totalmillis - lastsendmillis < 33) return;
        lastsendmillis = totalmillis;
        sendpositions();
        sendqueuedmessages();
        flushclient();
    }

    void resetmessagequeue()
    {
        // Queue, sender and reliable flag are cleared together, since the last two describe only
        // what is queued.
        messagequeue.shrink(0);
        messagecn = -1;
        messagereliable = false;
    }
}
