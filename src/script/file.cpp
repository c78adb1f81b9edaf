// Running script files, and the setters the network uses for map variables.
#include "script/script.h"
#include "script/scriptlocal.h"

#include <new>

#include "shared/channel.h"
#include "shared/charset.h"
#include "shared/files.h"
#include "shared/stream.h"

namespace
{
    // Scripts are small; a file (or a zip member from a downloaded map pack)
    // claiming more than this is refused rather than allocated.
    const stream::offset maxscriptsize = 16 << 20;

    // The whole file as text in the game's character set, or null.
    char *readscript(const char *name)
    {
        fixedstring path;
        copybounded(path, name);
        normalizepath(path);
        stream *f = openanyfile(path, "rb");
        if(!f) return nullptr;
        char *text = nullptr;
        stream::offset size = f->totalsize();
        if(size > 0 && size <= maxscriptsize) text = new(std::nothrow) char[size + 1];
        size_t len = 0;
        if(text)
        {
            size_t want = size_t(size);
            bool ok = true;
            if(want >= 3)
            {
                ok = f->read(text, 3) == 3;
                if(ok && uchar(text[0]) == 0xEF && uchar(text[1]) == 0xBB && uchar(text[2]) == 0xBF) want -= 3;
                else len = 3;
                want -= len;
            }
            if(ok) ok = f->read(text + len, want) == want;
            if(!ok)
            {
                delete[] text;
                text = nullptr;
            }
            else len = utf8tocharset(reinterpret_cast<uchar *>(text), len + want, reinterpret_cast<const uchar *>(text), len + want);
        }
        delete f;
        if(text) text[len] = '\0';
        return text;
    }
}

bool runscriptfile(const char *name, bool report)
{
    char *text = readscript(name);
    if(!text)
    {
        if(report) conprintf(scriptmsgerror, "could not read \"%s\"", name);
        return false;
    }
    const char *oldname = scriptfilename, *oldtext = scriptfiletext;
    scriptfilename = name;
    scriptfiletext = text;
    {
        // Map and model settings come with downloaded content.
        scriptbudget budget(identflags & identoverridden ? name : nullptr);
        runscript(text);
    }
    scriptfilename = oldname;
    scriptfiletext = oldtext;
    delete[] text;
    return true;
}

ICOMMAND(exec, "sb", (char *file, int *report), returnint(runscriptfile(file, *report != 0) ? 1 : 0));

namespace
{
    // Only map variables that scripts may change: the caller is a peer.
    ident *mapvar(const char *name, int kind)
    {
        ident *id = lookupident(name);
        if(!id || id->kind != kind || !(id->flags & identoverride) || id->flags & identreadonly) return nullptr;
        return id;
    }
}

bool setmapvar(const char *name, int v)
{
    if(!mapvar(name, kindintvar)) return false;
    setvar(name, v, true);
    return true;
}

bool setmapfvar(const char *name, float v)
{
    if(!mapvar(name, kindfloatvar)) return false;
    setfvar(name, v);
    return true;
}

bool setmapsvar(const char *name, const char *v)
{
    if(!mapvar(name, kindstringvar)) return false;
    setsvar(name, v);
    return true;
}
