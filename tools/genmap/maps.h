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

    // The shipped maps, built when genmap is given no names.
    extern const mapdef maps[];
    extern const int nummaps;
    // The test worlds of tests/data, built by -t or by name; saved with
    // their lists by `savetestworld`.
    extern const mapdef testworlds[];
    extern const int numtestworlds;
    bool savetestworld(const mapdef &m);
}
