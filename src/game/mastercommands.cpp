// Requests for privileges, master modes, teams, spectators, kicks and bans,
// and authentication with a key. The client only asks; the server decides
// and announces the outcome. Nothing is sent while the client is not in a
// game (the message builder refuses).
#include <cctype>
#include <cstring>

#include "game/authkeys.h"
#include "game/clientqueries.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/session.h"
#include "net/joining.h"
#include "net/messages.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shared/strings.h"

namespace game
{
    namespace
    {
        // Gives -1 while there is no local player, the same value the commands below treat as "no
        // such player".
        int ownnumber() { return localgameplayer ? localgameplayer->clientnum : -1; }

        // The player a text names; the own number for an empty text.
        int targetof(const char *player) { return player[0] ? parseplayer(player) : ownnumber(); }

        // Looks the domain up among the client's keys and gives up silently when none matches.
        // Only the domain and the key's name go out here, not the key itself.
        void tryauth(const char *domain)
        {
            authkey *k = findauthkey(domain);
            if(!k) return;
            // The lower bound of 1 keeps the stamp above 0 even when `gamemillis` is still 0.
            k->lastauth = maximum(gamemillis, 1);
            composemessage(msgauthtry, "rss", k->domain, k->name);
        }

        // The player goes through `parseplayer` directly, not `targetof`, so an empty text does
        // not fall back to the own number. A missing key, an unknown player or oneself ends the
        // request before the key is stamped.
        void authkick(const char *domain, const char *player, const char *reason)
        {
            authkey *k = findauthkey(domain);
            int cn = parseplayer(player);
            if(!k || cn < 0 || cn == ownnumber()) return;
            k->lastauth = maximum(gamemillis, 1);
            composemessage(msgauthkick, "rssis", k->domain, k->name, cn, reason);
        }

        // One digit is sent as a number with an empty hash, so "0" gives v = 0 and "1" gives v =
        // 1. Longer or non-digit values, such as "12" or "x", are passwords: they are hashed and
        // sent with v = 1.
        void setmaster(const char *value, const char *player)
        {
            if(!value[0]) return;
            int cn = targetof(player);
            // Stops when a player was named but not found; otherwise the request would carry -1 as
            // its target.
            if(player[0] && cn < 0) return;
            char hash[260] = "";
            int v;
            if(!value[1] && isdigit(uchar(value[0]))) v = value[0] - '0';
            else
            {
                // A password is only ever sent for oneself, and only hashed.
                if(cn != ownnumber()) return;
                char digest[49];
                // The client number and `sessionid` go into the digest along with the password, so
                // a digest belongs to one number and session and cannot be computed beforehand.
                server::passwordhash(ownnumber(), sessionid, value, digest);
                copybounded(hash, digest, sizeof(hash));
                v = 1;
            }
            composemessage(msgsetmaster, "riis", cn, v, hash);
        }
        COMMAND(setmaster, "ss");

        // Returns to the script the digest `setmaster` would send for the same password; nothing
        // goes to the server. Without an own number there is nothing to hash with, so no result is
        // set.
        void hashpwd(const char *password)
        {
            if(ownnumber() < 0) return;
            char digest[49];
            server::passwordhash(ownnumber(), sessionid, password, digest);
            returncopy(digest);
        }
        COMMAND(hashpwd, "s");

        void spectator(int *value, const char *player)
        {
            // An empty player means oneself, unlike in `setteam` and `kick`, which need a player
            // to be named.
            int cn = targetof(player);
            if(cn >= 0) composemessage(msgspectator, "rii", cn, *value);
        }
        COMMAND(spectator, "is");

        ICOMMAND(mastermode, "i", (int *mode), composemessage(msgmastermode, "ri", *mode));

        void setteam(const char *player, const char *team)
        {
            int cn = parseplayer(player);
            if(cn >= 0) composemessage(msgsetteam, "ris", cn, team);
        }
        COMMAND(setteam, "ss");

        void kick(const char *player, const char *reason)
        {
            int cn = parseplayer(player);
            // The own number is refused here, so a kick cannot be aimed at oneself.
            if(cn >= 0 && cn != ownnumber()) composemessage(msgkick, "ris", cn, reason);
        }
        COMMAND(kick, "ss");

        ICOMMAND(clearbans, "", (), composemessage(msgclearbans, "r"));
        ICOMMAND(auth, "s", (const char *domain), tryauth(domain));
        // Does nothing while `servauth` is empty, where `auth` would pass an empty domain on to
        // the key lookup.
        ICOMMAND(sauth, "", (), if(servauth[0]) tryauth(servauth));
        ICOMMAND(dauth, "s", (const char *domain), if(domain[0]) tryauth(domain));
        ICOMMAND(getservauth, "", (), returncopy(servauth));
        ICOMMAND(authkick, "ss", (const char *player, const char *reason), authkick("", player, reason));
        ICOMMAND(sauthkick, "ss", (const char *player, const char *reason),
                 if(servauth[0]) authkick(servauth, player, reason));
        ICOMMAND(dauthkick, "sss", (const char *domain, const char *player, const char *reason),
                 if(domain[0]) authkick(domain, player, reason));
    }
}
