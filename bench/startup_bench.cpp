// Start-up time of the program binary: from the process start to the log line
// "init: mainloop", read live from a pipe given as the log file. The first
// start runs the defaults and writes "restore.cfg"; a later start runs the
// saved "config.cfg". The program quits right away ("-xquit"); the counter
// exit_ms is the median time from that line to the process's end (the
// configuration written, everything released). Needs a display (run under xvfb-run) and the program
// built beside the benchmarks (build/<kind>/glimmerhavn).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchprogram.h"

namespace
{
    using namespace benchprogram;

    // Starts the program with the home folder and returns the seconds until
    // it logged "init: mainloop" (negative on a failure); the program then
    // quits and is waited for, and `tail` gets the seconds from that line to
    // its end.
    double timestart(const std::string &home, double &tail)
    {
        std::vector<std::string> args = { programpath(), "-q" + home, "-t0", "-w1024", "-h768", "-xquit" };
        loggedrun run = runlogged(args, home + "log.pipe", { "init: mainloop" }, false);
        double seconds = run.at[0];
        tail = run.end - seconds;
        if(!run.ok) return -1;
        return seconds;
    }

    std::string freshhome(const char *name)
    {
        std::string home = "/tmp/startupbench_" + std::string(name) + "_" + std::to_string(getpid()) + "/";
        std::string cmd = "rm -rf '" + home + "' && mkdir -p '" + home + "'";
        return system(cmd.c_str()) ? "" : home;
    }

    void removehome(const std::string &home)
    {
        if(!home.empty()) (void)system(("rm -rf '" + home + "'").c_str());
    }

    double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    bool ready(benchmark::State &state)
    {
        if(!getenv("DISPLAY")) { state.SkipWithError("no display: run under xvfb-run"); return false; }
        if(access(programpath().c_str(), X_OK)) { state.SkipWithError("program not built"); return false; }
        return true;
    }

    // A fresh home folder every time: the defaults run and are saved.
    void BM_firststart(benchmark::State &state)
    {
        if(!ready(state)) return;
        std::vector<double> tails;
        for(auto _ : state)
        {
            std::string home = freshhome("first");
            double tail = 0, s = timestart(home, tail);
            removehome(home);
            if(s < 0) { state.SkipWithError("the program did not start and quit cleanly"); return; }
            state.SetIterationTime(s);
            tails.push_back(tail);
        }
        state.counters["exit_ms"] = 1000 * median(tails);
    }
    BENCHMARK(BM_firststart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

    // The same home folder again: "init.cfg" and "config.cfg" from the last run.
    void BM_laterstart(benchmark::State &state)
    {
        if(!ready(state)) return;
        std::string home = freshhome("later");
        double tail = 0;
        if(timestart(home, tail) < 0) { removehome(home); state.SkipWithError("the program did not start and quit cleanly"); return; }
        std::vector<double> tails;
        for(auto _ : state)
        {
            double s = timestart(home, tail);
            if(s < 0) { state.SkipWithError("the program did not start and quit cleanly"); break; }
            state.SetIterationTime(s);
            tails.push_back(tail);
        }
        removehome(home);
        if(!tails.empty()) state.counters["exit_ms"] = 1000 * median(tails);
    }
    BENCHMARK(BM_laterstart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
}
