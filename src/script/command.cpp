// Calling builtin commands and setting their results.
#include "script/script.h"
#include "script/scriptlocal.h"

namespace
{
    // Where results go when no script is running.
    scriptvalue noresult = { {0}, valnull };
}

scriptvalue *commandresult = &noresult;
