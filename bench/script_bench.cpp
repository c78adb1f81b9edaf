// Script engine speed: alias calls, and a loop of integer increments set side
// by side with Lua 5.4 doing the same increments of a global (when the
// "lua5.4" program is installed).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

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
}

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
    if(system("command -v lua5.4 > /dev/null 2>&1"))
    {
        state.SkipWithError("lua5.4 is not installed");
        return;
    }
    for(auto _ : state)
    {
        FILE *p = popen("lua5.4 -e \"x=0 local t=os.clock() for i=1,3000000 do x=x+1 end io.write(os.clock()-t)\"", "r");
        double seconds = 0;
        if(!p || fscanf(p, "%lf", &seconds) != 1) state.SkipWithError("lua5.4 gave no time");
        if(p) pclose(p);
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * 3000000);
}
BENCHMARK(incrementslua)->UseManualTime()->Unit(benchmark::kMillisecond);
