// Script engine speed set side by side with Lua 5.4 in the same run (when the
// "lua5.4" program is installed): an alias call against a Lua function call,
// and a loop of integer increments against Lua incrementing a global.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/script.h"

namespace
{
    // The loop and the addition the benchmark needs, in the library's style.
    ICOMMANDS("benchloop", benchloop, "rie", (ident *id, int *n, codeword *body), {
        if(id->kind != kindalias) return;
        savedvalue entry;
        for(int i = 0; i < *n; i++)
        {
            if(!i)
            {
                scriptvalue v;
                v.setint(0);
                pushaliasvalue(*id, v, entry);
            }
            else
            {
                id->val.i = i;
                id->valtype = valint;
            }
            scriptvalue r;
            runcode(body, r);
            freevalue(r);
        }
        if(*n > 0) popaliasvalue(*id);
    });
    ICOMMANDS("benchadd", benchadd, "ii", (int *a, int *b), returnint(*a + *b));

    const char *incrementloop = "benchx = 0; benchloop i 1000000 [benchx = (benchadd $benchx 1); benchx = (benchadd $benchx 1); benchx = (benchadd $benchx 1)]";

    void setup()
    {
        initargidents();
    }

    // Runs the Lua chunk with its loop timed inside Lua. Each benchmark
    // iteration is one run; its time is the loop's divided by `per`.
    void runlua(benchmark::State &state, const char *before, const char *loop, long long items, double per = 1)
    {
        if(system("command -v lua5.4 > /dev/null 2>&1"))
        {
            state.SkipWithError("lua5.4 is not installed");
            return;
        }
        std::string cmd = std::string("lua5.4 -e \"") + before + " local t=os.clock() " + loop + " io.write(os.clock()-t)\"";
        for(auto _ : state)
        {
            FILE *p = popen(cmd.c_str(), "r");
            double seconds = 0;
            if(!p || fscanf(p, "%lf", &seconds) != 1) state.SkipWithError("lua5.4 gave no time");
            if(p) pclose(p);
            state.SetIterationTime(seconds / per);
        }
        state.SetItemsProcessed(state.iterations() * items);
    }
}

// One call of an alias with two arguments whose body gives back the first.
static void aliascall(benchmark::State &state)
{
    setup();
    runscript("benchf = [result $arg1]");
    codeword *code = compilecode("benchf 1 2");
    for(auto _ : state)
    {
        scriptvalue r;
        runcode(code + 1, r);
        freevalue(r);
    }
    releasecode(code);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(aliascall);

// The same call in Lua: a global function of two arguments returning the
// first, called 10^7 times a run; the time shown is per call, as aliascall's.
static void aliascalllua(benchmark::State &state)
{
    runlua(state, "function f(a, b) return a end", "for i=1,10000000 do f(1, 2) end", 1, 1e7);
}
BENCHMARK(aliascalllua)->UseManualTime()->Iterations(5);

// 10^6 iterations of three increments: 3,000,000 increments of one alias.
static void incrementsscript(benchmark::State &state)
{
    setup();
    codeword *code = compilecode(incrementloop);
    for(auto _ : state)
    {
        scriptvalue r;
        runcode(code + 1, r);
        freevalue(r);
    }
    releasecode(code);
    state.SetItemsProcessed(state.iterations() * 3000000);
}
BENCHMARK(incrementsscript)->Unit(benchmark::kMillisecond);

// The same 3,000,000 increments of a global in Lua 5.4, timed inside Lua.
static void incrementslua(benchmark::State &state)
{
    runlua(state, "x=0", "for i=1,3000000 do x=x+1 end", 3000000);
}
BENCHMARK(incrementslua)->UseManualTime()->Unit(benchmark::kMillisecond);
