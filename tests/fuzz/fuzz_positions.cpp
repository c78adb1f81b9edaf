// Channel-0 packets from a server: position records, the relayed teleport and
// jump-pad notices and demo prefixes, read into a few remote players (of
// which the input's first byte picks the life sequences) over an empty world.
// The reader must stay within the packet and leave every position finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzzinit.h"
#include "game/players.h"
#include "game/positions.h"
#include "shared/packing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start(fuzz::withworld);
    game::createlocalplayer();
    game::localgameplayer->clientnum = 0;
    for(int cn = 1; cn < 8; cn++) game::clientslot(cn);
    atexit([] { game::clearclients(false); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!size) return 0;
    for(int cn = 1; cn < 8; cn++)
    {
        gameplayer *d = game::playerbynum(cn);
        d->lifesequence = (data[0] >> (cn % 4)) & 1 ? cn : -1;
        d->state = statealive;
        d->smoothmillis = cn & 1 ? -1 : 0;
    }
    std::vector<uchar> packet(data + 1, data + size);
    bytebuf p(packet.data(), int(packet.size()));
    game::handlepositions(p);
    if(p.position > p.size + 8) abort();
    for(gameplayer *d : game::playerlist)
        if(!std::isfinite(d->pos.x) || !std::isfinite(d->pos.y) || !std::isfinite(d->pos.z) || !std::isfinite(d->vel.x) ||
           !std::isfinite(d->fallvel.z))
            abort();
    return 0;
}
