// The archive commands as a user's script gives them: "addzip" with a mount
// folder and a prefix to strip, the members read through the folders the
// program looks in, then "removezip". The input's first two lines are the
// mount folder and the prefix (each may be empty), the rest is the archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzzinit.h"
#include "shared/zip.h"
#include "streamfuzz.h"

namespace
{
    // Calls a script command with text arguments, as a script would.
    void command(const char *name, const std::string &a = "", const std::string &b = "", const std::string &c = "")
    {
        ident *id = lookupident(name);
        if(!id || id->kind != kindcommand) abort();
        scriptvalue args[3];
        const std::string *texts[3] = { &a, &b, &c };
        for(int i = 0; i < 3; i++) args[i].setstring(dupstring(texts[i]->c_str()));
        scriptvalue result;
        result.setnull();
        scriptvalue *old = commandresult;
        commandresult = &result;
        callcommand(id, args, 3, false);
        commandresult = old;
        freevalue(result);
    }

    std::string line(const uint8_t *&p, const uint8_t *end)
    {
        const uint8_t *nl = static_cast<const uint8_t *>(memchr(p, '\n', size_t(end - p)));
        if(!nl || nl - p > 300) return "";
        std::string s(reinterpret_cast<const char *>(p), size_t(nl - p));
        p = nl + 1;
        return s;
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t *p = data, *end = data + size;
    std::string mount = line(p, end), strip = line(p, end);
    fuzz::writehomefile("fuzz.zip", p, size_t(end - p));
    command("addzip", "fuzz", mount, strip);
    // The folders the program reads from, and the mount folder itself.
    std::string folders[] = { "", "packages", "packages/base", "packages/models", "packages/sounds", "data", mount };
    fuzz::plan none { nullptr, 0 };
    for(const std::string &folder : folders)
    {
        growarray<char *> files;
        listzipfiles(folder.c_str(), nullptr, files);
        for(char *name : files)
        {
            std::string path = folder.empty() ? name : folder + "/" + name;
            if(stream *s = openzipentry(path.c_str()))
            {
                fuzz::exercisestream(s, none);
                delete s;
            }
            deletearray(name);
        }
    }
    command("removezip", "fuzz");
    // Nothing of it is left mounted.
    for(const std::string &folder : folders)
    {
        growarray<char *> files;
        if(listzipfiles(folder.c_str(), nullptr, files)) abort();
    }
    // Gone: a second removal only reports.
    command("removezip", "fuzz");
    return 0;
}
