// Demo recording, the demos kept in memory and the clients' requests for them.
#include "net/demos.h"

#include <cstring>
#include <ctime>

#include <enet/enet.h>

#include "game/tables.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shared/stream.h"
#include "shared/strings.h"

namespace server
{
    // The 16 characters fill the array and leave no terminator, so it must be copied and compared
    // by size, never as a string.
    const char demoheader[16] = {'G', 'L', 'I', 'M', 'M', 'E', 'R', 'H', 'A', 'V', 'N', '_', 'D', 'E', 'M', 'O'};

    growarray<demoentry> demos;
    namespace
    {
        // The kept files go with the list at exit (the list frees only its
        // own storage); declared after it, so it runs first.
        struct demosatexit
        {
            ~demosatexit()
            {
                for(demoentry &d : demos) releasesharedfile(d.file);
                demos.setlength(0);
            }
        } freedemosatexit;
    }
    bool demonextmatch = false;
    VAR(maxdemos, 0, 5, 25);
    VAR(maxdemosize, 0, 16, 31);

    namespace
    {
        enum { mib = 1024 * 1024 };

        // The gzip stream of the running recording (null when none) and the
        // scratch file under it, which outlives the stream until the finished
        // file is kept or dropped.
        stream *demorecordstream = nullptr;
        stream *demotempfile = nullptr;

        // Lowest byte first, the order in which playback's readle32 puts it together: 260 becomes
        // 04 01 00 00.
        void putle32(uchar *out, int v)
        {
            uint u = uint(v);
            for(int i = 0; i < 4; i++) out[i] = uchar(u >> (8 * i));
        }

        void closetempfile()
        {
            delete demotempfile;
            demotempfile = nullptr;
        }

        // This empties the slot but leaves it in the list; the caller has to remove it or
        // overwrite it.
        void freedemo(demoentry &d)
        {
            releasesharedfile(d.file);
            d.file = nullptr;
            d.data = nullptr;
            d.length = 0;
        }

        // Drops the oldest demos so that a new one fits within `maxdemos`.
        void prunedemos()
        {
            // Room is made for one more. With maxdemos 5, five kept demos lose one, and seven,
            // after the limit was lowered, lose three. A limit of 1 clears the list.
            int extra = maxdemos <= 1 ? demos.length : demos.length - maxdemos + 1;
            if(extra <= 0) return;
            for(int i = 0; i < extra; i++) freedemo(demos[i]);
            // The survivors move down in order, so the list stays oldest first. The tail then
            // holds stale copies of their pointers, which is why it is cut off without being
            // freed.
            for(int i = extra; i < demos.length; i++) demos[i - extra] = demos[i];
            demos.setlength(demos.length - extra);
        }

        // The local date and time as ctime gives it, without the newline.
        void datetext(char *out, size_t size)
        {
            time_t now = time(nullptr);
            char buf[64] = "";
            // A failed conversion leaves an empty date, and the trimming below copes with length
            // 0.
            if(!ctime_r(&now, buf)) buf[0] = '\0';
            size_t n = strlen(buf);
            while(n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == ' ' || buf[n - 1] == '\r' || buf[n - 1] == '\t')) n--;
            buf[n] = '\0';
            copybounded(out, buf, size);
        }

        // Keeps the finished file in the scratch file as the newest demo.
        void adddemo()
        {
            // The scratch file's write position is the compressed size. It is complete only
            // because stopdemorecord closed the gzip stream first.
            stream::offset size = demotempfile->position();
            // The size limit is tested after a record is written, and closing the stream can add
            // more, so a file may end a little above it. The extra 64 KiB keep that tail: a limit
            // of 16 allows 16842752 bytes.
            long long cap = (long long)maxdemosize * mib + 65536;
            int length = int(size < 0 ? 0 : minimum((long long)size, cap));
            // `d` refers into the list, so nothing below may add another demo while it is in use.
            demoentry &d = demos.add();
            char date[64];
            datetext(date, sizeof(date));
            describedemo(d.info, date, gamemode, mapname, length);
            broadcasttext("demo \"%s\" recorded", d.info);
            d.file = newsharedfile(msgsenddemo, demotempfile, length);
            // The shared buffer starts with a message header, and the demo itself lies behind it.
            // Without a buffer the entry stays listed, with null data and length 0.
            d.data = d.file ? d.file->data + d.file->headerlength : nullptr;
            d.length = d.file ? d.file->length - d.file->headerlength : 0;
            closetempfile();
        }

        void sendservertextto(const servplayer *ci, const char *text)
        {
            sendformatted(ci->clientnumber, channelmessages, "ris", msgservertext, text);
        }
    }

    bool demorecording() { return demorecordstream != nullptr; }

    void describedemo(char *out, const char *date, int mode, const char *map, int length)
    {
        // Exactly 1 MiB still counts as small: 1048576 bytes read "1024.00kB", while 1572864 read
        // "1.50MB".
        bool small = length <= mib;
        formatbounded(out, 260, "%s: %s, %s, %.2f%s", date, modename(mode), map, length / (small ? 1024.0 : double(mib)),
                 small ? "kB" : "MB");
    }

    void startdemorecord()
    {
        if(!validmode(gamemode) || modehas(gamemode, modeflaglocal) || modehas(gamemode, modeflagedit)) return;
        // A recording still running is finished and kept first, before its scratch file is
        // replaced.
        if(demorecordstream) stopdemorecord();
        closetempfile();
        demotempfile = openscratchfile("demorecord");
        if(!demotempfile) return;
        stream *f = opengzstream(nullptr, "wb", demotempfile);
        if(!f)
        {
            closetempfile();
            return;
        }
        sendservertext("recording demo");
        // Set only after the announcement, because recorddemopacket ignores everything while the
        // stream is null. Nothing can then get into the file ahead of the header.
        demorecordstream = f;

        uchar header[demoheadersize];
        memcpy(header, demoheader, sizeof(demoheader));
        putle32(header + 16, demoversion);
        putle32(header + 20, protocolversion);
        demorecordstream->write(header, sizeof(header));

        // Playback starts from this record, so it has to carry the state a newly joined client
        // needs before the recorded broadcasts make sense.
        packetwriter p(5000, ENET_PACKET_FLAG_RELIABLE);
        int chan = buildwelcome(p, nullptr);
        recorddemopacket(chan, p.data, p.position);
    }

    void recorddemopacket(int channel, const uchar *data, int length)
    {
        // Callers need not ask whether a recording runs; without one the call does nothing.
        if(!demorecordstream || length < 0) return;
        uchar head[demorecordheadsize];
        // Game time, channel, length: playback reads the fields in this order, so a change here
        // needs one there and a new demoversion.
        putle32(head, gametime);
        putle32(head + 4, channel);
        putle32(head + 8, length);
        demorecordstream->write(head, sizeof(head));
        if(length > 0) demorecordstream->write(data, size_t(length));
        // The test uses compressed bytes and comes after the whole record, so reaching the limit
        // never cuts a record short. The stream may be gone when this returns.
        if(demotempfile->position() >= (long long)maxdemosize * mib) stopdemorecord();
    }

    void stopdemorecord()
    {
        if(!demorecordstream) return;
        // Closing writes the rest of the gzip data to the scratch file, which adddemo is about to
        // measure and read.
        demorecordstream->close();
        delete demorecordstream;
        // Cleared before adddemo, whose broadcast must not be recorded into the deleted stream.
        demorecordstream = nullptr;
        if(maxdemos && maxdemosize)
        {
            // Pruning first keeps the list within maxdemos once the new demo is added.
            prunedemos();
            adddemo();
        }
        else closetempfile();
    }

    void listdemos(servplayer *ci)
    {
        packetwriter p(5000, ENET_PACKET_FLAG_RELIABLE);
        p.packint(msgdemolist);
        // The descriptions follow in list order, so the client's nth line is the demo that number
        // n requests.
        p.packint(demos.length);
        for(const demoentry &d : demos) p.packstring(d.info);
        sendpackettoclients(ci->clientnumber, channelmessages, p.finishpacket());
    }

    void senddemo(servplayer *ci, int n)
    {
        if(ci->demodownload) return;
        // With four demos, 0 becomes 4 and picks demos[3], the newest. With none it stays 0 and
        // the range check turns it away.
        if(!n) n = demos.length;
        if(n < 1 || n > demos.length) return;
        const demoentry &d = demos[n - 1];
        // Every download of the demo shares its buffer.
        ci->demodownload = sendsharedfile(ci->clientnumber, channelfiles, d.file, freedemodownload);
    }

    void freedemodownload(ENetPacket *packet)
    {
        // The client is found by its packet, so if it has left in the meantime, nothing matches
        // and nothing is touched.
        for(servplayer *ci : servplayers)
            if(ci->demodownload == packet) ci->demodownload = nullptr;
    }

    void cleardemos(int n)
    {
        if(!n)
        {
            for(demoentry &d : demos) freedemo(d);
            demos.setlength(0);
            sendservertext("cleared all demos");
        }
        else if(n >= 1 && n <= demos.length)
        {
            // The file is released before the entry goes, as the list frees only its own storage.
            // Later demos move down one: after clearing 2, the former 3 is the new 2.
            freedemo(demos[n - 1]);
            demos.remove(n - 1);
            broadcasttext("cleared demo %d", n);
        }
    }

    void recordnextmatch(servplayer *ci, int value)
    {
        // The refusal goes to the asking client alone, while a changed setting is announced to
        // everybody.
        if(!maxdemos || !maxdemosize)
        {
            sendservertextto(ci, "the server has disabled demo recording");
            return;
        }
        demonextmatch = value != 0;
        broadcasttext("demo recording is %s for next match", demonextmatch ? "enabled" : "disabled");
    }

    void stopdemo()
    {
        // Both stop functions return at once when nothing is running, so a needless request is
        // harmless.
        if(modehas(gamemode, modeflagdemo)) stopdemoplayback();
        else stopdemorecord();
    }
}
