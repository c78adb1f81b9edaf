// Shared helpers of the user-interface tests.
#pragma once

#include <string>

#include "script/script.h"
#include "shared/stream.h"
#include "ui/console.h"

// What the test commands recorded, in order.
extern std::string uitestlog;

// A stream that keeps what is written to it.
struct memorystream : stream
{
    std::string data;
    bool close() override { return true; }
    bool atend() override { return true; }
    size_t write(const void *buf, size_t len) override
    {
        data.append(static_cast<const char *>(buf), len);
        return len;
    }
};

// The console lines of one type printed since the last clearconsole, oldest first.
inline std::string conlinesoftype(int type)
{
    std::string out;
    for(int i = conlines.count - 1; i >= 0; i--) if(conlines.line(i).type == type) out += std::string(conlines.line(i).text) + "\n";
    return out;
}
