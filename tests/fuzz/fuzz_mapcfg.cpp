// Map and model settings files as they come with a downloaded map: the
// input is the file, run in map-settings mode (on its budget, with the
// commands that write files or mount archives refused) with the program's
// real commands, over an empty world and the standard library; then the map
// state is reset as the next map load resets it. The first byte's bit 0
// names the file as a model's settings instead of a map's; the rest is the
// file.
#include <cstddef>
#include <cstdint>

#include "fuzzinit.h"
#include "game/players.h"
#include "game/session.h"
#include "shell/sound.h"
#include "world/worldops.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start(fuzz::withworld | fuzz::withstdlib | fuzz::withplayer);
    // The sounds a settings file registers are the program's until exit.
    atexit(clearsound);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!size) return 0;
    const char *name = data[0] & 1 ? "packages/models/fuzz/obj.cfg" : "packages/base/fuzz.cfg";
    fuzz::writehomefile(name, data + 1, size - 1);
    identflags |= identoverridden;
    runscriptfile(name, false);
    identflags &= ~identoverridden;
    clearmapstate();
    fuzz::emptyhome();
    return 0;
}
