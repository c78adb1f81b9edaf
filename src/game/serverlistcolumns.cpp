// The server browser's columns: titles, widths and the text of each cell.
#include "game/serverlistcolumns.h"

#include "game/tables.h"
#include "net/messages.h"
#include "ui/gui.h"

namespace game
{
    namespace
    {
        enum { numcolumns = 9, titlecolour = 0xFFFF80, cellcolour = 0xFFFFDD };
        const char *const titles[numcolumns] = {"ping ", "players ", "mode ", "map ", "time ", "master ", "host ", "port ", "description "};
        const float widths[numcolumns] = {7, 7, 12.5f, 14, 7, 8, 14, 7, 24.5f};

        // Master modes -1..4: icon, colour prefix, name.
        const char *const mastermodeicons[6] = {"server", "server", "serverlock", "serverlock", "serverpriv", "serverpriv"};
        const char *const mastermodecolours[6] = {"", "\f0", "\f2", "\f2", "\f3", "\f3"};
        const char *const mastermodenames[6] = {"auth", "open", "veto", "locked", "private", "password"};

        // Must hold before the three tables above are read, since they are indexed by the mode
        // plus 1: -1 gives "auth", 4 gives "password".
        bool validmastermode(int mm) { return mm >= -1 && mm <= 4; }

        bool clicked(int state) { return (state & guiup) != 0; }
    }

    bool serverlistcolumnhead(g3d_gui &g, int column)
    {
        // Refused before the list is pushed, so a false result leaves nothing to close. After
        // true, serverlistcolumnend must follow to end the hit merging and pop the list.
        if(column < 0 || column >= numcolumns) return false;
        g.pushlist();
        g.text(titles[column], titlecolour, column == 0 ? " " : nullptr);
        if(widths[column]) g.strut(widths[column]);
        g.mergehits(true);
        return true;
    }

    // Each known column adds exactly one item per row, a blank one if need be, so the rows stay
    // level across columns.
    bool serverlistcolumncell(g3d_gui &g, int column, const char *name, int port, const char *description,
                              const char *map, int ping, const growarray<int> &attr, int players)
    {
        // The length is tested before the first attribute is read. A valid row may still have a
        // short reply, so each case checks the length it needs.
        bool valid = ping >= 0 && attr.length && attr[0] == protocolversion;
        switch(column)
        {
            case 0:
            {
                if(!valid) return clicked(g.text(" ", cellcolour, "serverunk"));
                const char *icon = "serverunk";
                // A full server shows as full whatever its master mode: 16 players on 16 slots
                // gives "serverfull" even when it is locked.
                if(attr.length >= 4 && players >= attr[3]) icon = "serverfull";
                else if(attr.length >= 5 && validmastermode(attr[4])) icon = mastermodeicons[attr[4] + 1];
                return clicked(g.textf("%d ", cellcolour, icon, ping));
            }
            case 1:
                if(!valid) return clicked(g.text(" ", cellcolour));
                // Without a slot count there is nothing to compare with, so the player count
                // stands alone.
                if(attr.length < 4) return clicked(g.textf("%d ", cellcolour, nullptr, players));
                return clicked(g.textf(players >= attr[3] ? "\f3%d/%d " : "%d/%d ", cellcolour, nullptr, players, attr[3]));
            case 2:
                if(!valid) return clicked(g.text(" ", cellcolour));
                // A missing or unknown mode number leaves the text empty instead of reaching
                // modename.
                return clicked(g.textf("%s ", cellcolour, nullptr, attr.length >= 2 && validmode(attr[1]) ? modename(attr[1]) : ""));
            case 3:
                if(!valid) return clicked(g.text(" ", cellcolour));
                return clicked(g.textf("%.25s ", cellcolour, nullptr, map));
            case 4:
            {
                if(!valid || attr.length < 3 || attr[2] < 1) return clicked(g.text(" ", cellcolour));
                // The cap keeps the minutes to two digits: 125 seconds show as 2:05, and 4000 as
                // 59:59.
                int secs = clampvalue(attr[2], 0, 3599);
                return clicked(g.textf("%d:%02d ", cellcolour, nullptr, secs / 60, secs % 60));
            }
            case 5:
            {
                if(!valid) return clicked(g.text(" ", cellcolour));
                bool known = attr.length >= 5 && validmastermode(attr[4]);
                return clicked(g.textf("%s%s ", cellcolour, nullptr, known ? mastermodecolours[attr[4] + 1] : "",
                                       known ? mastermodenames[attr[4] + 1] : ""));
            }
            case 6: return clicked(g.textf("%s ", cellcolour, nullptr, name));
            case 7: return clicked(g.textf("%d ", cellcolour, nullptr, port));
            case 8:
                if(valid) return clicked(g.textf("%.25s", cellcolour, nullptr, description));
                // A server that has not answered shows the text it was given, uncut. What gets
                // past this line did answer, but with no attributes or with another protocol
                // number.
                if(ping < 0) return clicked(g.text(description, cellcolour));
                return clicked(g.textf("[%s protocol] ", cellcolour, nullptr,
                                       !attr.length ? "unknown" : attr[0] < protocolversion ? "older" : "newer"));
            default: return false;
        }
    }

    void serverlistcolumnend(g3d_gui &g, int column)
    {
        // Undoes the head's steps; the column is marked while its list is still open, before the
        // pop.
        g.mergehits(false);
        if(column >= 0 && column < 16) g.column(column);
        g.poplist();
    }
}
