// Aliases, their value stacks and the call frames of running alias calls.
#include "script/script.h"
#include "script/scriptlocal.h"

namespace
{
    // Outside any call every argument name behaves as an ordinary alias.
    callframe topframe = { nullptr, nullptr, (1u << maxargs) - 1, nullptr };
}

callframe *aliasframe = &topframe;
