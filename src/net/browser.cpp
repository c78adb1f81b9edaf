// The server browser's list: entries, the commands that fill and clear it,
// the display order, "servers.cfg" and the list's pages in a menu.
#include "net/browser.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "game/serverlistcolumns.h"
#include "net/client.h"
#include "net/gameserver.h"
#include "net/master.h"
#include "net/resolver.h"
#include "shared/files.h"
#include "shared/random.h"
#include "shared/stream.h"
#include "shared/strings.h"
#include "ui/console.h"
#include "ui/gui.h"

growarray<browserentry *> servers;
// Points into `servers` without owning the entry. While it is set, the list menu ignores further
// clicks; connectselected clears it.
browserentry *selectedserver = nullptr;

namespace
{
    // The list owns its entries until the program ends (made after the list,
    // so gone before it).
    struct serverlistowner
    {
        ~serverlistowner()
        {
            for(browserentry *e : servers) delete e;
            servers.setlength(0);
        }
    } ownentries;
}

VARP(searchlan, 0, 0, 1);
VARP(servpingrate, 1000, 5000, 60000);
VARP(servpingdecay, 1000, 15000, 60000);
VARP(maxservpings, 0, 10, 1000);
VARP(autosortservers, 0, 1, 1);
VARP(autoupdateservers, 0, 1, 1);

namespace
{
    // laninfoport is the default game port plus one, the same step newbrowserentry uses to get
    // from a game port to its info port.
    enum { defaultgameport = 28785, laninfoport = 28786, maxcolumns = 10 };

    // Whether a name can stand in a script without quotes and mean only
    // itself: letters, digits, '.', '-' and ':'.
    bool plainhostname(const char *name)
    {
        if(!*name) return false;
        for(const char *p = name; *p; p++)
            if(!isalnum(uchar(*p)) && *p != '.' && *p != '-' && *p != ':') return false;
        return true;
    }

    void setpassword(browserentry &e, const char *password)
    {
        deletearray(e.password);
        if(password) e.password = dupstring(password);
    }

    // Clears the selection first, so it cannot point at freed memory. The pointer in `servers`
    // stays, and the caller has to take it out.
    void deleteentry(browserentry *e)
    {
        if(selectedserver == e) selectedserver = nullptr;
        delete e;
    }
}

browserentry *newbrowserentry(const char *name, int port, uint host)
{
    browserentry *e = new browserentry;
    // The mask keeps the random number from being negative and the 1 keeps the offset from being
    // 0: the range is 1 to 16777215.
    e->stampoffset = int((nextrandom() & 0x7FFFFFFF) % 16777215) + 1;
    e->port = port;
    e->address.host = host;
    // Queries go to the port after the game port, so 28785 gives 28786. A negative port selects
    // the LAN info port, while e->port keeps the negative value.
    e->address.port = enet_uint16(port < 0 ? laninfoport : port + 1);
    // An entry made with an address needs no lookup.
    if(host) e->resolve = browserentry::resolved;
    if(name) copybounded(e->name, name);
    else if(!host || enet_address_get_host_ip(&e->address, e->name, sizeof(e->name)) < 0) e->name[0] = '\0';
    // With neither a name nor an address that can be written as text, the entry is freed before it
    // enters the list. Callers must expect null.
    if(!e->name[0])
    {
        delete e;
        return nullptr;
    }
    servers.add(e);
    return e;
}

void addserverentry(const char *name, int port, const char *password, bool keep)
{
    // A port left out in the script arrives as 0 and becomes the default.
    if(port < 1) port = defaultgameport;
    for(browserentry *e : servers)
    {
        // Name and port together identify an entry. Adding it again can set a new password or turn
        // `keep` on, but never removes the password or turns `keep` off, so a later addserver does
        // not undo keepserver.
        if(strcmp(e->name, name) || e->port != port) continue;
        if(password && (!e->password || strcmp(e->password, password))) setpassword(*e, password);
        if(keep) e->keep = true;
        return;
    }
    browserentry *e = newbrowserentry(name, port, 0);
    if(!e) return;
    setpassword(*e, password);
    e->keep = keep;
}

void clearserverentries(bool full)
{
    resolverclear();
    // Compacts the list in place: `kept` never passes the entry being read, so nothing unread is
    // overwritten.
    int kept = 0;
    for(browserentry *e : servers)
    {
        if(full || !e->keep)
        {
            deleteentry(e);
            continue;
        }
        // Its lookup was dropped with the others: ask again.
        if(e->resolve == browserentry::resolving) e->resolve = browserentry::unresolved;
        servers[kept++] = e;
    }
    servers.setlength(kept);
    // The selection is dropped even when its entry was kept.
    selectedserver = nullptr;
}

bool browserentryorder(const browserentry *a, const browserentry *b)
{
    // Each criterion counts only when those before it are equal. Between two compatible entries
    // that are not kept, 4 players at ping 80 come before 2 players at ping 20. Entries equal in
    // everything answer false both ways, as a sort needs.
    bool ac = server::replycompatible(a->attributes.length, a->attributes.buf),
         bc = server::replycompatible(b->attributes.length, b->attributes.buf);
    if(ac != bc) return ac;
    if(a->keep != b->keep) return a->keep;
    if(a->players != b->players) return a->players > b->players;
    if(a->ping != b->ping) return a->ping < b->ping;
    int byname = strcmp(a->name, b->name);
    if(byname) return byname < 0;
    return a->port < b->port;
}

void sortservers() { sortrange(servers.begin(), servers.end(), browserentryorder); }

void saveserverlist()
{
    fixedstring temp;
    const char *found = locatefile("servers.cfg", "w");
    if(!found) return;
    fixedstring target;
    // The list is written under a temporary name and put in place by committempfile at the end, so
    // the target is not opened for writing here.
    copybounded(target, found);
    copybounded(temp, "servers.cfg.tmp");
    // Passwords are stored as they are typed: keep the file its owner's alone.
    bool secret = false;
    for(const browserentry *e : servers) secret |= e->password != nullptr;
    stream *f = secret ? openprivatetext(temp) : openutf8stream(temp, "w");
    if(!f) return;
    auto writeentry = [f](const char *command, const browserentry *e) {
        // The file is a script of keepserver and addserver commands, so a name with other
        // characters is escaped to be read back as one argument.
        const char *name = plainhostname(e->name) ? e->name : escapestring(e->name);
        if(e->password) f->printf("%s %s %d %s\n", command, name, e->port, escapestring(e->password));
        else f->printf("%s %s %d\n", command, name, e->port);
    };
    // The count makes the heading appear before the first kept server, and the blank line after
    // the last, only if there is one.
    int kept = 0;
    for(const browserentry *e : servers)
    {
        if(!e->keep) continue;
        if(!kept++) f->printf("// servers that should never be cleared from the server list\n\n");
        writeentry("keepserver", e);
    }
    if(kept) f->printf("\n");
    f->printf("// servers connected to are added here automatically\n\n");
    for(const browserentry *e : servers) if(!e->keep) writeentry("addserver", e);
    if(!committempfile(f, temp, target, true)) conprintf(conmsgerror, "could not write %s", "servers.cfg");
}

const char *serverlistgui(g3d_gui &g, codeword *header, int pagemin, int pagemax)
{
    refreshservers();
    if(servers.empty())
    {
        if(header) runcodebool(header);
        return nullptr;
    }
    browserentry *clicked = nullptr;
    // Each round lays out one page. The first column decides where the page ends, and the later
    // columns use the same `end`, so their rows line up.
    for(int start = 0; start < servers.length;)
    {
        if(start) g.tab();
        if(header) runcodebool(header);
        g.pushlist();
        int end = servers.length;
        for(int column = 0; column < maxcolumns && game::serverlistcolumnhead(g, column); column++)
        {
            for(int i = start; i < end; i++)
            {
                // A page holds at least one row and `pagemin` rows, and at
                // most `pagemax` rows or what the panel has room for.
                int shown = i - start;
                // The break comes only after at least one row, so `start` advances even when
                // pagemin is 0. With pagemin 10 and pagemax 20, a page ends between 10 and 20
                // rows, depending on the room.
                if(!column && shown >= 1 && shown >= pagemin && (shown >= pagemax || g.shouldtab()))
                {
                    end = i;
                    break;
                }
                browserentry &e = *servers[i];
                const char *description = !e.address.host ? "[unknown host]"
                                          : e.ping == browserentry::waiting ? "[waiting for response]" : e.description;
                // Compares pointers, not text: the ping is passed on only when the entry's own
                // description is shown, otherwise -1.
                int ping = description == e.description ? e.ping : -1;
                if(game::serverlistcolumncell(g, column, e.name, e.port, description, e.map, ping, e.attributes, e.players))
                    clicked = &e;
            }
            game::serverlistcolumnend(g, column);
        }
        g.poplist();
        start = end;
    }
    // A click while a selection is still pending is ignored. Otherwise the entry is stored and the
    // command that connects to it is returned for the caller to run.
    if(!clicked || selectedserver) return nullptr;
    selectedserver = clicked;
    return "connectselected";
}

// An empty password is passed as null, which leaves a stored password alone when the entry already
// exists.
ICOMMAND(addserver, "sis", (char *name, int *port, char *password),
         addserverentry(name, *port, password[0] ? password : nullptr, false));
ICOMMAND(keepserver, "sis", (char *name, int *port, char *password),
         addserverentry(name, *port, password[0] ? password : nullptr, true));
ICOMMAND(clearservers, "i", (int *full), clearserverentries(*full != 0));
COMMAND(sortservers, "");

// Name, password and port are copied and the selection cleared before connecting, so the call does
// not depend on the entry staying in the list. The password copy is freed afterwards.
ICOMMAND(connectselected, "", (), {
    if(!selectedserver) return;
    fixedstring name;
    copybounded(name, selectedserver->name);
    char *password = selectedserver->password ? dupstring(selectedserver->password) : nullptr;
    int port = selectedserver->port;
    selectedserver = nullptr;
    connectserver(name, port, password);
    deletearray(password);
});
