// The maps genmap builds, by name.
#pragma once

namespace genmap
{
    struct mapdef
    {
        const char *name;
        // Builds the map into the world; false when something it needs is
        // missing (a palette texture).
        bool (*build)();
        // The text of the map's configuration file.
        const char *cfg;
    };

    extern const mapdef maps[];
    extern const int nummaps;
}
