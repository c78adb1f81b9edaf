// pending: the menus subsystem (main menu, apply dialog) replaces this
// interim list; it only records and clears the changes.
#include "ui/menus.h"

#include <cstring>

#include "shared/strings.h"

int mainmenu = 1;
growarray<pendingchange> pendingchanges;

void addpendingchange(const char *desc, int type)
{
    for(const pendingchange &p : pendingchanges) if(!strcmp(p.desc, desc)) return;
    pendingchange &p = pendingchanges.add();
    p.desc = dupstring(desc);
    p.type = type;
}

void clearpendingchanges(int type)
{
    for(int i = 0; i < pendingchanges.length;)
    {
        pendingchange &p = pendingchanges[i];
        p.type &= ~type;
        if(!p.type)
        {
            deletearray(p.desc);
            pendingchanges.remove(i);
        }
        else i++;
    }
}

namespace
{
    // Frees the descriptions at exit, before the list's own destructor runs.
    struct pendingchangesrelease
    {
        ~pendingchangesrelease() { clearpendingchanges(~0); }
    } releaseatexit;
}
