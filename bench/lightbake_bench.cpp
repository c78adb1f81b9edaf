// A whole lightmap bake as a map maker waits for it: the program started on
// the big_open test world runs `calclight 1` with `lightthreads` 1, 2, 4 and
// 8; the bake's own wall time is read from its summary line and the
// program's peak memory from the kernel. Each row's counters hold the median
// seconds of its runs, the peak resident megabytes and the speed-up over the
// one-thread row (run first). Needs the program built beside the benchmarks
// (build/<kind>/glimmerhavn).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchprogram.h"

namespace
{
    using namespace benchprogram;

    double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    struct bakerun
    {
        double seconds = -1;
        long peakkb = 0;
    };

    // One program run baking with n workers: the summary's seconds (negative
    // on a failure) and the peak resident size.
    bakerun bake(int n)
    {
        bakerun r;
        std::string home = "/tmp/lightbake_bench_" + std::to_string(getpid()) + "/";
        if(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str())) return r;
        std::vector<std::string> args = {programpath(), "-q" + home, "-k" + sourcetree() + "/tests/data", "-g" + home + "log.txt",
                                         "-t0", "-w320", "-h240", "-lbig_open",
                                         "-xlightthreads " + std::to_string(n) + "; calclight 1; quit"};
        pid_t pid = startprogram(args);
        if(pid < 0) return r;
        int status = 0;
        rusage usage = {};
        wait4(pid, &status, 0, &usage);
        if(WIFEXITED(status) && !WEXITSTATUS(status))
        {
            std::ifstream f(home + "log.txt");
            std::stringstream text;
            text << f.rdbuf();
            std::string log = text.str();
            size_t at = log.find("generated ");
            size_t open = at == std::string::npos ? at : log.find('(', at);
            if(open != std::string::npos) r.seconds = atof(log.c_str() + open + 1);
            r.peakkb = usage.ru_maxrss;
        }
        (void)system(("rm -rf '" + home + "'").c_str());
        return r;
    }

    double oneworker = 0;

    void calclightbench(benchmark::State &state)
    {
        int n = int(state.range(0));
        if(access(programpath().c_str(), X_OK))
        {
            state.SkipWithError("program not built");
            return;
        }
        std::vector<double> times;
        long peak = 0;
        for(auto _ : state)
        {
            bakerun r = bake(n);
            if(r.seconds < 0)
            {
                state.SkipWithError("the bake failed");
                return;
            }
            times.push_back(r.seconds);
            peak = std::max(peak, r.peakkb);
            state.SetIterationTime(r.seconds);
        }
        double t = median(times);
        if(n == 1) oneworker = t;
        state.counters["bake_s"] = t;
        state.counters["peak_mb"] = double(peak) / 1024;
        if(oneworker > 0 && t > 0) state.counters["speedup"] = oneworker / t;
    }
}

// Goal: speedup at least 6 on the 8-thread row on a machine with 8 or more
// free cores.
BENCHMARK(calclightbench)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
