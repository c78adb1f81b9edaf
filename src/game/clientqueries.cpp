// Script queries about the players of the current game, and player
// references typed by the user.
#include "game/clientqueries.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "game/playermodels.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "script/script.h"
#include "shared/containers.h"

namespace game
{
    // The text is tried as a whole number first, then as a name in two passes over the player
    // list. A player whose name is all digits can therefore not be reached by that name.
    int parseplayer(const char *arg)
    {
        // Without this test an empty text would parse as 0 with nothing left over, and so name
        // client 0.
        if(arg[0])
        {
            char *end = nullptr;
            errno = 0;
            long n = strtol(arg, &end, 10);
            // Only a fully consumed text counts as a number: "12" is client 12, while "12th" goes
            // on to the name search.
            if(!*end)
            {
                // A long can be wider than an int, so the range is tested before the cast;
                // otherwise a huge number could wrap to a valid client number.
                if(errno || n < INT_MIN || n > INT_MAX) return -1;
                int cn = int(n);
                return cn == localgameplayer->clientnum || playersbynum.inrange(cn) ? cn : -1;
            }
        }
        // The exact pass covers the whole list before case is ignored: with "Bob" listed before
        // "bob", typing "bob" still finds the second.
        for(const gameplayer *d : playerlist)
            if(!strcmp(arg, d->name)) return d->clientnum;
        for(const gameplayer *d : playerlist)
            if(!strcasecmp(arg, d->name)) return d->clientnum;
        return -1;
    }

    bool localspectator() { return localgameplayer && localgameplayer->state == statespectator; }

    namespace
    {
        const char *mastermodename(int mode)
        {
            static const char *const names[] = {"auth", "open", "veto", "locked", "private", "password"};
            // The names start at mode -1, so the index is shifted by one: -1 gives "auth", 0 gives
            // "open" and 4 gives "password". Other values give an empty text.
            return mode >= -1 && mode <= 4 ? names[mode + 1] : "";
        }

        void listclients(int self, int bots)
        {
            growarray<char> out;
            // The space goes in front of each number but the first, so the list never ends in one.
            auto append = [&out](int cn) {
                if(out.length) out.add(' ');
                char num[16];
                snprintf(num, sizeof(num), "%d", cn);
                for(const char *c = num; *c; c++) out.add(*c);
            };
            if(self > 0 && isconnected()) append(localgameplayer->clientnum);
            for(const gameplayer *d : playersbynum)
                if(d && (bots || !d->bottype)) append(d->clientnum);
            // The terminator is added even when no number was, so the result is then an empty
            // string.
            out.add('\0');
            returncopy(out.buf);
        }
    }
}

ICOMMAND(getclientnum, "s", (char *arg),
         returnint(arg[0] ? game::parseplayer(arg) : game::localgameplayer ? game::localgameplayer->clientnum : -1));
ICOMMAND(getclientname, "i", (int *cn), {
    const gameplayer *d = game::playerbynum(*cn);
    returncopy(d ? d->name : "");
});
ICOMMAND(getclientteam, "i", (int *cn), {
    const gameplayer *d = game::playerbynum(*cn);
    returncopy(d ? d->team : "");
});
ICOMMAND(getclientmodel, "i", (int *cn), {
    const gameplayer *d = game::playerbynum(*cn);
    returnint(d ? d->playermodelindex : -1);
});
// Team 0 stands for a mode without teams, 1 for the local player's team and 2 for another one. An
// unknown client number gets the same icon as a spectator.
ICOMMAND(getclienticon, "i", (int *cn), {
    const gameplayer *d = game::playerbynum(*cn);
    if(!d || d->state == statespectator)
    {
        returncopy("spectator");
        return;
    }
    int team = !m_teammode(game::activemode) ? 0 : strcmp(d->team, game::localgameplayer->team) ? 2 : 1;
    returncopy(game::playermodelicon(*d, team));
});
ICOMMAND(isspectator, "i", (int *cn), {
    const gameplayer *d = game::playerbynum(*cn);
    returnint(d && d->state == statespectator ? 1 : 0);
});
// Bots are the only kind besides humans, so any other type asks about them.
ICOMMAND(isai, "ii", (int *cn, int *type), {
    const gameplayer *d = game::playerbynum(*cn);
    int want = *type == 1 ? *type : 1;
    returnint(d && d->bottype == want ? 1 : 0);
});
// The privilege queries are thresholds, not exact matches: privilege 2 answers 1 to ismaster and
// isauth, but 0 to isadmin.
ICOMMAND(ismaster, "i", (int *cn), {
    const gameplayer *d = game::playerbynum(*cn);
    returnint(d && d->privilege >= 1 ? 1 : 0);
});
ICOMMAND(isauth, "i", (int *cn), {
    const gameplayer *d = game::playerbynum(*cn);
    returnint(d && d->privilege >= 2 ? 1 : 0);
});
ICOMMAND(isadmin, "i", (int *cn), {
    const gameplayer *d = game::playerbynum(*cn);
    returnint(d && d->privilege >= 3 ? 1 : 0);
});
ICOMMAND(mastermodename, "i", (int *mode), returncopy(game::mastermodename(*mode)));
ICOMMAND(getmastermode, "", (), returnint(game::curmastermode));
// A missing argument ("b") is INT_MIN: no self, but bots.
ICOMMAND(listclients, "bb", (int *self, int *bots), game::listclients(*self, *bots));
