// The executor: runs code words.
//
// One run is one call of runcode: its own argument stack of 26 values, a
// result owned by the caller, and a position that moves word by word. Every
// statement pushes its values from the bottom of the stack and the word that
// ends it consumes them all. Known identifiers are reached by index.
#include "script/script.h"
#include "script/scriptlocal.h"

#include <climits>

#include "shared/channel.h"
#include "shared/runtime.h"

namespace
{
    int rundepth = 0;

    // Stopping a script: a spent budget stops the runs inside that budget,
    // an interrupt every run up to the outermost.
    enum { runsgoon, budgetspent, interrupted };
    int stopstate = runsgoon;
    bool budgeted = false;
    long stepsleft = 0;
    fixedstring budgetsource;

    // Counts one step; true when the run must not go on.
    inline bool runstopped()
    {
        if(stopstate != runsgoon) return true;
        if(takescriptinterrupt())
        {
            stopstate = interrupted;
            conprintf(scriptmsgerror, "script interrupted");
            return true;
        }
        if(budgeted && --stepsleft < 0)
        {
            stopstate = budgetspent;
            conprintf(scriptmsgerror, "%s: script stopped after %d steps", budgetsource, int(outsidescriptsteps));
            return true;
        }
        return false;
    }

    // The outermost run ended: the next script starts afresh.
    void endofscript()
    {
        scriptrunning = 0;
        scriptinterrupted = 0;
        stopstate = runsgoon;
    }

    // The common cases inline: most words want no conversion, and most
    // values hold nothing to free.
    inline void forceresult(scriptvalue &v, int rettype)
    {
        if(rettype & retmask) forcevalue(v, rettype);
    }
    inline void dropfast(scriptvalue &v)
    {
        if(v.type == valstring || v.type == valcode) freevalue(v);
    }
    inline void clearresult(scriptvalue &v)
    {
        dropfast(v);
        v.setnull();
    }

    inline ident &identat(codeword w) { return *identlist.buf[w >> 8]; }

    // The empty value of a wanted result type.
    void setempty(scriptvalue &v, int rettype)
    {
        switch(rettype & retmask)
        {
            case retstring: v.setstring(dupvaluestring("")); break;
            case retint: v.setint(0); break;
            case retfloat: v.setfloat(0); break;
            default: v.setnull(); break;
        }
    }

    void getivar(const ident &id, scriptvalue &v, int rettype)
    {
        int i = *id.istorage;
        switch(rettype & retmask)
        {
            case retfloat: v.setfloat(float(i)); break;
            case retstring: v.setstring(dupvaluestring(intstr(i))); break;
            default: v.setint(i); break;
        }
    }

    void getfvar(const ident &id, scriptvalue &v, int rettype)
    {
        float f = *id.fstorage;
        switch(rettype & retmask)
        {
            case retint: v.setint(floattoint(f)); break;
            case retstring: v.setstring(dupvaluestring(floatstr(f))); break;
            default: v.setfloat(f); break;
        }
    }

    void getsvar(const ident &id, scriptvalue &v, int rettype)
    {
        const char *s = *id.sstorage;
        switch(rettype & retmask)
        {
            case retint: v.setint(readint(s)); break;
            case retfloat: v.setfloat(readfloat(s)); break;
            default: v.setstring(dupvaluestring(s)); break;
        }
    }

    void getalias(const ident &id, scriptvalue &v, int rettype)
    {
        switch(rettype & retmask)
        {
            case retstring: v.setstring(dupvaluestring(aliasstr(id))); break;
            case retint: v.setint(aliasint(id)); break;
            case retfloat: v.setfloat(aliasfloat(id)); break;
            default: aliasvalue(id, v); break;
        }
    }

    bool argumentgiven(const ident &id) { return (aliasframe->usedargs & (1u << id.index)) != 0; }

    // Skips a run blocked by the nesting limit: passes over data words and
    // nested runs up to the run's own end word.
    codeword *skiptoendof(codeword *code, scriptvalue &result)
    {
        int depth = 0;
        for(;;)
        {
            codeword w = *code++;
            switch(w & opmask)
            {
                case op::runnested:
                    depth++;
                    break;
                case op::blockend:
                    if(depth > 0) { depth--; break; }
                    forceresult(result, w & retmask);
                    return code;
                case op::pushliteral:
                    code += (w >> 8) / 4 + 1;
                    break;
                case op::pushwide:
                    switch(w & retmask)
                    {
                        case retstring: code += (w >> 8) / 4 + 1; break;
                        case retint: case retfloat: code++; break;
                    }
                    break;
                case op::pushblock:
                    code += w >> 8;
                    break;
            }
        }
    }

    // An alias call: the values become arg1..argn for the call's extent.
    // Separate from runcode so the run's own frame stays small.
    __attribute__((noinline)) void callalias(ident &id, scriptvalue *args, int &top, scriptvalue &result, int rettype)
    {
        // The code is taken first and held while it runs: the body may
        // redefine the alias, and a called argument is itself replaced below.
        if(!id.code) id.code = compilecode(aliasstr(id));
        codeword *code = id.code;
        code[0] += 0x100;
        savedvalue argstack[maxargs];
        int n = top;
        for(int i = 0; i < n; i++)
        {
            ident &arg = *identlist.buf[i];
            savedvalue &slot = argstack[i];
            memcpy(&slot, &arg.val, sizeof(arg.val));
            slot.type = arg.valtype;
            slot.next = arg.stack;
            arg.stack = &slot;
            if(args[i].type == valliteral) args[i].setstring(dupvaluestring(args[i].s));
            memcpy(&arg.val, &args[i], sizeof(arg.val));
            arg.valtype = uchar(args[i].type);
            if(arg.code) { releasecode(arg.code); arg.code = nullptr; }
        }
        top = 0;
        int oldnumargs = numargs;
        numargs = n;
        int oldflags = identflags;
        identflags |= id.flags & identoverridden;
        callframe frame = { &id, aliasframe, (1u << n) - 1, argstack };
        aliasframe = &frame;
        if(identflags & identoverridden && !budgeted)
        {
            // A map's alias called from elsewhere (a trigger, the console).
            fixedstring source;
            formatfixed(source, "map alias %s", id.name);
            scriptbudget budget(source);
            runcode(code + 1, result);
        }
        else runcode(code + 1, result);
        releasecode(code);
        aliasframe = frame.next;
        identflags = oldflags;
        uint used = frame.usedargs;
        for(int i = 0; used; i++, used >>= 1) if(used & 1) popaliasvalue(*identlist.buf[i]);
        forceresult(result, rettype);
        numargs = oldnumargs;
    }

    // The local scope: the named aliases are pushed empty, the rest of the
    // block runs inside, then they are popped.
    __attribute__((noinline)) codeword *runlocal(codeword *code, scriptvalue *args, int &top, scriptvalue &result)
    {
        savedvalue entries[maxargs + 1];
        int n = top;
        clearresult(result);
        for(int i = 0; i < n; i++)
        {
            ident *id = args[i].id;
            if(id->kind != kindalias || id->isargument()) continue;
            scriptvalue none;
            none.setnull();
            pushaliasvalue(*id, none, entries[i]);
        }
        code = runcode(code, result);
        for(int i = 0; i < n; i++)
        {
            ident *id = args[i].id;
            if(id->kind == kindalias && !id->isargument()) popaliasvalue(*id);
        }
        top = 0;
        return code;
    }

    void freestack(scriptvalue *args, int &top)
    {
        for(int i = 0; i < top; i++) dropfast(args[i]);
        top = 0;
    }

    void takeresult(scriptvalue *args, int &top, scriptvalue &result, int rettype)
    {
        freevalue(result);
        result = args[0];
        args[0].setnull();
        forceresult(result, rettype);
        freestack(args, top);
    }

    // A statement whose first value names what to call, resolved now.
    __attribute__((noinline)) void callbyname(scriptvalue *args, int &top, scriptvalue &result, int rettype)
    {
        scriptvalue &name = args[0];
        if(name.type != valstring && name.type != valliteral)
        {
            takeresult(args, top, result, rettype);
            return;
        }
        ident *id = lookupident(name.s);
        if(id && id->kind == kindalias && id->isargument() && !argumentgiven(*id))
        {
            freestack(args, top);
            clearresult(result);
            forceresult(result, rettype);
            return;
        }
        if(!id || (id->kind == kindalias && (id->flags & identunknown || id->valtype == valnull)))
        {
            if(isnumber(name.s))
            {
                takeresult(args, top, result, rettype);
                return;
            }
            scripterror("unknown command: %s", name.s);
            clearresult(result);
            freestack(args, top);
            forceresult(result, rettype);
            return;
        }
        clearresult(result);
        switch(id->kind)
        {
            case kindintvar:
                if(top <= 1) printident(*id);
                else
                {
                    int v = valueint(args[1]);
                    if(id->flags & identhex && top > 2)
                    {
                        uint colour = (uint(v) << 16) | (uint(valueint(args[2])) << 8);
                        if(top > 3) colour |= uint(valueint(args[3]));
                        v = int(colour);
                    }
                    setvarchecked(*id, v);
                }
                break;
            case kindfloatvar:
                if(top <= 1) printident(*id);
                else setfvarchecked(*id, valuefloat(args[1]));
                break;
            case kindstringvar:
                if(top <= 1) printident(*id);
                else setsvarchecked(*id, valuestr(args[1]));
                break;
            case kindcommand:
                freevalue(name);
                name.setnull();
                callcommand(id, args + 1, top - 1, false);
                top = 1;
                forceresult(result, rettype);
                break;
            case kindalias:
                freevalue(name);
                // The values after the name become the arguments.
                for(int i = 1; i < top; i++) args[i - 1] = args[i];
                top--;
                callalias(*id, args, top, result, rettype);
                break;
            case kindlocal:
                break;   // handled by the caller
        }
        freestack(args, top);
    }
}

bool *recursionlimitsaid = nullptr;

codeword *runcode(codeword *code, scriptvalue &result)
{
    result.setnull();
    if(!rundepth) scriptrunning = 1;
    if(runstopped())
    {
        if(!rundepth) endofscript();
        return skiptoendof(code, result);
    }
    // Every loop body runs through here: an endless loop still ends on a
    // stop signal (SIGINT has stopped only the script, above).
    pollquitsignal();
    if(rundepth >= maxrundepth)
    {
        if(!recursionlimitsaid || !*recursionlimitsaid) scripterror("exceeded recursion limit");
        if(recursionlimitsaid) *recursionlimitsaid = true;
        return skiptoendof(code, result);
    }
    ++rundepth;
    scriptvalue *prevresult = commandresult;
    commandresult = &result;
    scriptvalue args[maxargs + 1];
    int top = 0;
    for(;;)
    {
        // A stop during the last word's call: the rest of the run is passed over.
        if(__builtin_expect(stopstate != runsgoon, 0))
        {
            freestack(args, top);
            code = skiptoendof(code, result);
            goto done;
        }
        codeword w = *code++;
        switch(w & 0xFF)
        {
            case op::blockhead:
            case op::blockoffset:
                break;

            case op::dropvalue:
                freevalue(args[--top]);
                break;

            case op::runnested:
                code = runcode(code, args[top++]);
                break;

            case op::blockend | retnull:
            case op::blockend | retint:
            case op::blockend | retfloat:
            case op::blockend | retstring:
                forceresult(result, w & retmask);
                goto done;

            case op::pushwide | retnull: args[top++].setnull(); break;
            case op::pushwide | retint: args[top++].setint(int(*code++)); break;
            case op::pushwide | retfloat:
            {
                union { uint u; float f; } bits;
                bits.u = *code++;
                args[top++].setfloat(bits.f);
                break;
            }
            case op::pushwide | retstring:
            {
                uint len = w >> 8;
                char *s = new char[len + 1];
                memcpy(s, code, len);
                s[len] = '\0';
                args[top++].setstring(s);
                code += len / 4 + 1;
                break;
            }

            case op::pushinline | retnull: args[top++].setnull(); break;
            case op::pushinline | retint: args[top++].setint(int(w) >> 8); break;
            case op::pushinline | retfloat: args[top++].setfloat(float(int(w) >> 8)); break;
            case op::pushinline | retstring:
            {
                // Up to three bytes, zero after the last: one copy of the word's.
                char *s = newvaluestring(4);
                s[0] = char(w >> 8);
                s[1] = char(w >> 16);
                s[2] = char(w >> 24);
                s[3] = '\0';
                args[top++].setstring(s);
                break;
            }

            case op::pushliteral:
                args[top++].setliteral(reinterpret_cast<const char *>(code));
                code += (w >> 8) / 4 + 1;
                break;

            case op::pushblock:
                args[top++].setcode(code + 1);
                code += w >> 8;
                break;

            case op::tocode:
            {
                scriptvalue &v = args[top - 1];
                codeword *block;
                switch(v.type)
                {
                    case valint:
                    case valfloat:
                    {
                        growarray<codeword> buf;
                        buf.reserve(8);
                        buf.add(op::blockhead);
                        if(v.type == valint) emitint(buf, v.i);
                        else emitfloat(buf, v.f);
                        buf.add(op::setresult);
                        buf.add(op::blockend);
                        block = buf.buf;
                        buf.init();
                        break;
                    }
                    case valstring:
                    case valliteral:
                        block = compiletemp(v.s);
                        break;
                    default:
                    {
                        block = static_cast<codeword *>(allocorexit(4 * sizeof(codeword)));
                        block[0] = op::blockhead;
                        block[1] = op::pushinline;
                        block[2] = op::setresult;
                        block[3] = op::blockend;
                        break;
                    }
                }
                freevalue(v);
                v.setcode(block + 1);
                break;
            }

            case op::convertvalue | retint:
            case op::convertvalue | retfloat:
            case op::convertvalue | retstring:
                forceresult(args[top - 1], w & retmask);
                break;

            case op::setresult | retnull:
            case op::setresult | retint:
            case op::setresult | retfloat:
            case op::setresult | retstring:
                takeresult(args, top, result, w & retmask);
                break;

            case op::pushident:
                args[top++].setident(&identat(w));
                break;

            case op::identbyname:
            {
                scriptvalue &v = args[top - 1];
                ident *id = v.type == valstring || v.type == valliteral ? newident(v.s, identunknown) : voidident;
                if(id->kind == kindalias && id->isargument()) makeargumentlocal(*id);
                freevalue(v);
                v.setident(id);
                break;
            }

            case op::pushargident:
            {
                ident &id = identat(w);
                makeargumentlocal(id);
                args[top++].setident(&id);
                break;
            }

            case op::getivar | retnull:
            case op::getivar | retint:
            case op::getivar | retfloat:
            case op::getivar | retstring:
                getivar(identat(w), args[top++], w);
                break;
            case op::getfvar | retnull:
            case op::getfvar | retint:
            case op::getfvar | retfloat:
            case op::getfvar | retstring:
                getfvar(identat(w), args[top++], w);
                break;
            case op::getsvar | retnull:
            case op::getsvar | retint:
            case op::getsvar | retfloat:
            case op::getsvar | retstring:
                getsvar(identat(w), args[top++], w);
                break;

            case op::assignivar:
                setvarchecked(identat(w), valueint(args[0]));
                freestack(args, top);
                break;
            case op::assignivar2:
                setvarchecked(identat(w), int(((uint(valueint(args[0])) << 8) | uint(valueint(args[1]))) << 8));
                freestack(args, top);
                break;
            case op::assignivar3:
                setvarchecked(identat(w), int((((uint(valueint(args[0])) << 8) | uint(valueint(args[1]))) << 8) | uint(valueint(args[2]))));
                freestack(args, top);
                break;
            case op::assignfvar:
                setfvarchecked(identat(w), valuefloat(args[0]));
                freestack(args, top);
                break;
            case op::assignsvar:
                setsvarchecked(identat(w), valuestr(args[0]));
                freestack(args, top);
                break;
            case op::showvar:
                printident(identat(w));
                break;

            case op::lookupalias | retnull:
            case op::lookupalias | retint:
            case op::lookupalias | retfloat:
            case op::lookupalias | retstring:
            {
                ident &id = identat(w);
                if(id.flags & identunknown) scripterror("unknown alias lookup: %s", id.name);
                getalias(id, args[top++], w);
                break;
            }
            case op::lookuparg | retnull:
            case op::lookuparg | retint:
            case op::lookuparg | retfloat:
            case op::lookuparg | retstring:
            {
                ident &id = identat(w);
                if(!argumentgiven(id)) setempty(args[top++], w);
                else getalias(id, args[top++], w);
                break;
            }
            case op::lookupbyname | retnull:
            case op::lookupbyname | retint:
            case op::lookupbyname | retfloat:
            case op::lookupbyname | retstring:
            {
                scriptvalue &v = args[top - 1];
                if(v.type != valstring && v.type != valliteral) break;
                scriptvalue name = v;
                ident *id = lookupident(name.s);
                if(!id || (id->kind == kindalias && id->flags & identunknown))
                {
                    scripterror("unknown alias lookup: %s", name.s);
                    setempty(v, w);
                }
                else switch(id->kind)
                {
                    case kindintvar: getivar(*id, v, w); break;
                    case kindfloatvar: getfvar(*id, v, w); break;
                    case kindstringvar: getsvar(*id, v, w); break;
                    case kindcommand:
                    {
                        scriptvalue scratch[maxargs];
                        v.setnull();
                        commandresult = &v;
                        callcommand(id, scratch, 0, true);
                        forceresult(v, w & retmask);
                        commandresult = &result;
                        break;
                    }
                    case kindalias:
                        if(id->isargument() && !argumentgiven(*id)) setempty(v, w);
                        else getalias(*id, v, w);
                        break;
                    default:
                        setempty(v, w);
                        break;
                }
                freevalue(name);
                break;
            }

            case op::assignalias:
                setaliasvalue(identat(w), args[--top]);
                freestack(args, top);
                break;
            case op::assignarg:
                setargvalue(identat(w), args[--top]);
                freestack(args, top);
                break;
            case op::assignbyname:
            {
                valuestr(args[0]);
                scriptvalue v = args[--top];
                if(top > 0) setalias(args[0].s, v);
                else freevalue(v);
                freestack(args, top);
                break;
            }

            case op::callcmd | retnull:
            case op::callcmd | retint:
            case op::callcmd | retfloat:
            case op::callcmd | retstring:
            case op::callcmdkey | retnull:
            case op::callcmdkey | retint:
            case op::callcmdkey | retfloat:
            case op::callcmdkey | retstring:
            {
                ident &id = identat(w);
                if((w & opmask) == op::callcmdkey)
                {
                    char *text = joinvalues(args, top, true, id.name);
                    args[top++].setint(addreleaseaction(text) ? 1 : 0);
                }
                clearresult(result);
                if(top <= maxhandlerargs) id.fun(args, top);
                freestack(args, top);
                forceresult(result, w & retmask);
                break;
            }
            case op::callcmdjoined | retnull:
            case op::callcmdjoined | retint:
            case op::callcmdjoined | retfloat:
            case op::callcmdjoined | retstring:
            {
                ident &id = identat(w);
                clearresult(result);
                growarray<char> buf;
                buf.reserve(fixedstringsize);
                appendvalues(buf, args, top);
                scriptvalue text;
                text.setliteral(buf.buf);
                id.fun(&text, 1);
                freestack(args, top);
                forceresult(result, w & retmask);
                break;
            }
            case op::callcmdarray | retnull:
            case op::callcmdarray | retint:
            case op::callcmdarray | retfloat:
            case op::callcmdarray | retstring:
                clearresult(result);
                identat(w).fun(args, top);
                freestack(args, top);
                forceresult(result, w & retmask);
                break;

            case op::joinspaced | retnull:
            case op::joinspaced | retint:
            case op::joinspaced | retfloat:
            case op::joinspaced | retstring:
            case op::joinplain | retnull:
            case op::joinplain | retint:
            case op::joinplain | retfloat:
            case op::joinplain | retstring:
            {
                int n = int(w >> 8), first = top - n;
                char *s = joinvalues(&args[first], n, (w & opmask) == op::joinspaced);
                freevalues(args, top, first);
                args[top++].setstring(s);
                forceresult(args[top - 1], w & retmask);
                break;
            }
            case op::joinresult | retnull:
            case op::joinresult | retint:
            case op::joinresult | retfloat:
            case op::joinresult | retstring:
            {
                int n = int(w >> 8), first = top - n;
                char *s = joinvalues(&args[first], n, false);
                freevalues(args, top, first);
                freevalue(result);
                result.setstring(s);
                forceresult(result, w & retmask);
                break;
            }

            case op::callalias | retnull:
            case op::callalias | retint:
            case op::callalias | retfloat:
            case op::callalias | retstring:
            {
                ident &id = identat(w);
                clearresult(result);
                if(id.flags & identunknown)
                {
                    scripterror("unknown command: %s", id.name);
                    freestack(args, top);
                    forceresult(result, w & retmask);
                    break;
                }
                callalias(id, args, top, result, w & retmask);
                break;
            }
            case op::callarg | retnull:
            case op::callarg | retint:
            case op::callarg | retfloat:
            case op::callarg | retstring:
            {
                ident &id = identat(w);
                clearresult(result);
                if(!argumentgiven(id))
                {
                    freestack(args, top);
                    forceresult(result, w & retmask);
                    break;
                }
                callalias(id, args, top, result, w & retmask);
                break;
            }
            case op::callbyname | retnull:
            case op::callbyname | retint:
            case op::callbyname | retfloat:
            case op::callbyname | retstring:
            {
                ident *id = args[0].type == valstring || args[0].type == valliteral ? lookupident(args[0].s) : nullptr;
                if(id && id->kind == kindlocal)
                {
                    freevalue(args[0]);
                    for(int i = 1; i < top; i++) { valueident(args[i]); args[i - 1] = args[i]; }
                    top--;
                    code = runlocal(code, args, top, result);
                    goto done;
                }
                callbyname(args, top, result, w & retmask);
                break;
            }
            case op::localscope:
                code = runlocal(code, args, top, result);
                goto done;

            default:
                break;   // words no compiler makes are passed over
        }
    }
done:
    commandresult = prevresult;
    if(!--rundepth) endofscript();
    return code;
}

scriptbudget::scriptbudget(const char *source) : owner(source && !budgeted)
{
    if(!owner) return;
    budgeted = true;
    stepsleft = outsidescriptsteps;
    copybounded(budgetsource, source);
}

scriptbudget::~scriptbudget()
{
    if(!owner) return;
    budgeted = false;
    if(stopstate == budgetspent) stopstate = runsgoon;
}

bool scriptstopping() { return stopstate != runsgoon; }

codeword *skiptoend(codeword *code, scriptvalue &result)
{
    return skiptoendof(code, result);
}

// Entry points ------------------------------------------------------------------

void runscriptvalue(const char *text, scriptvalue &result)
{
    codeword *code = compiletemp(text);
    runcode(code + 1, result);
    // Something may have kept a block of it; then the last holder frees it.
    if(int(code[0] >> 8) < 1) freecodebuffer(code);
}

char *runscriptstr(const char *text)
{
    scriptvalue result;
    runscriptvalue(text, result);
    if(result.type == valnull) return nullptr;
    valuestr(result);
    return result.type == valliteral ? dupstring(result.s) : result.s;
}

bool runcodebool(codeword *code)
{
    scriptvalue result;
    runcode(code, result);
    bool b = valuebool(result);
    freevalue(result);
    return b;
}

int runcodeint(codeword *code)
{
    scriptvalue result;
    runcode(code, result);
    int i = valueint(result);
    return i;
}

int runscript(const char *text)
{
    growarray<codeword> buf;
    buf.reserve(64);
    compileinto(buf, text, valint);
    codeword *code = buf.buf;
    buf.init();
    scriptvalue result;
    runcode(code + 1, result);
    if(int(code[0] >> 8) < 1) freecodebuffer(code);
    int i = valueint(result);
    return i;
}

bool runscriptbool(const char *text)
{
    scriptvalue result;
    runscriptvalue(text, result);
    bool b = valuebool(result);
    freevalue(result);
    return b;
}

ICOMMAND(nodebug, "e", (codeword *body), {
    nodebugdepth++;
    runcode(body, *commandresult);
    nodebugdepth--;
});
