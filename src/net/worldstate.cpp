// The world state: every 33 ms the waiting position records and messages of
// all players go into one shared buffer, and each human gets a window into it
// per channel holding everybody's bytes but its own.
//
// A chunk is written once and copied directly behind itself; a receiver whose
// own bytes lie in the chunk gets the window that starts right after them and
// runs on into the copy, so it sees every other player's bytes once. The
// packets point into the buffer (no copies per receiver); the buffer goes
// when the last packet referring to it is freed.
#include "net/worldstate.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <enet/enet.h>

#include "net/demos.h"
#include "net/gameserver.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "shared/packing.h"

namespace server
{
    bool reliablenext = false;
    uint lastworldstate = 0;
    growarray<worldstatebuf> worldstates;

    namespace
    {
        enum { worldstateinterval = 33 };

        // The chunk being built inside the newest buffer.
        struct chunkstate
        {
            worldstatebuf *buf = nullptr;
            int start = 0, length = 0, limit = 0;
            uchar *begin() const { return buf->data + start; }
        };

        bool shouldrelay() { return hasremoteclients() || demorecording(); }

        void sendchunk(chunkstate &c, int channel)
        {
            if(c.length <= 0) return;
            uchar *chunk = c.begin();
            if(demorecording()) recorddemopacket(channel, chunk, c.length);
            int room = c.buf->length - (c.start + c.length);
            int copied = minimum(room, c.length);
            if(copied > 0) memcpy(chunk + c.length, chunk, size_t(copied));
            if(copied < c.length) c.buf->overflowed = true;
            uchar *end = chunk + c.length;
            for(servplayer *ci : servplayers)
            {
                if(ci->isbot()) continue;
                uchar *data = chunk;
                int size = c.length;
                if(ci->wschunk >= chunk && ci->wschunk < end)
                {
                    data = ci->wschunk + ci->wschunklen;
                    size = c.length - ci->wschunklen;
                }
                // The window must lie inside the chunk and the part of its copy that fit.
                if(data + size > end + copied) size = int(end + copied - data);
                if(size <= 0) continue;
                uint flags = ENET_PACKET_FLAG_NO_ALLOCATE;
                if(channel == channelmessages && reliablenext) flags |= ENET_PACKET_FLAG_RELIABLE;
                ENetPacket *packet = enet_packet_create(data, size_t(size), flags);
                if(!packet) continue;
                sendpackettoclients(ci->clientnumber, channel, packet);
                if(packet->referenceCount)
                {
                    c.buf->uses++;
                    packet->freeCallback = releaseworldstate;
                }
                else enet_packet_destroy(packet);
            }
            c.start = minimum(c.start + c.length + copied, c.buf->length);
            c.length = 0;
        }

        void noteown(servplayer *owner, const chunkstate &c, uchar *appended, int length)
        {
            if(!owner->wschunk || owner->wschunk < c.begin())
            {
                owner->wschunk = appended;
                owner->wschunklen = length;
            }
            else owner->wschunklen += length;
        }

        void addposition(chunkstate &c, servplayer *q, servplayer *owner)
        {
            int len = q->posbuffer.length;
            if(len <= 0) return;
            if(c.length + len > c.limit) sendchunk(c, channelpositions);
            // The buffer holds twice every waiting byte, so a chunk always fits.
            uchar *at = c.begin() + c.length;
            memcpy(at, q->posbuffer.buf, size_t(len));
            c.length += len;
            q->posbuffer.setlength(0);
            noteown(owner, c, at, len);
        }

        void addmessages(chunkstate &c, servplayer *q, servplayer *owner)
        {
            int len = q->msgbuffer.length;
            if(len <= 0) return;
            if(c.length + 10 + len > c.limit) sendchunk(c, channelmessages);
            uchar *at = c.begin() + c.length;
            bytebuf header(at, 10);
            header.packint(msgfromclient);
            header.packint(q->clientnumber);
            header.packuint(uint(len));
            memcpy(at + header.position, q->msgbuffer.buf, size_t(len));
            c.length += header.position + len;
            q->msgbuffer.setlength(0);
            noteown(owner, c, at, header.position + len);
        }

        template<class F> void walk(chunkstate &c, F add)
        {
            for(servplayer *ci : servplayers)
            {
                if(ci->isbot()) continue;
                add(c, ci, ci);
                for(servplayer *bot : ci->bots)
                    if(bot) add(c, bot, ci);
            }
        }
    }

    bool gatherworldstate()
    {
        long total = 0;
        for(servplayer *ci : servplayers)
        {
            ci->floodcount = 0;
            ci->bytesreceived = 0;
            ci->wschunk = nullptr;
            ci->wschunklen = 0;
            total += ci->posbuffer.length;
            if(ci->msgbuffer.length) total += ci->msgbuffer.length + 10;
        }
        if(total <= 0 || total > INT_MAX / 2)
        {
            reliablenext = false;
            return false;
        }
        worldstatebuf &added = worldstates.add();
        added.uses = 0;
        added.length = int(2 * total);
        added.overflowed = false;
        added.data = static_cast<uchar *>(malloc(size_t(added.length)));
        if(!added.data) abort();
        uchar *data = added.data;
        chunkstate c;
        c.buf = &added;
        int mtu = getservermtu();
        c.limit = mtu > 100 ? mtu - 100 : added.length;
        // A single record longer than the limit still goes out, alone.
        walk(c, [](chunkstate &s, servplayer *q, servplayer *o) { addposition(s, q, o); });
        sendchunk(c, channelpositions);
        walk(c, [](chunkstate &s, servplayer *q, servplayer *o) { addmessages(s, q, o); });
        sendchunk(c, channelmessages);
        reliablenext = false;
        // Sends may not have grown the list, but look the record up again by its data.
        for(int i = 0; i < worldstates.length; i++)
            if(worldstates[i].data == data)
            {
                if(worldstates[i].uses) return true;
                free(worldstates[i].data);
                worldstates[i] = worldstates[worldstates.length - 1];
                worldstates.pop();
                return false;
            }
        return false;
    }

    void releaseworldstate(ENetPacket *packet)
    {
        for(int i = 0; i < worldstates.length; i++)
        {
            worldstatebuf &b = worldstates[i];
            if(packet->data < b.data || packet->data >= b.data + b.length) continue;
            if(--b.uses > 0) return;
            free(b.data);
            b = worldstates[worldstates.length - 1];
            worldstates.pop();
            return;
        }
    }

    bool sendworldstateifdue(bool force)
    {
        if(servplayers.empty() || !shouldrelay()) return false;
        uint now = enet_time_get();
        uint elapsed = now - lastworldstate;
        if(elapsed < worldstateinterval && !force) return false;
        bool flush = gatherworldstate();
        lastworldstate += elapsed - elapsed % worldstateinterval;
        return flush;
    }

    void flushposition(servplayer *ci)
    {
        if(ci->posbuffer.empty() || !shouldrelay()) return;
        packetwriter p(ci->posbuffer.length, 0);
        p.putbytes(ci->posbuffer.buf, ci->posbuffer.length);
        ci->posbuffer.setlength(0);
        sendpackettoclients(-1, channelpositions, p.finishpacket(), ci->hostnumber);
    }
}
