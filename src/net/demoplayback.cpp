// Demo playback in the demo mode: the records of "<map>.dmo" go to the
// clients at their recorded game times.
#include "net/demos.h"

#include <cstring>

#include <enet/enet.h>

#include "game/tables.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "shared/packing.h"
#include "shared/stream.h"
#include "shared/strings.h"
#include "shell/clock.h"
#include "world/mapfile.h"

namespace server
{
    namespace
    {
        // The file being played (null when none), its name for the texts,
        // the playback's game time and the recorded time of the next record.
        stream *demoplaybackstream = nullptr;
        fixedstring demofilename;
        // nextplaybacktime belongs to a record whose channel and length have not been read yet; it
        // means something only while the stream is open.
        int demoplaybacktime = 0, nextplaybacktime = 0;

        // The value is built byte by byte, so the host's byte order does not matter: 04 01 00 00
        // gives 260. Widening to uint first keeps a high top byte from being shifted into a sign
        // bit. A short read leaves `v` unchanged.
        bool readle32(stream *f, int &v)
        {
            uchar b[4];
            if(f->read(b, sizeof(b)) != sizeof(b)) return false;
            v = int(uint(b[0]) | uint(b[1]) << 8 | uint(b[2]) << 16 | uint(b[3]) << 24);
            return true;
        }

        void closeplayback()
        {
            delete demoplaybackstream;
            demoplaybackstream = nullptr;
        }

        // Tells everybody why the file is refused; nothing plays after.
        void refuse(const char *text)
        {
            sendservertext(text);
            closeplayback();
        }
    }

    bool demoplaying() { return demoplaybackstream != nullptr; }

    void startdemoplayback()
    {
        // A playback already running goes on; it has to be stopped before another can start.
        if(demoplaybackstream) return;
        fixedstring name;
        copybounded(name, mapname);
        filtermapname(name);
        formatfixed(demofilename, "%s.dmo", name);

        demoplaybackstream = opengzstream(demofilename, "rb");
        if(!demoplaybackstream)
        {
            broadcasttext("could not read demo \"%s\"", demofilename);
            return;
        }
        uchar header[demoheadersize];
        // A file shorter than the header is refused like one with the wrong mark. Only the first
        // 16 bytes are compared here, as the two version numbers follow them.
        if(demoplaybackstream->read(header, sizeof(header)) != sizeof(header) ||
           memcmp(header, demoheader, sizeof(demoheader)))
        {
            fixedstring text;
            formatfixed(text, "\"%s\" is not a demo file", demofilename);
            refuse(text);
            return;
        }
        int version = int(uint(header[16]) | uint(header[17]) << 8 | uint(header[18]) << 16 | uint(header[19]) << 24);
        int protocol = int(uint(header[20]) | uint(header[21]) << 8 | uint(header[22]) << 16 | uint(header[23]) << 24);
        if(version != demoversion || protocol != protocolversion)
        {
            // The file version decides first and the protocol only when the versions match. With
            // protocol 260 expected, a demo of protocol 259 asks for an older game.
            bool older = version != demoversion ? version < demoversion : protocol < protocolversion;
            fixedstring text;
            formatfixed(text, "demo \"%s\" requires an %s version of Vorn 2: Glimmerhavn", demofilename,
                        older ? "older" : "newer");
            refuse(text);
            return;
        }

        broadcasttext("playing demo \"%s\"", demofilename);
        demoplaybacktime = 0;
        sendformatted(-1, channelmessages, "ri3", msgdemoplayback, 1, -1);
        // The start message is already out, so a file with nothing after its header still ends
        // with the matching stop message and fresh welcomes.
        if(!readle32(demoplaybackstream, nextplaybacktime)) stopdemoplayback();
    }

    void demoplaybackstep()
    {
        if(!demoplaybackstream) return;
        demoplaybacktime += framestep;
        // One frame can send several records. If the time moves from 1000 to 1033, records stamped
        // 1010 and 1033 go out and one stamped 1034 waits.
        while(demoplaybackstream && nextplaybacktime <= demoplaybacktime)
        {
            int channel = 0, length = 0;
            if(!readle32(demoplaybackstream, channel) || !readle32(demoplaybackstream, length))
            {
                stopdemoplayback();
                return;
            }
            // A record no recording could hold, or for a channel that does
            // not exist, means the file is not what it claims to be.
            if(length < 0 || length > maxdemorecord || channel < 0 || channel >= numchannels)
            {
                broadcasttext("\"%s\" is not a demo file", demofilename);
                stopdemoplayback();
                return;
            }
            // One byte more than the record, for the prefix. The length check above bounds the
            // allocation and keeps the sum from overflowing.
            packetwriter p(length + 1, 0);
            if(!p.packet)
            {
                stopdemoplayback();
                return;
            }
            p.putbyte(msgdemopacket);
            // The bytes are read straight into the packet behind the prefix. An empty record skips
            // the read and goes out as the prefix alone.
            size_t got = length ? demoplaybackstream->read(p.data + p.position, size_t(length)) : 0;
            if(got != size_t(length))
            {
                stopdemoplayback();
                return;
            }
            // The read bypassed the writer, so its position has to be moved by hand before the
            // packet is finished.
            p.position += length;
            sendpackettoclients(-1, channel, p.finishpacket());
            // Running out of data here is the normal end of a demo: the last record has been sent
            // and no further time follows.
            if(!readle32(demoplaybackstream, nextplaybacktime))
            {
                stopdemoplayback();
                return;
            }
        }
    }

    void stopdemoplayback()
    {
        if(!demoplaybackstream) return;
        // Closed before anything is sent, so demoplaying() is already false while the messages and
        // welcomes below go out.
        closeplayback();
        for(const servplayer *ci : servplayers)
            if(!ci->isbot()) sendformatted(ci->clientnumber, channelmessages, "ri3", msgdemoplayback, 0, ci->clientnumber);
        sendservertext("demo playback finished");
        // The clients have been following the recorded game; the welcome comes after the stop
        // message to bring them back to the server's own state.
        for(servplayer *ci : servplayers)
            if(!ci->isbot()) sendwelcome(ci);
    }
}
