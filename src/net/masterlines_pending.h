// The master server's lines as the game server takes them.
//
// pending: the game server's authentication and global bans replace this
// interim header and its placeholder; until then the lines are ignored.
#pragma once

namespace server
{
    // A master line the link does not handle itself ("succauth", "addgban",
    // ...): the line, the length of its first word and its arguments.
    void onmasterline(const char *line, int wordlength, const char *args);
}
