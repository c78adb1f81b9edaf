// File-channel packets from a server, as the game client stores them: maps
// sent in cooperative editing (written to a file, then loaded as a map) and
// demos the session asked for (written to a file). The client is welcomed
// and has asked for a demo; the first byte's bit 0 puts it in cooperative
// editing, else in a mode where sent maps are refused. The rest is the
// packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzzinit.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "net/messages.h"
#include "shared/packing.h"

namespace
{
    int findmode(bool edit)
    {
        for(int m = firstgamemode; m <= lastgamemode; m++)
            if(m_edit(m) == edit) return m;
        abort();
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start(fuzz::withworld | fuzz::withplayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!size) return 0;
    uchar welcome = msgwelcome;
    bytebuf w(&welcome, 1);
    game::handlemessages(-1, nullptr, w);
    game::activemode = findmode(data[0] & 1);
    runscript("getdemo 1");
    std::vector<uchar> packet(data + 1, data + size);
    bytebuf p(packet.data(), int(packet.size()));
    game::receivepacket(channelfiles, p);
    if(p.position > p.size) abort();
    game::resetonleave(true);
    fuzz::emptyhome();
    return 0;
}
