// Channel-1 packets from a server: the message handler with its nested
// blocks, on a welcomed client with a few remote players. Every stored name
// and team must come out filtered and cut, every selected gun must be one
// of the players' guns, and the reader must stay within the packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzinit.h"
#include "game/players.h"
#include "game/session.h"
#include "net/messages.h"
#include "shared/charset.h"
#include "shared/packing.h"

namespace
{
    bool filtered(const char *text, size_t len)
    {
        size_t n = strlen(text);
        if(n > len) return false;
        for(size_t i = 0; i < n; i++)
            if(!ischarprint(uchar(text[i]))) return false;
        return true;
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start(fuzz::withworld);
    game::createlocalplayer();
    atexit([] { game::resetonleave(true); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uchar welcome = msgwelcome;
    bytebuf w(&welcome, 1);
    game::handlemessages(-1, nullptr, w);
    game::localgameplayer->clientnum = 0;
    for(int cn = 1; cn < 4; cn++) game::clientslot(cn);
    std::vector<uchar> packet(data, data + size);
    bytebuf p(packet.data(), int(packet.size()));
    game::handlemessages(-1, nullptr, p);
    if(p.position > p.size + 8) abort();
    for(const gameplayer *d : game::playerlist)
    {
        if(!filtered(d->name, 15) || !filtered(d->team, 4)) abort();
        if(d->gunselect < 0 || d->gunselect >= numplayerguns || d->lastattackgun < 0 || d->lastattackgun >= numplayerguns)
            abort();
    }
    if(!filtered(game::servauth, 259)) abort();
    game::resetonleave(true);
    return 0;
}
