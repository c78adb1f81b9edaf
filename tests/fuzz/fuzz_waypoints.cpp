// Waypoint files as they arrive: the input is the file's inflated contents,
// which the program's own gzip writer wraps; the reader runs over the empty
// world, then the graph it left is checked and queried.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzzinit.h"
#include "game/mapchange.h"
#include "game/players.h"
#include "game/waypoints.h"
#include "shared/stream.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start(fuzz::withworld);
    game::createlocalplayer();
    copybounded(game::curmapname, "fuzz");
    atexit([] { game::resetwaypoints(true); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    stream *f = opengzstream("packages/base/fuzz.wpt", "wb");
    if(!f) abort();
    f->write(data, size);
    if(!f->close()) abort();
    delete f;
    game::resetwaypoints(true);
    game::readwaypointfile(true, "fuzz");
    const growarray<waypoint> &list = game::waypointlist;
    if(list.length > maxwaypoints) abort();
    for(int i = 1; i < list.length; i++)
    {
        const waypoint &w = list[i];
        if(!std::isfinite(w.o.x) || !std::isfinite(w.o.y) || !std::isfinite(w.o.z) || w.removed()) abort();
        // Links fill from the front.
        for(int k = w.numlinks(); k < maxwaypointlinks; k++) if(w.links[k]) abort();
    }
    if(list.length > 2)
    {
        int a = game::closestwaypoint(list[1].o, 1e6f, false);
        if(!game::validwaypoint(a)) abort();
        growarray<int> route;
        game::routewaypoints(nullptr, 1, list.length - 1, route, 0);
        for(int n : route) if(!game::validwaypoint(n)) abort();
    }
    return 0;
}
