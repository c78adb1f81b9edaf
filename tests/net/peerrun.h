// A peer of tests/net/hostpeers.py (Debian's python3-enet) run beside the
// test program, which services its own side of the connection meanwhile.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testfiles.h"

// One count for every test file of the program, so that no two runs share an
// output file.
inline int peerruns = 0;

namespace
{
    // A peer command of tests/net/hostpeers.py (or another peer script there)
    // running while the test services the server; its output lines once it
    // ended.
    struct peerrun
    {
        pid_t pid = -1;
        std::string outpath;

        void start(const std::string &args, const std::string &script = "hostpeers.py")
        {
            outpath = testing::TempDir() + "hostpeer" + std::to_string(getpid()) + "_" + std::to_string(peerruns++) + ".txt";
            // A file left from an earlier program with this number must not
            // be read before the peer's shell truncates it.
            remove(outpath.c_str());
            std::string cmd = "cd '" GLIMMERHAVN_SOURCE "/tests/net' && PYTHONDONTWRITEBYTECODE=1 exec /usr/bin/python3 " + script + " " +
                              args + " >'" + outpath + "' 2>&1";
            pid = fork();
            if(pid == 0)
            {
                execl("/bin/sh", "sh", "-c", cmd.c_str(), (char *)nullptr);
                _exit(127);
            }
        }

        bool running()
        {
            if(pid <= 0) return false;
            int status;
            if(waitpid(pid, &status, WNOHANG) == pid) pid = -1;
            return pid > 0;
        }

        std::vector<std::string> lines() const
        {
            std::vector<std::string> out;
            std::istringstream in(readfile(outpath));
            for(std::string l; std::getline(in, l);) out.push_back(l);
            return out;
        }

        ~peerrun()
        {
            if(pid > 0)
            {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    };
}
