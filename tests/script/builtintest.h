// Helpers of the builtin library tests: run a snippet, look at its result.
#pragma once

#include <string>

#include "scripttest.h"

// The result as text, "(null)" when there was none.
inline std::string runtext(const char *text)
{
    scriptvalue r;
    runscriptvalue(text, r);
    if(r.type == valnull) return "(null)";
    std::string s = valuestr(r);
    freevalue(r);
    return s;
}

// The result's type and text, as "i:3", "f:2.5", "s:abc" or "null".
inline std::string runtyped(const char *text)
{
    scriptvalue r;
    runscriptvalue(text, r);
    std::string s;
    switch(r.type)
    {
        case valint: s = "i:" + std::to_string(r.i); break;
        case valfloat: s = std::string("f:") + floatstr(r.f); break;
        case valstring: case valliteral: s = std::string("s:") + r.s; break;
        case valnull: s = "null"; break;
        default: s = "type" + std::to_string(r.type); break;
    }
    freevalue(r);
    return s;
}

struct snippetcase
{
    const char *script;
    const char *expected;
};
