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
    // Counts the runcode calls now active. It goes up only after a run has passed its opening
    // checks and down at the run's end, so zero means that no script is running, and the run that
    // brings it back to zero does the final tidying.
    int rundepth = 0;

    // Stopping a script: a spent budget stops the runs inside that budget,
    // an interrupt every run up to the outermost.
    enum { runsgoon, budgetspent, interrupted };
    // Once this leaves runsgoon it stays set while the nested runs unwind: each jumps to its
    // stopped label before its next word. A spent budget is cleared by the scriptbudget that owns
    // it, an interrupt by endofscript.
    int stopstate = runsgoon;
    // True while some scriptbudget object owns the count. Budgets don't nest: one created while
    // this is set does nothing.
    bool budgeted = false;
    // Has a meaning only while budgeted is true; the owning scriptbudget sets it.
    long stepsleft = 0;
    // A copy of the name given to the budget, kept for the message in runstopped.
    fixedstring budgetsource;

    // Counts one step; true when the run must not go on.
    inline bool runstopped()
    {
        // A stop already under way is neither reported nor counted a second time.
        if(stopstate != runsgoon) return true;
        if(scriptinterrupted && takescriptinterrupt())
        {
            stopstate = interrupted;
            conprintf(scriptmsgerror, "script interrupted");
            return true;
        }
        // A step is one start of runcode, not one word. The count drops before the test, so a
        // budget of 3 lets three runs start (2, 1, 0 left) and stops the fourth at -1.
        if(budgeted && --stepsleft < 0)
        {
            stopstate = budgetspent;
            conprintf(scriptmsgerror, "%s: script stopped after %d steps", budgetsource, int(outsidescriptsteps));
            return true;
        }
        return false;
    }

    // Whether a run must look closer before it starts: a stop, a signal, a
    // budget to count or the nesting limit.
    inline bool runneedschecks()
    {
        // This one test keeps the usual start of a run cheap. A condition added to the slow path
        // in runcode must be added here as well, or it goes unnoticed.
        return stopstate != runsgoon || scriptinterrupted || budgeted || quitsignalled || rundepth >= maxrundepth;
    }

    // The outermost run ended: the next script starts afresh.
    void endofscript()
    {
        // Must run whenever the outermost run ends, also when that run was blocked before its
        // first word. Otherwise a stop left in stopstate would block the next script too.
        scriptrunning = 0;
        passonscriptinterrupt();
        stopstate = runsgoon;
    }

    // The common case inline: most words want no conversion.
    inline void forceresult(scriptvalue &v, int rettype)
    {
        // The mask matters because some callers pass a whole code word, whose upper bits hold an
        // index or a length.
        if(rettype & retmask) forcevalue(v, rettype);
    }
    // The value is marked null after its release, so a later free of the same slot finds nothing
    // to release.
    inline void clearresult(scriptvalue &v)
    {
        discardvalue(v);
        v.setnull();
    }

    // The upper 24 bits of the word are the index into identlist. There is no bounds check: the
    // word must come from the compiler, and identifiers must keep their index for as long as code
    // refers to them.
    inline ident &identat(codeword w) { return *identlist.buf[w >> 8]; }

    // The empty value of a wanted result type.
    void setempty(scriptvalue &v, int rettype)
    {
        // Whatever v held is overwritten, not released; the caller passes an unused slot or has
        // moved the old value away first. The three getters for variables and getalias work the
        // same way.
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
        // With no type wanted the integer stays an integer, so the default branch serves both
        // retnull and retint.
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
        // Here retnull shares the default branch with retfloat, so an unconverted lookup keeps the
        // variable's own type.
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
        // The pushed value gets its own copy of the text, because a later word of the same
        // statement may set the variable while the value still waits on the stack.
        const char *s = *id.sstorage;
        switch(rettype & retmask)
        {
            case retint: v.setint(readint(s)); break;
            case retfloat: v.setfloat(readfloat(s)); break;
            default: v.setstring(dupvaluestring(s)); break;
        }
    }

    // Inline with a constant type in the lookup handlers, one for each.
    inline void getalias(const ident &id, scriptvalue &v, int rettype)
    {
        // A value already stored in the wanted form is read directly; otherwise the alias helpers
        // convert it. With no type wanted, aliasvalue decides what is handed out.
        switch(rettype & retmask)
        {
            case retstring: v.setstring(dupvaluestring(id.valtype == valstring ? id.val.s : aliasstr(id))); break;
            case retint:
                if(id.valtype == valint) v.setint(id.val.i);
                else v.setint(aliasint(id));
                break;
            case retfloat: v.setfloat(aliasfloat(id)); break;
            default: aliasvalue(id, v); break;
        }
    }

    // Bit i of usedargs stands for the argument with index i. After a call with two values the
    // mask is 3, so indexes 0 and 1 are given and index 2 is not. aliasframe is read without a
    // null test, so a frame must be in place even outside an alias call.
    bool argumentgiven(const ident &id) { return (aliasframe->usedargs & (1u << id.index)) != 0; }

    // Skips a run blocked by the nesting limit: passes over data words and
    // nested runs up to the run's own end word.
    codeword *skiptoendof(codeword *code, scriptvalue &result)
    {
        // The number of nested runs entered whose end word has not been passed yet.
        int depth = 0;
        for(;;)
        {
            codeword w = *code++;
            // The type bits are masked off, so an end word is recognised whatever result type it
            // carries.
            switch(w & opmask)
            {
                // A nested run lies inline in the same code and has an end word of its own. In
                // "runnested, blockend, blockend" the depth goes 1, 0, and the second end word is
                // the one that returns.
                case op::runnested:
                    depth++;
                    break;
                case op::blockend:
                    if(depth > 0) { depth--; break; }
                    // The skipped run still delivers the type its end word asks for, so the caller
                    // may read the result as if the run had taken place.
                    forceresult(result, w & retmask);
                    return code;
                case op::pushliteral:
                    // Text of n bytes and its terminating zero take n / 4 + 1 words: 3 bytes fill
                    // one word, 4 bytes need two. They must be jumped over, since text could look
                    // like an end word.
                    code += (w >> 8) / 4 + 1;
                    break;
                case op::pushwide:
                    // A null push has no data words behind it, so nothing is skipped for it.
                    switch(w & retmask)
                    {
                        case retstring: code += (w >> 8) / 4 + 1; break;
                        case retint: case retfloat: code++; break;
                    }
                    break;
                // The whole block is jumped over at once, so the end words inside it never reach
                // the depth count.
                case op::pushblock:
                    code += w >> 8;
                    break;
            }
        }
    }

    // An alias call: the values become arg1..argn for the call's extent (the
    // caller's stack is left empty). Separate from runcode so the run's own
    // frame stays small; the stack height is passed by value so that runcode
    // can keep its own in a register.
    __attribute__((noinline)) void callalias(ident &id, scriptvalue *args, int n, scriptvalue &result, int rettype)
    {
        // The code is taken first and held while it runs: the body may
        // redefine the alias, and a called argument is itself replaced below.
        if(!id.code) id.code = compilecode(aliasstr(id));
        // The head word keeps a reference count above its low 8 bits; adding 0x100 takes one
        // reference.
        codeword *code = id.code;
        code[0] += 0x100;
        // The saved values live in this C++ frame and are linked into the argument identifiers'
        // stacks. They must be unlinked again before this function returns, on a stopped run too.
        savedvalue argstack[maxargs];
        for(int i = 0; i < n; i++)
        {
            // The first entries of identlist are the argument identifiers, so index i is the
            // identifier for value i. The caller must not pass more than maxargs values.
            ident &arg = *identlist.buf[i];
            savedvalue &slot = argstack[i];
            // The old value moves into the slot with its ownership; nothing is copied or released.
            // restorealiasvalue brings it back after the call.
            memcpy(&slot, &arg.val, sizeof(arg.val));
            slot.type = arg.valtype;
            slot.next = arg.stack;
            arg.stack = &slot;
            // A literal merely points at text held elsewhere, while the argument may be kept or
            // reassigned by the body, so it gets a string of its own.
            if(args[i].type == valliteral) args[i].setstring(dupvaluestring(args[i].s));
            memcpy(&arg.val, &args[i], sizeof(arg.val));
            arg.valtype = uchar(args[i].type);
            // Compiled code belongs to the value it was made from. Kept here, calling the argument
            // would run the text of its previous value.
            if(arg.code) { releasecode(arg.code); arg.code = nullptr; }
        }
        int oldnumargs = numargs;
        numargs = n;
        int oldflags = identflags;
        // Inside a map's alias the overridden flag applies to everything the body runs, including
        // ordinary aliases it calls, until the old flags return below.
        identflags |= id.flags & identoverridden;
        // The mask has one bit for each value passed: three values give (1 << 3) - 1 = 7. The
        // frame lies on the C++ stack, so aliasframe must be moved off it before the return.
        callframe frame = { &id, aliasframe, (1u << n) - 1, argstack };
        aliasframe = &frame;
        if(identflags & identoverridden && !budgeted)
        {
            // A map's alias called from elsewhere (a trigger, the console).
            fixedstring source;
            formatfixed(source, "map alias %s", id.name);
            // The budget ends with this block. If it was spent, its destructor clears the stop, so
            // the script that called the map's alias carries on with its next statement.
            scriptbudget budget(source);
            // A run starts behind the head word, which holds just the reference count.
            runcode(code + 1, result);
        }
        else runcode(code + 1, result);
        // The reference taken above: freed when the alias was redefined meanwhile.
        code[0] -= 0x100;
        // A count below one means that no holder is left, neither the alias nor a block kept
        // elsewhere.
        if(int(code[0] >> 8) < 1) freecodebuffer(code);
        aliasframe = frame.next;
        identflags = oldflags;
        // The mask is read back from the frame instead of being rebuilt from n, so an argument
        // whose bit was set while the body ran is restored as well. A mask of 5 restores indexes 0
        // and 2.
        uint used = frame.usedargs;
        for(int i = 0; used; i++, used >>= 1) if(used & 1) restorealiasvalue(*identlist.buf[i]);
        forceresult(result, rettype);
        numargs = oldnumargs;
    }

    // The local scope: the named aliases are pushed empty, the rest of the
    // block runs inside, then they are popped (the stack is left empty).
    __attribute__((noinline)) codeword *runlocal(codeword *code, scriptvalue *args, int n, scriptvalue &result)
    {
        // These entries are linked into the aliases' value stacks while the block runs, so each
        // push below needs its pop before this function returns.
        savedvalue entries[maxargs + 1];
        clearresult(result);
        for(int i = 0; i < n; i++)
        {
            ident *id = args[i].id;
            // Variables, commands and the numbered arguments are passed over. The loop after the
            // run repeats this test, which keeps pushes and pops in step; a change to one must go
            // into both.
            if(id->kind != kindalias || id->isargument()) continue;
            scriptvalue none;
            none.setnull();
            pushaliasvalue(*id, none, entries[i]);
        }
        // This run starts in the middle of the block and consumes it through its end word. The
        // position it returns therefore lies behind the block, and the caller must finish instead
        // of reading another word.
        code = runcode(code, result);
        // A name listed twice was pushed twice and is popped twice, which brings back its outer
        // value.
        for(int i = 0; i < n; i++)
        {
            ident *id = args[i].id;
            if(id->kind == kindalias && !id->isargument()) popaliasvalue(*id);
        }
        return code;
    }

    // The values from first on; the stack ends there. Inline (the height
    // stays in a register of runcode's).
    inline void freestackfrom(scriptvalue *args, int &top, int first)
    {
        // Slots from top upwards count as unused. Handlers write into them without releasing
        // anything, so each value below top must be released or moved away before top is lowered.
        for(int i = first; i < top; i++) discardvalue(args[i]);
        top = first;
    }
    inline void freestack(scriptvalue *args, int &top) { freestackfrom(args, top, 0); }

    inline void takeresult(scriptvalue *args, int &top, scriptvalue &result, int rettype)
    {
        // The first value moves into the result. Its slot is set to null, so that the freestack
        // below doesn't release what the result now owns.
        freevalue(result);
        result = args[0];
        args[0].setnull();
        forceresult(result, rettype);
        freestack(args, top);
    }

    // A statement whose first value names what to call, resolved now (the
    // stack is left empty).
    __attribute__((noinline)) void callbyname(scriptvalue *args, int top, scriptvalue &result, int rettype)
    {
        scriptvalue &name = args[0];
        // A statement that starts with a number calls nothing: that number becomes its result.
        if(name.type != valstring && name.type != valliteral)
        {
            takeresult(args, top, result, rettype);
            return;
        }
        ident *id = lookupident(name.s);
        // An argument that this call did not receive acts as an empty command: no error, and an
        // empty value of the wanted type.
        if(id && id->kind == kindalias && id->isargument() && !argumentgiven(*id))
        {
            freestack(args, top);
            clearresult(result);
            forceresult(result, rettype);
            return;
        }
        if(!id || (id->kind == kindalias && (id->flags & identunknown || id->valtype == valnull)))
        {
            // An unknown name that reads as a number, such as the text "12", is a value and
            // becomes the result. The lookup comes first, so an identifier with such a name would
            // win.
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
                    // A hex variable accepts its parts one by one. The name counts in top, so top
                    // > 2 means at least two parts: "1 2" gives 0x010200 and "1 2 3" gives
                    // 0x010203. A single value is taken as the whole number.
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
                // The values behind the name pass to callcommand, which has to dispose of them.
                // With top set to 1, the freestack at the end sees nothing but the emptied name
                // slot.
                callcommand(id, args + 1, top - 1, false);
                top = 1;
                forceresult(result, rettype);
                break;
            case kindalias:
                // The name is released before the shift overwrites its slot. callalias then moves
                // the remaining values into the arguments, so top becomes 0 without any release.
                freevalue(name);
                // The values after the name become the arguments.
                for(int i = 1; i < top; i++) args[i - 1] = args[i];
                callalias(*id, args, top - 1, result, rettype);
                top = 0;
                break;
            case kindlocal:
                break;   // handled by the caller
        }
        freestack(args, top);
    }
}

// Whoever sets this to a flag of its own gets the recursion error at most once while the flag
// stays true. With a null pointer, each blocked run reports it.
bool *recursionlimitsaid = nullptr;

// Runs from code, which points behind a head word, and returns the position behind the run's own
// end word, where an enclosing run can continue. A stopped or blocked run returns the same
// position, so callers need no separate path for it.
codeword *runcode(codeword *code, scriptvalue &result)
{
    // The old content is overwritten without a release, so the caller must pass a result that owns
    // nothing.
    result.setnull();
    if(!rundepth) scriptrunning = 1;
    if(__builtin_expect(runneedschecks(), 0))
    {
        if(runstopped())
        {
            // A blocked outermost run never reaches the done label, so the script is ended here. A
            // blocked nested run leaves the stop in place for the runs around it.
            if(!rundepth) endofscript();
            return skiptoendof(code, result);
        }
        // Every loop body runs through here: an endless loop still ends on a
        // stop signal (SIGINT has stopped only the script, above).
        pollquitsignal();
        // At the limit this run is skipped, but stopstate stays as it is: the enclosing runs go on
        // with their next word.
        if(rundepth >= maxrundepth)
        {
            if(!recursionlimitsaid || !*recursionlimitsaid) scripterror("exceeded recursion limit");
            if(recursionlimitsaid) *recursionlimitsaid = true;
            return skiptoendof(code, result);
        }
    }
    ++rundepth;
    // Command handlers return their value through this global. Each run points it at its own
    // result and puts the former pointer back at the end, so a command that runs a block still
    // finds its own result afterwards.
    scriptvalue *prevresult = commandresult;
    commandresult = &result;
    // Each handler ends in a jump of its own through this table to the next
    // word's handler (filled on the first run), which the processor predicts
    // far better than one jump shared by every word.
    static void *dispatch[256];
    // One entry is enough to test, because filling the table leaves no entry null.
    if(__builtin_expect(!dispatch[0], 0))
    {
        // The table is indexed by the low 8 bits of a word, operation and result type together.
        // Setting the default first gives every combination without a handler a valid jump target.
        // A new operation needs an entry here for each type it supports.
        for(void *&target : dispatch) target = &&onunknown;
        dispatch[op::blockhead] = &&onblockhead;
        dispatch[op::blockoffset] = &&onblockoffset;
        dispatch[op::dropvalue] = &&ondropvalue;
        dispatch[op::runnested] = &&onrunnested;
        dispatch[op::blockend | retnull] = &&onblockendnull;
        dispatch[op::blockend | retint] = &&onblockendint;
        dispatch[op::blockend | retfloat] = &&onblockendfloat;
        dispatch[op::blockend | retstring] = &&onblockendstring;
        dispatch[op::pushwide | retnull] = &&onpushwidenull;
        dispatch[op::pushwide | retint] = &&onpushwideint;
        dispatch[op::pushwide | retfloat] = &&onpushwidefloat;
        dispatch[op::pushwide | retstring] = &&onpushwidestring;
        dispatch[op::pushinline | retnull] = &&onpushinlinenull;
        dispatch[op::pushinline | retint] = &&onpushinlineint;
        dispatch[op::pushinline | retfloat] = &&onpushinlinefloat;
        dispatch[op::pushinline | retstring] = &&onpushinlinestring;
        dispatch[op::pushliteral] = &&onpushliteral;
        dispatch[op::pushblock] = &&onpushblock;
        dispatch[op::tocode] = &&ontocode;
        dispatch[op::convertvalue | retint] = &&onconvertvalueint;
        dispatch[op::convertvalue | retfloat] = &&onconvertvaluefloat;
        dispatch[op::convertvalue | retstring] = &&onconvertvaluestring;
        dispatch[op::setresult | retnull] = &&onsetresultnull;
        dispatch[op::setresult | retint] = &&onsetresultint;
        dispatch[op::setresult | retfloat] = &&onsetresultfloat;
        dispatch[op::setresult | retstring] = &&onsetresultstring;
        dispatch[op::pushident] = &&onpushident;
        dispatch[op::identbyname] = &&onidentbyname;
        dispatch[op::pushargident] = &&onpushargident;
        dispatch[op::getivar | retnull] = &&ongetivarnull;
        dispatch[op::getivar | retint] = &&ongetivarint;
        dispatch[op::getivar | retfloat] = &&ongetivarfloat;
        dispatch[op::getivar | retstring] = &&ongetivarstring;
        dispatch[op::getfvar | retnull] = &&ongetfvarnull;
        dispatch[op::getfvar | retint] = &&ongetfvarint;
        dispatch[op::getfvar | retfloat] = &&ongetfvarfloat;
        dispatch[op::getfvar | retstring] = &&ongetfvarstring;
        dispatch[op::getsvar | retnull] = &&ongetsvarnull;
        dispatch[op::getsvar | retint] = &&ongetsvarint;
        dispatch[op::getsvar | retfloat] = &&ongetsvarfloat;
        dispatch[op::getsvar | retstring] = &&ongetsvarstring;
        dispatch[op::assignivar] = &&onassignivar;
        dispatch[op::assignivar2] = &&onassignivar2;
        dispatch[op::assignivar3] = &&onassignivar3;
        dispatch[op::assignfvar] = &&onassignfvar;
        dispatch[op::assignsvar] = &&onassignsvar;
        dispatch[op::showvar] = &&onshowvar;
        dispatch[op::lookupalias | retnull] = &&onlookupaliasnull;
        dispatch[op::lookupalias | retint] = &&onlookupaliasint;
        dispatch[op::lookupalias | retfloat] = &&onlookupaliasfloat;
        dispatch[op::lookupalias | retstring] = &&onlookupaliasstring;
        dispatch[op::lookuparg | retnull] = &&onlookupargnull;
        dispatch[op::lookuparg | retint] = &&onlookupargint;
        dispatch[op::lookuparg | retfloat] = &&onlookupargfloat;
        dispatch[op::lookuparg | retstring] = &&onlookupargstring;
        dispatch[op::lookupbyname | retnull] = &&onlookupbynamenull;
        dispatch[op::lookupbyname | retint] = &&onlookupbynameint;
        dispatch[op::lookupbyname | retfloat] = &&onlookupbynamefloat;
        dispatch[op::lookupbyname | retstring] = &&onlookupbynamestring;
        dispatch[op::assignalias] = &&onassignalias;
        dispatch[op::assignarg] = &&onassignarg;
        dispatch[op::assignbyname] = &&onassignbyname;
        dispatch[op::callcmd | retnull] = &&oncallcmdnull;
        dispatch[op::callcmd | retint] = &&oncallcmdint;
        dispatch[op::callcmd | retfloat] = &&oncallcmdfloat;
        dispatch[op::callcmd | retstring] = &&oncallcmdstring;
        dispatch[op::callcmdkey | retnull] = &&oncallcmdkeynull;
        dispatch[op::callcmdkey | retint] = &&oncallcmdkeyint;
        dispatch[op::callcmdkey | retfloat] = &&oncallcmdkeyfloat;
        dispatch[op::callcmdkey | retstring] = &&oncallcmdkeystring;
        dispatch[op::callcmdjoined | retnull] = &&oncallcmdjoinednull;
        dispatch[op::callcmdjoined | retint] = &&oncallcmdjoinedint;
        dispatch[op::callcmdjoined | retfloat] = &&oncallcmdjoinedfloat;
        dispatch[op::callcmdjoined | retstring] = &&oncallcmdjoinedstring;
        dispatch[op::callcmdarray | retnull] = &&oncallcmdarraynull;
        dispatch[op::callcmdarray | retint] = &&oncallcmdarrayint;
        dispatch[op::callcmdarray | retfloat] = &&oncallcmdarrayfloat;
        dispatch[op::callcmdarray | retstring] = &&oncallcmdarraystring;
        dispatch[op::joinspaced | retnull] = &&onjoinspacednull;
        dispatch[op::joinspaced | retint] = &&onjoinspacedint;
        dispatch[op::joinspaced | retfloat] = &&onjoinspacedfloat;
        dispatch[op::joinspaced | retstring] = &&onjoinspacedstring;
        dispatch[op::joinplain | retnull] = &&onjoinplainnull;
        dispatch[op::joinplain | retint] = &&onjoinplainint;
        dispatch[op::joinplain | retfloat] = &&onjoinplainfloat;
        dispatch[op::joinplain | retstring] = &&onjoinplainstring;
        dispatch[op::joinresult | retnull] = &&onjoinresultnull;
        dispatch[op::joinresult | retint] = &&onjoinresultint;
        dispatch[op::joinresult | retfloat] = &&onjoinresultfloat;
        dispatch[op::joinresult | retstring] = &&onjoinresultstring;
        dispatch[op::callalias | retnull] = &&oncallaliasnull;
        dispatch[op::callalias | retint] = &&oncallaliasint;
        dispatch[op::callalias | retfloat] = &&oncallaliasfloat;
        dispatch[op::callalias | retstring] = &&oncallaliasstring;
        dispatch[op::callarg | retnull] = &&oncallargnull;
        dispatch[op::callarg | retint] = &&oncallargint;
        dispatch[op::callarg | retfloat] = &&oncallargfloat;
        dispatch[op::callarg | retstring] = &&oncallargstring;
        dispatch[op::callbyname | retnull] = &&oncallbynamenull;
        dispatch[op::callbyname | retint] = &&oncallbynameint;
        dispatch[op::callbyname | retfloat] = &&oncallbynamefloat;
        dispatch[op::callbyname | retstring] = &&oncallbynamestring;
        dispatch[op::localscope] = &&onlocalscope;
    }
    // Pushes don't check for room: the compiler must keep a statement within these slots.
    scriptvalue args[maxargs + 1];
    int top = 0;
    codeword w;
    // A stop during the last word's call: the rest of the run is passed over.
    // The jump runs no destructor: a handler's own objects end before it.
#define nextword() do { \
        if(__builtin_expect(stopstate != runsgoon, 0)) goto stopped; \
        w = *code++; \
        goto *dispatch[w & 0xFF]; \
    } while(0)
    nextword();
    {
        {
            // Words no compiler makes are passed over.
            onunknown:
                nextword();

            onblockhead:
            // Head and offset words carry bookkeeping for the code buffer and do nothing when run.
            onblockoffset:
                nextword();

            ondropvalue:
                freevalue(args[--top]);
                nextword();

            onrunnested:
                // The nested run has a stack of its own and leaves just its result in the new slot
                // here. The returned position continues this run behind the nested one.
                code = runcode(code, args[top++]);
                nextword();

            onblockendnull:
            onblockendint:
            onblockendfloat:
            onblockendstring:
                forceresult(result, w & retmask);
                goto done;

            onpushwidenull: args[top++].setnull(); nextword();
            onpushwideint: args[top++].setint(int(*code++)); nextword();
            onpushwidefloat:
            {
                // The word holds the bit pattern of the float, so it is reinterpreted rather than
                // converted.
                union { uint u; float f; } bits;
                bits.u = *code++;
                args[top++].setfloat(bits.f);
                nextword();
            }
            onpushwidestring:
            {
                // The copy belongs to the value, unlike a pushed literal. Five bytes take 5 / 4 +
                // 1 = 2 words, the same sum skiptoendof uses.
                uint len = w >> 8;
                char *s = new char[len + 1];
                memcpy(s, code, len);
                s[len] = '\0';
                args[top++].setstring(s);
                code += len / 4 + 1;
                nextword();
            }

            onpushinlinenull: args[top++].setnull(); nextword();
            // The cast to int comes before the shift so that the sign survives: upper bits
            // 0xFFFFFE give -2. This form therefore holds numbers of 24 bits with sign.
            onpushinlineint: args[top++].setint(int(w) >> 8); nextword();
            onpushinlinefloat: args[top++].setfloat(float(int(w) >> 8)); nextword();
            onpushinlinestring:
            {
                // Up to three bytes, zero after the last: one copy of the word's.
                char *s = newvaluestring(4);
                // The first character sits in the lowest of the three bytes. A shorter text ends
                // at its first zero byte, and s[3] closes one of full length.
                s[0] = char(w >> 8);
                s[1] = char(w >> 16);
                s[2] = char(w >> 24);
                s[3] = '\0';
                args[top++].setstring(s);
                nextword();
            }

            onpushliteral:
                // No copy is made: the value points into the code itself and is good only while
                // that buffer lives. Code that keeps it longer must duplicate the text, as
                // callalias does.
                args[top++].setliteral(reinterpret_cast<const char *>(code));
                code += (w >> 8) / 4 + 1;
                nextword();

            onpushblock:
                // The value points behind the block's first word, the position runcode expects.
                // The length w >> 8 includes that first word, so adding it leads to the word after
                // the block.
                args[top++].setcode(code + 1);
                code += w >> 8;
                nextword();

            ontocode:
            {
                scriptvalue &v = args[top - 1];
                codeword *block;
                switch(v.type)
                {
                    case valint:
                    case valfloat:
                    {
                        // A number becomes a tiny block that pushes it and makes it the result, so
                        // running the block yields the number again.
                        growarray<codeword> buf;
                        buf.reserve(8);
                        buf.add(op::blockhead);
                        if(v.type == valint) emitint(buf, v.i);
                        else emitfloat(buf, v.f);
                        buf.add(op::setresult);
                        buf.add(op::blockend);
                        block = buf.buf;
                        // The block has taken over the buffer; buf must forget it, or its
                        // destructor would release the code at the end of this scope.
                        buf.init();
                        break;
                    }
                    case valstring:
                    case valliteral:
                        block = compiletemp(v.s);
                        break;
                    default:
                    {
                        // Any other value becomes a block with an empty result, so a command that
                        // expects code always receives something it can run.
                        block = static_cast<codeword *>(allocorexit(4 * sizeof(codeword)));
                        block[0] = op::blockhead;
                        block[1] = op::pushinline;
                        block[2] = op::setresult;
                        block[3] = op::blockend;
                        break;
                    }
                }
                // The old value goes only now, because its text was still needed for compiling.
                freevalue(v);
                v.setcode(block + 1);
                nextword();
            }

            onconvertvalueint:
            onconvertvaluefloat:
            onconvertvaluestring:
                forceresult(args[top - 1], w & retmask);
                nextword();

            onsetresultnull:
            onsetresultint:
            onsetresultfloat:
            onsetresultstring:
                // Ends a statement that is just a value: the first one becomes the result, the
                // others are dropped.
                takeresult(args, top, result, w & retmask);
                nextword();

            onpushident:
                args[top++].setident(&identat(w));
                nextword();

            onidentbyname:
            {
                scriptvalue &v = args[top - 1];
                // A name not seen before is created and marked unknown, so the command gets an
                // identifier it can fill. A value that isn't text yields voidident instead.
                ident *id = v.type == valstring || v.type == valliteral ? newident(v.s, identunknown) : voidident;
                // A command may assign to the identifier it receives, so an argument is first made
                // local to the current call, just as for an argument known at compile time.
                if(id->kind == kindalias && id->isargument()) makeargumentlocal(*id);
                freevalue(v);
                v.setident(id);
                nextword();
            }

            onpushargident:
            {
                ident &id = identat(w);
                makeargumentlocal(id);
                args[top++].setident(&id);
                nextword();
            }

            ongetivarnull:
            ongetivarint:
            ongetivarfloat:
            ongetivarstring:
                // The whole word is passed on: its upper bits name the variable, and the getter
                // masks out the type for itself.
                getivar(identat(w), args[top++], w);
                nextword();
            ongetfvarnull:
            ongetfvarint:
            ongetfvarfloat:
            ongetfvarstring:
                getfvar(identat(w), args[top++], w);
                nextword();
            ongetsvarnull:
            ongetsvarint:
            ongetsvarfloat:
            ongetsvarstring:
                getsvar(identat(w), args[top++], w);
                nextword();

            onassignivar:
                setvarchecked(identat(w), valueint(args[0]));
                freestack(args, top);
                nextword();
            onassignivar2:
                // Two parts fill the upper two bytes of the colour: "1 2" gives ((1 << 8) | 2) <<
                // 8 = 0x010200. callbyname builds the same number when the variable is found by
                // name.
                setvarchecked(identat(w), int(((uint(valueint(args[0])) << 8) | uint(valueint(args[1]))) << 8));
                freestack(args, top);
                nextword();
            onassignivar3:
                // Three parts give 0x010203 for "1 2 3". The shifts are done unsigned, since
                // shifting a large signed number could overflow.
                setvarchecked(identat(w), int((((uint(valueint(args[0])) << 8) | uint(valueint(args[1]))) << 8) | uint(valueint(args[2]))));
                freestack(args, top);
                nextword();
            onassignfvar:
                setfvarchecked(identat(w), valuefloat(args[0]));
                freestack(args, top);
                nextword();
            onassignsvar:
                setsvarchecked(identat(w), valuestr(args[0]));
                freestack(args, top);
                nextword();
            onshowvar:
                printident(identat(w));
                nextword();

            // One handler for each type, so that each converts as it knows.
#define lookupalias(rettype) do { \
                ident &id = identat(w); \
                if(id.flags & identunknown) scripterror("unknown alias lookup: %s", id.name); \
                getalias(id, args[top++], rettype); \
                nextword(); \
            } while(0)
            // Each use of the macro ends in its own jump, so control never falls through to the
            // next label. An unknown alias is reported but still pushes a value, because later
            // words of the statement count on one.
            onlookupaliasnull: lookupalias(retnull);
            onlookupaliasint: lookupalias(retint);
            onlookupaliasfloat: lookupalias(retfloat);
            onlookupaliasstring: lookupalias(retstring);
#undef lookupalias
// An argument not given yields an empty value without an error, unlike an unknown alias above.
#define lookuparg(rettype) do { \
                ident &id = identat(w); \
                if(!argumentgiven(id)) setempty(args[top++], rettype); \
                else getalias(id, args[top++], rettype); \
                nextword(); \
            } while(0)
            onlookupargnull: lookuparg(retnull);
            onlookupargint: lookuparg(retint);
            onlookupargfloat: lookuparg(retfloat);
            onlookupargstring: lookuparg(retstring);
#undef lookuparg
            onlookupbynamenull:
            onlookupbynameint:
            onlookupbynamefloat:
            onlookupbynamestring:
            {
                scriptvalue &v = args[top - 1];
                if(v.type != valstring && v.type != valliteral) nextword();
                // The slot is about to receive the looked-up value, so the name moves here first.
                // It stays alive for the error message and is released once at the end of the
                // handler.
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
                        // A command used as a value runs without arguments, and scratch gives
                        // callcommand its working slots. commandresult points at the stack slot
                        // for that time, so the result this run has collected so far is left
                        // untouched.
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
                nextword();
            }

            onassignalias:
                // The value leaves the stack before the call, which takes it over; freestack then
                // releases just what lay below it.
                replacealiasvalue(identat(w), args[--top]);
                freestack(args, top);
                nextword();
            onassignarg:
                setargvalue(identat(w), args[--top]);
                freestack(args, top);
                nextword();
            onassignbyname:
            {
                // The name is turned into text in place before anything is taken off the stack. If
                // the statement has a single value, that value is the name itself: it ends up in
                // v, is released, and nothing is assigned.
                valuestr(args[0]);
                scriptvalue v = args[--top];
                if(top > 0) setalias(args[0].s, v);
                else freevalue(v);
                freestack(args, top);
                nextword();
            }

            oncallcmdkeynull:
            oncallcmdkeyint:
            oncallcmdkeyfloat:
            oncallcmdkeystring:
            {
                // The text is the command's name followed by its arguments, separated by spaces.
                // Whether addreleaseaction accepted it is passed to the handler as one more
                // integer argument, 1 or 0, before the call goes the ordinary way.
                char *text = joinvalues(args, top, true, identat(w).name);
                args[top++].setint(addreleaseaction(text) ? 1 : 0);
            }
                goto callcmd;
            oncallcmdnull:
            oncallcmdint:
            oncallcmdfloat:
            oncallcmdstring:
            callcmd:
            {
                ident &id = identat(w);
                // A handler that sets no value must leave an empty result, not the one of the
                // previous statement.
                clearresult(result);
                // With more than maxhandlerargs values the handler isn't called; the statement
                // frees them and its result is empty. The argument added for a key command counts
                // too.
                if(top <= maxhandlerargs) id.fun(args, top);
                freestack(args, top);
                forceresult(result, w & retmask);
                nextword();
            }
            oncallcmdjoinednull:
            oncallcmdjoinedint:
            oncallcmdjoinedfloat:
            oncallcmdjoinedstring:
            {
                ident &id = identat(w);
                clearresult(result);
                {
                    // The handler receives the joined text as a literal that lies in buf, so the
                    // pointer is good only during the call. The inner braces end buf before the
                    // jump to the next word.
                    growarray<char> buf;
                    buf.reserve(fixedstringsize);
                    appendvalues(buf, args, top);
                    scriptvalue text;
                    text.setliteral(buf.buf);
                    id.fun(&text, 1);
                }
                freestack(args, top);
                forceresult(result, w & retmask);
                nextword();
            }
            oncallcmdarraynull:
            oncallcmdarrayint:
            oncallcmdarrayfloat:
            oncallcmdarraystring:
                clearresult(result);
                // These commands take their values as an array with a count, so maxhandlerargs
                // does not apply to them.
                identat(w).fun(args, top);
                freestack(args, top);
                forceresult(result, w & retmask);
                nextword();

            onjoinspacednull:
            onjoinspacedint:
            onjoinspacedfloat:
            onjoinspacedstring:
            onjoinplainnull:
            onjoinplainint:
            onjoinplainfloat:
            onjoinplainstring:
            {
                // Joins the last n values and leaves earlier ones alone. With top 5 and n 3, first
                // is 2: slots 2 to 4 are joined and released, the text goes into slot 2 and top
                // becomes 3.
                int n = int(w >> 8), first = top - n;
                // Both join operations share this handler, so the word itself tells whether spaces
                // go between the values. The text must be built before its parts are released.
                char *s = joinvalues(&args[first], n, (w & opmask) == op::joinspaced);
                freestackfrom(args, top, first);
                args[top++].setstring(s);
                forceresult(args[top - 1], w & retmask);
                nextword();
            }
            onjoinresultnull:
            onjoinresultint:
            onjoinresultfloat:
            onjoinresultstring:
            {
                int n = int(w >> 8), first = top - n;
                char *s = joinvalues(&args[first], n, false);
                freestackfrom(args, top, first);
                // The joined text becomes the run's result directly instead of passing over the
                // stack, so the previous statement's result is released here.
                freevalue(result);
                result.setstring(s);
                forceresult(result, w & retmask);
                nextword();
            }

            oncallaliasnull:
            oncallaliasint:
            oncallaliasfloat:
            oncallaliasstring:
            {
                ident &id = identat(w);
                clearresult(result);
                if(id.flags & identunknown)
                {
                    scripterror("unknown command: %s", id.name);
                    freestack(args, top);
                    forceresult(result, w & retmask);
                    nextword();
                }
                callalias(id, args, top, result, w & retmask);
                // The values now belong to the call's arguments, or were already restored away
                // with them, so top is reset without releasing anything.
                top = 0;
                nextword();
            }
            oncallargnull:
            oncallargint:
            oncallargfloat:
            oncallargstring:
            {
                ident &id = identat(w);
                clearresult(result);
                // Calling an argument that wasn't given does nothing and yields an empty value;
                // the remaining values are released unused.
                if(!argumentgiven(id))
                {
                    freestack(args, top);
                    forceresult(result, w & retmask);
                    nextword();
                }
                callalias(id, args, top, result, w & retmask);
                top = 0;
                nextword();
            }
            oncallbynamenull:
            oncallbynameint:
            oncallbynamefloat:
            oncallbynamestring:
            {
                // The name is known only now, so a local scope may turn up here too. It needs the
                // current code position, which callbyname doesn't get, and is therefore handled
                // before that call.
                ident *id = args[0].type == valstring || args[0].type == valliteral ? lookupident(args[0].s) : nullptr;
                if(id && id->kind == kindlocal)
                {
                    freevalue(args[0]);
                    // Each value is turned into an identifier and moved down one slot, over the
                    // name, which gives runlocal the same layout as the compiled form.
                    for(int i = 1; i < top; i++) { valueident(args[i]); args[i - 1] = args[i]; }
                    top--;
                    code = runlocal(code, args, top, result);
                    // runlocal has already run the rest of this block, end word included. Reading
                    // another word here would run into whatever follows the block.
                    goto done;
                }
                callbyname(args, top, result, w & retmask);
                top = 0;
                nextword();
            }
            onlocalscope:
                code = runlocal(code, args, top, result);
                goto done;
        }
    }
#undef nextword
stopped:
    // A stop is noticed between two words, so code stands at the start of a word and no nested run
    // is open here: nested runs have returned. That is what skiptoendof needs to begin with depth
    // zero.
    freestack(args, top);
    code = skiptoendof(code, result);
done:
    // The order matters little to nested runs, but each path that raised rundepth comes through
    // here, so the pointer and the depth are both put back exactly once.
    commandresult = prevresult;
    if(!--rundepth) endofscript();
    return code;
}

// A null source asks for no budget. Inside a running budget the object owns nothing, so nested
// sources draw on the same count and can't renew it.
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
    // An interrupt is left standing, since it is meant for the runs outside this budget as well.
    if(stopstate == budgetspent) stopstate = runsgoon;
}

// Lets a command that loops over a block leave early: after a stop within a script, further runs
// of the block are merely skipped.
bool scriptstopping() { return stopstate != runsgoon; }

codeword *skiptoend(codeword *code, scriptvalue &result)
{
    // No word is run and the depth is unchanged; result keeps its value apart from the conversion
    // the end word asks for.
    return skiptoendof(code, result);
}

// Entry points ------------------------------------------------------------------

void runscriptvalue(const char *text, scriptvalue &result)
{
    // The compiled text starts without a holder. The result must own nothing on entry, since
    // runcode overwrites it.
    codeword *code = compiletemp(text);
    runcode(code + 1, result);
    // Something may have kept a block of it; then the last holder frees it.
    if(int(code[0] >> 8) < 1) freecodebuffer(code);
}

char *runscriptstr(const char *text)
{
    scriptvalue result;
    runscriptvalue(text, result);
    // A script without a result gives a null pointer, which callers can tell from an empty string.
    if(result.type == valnull) return nullptr;
    valuestr(result);
    // A literal doesn't own its text and has to be duplicated, while an owned string is handed
    // over. The result isn't released here, because the text goes to the caller.
    return result.type == valliteral ? dupstring(result.s) : ownedvaluestring(result.s);
}

bool runcodebool(codeword *code)
{
    scriptvalue result;
    runcode(code, result);
    bool b = valuebool(result);
    // Released after the test, since the value may be a string that valuebool has to read.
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
    // Unlike runscriptvalue, this compiles for an integer result from the start, so the end word
    // can already do the conversion.
    compileinto(buf, text, valint);
    codeword *code = buf.buf;
    // code now holds the buffer, and buf must let go of it before its destructor runs.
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
    // The truth value has been taken by now, so a string result can go.
    freevalue(result);
    return b;
}

// A counter rather than a flag, so that the end of an inner nodebug doesn't switch messages back
// on for the outer one. It silences scripterror and compileerror; the notices of an interrupt or a
// spent budget are printed directly and still appear. The body's result becomes the command's own.
ICOMMAND(nodebug, "e", (codeword *body), {
    nodebugdepth++;
    runcode(body, *commandresult);
    nodebugdepth--;
});
