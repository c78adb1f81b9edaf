// pending: the script engine replaces these placeholders (script file runner,
// sleep timers, configuration writer, alias release). They are weak so that a
// real definition takes precedence; until then a script file only has to be
// readable (its text does not run) and nothing is written.
#include "script/run_pending.h"

#include "shared/stream.h"
#include "shared/strings.h"
#include "ui/console.h"

#define PENDING __attribute__((weak))

PENDING bool runscriptfile(const char *name, bool report)
{
    char *text = loadutf8text(name);
    if(!text)
    {
        if(report) conprintf(conmsgerror, "could not read \"%s\"", name);
        return false;
    }
    deletearray(text);
    return true;
}

PENDING void runsleeps() {}
PENDING void writecfg(const char *name) { (void)name; }
PENDING void clearaliases() {}
