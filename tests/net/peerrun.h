// A peer of tests/net/hostpeers.py (Debian's python3-enet) run beside the
// test program, which services its own side of the connection meanwhile.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testfiles.h"

// One count for every test file of the program, so that no two runs share an
// output file.
inline int peerruns = 0;

// A port above 30000 for a test's server, varied by the salt; below the
// system's ephemeral ports where there is room, so that the many client
// sockets of other tests cannot take it before the server binds it.
inline int testport(unsigned salt)
{
    static int high = [] {
        int low = 0, top = 0;
        FILE *f = fopen("/proc/sys/net/ipv4/ip_local_port_range", "r");
        bool read = f && fscanf(f, "%d %d", &low, &top) == 2;
        if(f) fclose(f);
        return read && low - 30001 >= 1000 ? low - 4 : 59000;
    }();
    return 30001 + int((getpid() * 7919u + salt * 104729u + unsigned(rand())) % unsigned(high - 30001));
}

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

        // Starts `serve PORT SECONDS DROP` of hostpeers.py on a free port,
        // trying others when the chosen one is taken; the port, or 0 when
        // the peer never said it was ready.
        int startserver(const std::string &rest)
        {
            for(unsigned tries = 0; tries < 10; tries++)
            {
                int port = testport(tries);
                start("serve " + std::to_string(port) + " " + rest);
                auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while(std::chrono::steady_clock::now() < end && lines().empty() && running())
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::vector<std::string> said = lines();
                if(!said.empty() && said[0] == "ready") return port;
                while(running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return 0;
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
