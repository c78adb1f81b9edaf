// Shared helpers of the script engine tests.
#pragma once

#include <string>
#include <vector>

#include "script/script.h"
#include "ui/console.h"

// The table opens once; every test calls this first.
inline void scriptready() { initargidents(); }

// Collects the console lines printed while it lives.
struct consolecapture
{
    consolecapture() { clearconsole(); }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for(int i = conlines.count - 1; i >= 0; i--) out.push_back(conlines.line(i).text);
        return out;
    }
    std::string text() const
    {
        std::string all;
        for(const std::string &l : lines()) all += l + "\n";
        return all;
    }
    bool has(const std::string &line) const
    {
        for(const std::string &l : lines()) if(l == line) return true;
        return false;
    }
};
