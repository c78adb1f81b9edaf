// Program entry: everything else lives in the library, behind the shell.
#include "platform/platform.h"
#include "shell/startup.h"

int main(int argc, char **argv)
{
    // Its own path lets the program find the content of its checkout from
    // any working folder.
    std::string self = platform::executablepath();
    return shellmain(argc, argv, self.c_str());
}
