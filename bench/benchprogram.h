// Where the benchmarks that start the program find it and the source tree.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace benchprogram
{
    inline std::string folderof(const std::string &path)
    {
        size_t slash = path.rfind('/');
        return slash == std::string::npos ? "." : path.substr(0, slash);
    }

    // The program: GLIMMERHAVN_PROGRAM when set, else the one a folder above
    // the benchmark.
    inline std::string programpath()
    {
        if(const char *p = getenv("GLIMMERHAVN_PROGRAM")) return p;
        char self[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if(n <= 0) return "";
        self[n] = '\0';
        return folderof(folderof(self)) + "/glimmerhavn";
    }

    // The source tree, as this header's path was given to the compiler
    // (relative to the build folder the benchmarks run from).
    inline std::string sourcetree() { return folderof(folderof(__FILE__)); }

    // Starts the program with args (the first its path) on SDL's dummy audio
    // and offscreen video, its standard output discarded; the child's pid,
    // or -1 when it cannot be made.
    inline pid_t startprogram(std::vector<std::string> args)
    {
        pid_t pid = fork();
        if(pid)
            return pid;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if(!freopen("/dev/null", "w", stdout)) _exit(95);
        std::vector<char *> argv;
        for(std::string &a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(96);
    }
}
