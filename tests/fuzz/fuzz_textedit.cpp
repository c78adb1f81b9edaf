// The text editor's file load ("textload"): the input is the file, loaded
// through the UTF-8 reader into an editor whose line and line-count limits
// come from the first two bytes (0 means none); the loaded lines must keep
// to the limits, and the text saved back must load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzzinit.h"
#include "ui/textedit.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size < 2) return 0;
    fuzz::writehomefile("fuzz.txt", data + 2, size - 2);
    texteditor e("fuzz", editorforever, nullptr);
    e.maxx = data[0] ? data[0] : -1;
    e.maxy = data[1] ? data[1] : -1;
    e.setfile("fuzz.txt");
    e.load();
    if(e.lines.empty()) abort();
    if(e.maxy >= 0 && e.lines.length > e.maxy) abort();
    for(const editline &l : e.lines)
    {
        if(!l.text || int(strlen(l.text)) != l.len) abort();
        if(e.maxx >= 0 && l.len > e.maxx) abort();
        if(memchr(l.text, '\n', size_t(l.len))) abort();
    }
    // Saved back, the file loads again within the same limits.
    if(e.save())
    {
        e.load();
        if(e.lines.empty() || (e.maxy >= 0 && e.lines.length > e.maxy)) abort();
    }
    fuzz::emptyhome();
    return 0;
}
