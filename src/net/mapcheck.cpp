// The copy-buffer relay and the modified-map check.
#include "net/mapstore.h"

#include <algorithm>
#include <cstdio>

#include <enet/enet.h>

#include "game/tables.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "script/script.h"
#include "world/mapfile.h"

namespace server
{
    // Relays copy buffers to the clients that lack them and finds players whose map differs from
    // the expected one. checkmapcrcs tallies the checksums clients reported, names the players
    // outside the leading group and, on the server's own check, can move them to the spectators.
    // The mapwarned flag set on that path keeps a player from being named twice and is what
    // mustspectate reads later. The setting decides whether a majority alone is enough to force
    // anyone out.
    VAR(modifiedmapspectator, 0, 1, 2);

    namespace
    {
        struct crctally
        {
            int crc, matches;
        };

        bool counted(const servplayer *ci) { return ci->playstate != statespectator && !ci->isbot(); }

        // Names a player with a modified map to the requester, or to all
        // (once per player) when the check is the server's own.
        void warnmodified(servplayer *ci, int requester)
        {
            if(requester < 0)
            {
                if(ci->mapwarned) return;
                ci->mapwarned = true;
                broadcasttext("%s has modified map \"%s\"", displayname(ci), mapname);
                return;
            }
            char text[600];
            snprintf(text, sizeof(text), "%s has modified map \"%s\"", displayname(ci), mapname);
            sendformatted(requester, channelmessages, "ris", msgservertext, text);
        }
    }

    void relayclipboard(servplayer *ci)
    {
        if(!ci->clipboardtime || !ci->clipboardpacket) return;
        bool flushed = false;
        for(servplayer *e : servplayers)
        {
            // With a copy made at 3000, a client stamped 5000 gets the buffer and one stamped 2000
            // is passed over.
            if(e == ci || e->clipboardwanted - ci->clipboardtime < 0) continue;
            // The edits relayed before the paste reach the client first.
            if(!flushed)
            {
                flushserver();
                flushed = true;
            }
            sendpackettoclients(e->clientnumber, channelmessages, ci->clipboardpacket);
        }
    }

    bool mustspectate(const servplayer *ci)
    {
        return !ci->islocal && ci->mapwarned && modifiedmapspectator &&
               (servmapcrc || modifiedmapspectator > 1);
    }

    void checkmapcrcs(int requester)
    {
        if(m_edit(gamemode) || !mapname[0]) return;
        growarray<crctally> tally;
        // One more than the number of players, so no group of clients can outvote the server's own
        // checksum.
        if(servmapcrc) tally.add({int(servmapcrc), servplayers.length + 1});
        int total = 0, unsent = 0;
        for(servplayer *ci : servplayers)
        {
            if(!counted(ci)) continue;
            total++;
            if(!ci->reportedmap[0])
            {
                // A report without a map name is not tallied: a zero checksum counts as not yet
                // sent, a negative one is named further down.
                if(!ci->reportedcrc) unsent++;
                continue;
            }
            crctally *entry = nullptr;
            for(crctally &t : tally)
                if(t.crc == ci->reportedcrc) entry = &t;
            if(entry) entry->matches++;
            else tally.add({ci->reportedcrc, 1});
        }
        // Without a known checksum a majority needs enough reports.
        if(!servmapcrc && total - unsent < std::min(total, 4)) return;
        std::stable_sort(tally.begin(), tally.end(),
                         [](const crctally &a, const crctally &b) { return a.matches > b.matches; });
        for(servplayer *ci : servplayers)
            if(counted(ci) && !ci->reportedmap[0] && ci->reportedcrc < 0) warnmodified(ci, requester);
        if(tally.length >= 2)
            for(int i = 0; i < tally.length; i++)
            {
                // The first group is spared only if it leads outright; at 2 against 2 nothing
                // shows which is right, and both are named.
                if(i == 0 && tally[0].matches > tally[1].matches) continue;
                for(servplayer *ci : servplayers)
                    if(counted(ci) && ci->reportedmap[0] && ci->reportedcrc == tally[i].crc)
                        warnmodified(ci, requester);
            }
        // A check somebody requested ends here: it names players but moves nobody.
        if(requester >= 0 || !modifiedmapspectator || (!servmapcrc && modifiedmapspectator < 2)) return;
        // Forcing one may hand its bots on; the list itself stays.
        for(int i = 0; i < servplayers.length; i++)
        {
            servplayer *ci = servplayers[i];
            if(!ci->islocal && ci->mapwarned && ci->playstate != statespectator) forcespectator(ci);
        }
    }
}
