// Script engine speed set side by side with Lua 5.4 in the same run (when the
// "lua5.4" program is installed), each written the way a script writes it:
// an alias called from the `loop` builtin against a Lua function called from a
// for loop, and `x = (+ $x 1)` in a `loop` against Lua incrementing a global.
// The ratio rows run the two sides in alternating rounds, each timed in
// processor seconds, and report the median of the per-round ratios (script
// time over Lua time), which holds on a loaded machine where the absolute
// times do not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/script.h"

namespace
{
    // The same work on both sides, as many times.
    const int aliascalls = 1000000, increments = 3000000;
    const char *aliasdefinition = "benchf = [result $arg1]";
    const char *aliasloop = "loop i 1000000 [benchf 1 2]";
    const char *incrementloop = "benchx = 0; loop i 3000000 [benchx = (+ $benchx 1)]";
    const char *luaaliasloop = "function f(a, b) return a end local t=os.clock() for i=1,1000000 do f(1, 2) end io.write(os.clock()-t)";
    const char *luaincrementloop = "x=0 local t=os.clock() for i=1,3000000 do x=x+1 end io.write(os.clock()-t)";

    void setup()
    {
        initargidents();
        runscript(aliasdefinition);
    }

    bool haslua() { return !system("command -v lua5.4 > /dev/null 2>&1"); }

    // Runs the Lua chunk, whose loop times itself inside Lua; its seconds,
    // negative when Lua gave none.
    double runlua(const char *chunk)
    {
        std::string cmd = std::string("lua5.4 -e \"") + chunk + "\"";
        FILE *p = popen(cmd.c_str(), "r");
        double seconds = -1;
        if(!p || fscanf(p, "%lf", &seconds) != 1) seconds = -1;
        if(p) pclose(p);
        return seconds;
    }

    // Runs compiled script code once; its processor seconds, measured as
    // Lua's os.clock measures its side.
    double runtimed(codeword *code)
    {
        std::clock_t start = std::clock();
        scriptvalue r;
        runcode(code + 1, r);
        freevalue(r);
        return double(std::clock() - start) / CLOCKS_PER_SEC;
    }

    void runscriptside(benchmark::State &state, const char *text, int items)
    {
        setup();
        codeword *code = compilecode(text);
        for(auto _ : state) runtimed(code);
        releasecode(code);
        state.SetItemsProcessed(state.iterations() * items);
    }

    void runluaside(benchmark::State &state, const char *chunk, int items)
    {
        if(!haslua())
        {
            state.SkipWithError("lua5.4 is not installed");
            return;
        }
        for(auto _ : state)
        {
            double seconds = runlua(chunk);
            if(seconds < 0)
            {
                state.SkipWithError("lua5.4 gave no time");
                return;
            }
            state.SetIterationTime(seconds);
        }
        state.SetItemsProcessed(state.iterations() * items);
    }

    double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    // One benchmark iteration is a round: the script, then Lua. Counters: the
    // median ratio and the median nanoseconds per item of each side.
    void runratio(benchmark::State &state, const char *text, const char *chunk, int items)
    {
        if(!haslua())
        {
            state.SkipWithError("lua5.4 is not installed");
            return;
        }
        setup();
        codeword *code = compilecode(text);
        std::vector<double> ratios, ours, theirs;
        for(auto _ : state)
        {
            double s = runtimed(code), l = runlua(chunk);
            if(l <= 0)
            {
                state.SkipWithError("lua5.4 gave no time");
                break;
            }
            ratios.push_back(s / l);
            ours.push_back(1e9 * s / items);
            theirs.push_back(1e9 * l / items);
        }
        releasecode(code);
        if(ratios.empty()) return;
        state.counters["ratio"] = median(ratios);
        state.counters["script_ns"] = median(ours);
        state.counters["lua_ns"] = median(theirs);
    }
}

// One call of an alias with two arguments whose body gives back the first,
// made by the `loop` builtin: 10^6 calls a run.
static void aliascall(benchmark::State &state) { runscriptside(state, aliasloop, aliascalls); }
BENCHMARK(aliascall)->Unit(benchmark::kMillisecond);

// The same calls in Lua: a global function of two arguments returning the
// first, called from a for loop.
static void aliascalllua(benchmark::State &state) { runluaside(state, luaaliasloop, aliascalls); }
BENCHMARK(aliascalllua)->UseManualTime()->Unit(benchmark::kMillisecond);

// 3,000,000 increments of one alias through `+`, one per `loop` iteration.
static void incrementsscript(benchmark::State &state) { runscriptside(state, incrementloop, increments); }
BENCHMARK(incrementsscript)->Unit(benchmark::kMillisecond);

// The same 3,000,000 increments of a global in Lua 5.4, timed inside Lua.
static void incrementslua(benchmark::State &state) { runluaside(state, luaincrementloop, increments); }
BENCHMARK(incrementslua)->UseManualTime()->Unit(benchmark::kMillisecond);

// Goals: alias calls at most 2.5 times Lua's time, increments at most 1.5.
static void aliascallratio(benchmark::State &state) { runratio(state, aliasloop, luaaliasloop, aliascalls); }
BENCHMARK(aliascallratio)->Iterations(15)->Unit(benchmark::kMillisecond);

static void incrementsratio(benchmark::State &state) { runratio(state, incrementloop, luaincrementloop, increments); }
BENCHMARK(incrementsratio)->Iterations(15)->Unit(benchmark::kMillisecond);
