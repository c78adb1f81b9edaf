// Records what reaches the key handling: every recorded key is given a name
// with `keymap` and bound to a command that notes the key and whether it was a
// press (the release runs the same command with the flag clear).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "script/script.h"

inline std::vector<std::pair<int, bool>> &recordedkeys()
{
    static std::vector<std::pair<int, bool>> keys;
    return keys;
}

ICOMMAND(testrecordkey, "iD", (int *code, int *down), recordedkeys().emplace_back(*code, *down != 0));

// Names the keys and binds them; call once the identifier table is open.
inline void recordkeys(std::initializer_list<int> codes)
{
    initargidents();
    for(int code : codes)
    {
        std::string name = "TESTKEY" + std::to_string(code < 0 ? 1000 - code : code);
        runscript(("keymap " + std::to_string(code) + " " + name).c_str());
        runscript(("bind " + name + " [testrecordkey " + std::to_string(code) + "]").c_str());
    }
    recordedkeys().clear();
}
