// The whole `map` command as a user waits for it: the program started on a
// map, timed until it has drawn its first frame of the map (read, geometry,
// t-joints, that frame), against the same start without a map, in
// alternating rounds on the offscreen video driver; the median of the
// per-round differences is the map's cost. The program's quit is left out
// (a large world takes the system a while to take back). Beside it, reading
// the same file in this process, and the first frame's own cost. Rows: the
// large generated map the map benchmarks share, and a shipped map. Needs
// the program built beside the benchmarks (build/<kind>/glimmerhavn).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/script.h"
#include "shared/files.h"
#include "world/world.h"

#include "largemap.h"

#include "benchprogram.h"

namespace
{
    using namespace benchprogram;

    double secondssince(std::chrono::steady_clock::time_point since)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }

    // A home folder holding the large map, and this process reading from the
    // source tree as the program does.
    std::string home;
    bool sethome()
    {
        if(!home.empty()) return true;
        if(chdir(sourcetree().c_str())) return false;
        initargidents();
        home = "/tmp/mapload_bench_" + std::to_string(getpid()) + "/";
        if(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str())) return false;
        assignhomefolder(home.c_str());
        atexit([] { (void)system(("rm -rf '" + home + "'").c_str()); });
        buildlargeworld();
        writemapfile("largemap");
        return true;
    }

    // Starts the program (on `map` when given) and lets it draw its first
    // frame and quit: the seconds until it had drawn that frame, negative on
    // a failure, and in `frame` the seconds that frame took. A map named on
    // the command line is loaded before the first frame's timers run, so
    // the first timer notes the map ready and the one it sets runs once a
    // frame has been drawn.
    double runprogram(const char *map, double &frame)
    {
        std::vector<std::string> args = { programpath(), "-q" + home, "-t0", "-w640", "-h480",
                                          "-xsleep 1 [echo mapready; sleep 1 [echo framedrawn; quit]]" };
        if(map) args.push_back(std::string("-l") + map);
        loggedrun run = runlogged(args, home + "log.pipe", { "mapready", "framedrawn" }, true);
        if(!run.ok || run.at[0] < 0 || run.at[1] < 0) return -1;
        frame = run.at[1] - run.at[0];
        return run.at[1];
    }

    double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    // Goal: the ratio counter (the map's cost over reading its file) at
    // most 4 on the large map.
    void loadmap(benchmark::State &state, const char *map)
    {
        if(access(programpath().c_str(), X_OK)) { state.SkipWithError("program not built"); return; }
        if(!sethome()) { state.SkipWithError("no home folder"); return; }
        std::vector<double> costs, reads, frames;
        for(auto _ : state)
        {
            double bareframe = 0, mapframe = 0;
            double bare = runprogram(nullptr, bareframe), withmap = runprogram(map, mapframe);
            auto start = std::chrono::steady_clock::now();
            bool read = readmapfile(map);
            double reading = secondssince(start);
            if(bare < 0 || withmap < 0) { state.SkipWithError(withmap < 0 ? "the program failed on the map" : "the program failed"); return; }
            if(!read) { state.SkipWithError("the map could not be read"); return; }
            costs.push_back(withmap - bare);
            reads.push_back(reading);
            frames.push_back(mapframe - bareframe);
            state.SetIterationTime(withmap - bare);
        }
        state.counters["map_ms"] = 1000 * median(costs);
        state.counters["read_ms"] = 1000 * median(reads);
        state.counters["ratio"] = median(costs) / median(reads);
        state.counters["frame_ms"] = 1000 * median(frames);
    }
}

static void maplarge(benchmark::State &state) { loadmap(state, "largemap"); }
BENCHMARK(maplarge)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

static void mapshipped(benchmark::State &state) { loadmap(state, "havnhall"); }
BENCHMARK(mapshipped)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
