// What the console printed, as tests read it.
#pragma once

#include <string>
#include <vector>

#include "ui/console.h"

// Whether one of the console's lines is exactly this text; its message type
// is written to `type` when given.
inline bool sawline(const std::string &text, int *type = nullptr)
{
    for(int i = 0; i < conlines.count; i++)
        if(text == conlines.line(i).text)
        {
            if(type) *type = conlines.line(i).type;
            return true;
        }
    return false;
}

// The console's lines, oldest first.
inline std::vector<std::string> consolelines()
{
    std::vector<std::string> out;
    for(int i = conlines.count - 1; i >= 0; i--) out.push_back(conlines.line(i).text);
    return out;
}
