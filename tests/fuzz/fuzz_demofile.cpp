// Demo files as the demo mode plays them: the input after its first byte is
// the demo's content, which the harness compresses into "fuzz.dmo" and plays
// to one joined local client; the first byte sets the playback's step,
// 2^(byte mod 21) ms, for at most 64 steps. The records go to the game
// client's own message handling, as in a watched demo: a local client with
// a world, welcomed afresh for each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <enet/enet.h>

#include "fuzzinit.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "net/demos.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "shared/stream.h"
#include "shared/strings.h"
#include "shell/clock.h"

namespace
{
    netclientslot *slot = nullptr;

    void freeslot()
    {
        server::servplayers.setlength(0);
        if(slot) freeclientslot(*slot);
        slot = nullptr;
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start(fuzz::withworld | fuzz::withplayer);
    atexit(freeslot);
    slot = addclientslot(slotlocal);
    if(!slot) abort();
    server::servplayer *ci = slot->record;
    ci->clientnumber = ci->hostnumber = slot->number;
    ci->islocal = true;
    ci->joined = true;
    server::servplayers.add(ci);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size < 1) return 0;
    stream *f = opengzstream("fuzz.dmo", "wb");
    if(!f) abort();
    if(size > 1 && f->write(data + 1, size - 1) != size - 1) abort();
    if(!f->close()) abort();
    delete f;

    server::gamemode = -1;
    copybounded(server::mapname, "fuzz", sizeof(server::mapname));
    server::startdemoplayback();
    framestep = 1 << (data[0] % 21);
    for(int i = 0; i < 64 && server::demoplaying(); i++) server::demoplaybackstep();
    server::stopdemoplayback();
    game::resetonleave(true);
    fuzz::emptyhome();
    return 0;
}
