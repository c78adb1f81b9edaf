// The script compiler and executor: the input is compiled and its code run
// with the standard library loaded, on the budget of a map's settings, as a
// map's or a server's script would be.
//
// Execution is restricted to the script engine's own identifiers: commands of
// the other subsystems (the window, GL, sound, the world) take their arguments
// but do nothing, and the change handlers of their variables are cut, since
// this process has none of those subsystems running. Files the script writes
// go to the temporary home folder, emptied after each input. Counted loops
// and "while" share a bounded number of rounds per input so that the usual
// loops finish quickly. Each input starts from the state the start-up left:
// the aliases and variables it made or changed are put back afterwards, so
// that an input found by the fuzzer repeats alone.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

    // The identifiers as the start-up left them.
    struct savedident
    {
        ushort flags;
        uchar valtype;
        int i;
        float f;
        std::string s;
    };
    std::vector<savedident> startstate;

    void savestate()
    {
        for(ident *id : identlist)
        {
            savedident &saved = startstate.emplace_back();
            saved.flags = id->flags;
            saved.valtype = valnull;
            switch(id->kind)
            {
                case kindintvar: saved.i = *id->istorage; break;
                case kindfloatvar: saved.f = *id->fstorage; break;
                case kindstringvar: saved.s = *id->sstorage; break;
                case kindalias:
                    saved.valtype = id->valtype;
                    if(id->valtype == valint) saved.i = id->val.i;
                    else if(id->valtype == valfloat) saved.f = id->val.f;
                    else if(id->valtype == valstring) saved.s = id->val.s;
                    break;
            }
        }
    }

    void restorestate()
    {
        identflags = 0;
        for(ident *id : identlist)
        {
            if(id->isargument()) continue;
            bool known = size_t(id->index) < startstate.size();
            const savedident *saved = known ? &startstate[id->index] : nullptr;
            // An override the input made keeps the value it replaced.
            if(id->flags & identoverridden && !(known && saved->flags & identoverridden)) clearoverride(*id);
            switch(id->kind)
            {
                case kindintvar: *id->istorage = saved->i; id->flags = saved->flags; break;
                case kindfloatvar: *id->fstorage = saved->f; id->flags = saved->flags; break;
                case kindstringvar:
                    if(saved->s != *id->sstorage)
                    {
                        delete[] *id->sstorage;
                        *id->sstorage = dupstring(saved->s.c_str());
                    }
                    id->flags = saved->flags;
                    break;
                case kindalias:
                {
                    // One the input made is as if never named: unknown, empty.
                    scriptvalue v;
                    v.setnull();
                    if(known && saved->valtype == valint) v.setint(saved->i);
                    else if(known && saved->valtype == valfloat) v.setfloat(saved->f);
                    else if(known && saved->valtype == valstring) v.setstring(dupstring(saved->s.c_str()));
                    setaliasvalue(*id, v);
                    id->flags = known ? saved->flags : ushort(identunknown);
                    break;
                }
            }
        }
    }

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
    savestate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    roundsleft = maxrounds;
    std::string text(reinterpret_cast<const char *>(data), size);
    // Compiled once as an alias keeps its code, run while referenced.
    codeword *code = compilecode(text.c_str());
    {
        scriptbudget budget("fuzz input");
        scriptvalue r;
        r.setnull();
        runcode(code + 1, r);
        freevalue(r);
    }
    releasecode(code);
    runscript("clearsleep 0");
    restorestate();
    fuzz::emptyhome();
    return 0;
}
