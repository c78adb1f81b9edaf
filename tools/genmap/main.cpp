// genmap: builds the shipped maps with the world model's own operations and
// saves them with the map writer, without a window or GL.
//
//   genmap [-qHOME] [-kFOLDER]... [-pPROGRAM] [-t] [NAME]...
//
// Writes "packages/base/NAME.ogz", "NAME.cfg" and the waypoint file
// "NAME.wpt" (walked on the saved map) under the home folder (the
// working folder without -q) for each named map, or for every shipped map
// when none is named; -t builds every test world instead (tests/data/, with
// their entity and sight lists). -k adds a package folder: the one holding "data/" when the
// working folder does not. The visibility sets of the shipped maps are baked
// by the game program (-p; "glimmerhavn" beside genmap by default), started
// offscreen. The same programs give the same bytes on every run. The exit
// status is 1 when a map cannot be built, baked or written, 2 for a usage
// error or an unknown map.
#include <cstdio>
#include <cstring>

#include "mapbuilder.h"
#include "maps.h"
#include "pvsbake.h"
#include "waypointwalk.h"
#include "models/model.h"
#include "net/serverlog.h"
#include "script/script.h"
#include "shared/files.h"
#include "world/world.h"

namespace {

int usage()
{
    fprintf(stderr, "usage: genmap [-qHOME] [-kFOLDER]... [-pPROGRAM] [-t] [NAME]...\nmaps:");
    for(int i = 0; i < genmap::nummaps; i++) fprintf(stderr, " %s", genmap::maps[i].name);
    fprintf(stderr, "\ntest worlds:");
    for(int i = 0; i < genmap::numtestworlds; i++) fprintf(stderr, " %s", genmap::testworlds[i].name);
    fprintf(stderr, "\n");
    return 2;
}

const genmap::mapdef *findmap(const char *name)
{
    for(int i = 0; i < genmap::nummaps; i++) if(!strcmp(genmap::maps[i].name, name)) return &genmap::maps[i];
    for(int i = 0; i < genmap::numtestworlds; i++)
        if(!strcmp(genmap::testworlds[i].name, name)) return &genmap::testworlds[i];
    return nullptr;
}

bool istestworld(const genmap::mapdef &m)
{
    return &m >= genmap::testworlds && &m < genmap::testworlds + genmap::numtestworlds;
}

bool makemap(const genmap::mapdef &m)
{
    if(!m.build())
    {
        fprintf(stderr, "genmap: could not build %s\n", m.name);
        return false;
    }
    if(istestworld(m)) return genmap::savetestworld(m);
    return genmap::savemap(m.name, m.cfg, true) && genmap::bakepvs(m.name) && genmap::walkwaypoints(m.name);
}

} // namespace

int main(int argc, char **argv)
{
    initargidents();
    // Console lines (the map writer's reports) are printed as they come.
    logtostdout();

    int i = 1;
    bool testworlds = false;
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
            case 'k':
                registerpackagefolder(arg + 2);
                genmap::addbakepackagefolder(arg + 2);
                break;
            case 'p': genmap::setbakeprogram(arg + 2); break;
            case 't': testworlds = true; break;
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
        const genmap::mapdef *all = testworlds ? genmap::testworlds : genmap::maps;
        int count = testworlds ? genmap::numtestworlds : genmap::nummaps;
        for(int k = 0; k < count; k++) if(!makemap(all[k])) status = 1;
    }
    else
    {
        for(; i < argc; i++) if(!makemap(*findmap(argv[i]))) status = 1;
    }
    clearmapstate();
    // The bake loads the maps' models (for their shadows): freed like the rest.
    clearmodels();
    fflush(stdout);
    closeserverlog();
    return status;
}
