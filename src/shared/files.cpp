#include "shared/files.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shared/stream.h"
#include "shared/zip.h"

namespace
{
    struct packagefolder
    {
        char *folder;   // ends with '/'
        char *filter;   // "packages/..." or null
        size_t folderlen, filterlen;
    };

    // Program-long search places, set from the command line at start-up.
    fixedstring homedir = "";
    struct packagefolderlist
    {
        growarray<packagefolder> list;
        ~packagefolderlist()
        {
            for(packagefolder &pf : list)
            {
                deletearray(pf.folder);
                deletearray(pf.filter);
            }
        }
    } packagefolders;

    bool isseparator(char c) { return c == '/' || c == '\\'; }

    // Normalises one '&'-free piece without command prefix into out.
    void normalizesegments(const char *s, const char *end, std::string &out)
    {
        if(s < end && isseparator(*s)) { out += '/'; s++; }
        struct segment { std::string text; bool slash; };
        std::vector<segment> kept;
        while(s < end)
        {
            const char *e = s;
            while(e < end && !isseparator(*e)) e++;
            segment seg { std::string(s, e), e < end };
            s = e < end ? e + 1 : e;
            if(seg.slash && seg.text == ".") continue;
            if(seg.slash && seg.text == ".." && !kept.empty() && kept.back().text != "..")
            {
                kept.pop_back();
                continue;
            }
            kept.push_back(seg);
        }
        for(const segment &seg : kept)
        {
            out += seg.text;
            if(seg.slash) out += '/';
        }
    }

    void appendslash(char *path)
    {
        size_t len = strlen(path);
        if(len && path[len - 1] != '/') appendbounded(path, "/");
    }

    // The common start of the home and package folder setters.
    bool preparefolder(fixedstring dst, const char *path)
    {
        fixedstring copy;
        copybounded(copy, path);
        if(!expandhomemarker(dst, copy)) return false;
        normalizepath(dst);
        if(!dst[0]) return false;
        appendslash(dst);
        return true;
    }

    bool writemode(const char *mode) { return mode[0] == 'w' || mode[0] == 'a'; }

    // Names written below the home folder must stay below it.
    bool safewritename(const char *name)
    {
        if(!name[0] || name[0] == '/') return false;
        for(const char *s = name; *s;)
        {
            const char *e = strchr(s, '/');
            size_t len = e ? size_t(e - s) : strlen(s);
            if(len == 2 && s[0] == '.' && s[1] == '.') return false;
            if(!e) break;
            s = e + 1;
        }
        return true;
    }

    // Creates each missing folder along the path, stopping at the first failure.
    void makefolders(const char *path)
    {
        fixedstring part;
        for(const char *s = path + (path[0] == '/' ? 1 : 0); (s = strchr(s, '/')); s++)
        {
            copybounded(part, path, size_t(s - path) + 1);
            if(!platform::exists(part) && !makedirectory(part)) break;
        }
    }

    bool hasext(const char *name, size_t len, const char *ext, size_t extlen)
    {
        return len >= extlen + 1 && name[len - extlen - 1] == '.' && !strcmp(name + len - extlen, ext);
    }
}

char *normalizepath(char *path)
{
    std::string out;
    const char *s = path;
    for(;;)
    {
        const char *end = strchr(s, '&');
        if(!end) end = s + strlen(s);
        if(*s == '<')
        {
            const char *close = nullptr;
            for(const char *p = s; p < end; p++) if(*p == '>') close = p;
            if(!close)
            {
                out += s;
                break;
            }
            out.append(s, close + 1);
            s = close + 1;
        }
        normalizesegments(s, end, out);
        if(!*end) break;
        out += '&';
        s = end + 1;
    }
    // Normalising only shortens the text, so it fits where it came from.
    memcpy(path, out.c_str(), out.size() + 1);
    return path;
}

const char *normalizedcopy(const char *path)
{
    static fixedstring result;
    copybounded(result, path);
    return normalizepath(result);
}

bool expandhomemarker(char *dst, const char *path)
{
    if(dst != path) copybounded(dst, path);
    const char *marker = strstr(path, "$HOME");
    size_t markerlen = 5;
    if(!marker && path[0] == '~' && (!path[1] || path[1] == '/'))
    {
        marker = path;
        markerlen = 1;
    }
    if(!marker || marker - path >= fixedstringsize) return true;
    std::string user = platform::userfolder();
    if(user.empty()) return false;
    fixedstring rest;
    copybounded(rest, marker + markerlen);
    dst[marker - path] = '\0';
    appendbounded(dst, user.c_str());
    appendbounded(dst, rest);
    return true;
}

const char *assignhomefolder(const char *path)
{
    fixedstring folder;
    if(!preparefolder(folder, path)) return nullptr;
    copybounded(homedir, folder);
    return homedir;
}

const char *homefolder() { return homedir; }

const char *registerpackagefolder(const char *path)
{
    fixedstring folder;
    if(!preparefolder(folder, path)) return nullptr;
    const char *filter = nullptr;
    for(const char *p = folder; (p = strstr(p, "packages/")); p++)
    {
        if(p > folder && p[-1] == '/') { filter = p; break; }
    }
    packagefolder &pf = packagefolders.list.add();
    if(filter)
    {
        pf.folder = dupstringn(folder, size_t(filter - folder));
        pf.filter = dupstring(filter);
    }
    else
    {
        pf.folder = dupstring(folder);
        pf.filter = nullptr;
    }
    pf.folderlen = strlen(pf.folder);
    pf.filterlen = pf.filter ? strlen(pf.filter) : 0;
    return pf.folder;
}

const char *locatefile(const char *name, const char *mode)
{
    static fixedstring result;
    if(writemode(mode))
    {
        fixedstring clean;
        copybounded(clean, name);
        normalizepath(clean);
        if(!safewritename(clean)) return nullptr;
        if(!homedir[0]) return copybounded(result, clean);
        formatfixed(result, "%s%s", homedir, clean);
        if(!pathexists(result, mode)) makefolders(result);
        return result;
    }
    if(homedir[0])
    {
        formatfixed(result, "%s%s", homedir, name);
        if(pathexists(result, mode)) return result;
    }
    for(const packagefolder &pf : packagefolders.list)
    {
        if(pf.filter && strncmp(name, pf.filter, pf.filterlen)) continue;
        formatfixed(result, "%s%s", pf.folder, name);
        if(pathexists(result, mode)) return result;
    }
    if(mode[0] == 'e') return nullptr;
    return copybounded(result, name);
}

bool pathexists(const char *path, const char *mode)
{
    const char *test = path;
    if(writemode(mode)) test = dirpart(path);
    return platform::exists(test[0] ? test : ".");
}

bool makedirectory(const char *path)
{
    fixedstring folder;
    copybounded(folder, path);
    size_t len = strlen(folder);
    if(len > 1 && folder[len - 1] == '/') folder[len - 1] = '\0';
    if(!folder[0]) return false;
    return platform::makefolder(folder);
}

const char *dirpart(const char *path)
{
    static fixedstring result;
    copybounded(result, path);
    char *sep = nullptr;
    for(char *p = result + 1; *p; p++) if(isseparator(*p)) sep = p;
    if(sep) *sep = '\0';
    else result[0] = '\0';
    return result;
}

const char *joindirpath(const char *folder, const char *name, const char *extra)
{
    static fixedstring result;
    result[0] = '\0';
    if(name[0] == '<')
    {
        const char *close = strrchr(name, '>');
        if(close)
        {
            copybounded(result, name, minimum(size_t(close - name) + 2, size_t(fixedstringsize)));
            name = close + 1;
        }
    }
    if(extra) appendbounded(result, extra);
    if(folder)
    {
        appendbounded(result, folder);
        appendbounded(result, "/");
    }
    appendbounded(result, name);
    return result;
}

bool listdirectory(const char *folder, bool relative, const char *ext, growarray<char *> &files)
{
    fixedstring path;
    if(relative) formatfixed(path, "./%s", folder);
    else copybounded(path, folder);
    std::vector<platform::folderentry> entries;
    if(!platform::listfolder(path, entries)) return false;
    // The folder's own entries count like any other, as a full listing shows them.
    entries.insert(entries.begin(), { { ".", true }, { "..", true } });
    size_t extlen = ext ? strlen(ext) : 0;
    bool found = false;
    for(const platform::folderentry &e : entries)
    {
        const char *name = e.name.c_str();
        size_t len = e.name.size();
        if(!ext)
        {
            files.add(dupstring(name));
            found = true;
            continue;
        }
        // "*.ext" also matches a name that is nothing but ".ext"; it adds no name.
        if(!hasext(name, len, ext, extlen)) continue;
        found = true;
        if(len > extlen + 1) files.add(dupstringn(name, len - extlen - 1));
    }
    return found;
}

int collectfiles(const char *folder, const char *ext, growarray<char *> &files)
{
    fixedstring dir;
    copybounded(dir, folder);
    normalizepath(dir);
    for(size_t len = strlen(dir); len > 1 && dir[len - 1] == '/'; len--) dir[len - 1] = '\0';
    int places = 0;
    if(listdirectory(dir, true, ext, files)) places++;
    if(homedir[0])
    {
        fixedstring path;
        formatfixed(path, "%s%s", homedir, dir);
        if(listdirectory(path, false, ext, files)) places++;
    }
    size_t dirlen = strlen(dir);
    for(const packagefolder &pf : packagefolders.list)
    {
        if(pf.filter)
        {
            size_t n = pf.filterlen == dirlen + 1 ? dirlen : pf.filterlen;
            if(strncmp(dir, pf.filter, n)) continue;
        }
        fixedstring path;
        formatfixed(path, "%s%s", pf.folder, dir);
        if(listdirectory(path, false, ext, files)) places++;
    }
    places += listzipfiles(dir, ext, files);
    return places;
}

bool committempfile(stream *f, const char *tempname, const char *target, bool keepsame)
{
    bool ok = f->close();
    delete f;
    const char *written = locatefile(tempname, "w");
    if(ok && written && keepsame && platform::samecontents(written, target))
    {
        platform::removefile(written);
        return true;
    }
    if(ok && written) ok = platform::replacefile(written, target);
    if(!ok && written) platform::removefile(written);
    return ok;
}
