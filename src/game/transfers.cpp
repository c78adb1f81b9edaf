// Map and demo transfers: the upload of the map being edited, the commands
// that ask the server for its map and its demos, and the files it sends on
// the file channel.
//
// A server may send a file at any time, so a demo is taken only as the
// answer to this session's own `getdemo`, one file per request, never larger
// than the biggest demo a server keeps and never over an existing file.
#include <cstdio>

#include "game/gamemessages.h"
#include "game/life.h"
#include "game/mapchange.h"
#include "game/messagequeue.h"
#include "game/editing.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "net/client.h"
#include "net/demos.h"
#include "net/mapstore.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/files.h"
#include "shared/packing.h"
#include "shared/stream.h"
#include "shell/clock.h"
#include "ui/console.h"
#include "world/mapfile.h"

namespace game
{
    int leavecount();

    namespace
    {
        // The largest demo a server keeps: 31 MiB and the 64 KiB it allows
        // beyond its size limit.
        enum { maxreceiveddemo = 31 * 1024 * 1024 + 65536 };

        // The session (by its leave count) in which `getdemo` asked for a
        // demo that has not come yet; -1 none.
        int demorequest = -1;

        bool privileged() { return localgameplayer && localgameplayer->privilege > 0; }
        bool playinglocally() { return !isremote(); }

        void removehomefile(const char *name)
        {
            if(const char *path = locatefile(name, "w")) remove(path);
        }

        // Writes the rest of the packet to the file; false when it could not
        // be written whole.
        bool writerest(stream *f, bytebuf &p)
        {
            int n = p.remaining();
            bool ok = !n || f->write(p.data + p.position, size_t(n)) == size_t(n);
            p.position = p.size;
            return f->close() && ok;
        }

        void receivemap(bytebuf &p)
        {
            fixedstring oldname, mname, fname;
            copybounded(oldname, curmapname);
            formatfixed(mname, "getmap_%d", gamemillis);
            formatfixed(fname, "packages/base/%s.ogz", mname);
            stream *f = opendiskfile(fname, "wb");
            if(!f)
            {
                p.position = p.size;
                return;
            }
            coninfo("received map");
            writerest(f, p);
            delete f;
            if(readmapfile(mname, oldname[0] ? oldname : nullptr) && !m_noitems(activemode)) spawnitems(true);
            removehomefile(fname);
        }

        void receivedemo(bytebuf &p)
        {
            bool asked = demorequest >= 0 && demorequest == leavecount();
            int length = p.remaining();
            p.position = p.size;
            if(!asked) return;
            demorequest = -1;
            fixedstring fname;
            formatfixed(fname, "%d.dmo", gamemillis);
            if(length > maxreceiveddemo)
            {
                conprintf(conmsgerror, "demo \"%s\" is too large (%d bytes)", fname, length);
                return;
            }
            const char *path = locatefile(fname, "w");
            if(!path) return;
            if(pathexists(path))
            {
                conprintf(conmsgerror, "demo \"%s\" already exists", fname);
                return;
            }
            stream *f = opendiskfile(fname, "wb");
            if(!f) return;
            coninfo("received demo \"%s\"", fname);
            p.position = p.size - length;
            if(!writerest(f, p)) conprintf(conmsgerror, "could not write demo \"%s\"", fname);
            delete f;
        }
    }

    void storereceivedfile(bytebuf &p)
    {
        while(p.remaining() > 0)
        {
            int type = p.unpackint();
            switch(type)
            {
                case msgsendmap:
                    if(!m_edit(activemode)) return;
                    receivemap(p);
                    break;
                case msgsenddemo: receivedemo(p); break;
                case msgdemopacket: return;
                default: break;
            }
        }
    }

    void sendmap()
    {
        if(!m_edit(activemode) || (isremote() && localgameplayer->state == statespectator && !privileged()))
        {
            conprintf(conmsgerror, "\"sendmap\" only works in coop edit mode");
            return;
        }
        coninfo("sending map...");
        fixedstring mname, fname;
        formatfixed(mname, "sendmap_%d", gamemillis);
        writemapfile(mname, true);
        formatfixed(fname, "packages/base/%s.ogz", mname);
        stream *f = opendiskfile(fname, "rb");
        if(!f)
        {
            conprintf(conmsgerror, "could not read map");
            return;
        }
        stream::offset size = f->totalsize();
        if(size <= 0) conprintf(conmsgerror, "could not read map");
        else if(size > server::maxmapupload) conprintf(conmsgerror, "map is too large");
        else
        {
            sendfilepacket(-1, channelfiles, f, "");
            if(clipboardunsent >= 0) clipboardunsent++;
        }
        delete f;
        removehomefile(fname);
    }

    void getmap()
    {
        if(!m_edit(activemode))
        {
            conprintf(conmsgerror, "\"getmap\" only works in coop edit mode");
            return;
        }
        coninfo("getting map...");
        composemessage(msggetmap, "r");
    }

    void getdemo(int n)
    {
        if(n > 0) coninfo("getting demo %d...", n);
        else coninfo("getting demo...");
        if(composemessage(msggetdemo, "ri", n)) demorequest = leavecount();
    }

    void stopdemo()
    {
        if(playinglocally())
        {
            if(m_demo(server::gamemode)) server::stopdemoplayback();
            else server::stopdemorecord();
        }
        else if(privileged()) composemessage(msgstopdemo, "r");
    }
}

ICOMMAND(sendmap, "", (), game::sendmap());
ICOMMAND(getmap, "", (), game::getmap());
ICOMMAND(listdemos, "", (), {
    coninfo("listing demos...");
    game::composemessage(msglistdemos, "r");
});
ICOMMAND(getdemo, "i", (int *n), game::getdemo(*n));
ICOMMAND(cleardemos, "i", (int *n), {
    if(game::playinglocally() || game::privileged()) game::composemessage(msgcleardemos, "ri", *n);
});
ICOMMAND(recorddemo, "i", (int *flag), {
    if(game::playinglocally() || game::privileged()) game::composemessage(msgrecorddemo, "ri", *flag);
});
ICOMMAND(stopdemo, "", (), game::stopdemo());
