// The OBJ reader: positions, texture coordinates and normals for the whole
// file; faces fanned into triangles and welded per mesh by their reference
// triples.
#include "models/obj.h"

#include <cctype>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "gl/texture.h"
#include "shared/files.h"
#include "shared/stream.h"
#include "ui/console.h"

namespace {

// Position, texture and normal index of one face corner; -1 for none.
struct objref
{
    int pos, tex, norm;
    bool operator==(const objref &o) const { return pos == o.pos && tex == o.tex && norm == o.norm; }
};
struct objrefhash
{
    // Different triples may collide, as 1/2/3 and 3/2/1 both hash to 0; the equality test tells
    // them apart.
    size_t operator()(const objref &r) const { return size_t(uint(r.pos ^ r.tex ^ r.norm)); }
};

// Triangle indices are 16 bits wide.
enum { maxobjverts = 65536 };

// Turns lines into meshes. Vertex data collects for the whole file, a face opens a mesh when none
// is open, and a group line or the end of the file closes it. The welding map and the vertex and
// triangle lists serve only the open mesh and are copied into it when it closes.
struct objreader
{
    vertmodel::vertmeshgroup *group;
    float smooth;
    std::vector<vec3f> positions, texcoords, normals;
    std::unordered_map<objref, int, objrefhash> welded;
    std::vector<vertmeshvert> verts;
    std::vector<vec2f> tcverts;
    std::vector<meshtri> tris;
    std::string pendingname;
    vertmodel::vertmesh *cur = nullptr;
    bool overflow = false;

    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
    static const char *skipblank(const char *s)
    {
        while(blank(*s)) s++;
        return s;
    }
    static const char *skipletters(const char *s)
    {
        while(isalpha(uchar(*s))) s++;
        return s;
    }

    // Up to three numbers; text that is not a number ends the line's values.
    static void readvec(const char *s, std::vector<vec3f> &list)
    {
        vec3f v(0, 0, 0);
        s = skipblank(skipletters(s));
        for(int i = 0; i < 3 && *s; i++)
        {
            // Decimal numbers only: no "inf", "nan" or hexadecimal forms.
            const char *d = *s == '-' || *s == '+' ? s + 1 : s;
            if(!isdigit(uchar(*d)) && *d != '.') break;
            char *end;
            float f = strtof(s, &end);
            if(end == s) break;
            // A number too large for a float becomes 0, so no infinity reaches the positions or
            // the bounds built from them.
            v[i] = std::isfinite(f) ? f : 0;
            s = skipblank(end);
        }
        // An entry is added even when values are missing or unreadable, because faces refer to
        // entries by count and a skipped one would shift all later references. "v 1 2" gives (1,
        // 2, 0).
        list.push_back(v);
    }

    // The group owns the mesh from here on, even before it is filled. Vertex numbering restarts
    // with each mesh, but positions, texture coordinates and normals are kept, since file indices
    // count through the whole file.
    void startmesh()
    {
        cur = new vertmodel::vertmesh();
        cur->group = group;
        cur->name = pendingname.empty() ? nullptr : dupstring(pendingname.c_str());
        group->meshes.add(cur);
        welded.clear();
        verts.clear();
        tcverts.clear();
        tris.clear();
    }

    void finishmesh()
    {
        // Group lines before the first face, or in a row, find no open mesh, so groups without
        // faces produce none.
        if(!cur) return;
        cur->numverts = int(verts.size());
        cur->numtris = int(tris.size());
        if(!verts.empty())
        {
            cur->verts = new vertmodel::vert[verts.size()];
            memcpy(static_cast<void *>(cur->verts), verts.data(), verts.size() * sizeof(vertmodel::vert));
            cur->texcoords = new vec2f[tcverts.size()];
            memcpy(static_cast<void *>(cur->texcoords), tcverts.data(), tcverts.size() * sizeof(vec2f));
        }
        if(!tris.empty())
        {
            cur->tris = new vertmodel::tri[tris.size()];
            memcpy(static_cast<void *>(cur->tris), tris.data(), tris.size() * sizeof(vertmodel::tri));
        }
        // Runs after the copies because it works on the mesh's own arrays. Normals are computed
        // only if the file has given none so far; the smoothing value then picks the method, as
        // parseobj sets a single frame.
        if(normals.empty() && cur->numverts > 0)
        {
            if(smooth > 1 || group->framecount > 1) cur->buildnormals();
            else smoothvertnormals(cur->verts, cur->numverts, cur->tris, cur->numtris, smooth);
        }
        cur = nullptr;
    }

    // A 1-based (or negative, from the end) file index as a list index, -1
    // when it names nothing read so far.
    static int resolve(long n, size_t length)
    {
        // With 8 entries, 1 gives 0, 8 gives 7 and -1 gives 7, while 0, 9 and -9 give -1.
        long long i = n < 0 ? (long long)n + (long long)length : (long long)n - 1;
        return i >= 0 && i < (long long)length ? int(i) : -1;
    }

    int addvert(const objref &r)
    {
        auto found = welded.find(r);
        if(found != welded.end()) return found->second;
        // Indices 0 to 65535 fit a triangle's 16 bits; one more distinct corner sets the flag that
        // makes the whole parse fail. Corners already welded are still found above when the mesh
        // is full.
        if(verts.size() >= maxobjverts)
        {
            overflow = true;
            return -1;
        }
        vertmeshvert v;
        v.pos = vec3f(0, 0, 0);
        v.norm = vec3f(0, 0, 0);
        if(r.pos >= 0)
        {
            const vec3f &p = positions[r.pos];
            // Maps the file's axes so that its y points up along z: (1, 2, 3) becomes (3, -1, 2).
            // Normals take the same mapping. It mirrors the shape, which readface makes up for in
            // its corner order.
            v.pos = vec3f(p.z, -p.x, p.y);
        }
        if(r.norm >= 0)
        {
            const vec3f &n = normals[r.norm];
            v.norm = vec3f(n.z, -n.x, n.y);
        }
        vec2f tc(0, 0);
        // Flips the vertical texture axis: 0.25 becomes 0.75.
        if(r.tex >= 0) tc = vec2f(texcoords[r.tex].x, 1 - texcoords[r.tex].y);
        int index = int(verts.size());
        verts.push_back(v);
        tcverts.push_back(tc);
        welded.emplace(r, index);
        return index;
    }

    void readface(const char *s)
    {
        if(!cur) startmesh();
        s = skipletters(s);
        int first = -1, prev = -1;
        for(;;)
        {
            s = skipblank(s);
            // A reference starts with a number or '/'; other text ends the face.
            if(!(isdigit(uchar(*s)) || *s == '/' || ((*s == '-' || *s == '+') && isdigit(uchar(s[1]))))) break;
            int idx[3] = {-1, -1, -1};
            // Lengths are those at this line, so a face can only refer to data that stands above
            // it in the file.
            const size_t lengths[3] = {positions.size(), texcoords.size(), normals.size()};
            for(int i = 0; i < 3; i++)
            {
                char *end;
                long n = strtol(s, &end, 10);
                // A number out of range for a long is treated as 0, which resolves to no entry.
                // The empty middle of "5//3" also parses as 0, so that corner has no texture
                // coordinate.
                if(n == LONG_MAX || n == LONG_MIN) n = 0;
                s = end;
                idx[i] = resolve(n, lengths[i]);
                if(*s != '/') break;
                s++;
            }
            int v = addvert({idx[0], idx[1], idx[2]});
            if(v < 0) return;
            if(first < 0) first = v;
            else if(prev < 0) prev = v;
            else
            {
                // Corners 0, 1, 2, 3 give the triangles (2, 1, 0) and (3, 2, 0). The reversed
                // order offsets the mirroring in addvert, so faces keep pointing the way the
                // file's winding says. Fewer than three corners add no triangle.
                tris.push_back({{ushort(v), ushort(prev), ushort(first)}});
                prev = v;
            }
        }
    }

    void readline(const char *s)
    {
        s = skipblank(s);
        switch(*s)
        {
        case 'v':
            if(blank(s[1])) readvec(s, positions);
            else if(s[1] == 't') readvec(s, texcoords);
            else if(s[1] == 'n') readvec(s, normals);
            break;
        case 'g':
        {
            s = skipblank(skipletters(s));
            size_t n = strlen(s);
            while(n > 0 && (blank(s[n - 1]) || s[n - 1] == '\n')) n--;
            // The name waits here until the next face opens a mesh. It is cut to what a
            // fixedstring can hold.
            pendingname.assign(s, n < fixedstringsize - 1 ? n : fixedstringsize - 1);
            finishmesh();
            break;
        }
        case 'f': readface(s); break;
        default: break;
        }
    }
};

} // namespace

// False means that some mesh had too many distinct corners; the group then holds partial meshes
// and the caller has to delete it.
bool parseobj(const char *text, size_t len, vertmodel::vertmeshgroup *g, float smooth)
{
    objreader r;
    r.group = g;
    r.smooth = smooth;
    g->framecount = 1;
    std::string line;
    // Whole lines, however long: a line cut into pieces would read its tail
    // as a line of its own.
    for(size_t at = 0; at < len && !r.overflow;)
    {
        const char *nl = static_cast<const char *>(memchr(text + at, '\n', len - at));
        size_t end = nl ? size_t(nl - text) : len;
        line.assign(text + at, end - at);
        r.readline(line.c_str());
        at = end + 1;
    }
    // No group line follows the last mesh, so it is closed here.
    r.finishmesh();
    return !r.overflow;
}

animmodel::meshgroup *obj::newmeshes(const char *filename, const meshloadargs &args)
{
    size_t n = strlen(filename);
    // The extension test ignores case; another extension returns null before any file is opened.
    if(n < 4 || strcasecmp(filename + n - 4, ".obj")) return nullptr;
    stream *f = openanyfile(filename, "rb");
    if(!f) return nullptr;
    std::string text;
    char buf[65536];
    for(size_t got; (got = f->read(buf, sizeof(buf))) > 0;) text.append(buf, got);
    f->close();
    delete f;
    vertmodel::vertmeshgroup *g = new vertmodel::vertmeshgroup();
    g->name = dupstring(filename);
    if(!parseobj(text.data(), text.size(), g, args.smooth))
    {
        coninfo("too many vertices in a mesh of %s", filename);
        delete g;
        return nullptr;
    }
    return g;
}

bool obj::loaddefaultparts()
{
    meshloadargs args;
    // Any value above 1 makes finishmesh use buildnormals for files without normals.
    args.smooth = 2;
    return loadtrispart(*this, addpart(), "obj", args);
}

static model *newobjmodel(const char *name) { return new obj(name); }
// Registers the format during static initialisation; the variable exists to make that call happen.
static bool objregistered = addmodelloader(modelobj, newobjmodel);
