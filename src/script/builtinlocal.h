// Inside the builtin library: what its files share.
#pragma once

#include "script/script.h"
#include "script/scriptlocal.h"

// The loop variable of a loop command: pushed with the first value, replaced
// (old string freed, compiled code released) on each later one, popped once
// at the end when anything was pushed. The value moves into the alias.
struct loopvariable
{
    ident &id;
    savedvalue entry;
    bool pushed = false;

    explicit loopvariable(ident &v) : id(v) {}
    ~loopvariable() { if(pushed) popaliasvalue(id); }
    void set(scriptvalue &v);
    void setint(int i);
    // Takes ownership of the text.
    void setstring(char *s) { scriptvalue v; v.setstring(s); set(v); }

    loopvariable(const loopvariable &) = delete;
    loopvariable &operator=(const loopvariable &) = delete;
};

// Runs code whose result is not wanted: freed as it is, not converted.
inline void runforeffect(codeword *code)
{
    scriptvalue result;
    runcode(code, result);
    discardvalue(result);
}

// The text a value adds when results are joined: integers and floats as
// shown, texts as they are, anything else nothing.
void appendvaluetext(growarray<char> &buf, const scriptvalue &v);
// One pass of a concatenating loop: runs the body and appends its result,
// after a blank when spaced and something came before.
inline void appendbodyresult(growarray<char> &buf, codeword *body, bool spaced, bool &first)
{
    scriptvalue v;
    runcode(body, v);
    if(spaced && !first) buf.add(' ');
    first = false;
    appendvaluetext(buf, v);
    freevalue(v);
}
// The joined text as the command's result (the buffer is left empty).
void returnbuffer(growarray<char> &buf);
