// The server's bot list as the client records look bots up, and the bot
// upkeep the frame step and map changes ask for.
//
// pending: the bot manager replaces this interim header and its placeholders;
// until then there are no bots.
#pragma once

namespace server
{
    struct servplayer;

    // The bot in slot `index` of the bot list (client number 128 + index), or
    // null for an empty slot or an index beyond the list.
    servplayer *botbyindex(int index);
    // Removes every bot.
    void clearbots();
    // Re-sends the bot records and brings the bot count and teams up to date.
    void refreshbots();
    // Moves a bot to another host client.
    void setbothost(servplayer *bot, int host);
    // Hands the client's bots, last first, to other hosts (or to none).
    void shiftbotsof(servplayer *ci);
    // Adds a bot of the skill while fewer than `limit` exist (-1: no limit).
    bool createbot(int skill, int limit);
    // Deletes the bot in the highest used slot; false when there is none.
    bool removelastbot();
    // Whether bots are balanced over the teams.
    extern bool botbalance;
}
