// ghmodeltool: loads models with the game's own model code and reports what
// it read, without a window or GL.
//
//   ghmodeltool [-kFOLDER]... [-qHOME] [-o] info NAME...   the report of each model
//   ghmodeltool [options] idents                          every script identifier, one a line
//   ghmodeltool [options] exec FILE                       runs a script; console lines go to stdout
//
// -k adds a package folder (one holding packages/models/...), -q sets the
// home folder, -o runs scripts with the override flag, as map and model
// settings run. GL stays closed: textures are records without GL objects.
// The exit status is 1 when a model cannot be loaded or a script file cannot
// be read, 2 for a usage error.
#include <cstdio>
#include <cstring>

#include "gl/gl.h"
#include "gl/texture.h"
#include "models/models.h"
#include "modelinfo.h"
#include "nullgl.h"
#include "net/serverlog.h"
#include "script/script.h"
#include "shared/files.h"

namespace {

int usage()
{
    fprintf(stderr, "usage: ghmodeltool [-kFOLDER]... [-qHOME] [-o] info NAME... | idents | exec FILE\n");
    return 2;
}

// A file that exists but holds nothing is a script that does nothing.
bool emptyfile(const char *path)
{
    FILE *f = fopen(path, "rb");
    if(!f) return false;
    bool empty = fgetc(f) == EOF;
    fclose(f);
    return empty;
}

} // namespace

int main(int argc, char **argv)
{
    initargidents();
    // Every console line is printed as it comes.
    logtostdout();
    usenullgl();

    int i = 1;
    for(; i < argc && argv[i][0] == '-'; i++)
    {
        const char *arg = argv[i];
        switch(arg[1])
        {
            case 'k': registerpackagefolder(arg + 2); break;
            case 'q': assignhomefolder(arg + 2); break;
            case 'o': identflags |= identoverridden; break;
            default: return usage();
        }
    }
    if(i >= argc) return usage();
    const char *command = argv[i++];
    int status = 0;
    if(!strcmp(command, "idents") && i == argc)
    {
        for(const ident *id : identlist) printf("%s\n", id->name);
    }
    else if(!strcmp(command, "exec") && i + 1 == argc)
    {
        if(!runscriptfile(argv[i], false) && !emptyfile(argv[i]))
        {
            fprintf(stderr, "ghmodeltool: could not read %s\n", argv[i]);
            status = 1;
        }
    }
    else if(!strcmp(command, "info") && i < argc)
    {
        for(; i < argc; i++)
        {
            model *m = loadmodel(argv[i]);
            if(!m)
            {
                printf("could not load model: %s\n", argv[i]);
                fflush(stdout);
                status = 1;
                continue;
            }
            printf("model %s\n%s", argv[i], describemodel(m).c_str());
            fflush(stdout);
        }
    }
    else return usage();
    fflush(stdout);
    clearmodels();
    clearnullgltextures();
    closeserverlog();
    return status;
}
