// The map harnesses: the input becomes "packages/base/fuzz.ogz" in the home
// folder and goes through the client's load, the server's entity read and a
// save of what was loaded, as a downloaded map would.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzzinit.h"
#include "shared/stream.h"
#include "world/entities.h"
#include "world/mapfile.h"

namespace fuzz
{
    inline void loadmapinput()
    {
        if(readmapfile("fuzz")) writemapfile("fuzzsaved");
        copybounded(servmapname, "fuzz");
        readmapents();
        servmapentities.shrink(0);
    }
}
