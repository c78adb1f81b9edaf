// pending: the script engine replaces these placeholders (sleep timers,
// configuration writer, alias release). They are weak so that a real
// definition takes precedence; until then no timer runs and nothing is written.
#include "script/run_pending.h"

#define PENDING __attribute__((weak))

PENDING void runsleeps() {}
PENDING void writecfg(const char *name) { (void)name; }
PENDING void clearaliases() {}
