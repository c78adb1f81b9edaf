// Reading model files whole.
#include "models/modelfile.h"

#include <cstring>

#include "shared/stream.h"

// Reads a file in chunks of up to 64 KB and gives up once the next chunk would pass the limit,
// leaving data empty. The other two routines split such text into lines and check paths.
bool readmodelfile(const char *name, std::string &data)
{
    data.clear();
    stream *f = openanyfile(name, "rb");
    if(!f) return false;
    // Grown as bytes arrive, never from a declared size.
    char buf[65536];
    bool ok = true;
    for(size_t got; (got = f->read(buf, sizeof(buf))) > 0;)
    {
        if(data.size() + got > size_t(maxmodelfilesize))
        {
            ok = false;
            break;
        }
        data.append(buf, got);
    }
    f->close();
    delete f;
    if(!ok) data.clear();
    return ok;
}

bool nextmodelline(const std::string &text, size_t &at, std::string &line)
{
    if(at >= text.size()) return false;
    size_t end = text.find('\n', at);
    if(end == std::string::npos) end = text.size();
    line.assign(text, at, end - at);
    // After a last line without a line feed this lands one past the size, which the first test
    // still takes as the end.
    at = end + 1;
    return true;
}

bool safemodelpath(const char *path)
{
    if(path[0] == '/' || path[0] == '\\' || (path[0] && path[1] == ':')) return false;
    for(const char *p = path; *p;)
    {
        size_t len = strcspn(p, "/\\");
        // Only a component of exactly two dots is refused: "a/../b" fails, "a..b" passes.
        if(len == 2 && p[0] == '.' && p[1] == '.') return false;
        p += len;
        if(*p) p++;
    }
    return true;
}
