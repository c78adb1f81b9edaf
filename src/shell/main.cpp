// Program entry: everything else lives in the library, behind the shell.
#include "shell/startup.h"

int main(int argc, char **argv)
{
    return shellmain(argc, argv);
}
