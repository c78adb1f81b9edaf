// The uploaded map of cooperative editing and its downloads.
#include "net/mapstore.h"

#include <enet/enet.h>

#include "net/gameserver.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "shared/stream.h"
#include "shell/clock.h"

namespace server
{
    namespace
    {
        // The last uploaded map; none until the first upload. Its downloads
        // share one buffer, read from the file at the first request.
        stream *mapfile = nullptr;
        // Null until the first request after an upload; receivemap resets it, or the next request
        // would get the old map.
        sharedfile *mapdownloads = nullptr;

        void texttoclient(const servplayer *ci, const char *text)
        {
            sendformatted(ci->clientnumber, channelmessages, "ris", msgservertext, text);
        }
    }

    // The old map is dropped before the new file is opened. If opening fails, mapfile stays null
    // and requests are turned down until another upload works.
    void receivemap(servplayer *ci, const unsigned char *data, int length)
    {
        delete mapfile;
        releasesharedfile(mapdownloads);
        mapdownloads = nullptr;
        mapfile = openscratchfile("mapdata");
        if(!mapfile)
        {
            texttoclient(ci, "failed to open temporary file for map");
            return;
        }
        mapfile->write(data, size_t(length));
        broadcasttext("[%s sent a map to server, \"/getmap\" to receive it]", displayname(ci));
    }

    void sendmapfile(servplayer *ci)
    {
        if(!mapfile)
        {
            texttoclient(ci, "no map to send");
            return;
        }
        // Set while a transfer runs; freemapdownload clears it when ENet frees the packet.
        if(ci->mapdownload)
        {
            texttoclient(ci, "already sending map");
            return;
        }
        broadcasttext("[%s is getting the map]", displayname(ci));
        if(!mapdownloads) mapdownloads = newsharedfile(msgsendmap, mapfile, maxmapupload);
        ci->mapdownload = sendsharedfile(ci->clientnumber, channelfiles, mapdownloads, freemapdownload);
        // Renews the client's stamp so that relayclipboard also sends it buffers copied before
        // this fetch.
        ci->clipboardwanted = totalmillis ? totalmillis : 1;
    }

    // If the client has left in the meantime, no player matches and nothing changes.
    void freemapdownload(ENetPacket *packet)
    {
        for(servplayer *ci : servplayers)
            if(ci->mapdownload == packet) ci->mapdownload = nullptr;
    }
}
