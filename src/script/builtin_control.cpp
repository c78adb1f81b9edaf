// Builtins: branching, boolean logic and loops. The language has no control
// statements: these commands take code arguments and run them, either into
// the command's result or for effect.
#include "script/builtinlocal.h"
#include "script/scriptlocal.h"

void loopvariable::set(scriptvalue &v)
{
    if(!pushed)
    {
        pushaliasvalue(id, v, entry);
        pushed = true;
        return;
    }
    if(id.valtype == valstring) freevaluestring(id.val.s);
    if(v.type == valliteral) v.setstring(dupstring(v.s));
    memcpy(&id.val, &v, sizeof(id.val));
    id.valtype = uchar(v.type);
    if(id.code)
    {
        releasecode(id.code);
        id.code = nullptr;
    }
}

// Once pushed the number goes straight into the alias: a loop sets it on
// every pass, and a copy through a value on the stack would cost a stall.
void loopvariable::setint(int i)
{
    if(!pushed)
    {
        scriptvalue v;
        v.setint(i);
        set(v);
        return;
    }
    if(id.valtype == valstring) freevaluestring(id.val.s);
    id.val.s = nullptr;
    id.val.i = i;
    id.valtype = valint;
    if(id.code)
    {
        releasecode(id.code);
        id.code = nullptr;
    }
}

void appendvaluetext(growarray<char> &buf, const scriptvalue &v)
{
    const char *text = nullptr;
    switch(v.type)
    {
        case valint: text = intstr(v.i); break;
        case valfloat: text = floatstr(v.f); break;
        case valstring: case valliteral: text = v.s; break;
    }
    if(text) buf.putbytes(text, int(strlen(text)));
}

void returnbuffer(growarray<char> &buf)
{
    char *text = new char[buf.length + 1];
    if(buf.length) memcpy(text, buf.buf, buf.length);
    text[buf.length] = '\0';
    buf.setlength(0);
    returnstring(text);
}

namespace
{
    // Runs a code argument into the command's result; a value that is not
    // code (a caller that passed one directly) is moved there instead.
    void runintoresult(scriptvalue &arg)
    {
        if(arg.type == valcode) runcode(arg.code, *commandresult);
        else
        {
            *commandresult = arg;
            arg.setnull();
        }
    }

    bool runtest(scriptvalue &arg)
    {
        if(arg.type == valcode) return runcodebool(arg.code);
        return valuebool(arg);
    }

    // True for code that runs nothing: what a missing code argument becomes.
    bool emptycode(const scriptvalue &v) { return v.type == valcode && (v.code[0] & opmask) == op::blockend; }

    // && and ||: stop at the first result whose truth is `stopat`. A call
    // without arguments still gets the missing first one, as empty code.
    void shortcircuit(scriptvalue *args, int n, bool stopat)
    {
        if(!n || (n == 1 && emptycode(args[0])))
        {
            returnint(stopat ? 0 : 1);
            return;
        }
        for(int i = 0; i < n; i++)
        {
            if(i) clearvalue(*commandresult);
            runintoresult(args[i]);
            if(valuebool(*commandresult) == stopat) break;
        }
    }

    // The common walk of case, casef and cases: `matches` compares one test.
    template<class F> void runcase(scriptvalue *args, int n, F matches)
    {
        for(int i = 1; i + 1 < n; i += 2)
        {
            if(args[i].type == valnull || matches(args[i]))
            {
                runintoresult(args[i + 1]);
                return;
            }
        }
    }

    // A numeric loop; `step` runs once per iteration after the variable is set.
    template<class F> void numericloop(ident *id, int n, F step)
    {
        if(n <= 0 || id->kind != kindalias) return;
        loopvariable var(*id);
        for(int i = 0; i < n && !scriptstopping(); i++)
        {
            var.setint(i);
            if(!step()) break;
        }
    }

    void loopconcat(ident *id, int n, codeword *body, bool spaced)
    {
        if(n <= 0 || id->kind != kindalias) return;
        growarray<char> text;
        bool first = true;
        numericloop(id, n, [&]() {
            appendbodyresult(text, body, spaced, first);
            return true;
        });
        returnbuffer(text);
    }
}

ICOMMAND(do, "e", (codeword *body), runcode(body, *commandresult));

ICOMMAND(if, "tee", (scriptvalue *cond, codeword *yes, codeword *no), runcode(valuebool(*cond) ? yes : no, *commandresult));

ICOMMANDS("?", choose, "ttt", (scriptvalue *cond, scriptvalue *a, scriptvalue *b), {
    scriptvalue &pick = valuebool(*cond) ? *a : *b;
    *commandresult = pick;
    pick.setnull();
});

ICOMMANDS("!", notcmd, "t", (scriptvalue *v), returnint(valuebool(*v) ? 0 : 1));

ICOMMANDS("&&", andcmd, "e1V", (scriptvalue *args, int n), shortcircuit(args, n, false));
ICOMMANDS("||", orcmd, "e1V", (scriptvalue *args, int n), shortcircuit(args, n, true));

ICOMMAND(cond, "ee2V", (scriptvalue *args, int n), {
    for(int k = 0; k < n; k += 2)
    {
        if(k + 1 == n)
        {
            runintoresult(args[k]);
            return;
        }
        if(runtest(args[k]))
        {
            runintoresult(args[k + 1]);
            return;
        }
    }
});

ICOMMAND(case, "ite2V", (scriptvalue *args, int n), {
    if(n < 1) return;
    int value = args[0].i;
    runcase(args, n, [value](scriptvalue &t) { return valueint(t) == value; });
});
ICOMMAND(casef, "fte2V", (scriptvalue *args, int n), {
    if(n < 1) return;
    float value = args[0].f;
    runcase(args, n, [value](scriptvalue &t) { return valuefloat(t) == value; });
});
ICOMMAND(cases, "ste2V", (scriptvalue *args, int n), {
    if(n < 1) return;
    const char *value = args[0].s;
    runcase(args, n, [value](scriptvalue &t) { return strcmp(valuestr(t), value) == 0; });
});

ICOMMAND(pushif, "rte", (ident *id, scriptvalue *v, codeword *body), {
    if(id->kind != kindalias || id->isargument() || !valuebool(*v)) return;
    savedvalue entry;
    pushaliasvalue(*id, *v, entry);
    v->setnull();
    runcode(body, *commandresult);
    popaliasvalue(*id);
});

// No iteration limit: a condition that stays true loops for ever.
ICOMMAND(while, "ee", (codeword *cond, codeword *body), {
    while(!scriptstopping() && runcodebool(cond)) runforeffect(body);
});

ICOMMAND(loop, "rie", (ident *id, int *n, codeword *body), {
    numericloop(id, *n, [body]() { runforeffect(body); return true; });
});
ICOMMAND(loopwhile, "riee", (ident *id, int *n, codeword *cond, codeword *body), {
    numericloop(id, *n, [cond, body]() {
        if(!runcodebool(cond)) return false;
        runforeffect(body);
        return true;
    });
});
ICOMMAND(loopconcat, "rie", (ident *id, int *n, codeword *body), loopconcat(id, *n, body, true));
ICOMMAND(loopconcatword, "rie", (ident *id, int *n, codeword *body), loopconcat(id, *n, body, false));
