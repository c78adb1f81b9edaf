// Error reports of the script engine: script errors, compile errors by
// position, and the alias call stack shown after them.
#include "script/script.h"
#include "script/scriptlocal.h"

#include <cstdio>

#include "shared/channel.h"

int nodebugdepth = 0;
VAR(dbgalias, 0, 4, 1000);

const char *scriptfilename = nullptr;
const char *scriptfiletext = nullptr;

namespace
{
    // The running alias calls, innermost first: all of them when they fit in
    // dbgalias lines, else the innermost dbgalias-1 and the outermost.
    void dumpaliasstack()
    {
        if(!dbgalias) return;
        int total = 0;
        for(callframe *f = aliasframe; f && f->id; f = f->next) total++;
        if(!total) return;
        int n = total;
        for(callframe *f = aliasframe; f && f->id; f = f->next, n--)
        {
            if(total <= dbgalias || n > total - dbgalias + 1) conprintf(scriptmsgerror, "  %d) %s", n, f->id->name);
            else if(n == 1) conprintf(scriptmsgerror, "  ..%d) %s", n, f->id->name);
        }
    }
}

void scripterror(const char *fmt, ...)
{
    if(nodebugdepth) return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    conprintf(scriptmsgerror, "%s", text);
    dumpaliasstack();
}

void compileerror(const char *pos, const char *fmt, ...)
{
    if(nodebugdepth) return;
    fixedstring message;
    va_list args;
    va_start(args, fmt);
    vformatbounded(message, fmt, args, sizeof(message));
    va_end(args);
    // Inside a running file, the position becomes a line number.
    if(scriptfiletext && pos >= scriptfiletext && pos <= scriptfiletext + strlen(scriptfiletext))
    {
        int line = 1;
        for(const char *p = scriptfiletext; p < pos; p++) if(*p == '\n') line++;
        fixedstring prefixed;
        if(scriptfilename) formatfixed(prefixed, "%s:%d: %s", scriptfilename, line, message);
        else formatfixed(prefixed, "%d: %s", line, message);
        conprintf(scriptmsgerror, "%s", prefixed);
    }
    else conprintf(scriptmsgerror, "%s", message);
    dumpaliasstack();
}
