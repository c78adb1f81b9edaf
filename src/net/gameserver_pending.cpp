// pending: the game server replaces these placeholders. Until its parser
// exists a joined client's packet is read as a run of packed integers, so
// that a packet cut inside one is found and its sender dropped; info queries
// are answered with the bare echo of the request.
#include "net/gameserver_pending.h"

#include "game/tables.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "net/serverlog.h"
#include "shared/charset.h"
#include "shared/packing.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "ui/console.h"

#define PENDING __attribute__((weak))

namespace server
{
    PENDING void parsegamepacket(servplayer *ci, int channel, bytebuf &p)
    {
        // Until the parser exists a position packet is taken whole as the
        // sender's latest position record.
        if(channel == channelpositions)
        {
            ci->posbuffer.setlength(0);
            ci->posbuffer.putbytes(p.data + p.position, p.remaining());
            p.position = p.size;
            return;
        }
        // Chat is logged and relayed to the others; fixed-size messages are
        // read past by the size table; anything else ends the packet.
        while(p.remaining() > 0)
        {
            int type = p.unpackint();
            if(type == msgtext)
            {
                char text[5000], clean[5000];
                unpackstring(text, p);
                sanitizetext(clean, text, true, true, sizeof(clean) - 1);
                serverlog("%s: %s", ci->name, clean);
                appendpackedint(ci->msgbuffer, msgtext);
                appendpackedstring(ci->msgbuffer, clean);
                continue;
            }
            int size = messagesize(type);
            if(size <= 0) break;
            for(int i = 1; i < size; i++) p.unpackint();
        }
        while(p.remaining() > 0) p.unpackint();
    }

    PENDING bool demorecording() { return false; }

    PENDING void answerinfoquery(bytebuf &request, bytebuf &reply)
    {
        (void)request;
        sendinforeply(reply);
    }

    PENDING void recorddemopacket(int channel, const unsigned char *data, int length)
    {
        (void)channel;
        (void)data;
        (void)length;
    }
    PENDING void stopdemoplayback() {}
    PENDING bool demonextmatch = false;
    PENDING void startdemorecord() {}
    PENDING void stopdemorecord() {}
    PENDING void startdemoplayback() {}
    PENDING void demoplaybackstep() {}
}
