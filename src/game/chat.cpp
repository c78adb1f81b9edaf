// The name, team and chat commands and the ignore list.
#include "game/chat.h"

#include "game/clientqueries.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/session.h"
#include "net/messages.h"
#include "script/script.h"
#include "shared/charset.h"
#include "shared/strings.h"
#include "ui/console.h"

namespace game
{
    VARP(teamcolorchat, 0, 1, 1);

    const char *chatname(dynent *d)
    {
        if(!d) return "unnamed";
        gameplayer *p = static_cast<gameplayer *>(d);
        return teamcolorchat ? teamcolorname(p) : colorname(p);
    }

    // The notice depends on the player still being known, the removal does not, so the number of
    // somebody who has left can be cleared too.
    void unignore(int cn)
    {
        if(!isignored(cn)) return;
        if(gameplayer *d = playerbynum(cn)) coninfo("stopped ignoring %s", d->name);
        ignorelist.removevalue(cn);
    }

    namespace
    {
        enum { maxnamelength = 15, maxteamlength = 4 };

        // Printable characters only: no blanks, no colour codes.
        void filtername(char *dst, const char *src, size_t len) { sanitizetext(dst, src, false, false, len); }

        // The name changes here at once and is then queued. The fallback has to come before the
        // message so that the others do not receive an empty name.
        void setname(const char *text)
        {
            gameplayer *d = localgameplayer;
            filtername(d->name, text, maxnamelength);
            if(!d->name[0]) copybounded(d->name, "unnamed");
            composemessage(msgswitchname, "rs", d->name);
        }

        void setteam(const char *text)
        {
            gameplayer *d = localgameplayer;
            // Once the server has given a number it decides the team and
            // announces it; until then the choice is kept for the intro.
            if(d->clientnum >= 0) composemessage(msgswitchteam, "rs", text);
            else filtername(d->team, text, maxteamlength);
        }

        // The line others will see: other white space becomes blanks,
        // colour codes go.
        void chatline(char *dst, const char *text) { sanitizetext(dst, text, true, true, messagebufsize - 1); }

        // The same filtered line is shown locally and queued, so the user sees the text as it is
        // sent.
        void say(const char *text)
        {
            char line[messagebufsize];
            chatline(line, text);
            conprintf(conmsgchat, "%s:\f0 %s", chatname(localgameplayer), line);
            composemessage(msgtext, "rcs", localgameplayer, line);
        }

        void sayteam(const char *text)
        {
            char line[messagebufsize];
            chatline(line, text);
            conprintf(conmsgteamchat, "\fs\f8[team]\fr %s: \f8%s", chatname(localgameplayer), line);
            composemessage(msgteamtext, "rcs", localgameplayer, line);
        }

        // An unknown player and the local player are both refused. The notice repeats for someone
        // already ignored, but the number is not added twice.
        void ignore(const char *arg)
        {
            int cn = parseplayer(arg);
            gameplayer *d = playerbynum(cn);
            if(!d || d == localgameplayer) return;
            coninfo("ignoring %s", d->name);
            if(!isignored(cn)) ignorelist.add(cn);
        }
    }
}

// The argument count separates three uses: above 0 sets the name, exactly 0 prints it to the
// console, and a negative count returns it as a value to the script.
ICOMMAND(name, "sN", (char *text, int *numargs), {
    if(!game::localgameplayer) return;
    if(*numargs > 0) game::setname(text);
    else if(!*numargs) coninfo("your name is: %s", game::colorname(game::localgameplayer));
    else returncopy(game::colorname(game::localgameplayer));
});
// Gives the bare stored name, whereas name used as a value gives the display form from colorname.
// Before the local player exists the result is empty.
ICOMMAND(getname, "", (), returncopy(game::localgameplayer ? game::localgameplayer->name : ""));
// Tells its three uses apart as the name command does, but returns the stored team without
// decoration.
ICOMMAND(team, "sN", (char *text, int *numargs), {
    if(!game::localgameplayer) return;
    if(*numargs > 0) game::setteam(text);
    else if(!*numargs) coninfo("your team is: %s", game::localgameplayer->team);
    else returncopy(game::localgameplayer->team);
});
ICOMMAND(getteam, "", (), returncopy(game::localgameplayer ? game::localgameplayer->team : ""));
ICOMMAND(say, "C", (char *text), game::say(text));
ICOMMAND(sayteam, "C", (char *text), game::sayteam(text));
ICOMMAND(ignore, "s", (char *arg), game::ignore(arg));
ICOMMAND(unignore, "s", (char *arg), game::unignore(game::parseplayer(arg)));
ICOMMAND(isignored, "s", (char *arg), returnint(game::isignored(game::parseplayer(arg)) ? 1 : 0));
