// pending: the effects subsystem owns the material table with descriptions
// and surface data; this weak placeholder knows only the names.
#include "effects/materials_pending.h"

#include <cstring>

__attribute__((weak)) int findmaterial(const char *name)
{
    static const struct { const char *name; int value; } materials[] = {
        {"air", 0},
        {"water", 4}, {"water1", 4}, {"water2", 5}, {"water3", 6}, {"water4", 7},
        {"lava", 8}, {"lava1", 8}, {"lava2", 9}, {"lava3", 10}, {"lava4", 11},
        {"glass", 12}, {"glass1", 12}, {"glass2", 13}, {"glass3", 14}, {"glass4", 15},
        {"noclip", 32}, {"clip", 64}, {"gameclip", 96}, {"death", 256}, {"alpha", 1024},
    };
    for(const auto &m : materials) if(!strcmp(name, m.name)) return m.value;
    return -1;
}
