// Program entry: hands the command line to the application shell.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

int main(int argc, char **argv)
{
    // pending: the shell's start-up order (options, scripts, window, main loop)
    // replaces this once the script engine and the shell exist.
    bool dedicated = false;
    for(int i = 1; i < argc; i++) if(!strcmp(argv[i], "-d")) dedicated = true;
    printf("Vorn 2: Glimmerhavn (%s); home folder: %s\n", dedicated ? "dedicated server" : "client",
           platform::defaulthomefolder().c_str());
    printf("The engine is still being built: nothing to play yet.\n");
    return 0;
}
