// genmap: builds the shipped maps with the world model's own operations and
// saves them with the map writer, without a window or GL.
//
//   genmap [-qHOME] [-kFOLDER]... [NAME]...
//
// Writes "packages/base/NAME.ogz" and "NAME.cfg" under the home folder (the
// working folder without -q) for each named map, or for every map when none
// is named. -k adds a package folder: the one holding "data/" when the
// working folder does not. The same program gives the same bytes on every
// run. The exit status is 1 when a map cannot be built or written, 2 for a
// usage error or an unknown map.
#include <cstdio>
#include <cstring>

#include "mapbuilder.h"
#include "maps.h"
#include "net/serverlog.h"
#include "script/script.h"
#include "shared/files.h"
#include "world/world.h"

namespace {

int usage()
{
    fprintf(stderr, "usage: genmap [-qHOME] [-kFOLDER]... [NAME]...\nmaps:");
    for(int i = 0; i < genmap::nummaps; i++) fprintf(stderr, " %s", genmap::maps[i].name);
    fprintf(stderr, "\n");
    return 2;
}

const genmap::mapdef *findmap(const char *name)
{
    for(int i = 0; i < genmap::nummaps; i++) if(!strcmp(genmap::maps[i].name, name)) return &genmap::maps[i];
    return nullptr;
}

bool makemap(const genmap::mapdef &m)
{
    if(!m.build())
    {
        fprintf(stderr, "genmap: could not build %s\n", m.name);
        return false;
    }
    return genmap::savemap(m.name, m.cfg);
}

} // namespace

int main(int argc, char **argv)
{
    initargidents();
    // Console lines (the map writer's reports) are printed as they come.
    logtostdout();

    int i = 1;
    for(; i < argc && argv[i][0] == '-'; i++)
    {
        const char *arg = argv[i];
        switch(arg[1])
        {
            case 'q':
                if(!assignhomefolder(arg + 2))
                {
                    fprintf(stderr, "genmap: cannot use home folder %s\n", arg + 2);
                    return 2;
                }
                break;
            case 'k': registerpackagefolder(arg + 2); break;
            default: return usage();
        }
    }
    for(int k = i; k < argc; k++) if(!findmap(argv[k])) return usage();
    // Without -q the maps go to the working folder's packages/base/.
    if(!homefolder() || !homefolder()[0])
    {
        if(!assignhomefolder("."))
        {
            fprintf(stderr, "genmap: cannot write to the working folder\n");
            return 1;
        }
    }
    // A regenerated map replaces the old one outright: no backups.
    setvar("savebak", 0);

    int status = 0;
    if(i == argc)
    {
        for(int k = 0; k < genmap::nummaps; k++) if(!makemap(genmap::maps[k])) status = 1;
    }
    else
    {
        for(; i < argc; i++) if(!makemap(*findmap(argv[i]))) status = 1;
    }
    clearmapstate();
    fflush(stdout);
    closeserverlog();
    return status;
}
