// pending: the chat commands ("say", "sayteam", the ignore list) replace this
// placeholder. Until then "say" sends the line and shows it as the others
// will see it.
#include "game/chat_pending.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "net/messages.h"
#include "script/script.h"
#include "shared/charset.h"
#include "ui/console.h"

ICOMMAND(say, "C", (char *text), {
    char line[game::messagebufsize];
    sanitizetext(line, text, true, true, sizeof(line) - 1);
    if(game::composemessage(msgtext, "rcs", game::localgameplayer, line))
        conprintf(conmsgchat, "%s:\f0 %s", game::chatname(game::localgameplayer), line);
});
