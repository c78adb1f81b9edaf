// Calling builtin commands with arguments converted at run time.
#include "script/script.h"
#include "script/scriptlocal.h"

#include <climits>

namespace
{
    // Where results go when no script is running.
    scriptvalue noresult = { {0}, valnull };

    releaseactionhook releaseactions = nullptr;
    keyrepeathook keyrepeatquery = nullptr;
}

bool setkeyrepeatquery(keyrepeathook hook)
{
    keyrepeatquery = hook;
    return true;
}

bool keyrepeating() { return keyrepeatquery && keyrepeatquery(); }

bool setreleaseaction(releaseactionhook hook)
{
    releaseactions = hook;
    return true;
}

// Takes ownership of action: it goes to the hook, or with no hook set it is deleted here and null
// comes back, which callcommand turns into a 0 for its 'D' argument.
const char *addreleaseaction(char *action)
{
    if(releaseactions) return releaseactions(action);
    deletearray(action);
    return nullptr;
}

scriptvalue *commandresult = &noresult;

// A missing code argument: runs nothing and is never freed (count 1).
codeword emptyblock[2] = { op::blockhead | 0x100, op::blockend };

// The words start with a blockhead whose count is 0, where compilecode writes 0x100. A code value
// must point past that head, which is why callcommand stores code + 1.
codeword *compiletemp(const char *text)
{
    growarray<codeword> buf;
    buf.reserve(64);
    compileinto(buf, text, valnull);
    codeword *code = buf.buf;
    buf.init();   // the caller owns the words now
    return code;
}

// Walks the signature letter by letter, converting args in place and writing defaults for missing
// ones, so args needs room for the whole signature and not just for count values. i is the last
// position filled. The values are used up: each way out goes through the cleanup loop.
void callcommand(ident *id, scriptvalue *args, int count, bool lookup)
{
    int i = -1, defaults = 0;
    bool repeating = false;
    for(const char *fmt = id->args; *fmt; fmt++)
    {
        bool given = i + 1 < count;
        switch(*fmt)
        {
            case 'i':
            case 'b':
            case 'f':
            case 's':
            case 'r':
            case 't':
            case 'e':
                // A repeated letter that finds no value adds no position.
                if(!given && repeating) break;
                i++;
                if(given)
                {
                    scriptvalue &v = args[i];
                    switch(*fmt)
                    {
                        case 'i': case 'b': valueint(v); break;
                        case 'f': valuefloat(v); break;
                        case 's': valuestr(v); break;
                        case 'r': valueident(v); break;
                        case 'e':
                        {
                            const char *text = "";
                            switch(v.type)
                            {
                                case valint: text = intstr(v.i); break;
                                case valfloat: text = floatstr(v.f); break;
                                case valstring: case valliteral: text = v.s; break;
                            }
                            // Compiled before freevalue, because text may point into v's own
                            // string.
                            codeword *code = compiletemp(text);
                            freevalue(v);
                            v.setcode(code + 1);
                            break;
                        }
                    }
                    break;
                }
                switch(*fmt)
                {
                    case 'i': args[i].setint(0); break;
                    // INT_MIN lets a handler tell a missing number from a given 0.
                    case 'b': args[i].setint(INT_MIN); break;
                    case 'f': args[i].setfloat(0); break;
                    case 's': args[i].setstring(dupstring("")); break;
                    case 'r': args[i].setident(voidident); break;
                    case 't': args[i].setnull(); break;
                    case 'e': args[i].setcode(emptyblock + 1); break;
                }
                defaults++;
                break;
            case '$':
                i++;
                if(given) freevalue(args[i]);
                args[i].setident(id);
                break;
            case 'N':
                i++;
                if(given) freevalue(args[i]);
                // i equals the number of positions before this one, so taking off the defaults
                // leaves the values really given: "iiN" with one value has i = 2 and defaults = 1,
                // which gives 1.
                args[i].setint(lookup ? -1 : i - defaults);
                break;
            case 'D':
            {
                i++;
                if(given) freevalue(args[i]);
                char *text = joinvalues(args, i, true, id->name);
                args[i].setint(addreleaseaction(text) ? 1 : 0);
                defaults++;
                break;
            }
            case '1': case '2': case '3': case '4':
                if(given)
                {
                    // Steps back so that the loop's fmt++ lands on the first letter of the group:
                    // in "sii2" the '2' is at index 3, 3 - 3 = 0, and the next letter read is the
                    // 'i' at index 1.
                    fmt -= *fmt - '0' + 1;
                    repeating = true;
                }
                break;
            case 'C':
            {
                i = maximum(i + 1, count);
                growarray<char> buf;
                buf.reserve(fixedstringsize);
                appendvalues(buf, args, i);
                scriptvalue text;
                text.setliteral(buf.buf);
                id->fun(&text, 1);
                goto cleanup;
            }
            case 'V':
                i = maximum(i + 1, count);
                id->fun(args, i);
                goto cleanup;
        }
    }
    i++;
    if(i <= maxhandlerargs) id->fun(args, i);
cleanup:
    // Covers surplus values beyond the signature as well as the defaults filled in above.
    for(int k = 0, end = maximum(i, count); k < end; k++) freevalue(args[k]);
}

// The value moves to commandresult. Clearing v keeps callcommand's cleanup from freeing what the
// result now holds.
ICOMMAND(result, "t", (scriptvalue *v), {
    *commandresult = *v;
    v->setnull();
});
