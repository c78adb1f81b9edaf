// Where the benchmarks that start the program find it and the source tree.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

    // In a forked child: becomes the program with args (the first its path)
    // on SDL's dummy audio (and offscreen video when asked), its standard
    // output discarded.
    [[noreturn]] inline void execprogram(std::vector<std::string> &args, bool offscreen)
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if(offscreen) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if(!freopen("/dev/null", "w", stdout)) _exit(95);
        std::vector<char *> argv;
        for(std::string &a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(96);
    }

    // Starts the program with args (the first its path) on SDL's dummy audio
    // and offscreen video, its standard output discarded; the child's pid,
    // or -1 when it cannot be made.
    inline pid_t startprogram(std::vector<std::string> args)
    {
        pid_t pid = fork();
        if(!pid) execprogram(args, true);
        return pid;
    }

    // One run of the program, timed from its start.
    struct loggedrun
    {
        std::vector<double> at;   // seconds until each marker was logged, negative if never
        double end = -1;          // seconds until it exited
        bool ok = false;          // it exited with status 0
    };

    // Starts the program with args (the first its path) in the source tree on
    // SDL's dummy audio (and offscreen video when asked), its standard output
    // discarded and its log sent through a pipe made at `fifo`, and times the
    // first log line starting with each of `markers`.
    inline loggedrun runlogged(std::vector<std::string> args, const std::string &fifo, const std::vector<std::string> &markers,
                               bool offscreen)
    {
        loggedrun run;
        run.at.assign(markers.size(), -1);
        unlink(fifo.c_str());
        if(mkfifo(fifo.c_str(), 0600)) return run;
        args.push_back("-g" + fifo);
        std::string tree = sourcetree();
        auto begin = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if(pid < 0) return run;
        if(!pid)
        {
            if(chdir(tree.c_str())) _exit(97);
            execprogram(args, offscreen);
        }
        auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(); };
        // Read to the end, so the program never writes into a closed pipe.
        if(FILE *log = fopen(fifo.c_str(), "r"))
        {
            char line[1024];
            while(fgets(line, sizeof(line), log))
                for(size_t i = 0; i < markers.size(); i++)
                    if(run.at[i] < 0 && !strncmp(line, markers[i].c_str(), markers[i].size())) run.at[i] = since();
            fclose(log);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        run.end = since();
        run.ok = WIFEXITED(status) && !WEXITSTATUS(status);
        unlink(fifo.c_str());
        return run;
    }
}
