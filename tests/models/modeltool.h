// Running the model inspector from the model tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// Runs the inspector in a scratch folder of its own, without a display;
// returns what it printed and sets status to its exit status.
inline std::string runtool(const std::string &folder, const std::string &args, int &status)
{
    std::string cmd = "cd '" + folder + "' && env -u DISPLAY HOME='" + folder + "' " GLIMMERHAVN_MODELTOOL " -q'" +
                      folder + "' " + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    if(!p)
    {
        status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    int raw = pclose(p);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

