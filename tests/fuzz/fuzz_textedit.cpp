// The text editor's file load ("textload"): the input is the file, loaded
// through the UTF-8 reader into an editor whose line and line-count limits
// come from the first two bytes (0 means none); the loaded lines must keep
// to the limits, and the text saved back must load again as the same lines,
// control characters and colour codes included. What the editor does not
// load (the rest of a file after a NUL byte, bytes that are no UTF-8) it
// says so or drops at load, never on the way back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzzinit.h"
#include "ui/console.h"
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
    int said = conlines.end;
    e.load();
    bool quiet = conlines.end == said;
    if(e.lines.empty()) abort();
    if(e.maxy >= 0 && e.lines.length > e.maxy) abort();
    for(const editline &l : e.lines)
    {
        if(!l.text || int(strlen(l.text)) != l.len) abort();
        if(e.maxx >= 0 && l.len > e.maxx) abort();
        if(memchr(l.text, '\n', size_t(l.len))) abort();
    }
    char *before = e.tostring();
    if(!e.save()) abort();
    // A file loaded whole without a word saves as the same bytes, with a
    // newline after the last line and without a byte-order mark.
    if(quiet && e.maxx < 0 && e.maxy < 0)
    {
        std::string in(reinterpret_cast<const char *>(data + 2), size - 2);
        if(!in.compare(0, 3, "\xEF\xBB\xBF")) in.erase(0, 3);
        if(in.empty() || in.back() != '\n') in += '\n';
        std::ifstream saved(fuzz::home + "fuzz.txt", std::ios::binary);
        if(std::string(std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()) != in) abort();
    }
    e.load();
    char *after = e.tostring();
    if(strcmp(before, after)) abort();
    delete[] before;
    delete[] after;
    fuzz::emptyhome();
    return 0;
}
