// The script compiler and executor: the input is compiled and its code run
// with the standard library loaded, as a map's or a server's script would be.
//
// Execution is restricted to the script engine's own identifiers: commands of
// the other subsystems (the window, GL, sound, the world) take their arguments
// but do nothing, and the change handlers of their variables are cut, since
// this process has none of those subsystems running. Files the script writes
// go to the temporary home folder, emptied after each input. Counted loops
// and "while" share a bounded number of rounds per input so that the usual
// loops finish; a script can still run for ever (recursion), which shows as a
// timeout.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzzinit.h"
#include "scriptidents.h"

namespace
{
    // Rounds that all the loops of one input share: nested loops would
    // otherwise multiply their caps.
    enum { maxrounds = 64 };
    int roundsleft = maxrounds;

    void skipped(scriptvalue *, int) {}

    void boundedwhile(codeword *cond, codeword *body)
    {
        while(roundsleft > 0 && runcodebool(cond))
        {
            roundsleft--;
            scriptvalue r;
            r.setnull();
            runcode(body, r);
            freevalue(r);
        }
    }

    // Counted loops with their count argument (a position in the argument list).
    struct cappedloop
    {
        const char *name;
        int countarg;
        commandfun original;
    };
    cappedloop cappedloops[] = { { "loop", 1, nullptr }, { "loopwhile", 1, nullptr }, { "loopconcat", 1, nullptr },
                                 { "loopconcatword", 1, nullptr } };

    template<int I> void capped(scriptvalue *args, int n)
    {
        cappedloop &l = cappedloops[I];
        if(n > l.countarg && args[l.countarg].type == valint)
        {
            int &count = args[l.countarg].i;
            if(count > roundsleft) count = roundsleft;
            if(count > 0) roundsleft -= count;
        }
        l.original(args, n);
    }
    const commandfun cappedfuns[] = { capped<0>, capped<1>, capped<2>, capped<3> };

    bool engineident(const char *name)
    {
        for(const char *own : scriptengineidents) if(!strcmp(own, name)) return true;
        return false;
    }

    void restrict()
    {
        for(ident *id : identlist)
        {
            if(engineident(id->name)) continue;
            if(id->kind == kindcommand) id->fun = skipped;
            else if(id->kind <= kindstringvar) id->changed = nullptr;
        }
        for(int i = 0; i < int(sizeof(cappedloops) / sizeof(cappedloops[0])); i++)
        {
            ident *id = lookupident(cappedloops[i].name);
            if(!id || id->kind != kindcommand) abort();
            cappedloops[i].original = id->fun;
            id->fun = cappedfuns[i];
        }
        ident *w = lookupident("while");
        if(!w || w->kind != kindcommand) abort();
        w->fun = commandthunk(boundedwhile);
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start(fuzz::withstdlib);
    restrict();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    roundsleft = maxrounds;
    std::string text(reinterpret_cast<const char *>(data), size);
    // Compiled once as an alias keeps its code, run while referenced.
    codeword *code = compilecode(text.c_str());
    scriptvalue r;
    r.setnull();
    runcode(code + 1, r);
    freevalue(r);
    releasecode(code);
    runscript("clearsleep 0");
    fuzz::emptyhome();
    return 0;
}
