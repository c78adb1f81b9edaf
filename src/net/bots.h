// The game server's bots: creating and removing them, handing each to one
// human client (its host, whose game client runs the bot's brain), balancing
// bots over the teams and announcing them with the bot-info message.
//
// A bot is an ordinary `servplayer` with the client number 128 + its slot.
// A bot whose host is -1 is an orphan; the next refresh deletes it. Main
// thread only, inside the message parser and the server frame.
#pragma once

#include "shared/containers.h"
#include "shared/strings.h"

namespace server
{
    struct servplayer;

    // Bot records by slot (client number - 128); a free slot is null.
    extern growarray<servplayer *> botslots;
    // Bots must be re-examined in the next server frame.
    extern bool botrefresh;
    // Whether bots are balanced over the teams.
    extern bool botbalance;
    // Most bots a master may have (script setting, 0..32).
    extern int serverbotlimit;

    // The bot in slot `index`, or null for a free slot or one beyond the list.
    servplayer *botbyindex(int index);
    // A client that may host bots: a joined human that plays, or is local,
    // or holds a privilege without having been reported for a modified map.
    bool mayhostbots(const servplayer *ci);
    // The eligible client other than `exclude` with the fewest bots (the
    // first on a tie), or null.
    servplayer *pickbothost(const servplayer *exclude);
    // Adds a bot (skill above 0: clamped to 1..101, else a random 51..100),
    // or hands an orphan to a host, while fewer than min(limit, 32) bots
    // are active (limit below 0: 32). False when full or no client can host.
    bool createbot(int skill, int limit);
    void deletebot(servplayer *bot);
    // Deletes the bot in the highest slot that has a host; false when none.
    bool removelastbot();
    void clearbots();
    // Moves a bot to a host, or orphans it without one.
    void setbothost(servplayer *bot, servplayer *host);
    // Hands the client's bots, last first, to other hosts (or to none).
    void shiftbotsof(servplayer *ci);
    // Balances the teams when asked, deletes orphans and announces the bots
    // marked for it.
    void refreshbots();

    // One team and how many play in it.
    struct teamsize
    {
        fixedstring team;
        int count;
    };
    // The teams of the clients that play, largest first (ties by name),
    // "good" and "evil" added with 0 while fewer than two are listed.
    void teamsizes(growarray<teamsize> &sizes);
    // Moves bots from the largest team to the smallest until they differ by
    // at most one.
    void balanceteams();
    // The bot check of a server frame while `botrefresh` is set.
    void checkbots();
}
