// MD2 and MD3 files written in memory for the reader tests, from the
// published layouts: small meshes whose counts, offsets, indices and names
// a test may then change.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace framefile {

struct bytes
{
    std::string b;
    void i32(int32_t v) { b.append(reinterpret_cast<const char *>(&v), 4); }
    void u16(uint16_t v) { b.append(reinterpret_cast<const char *>(&v), 2); }
    void s16(int16_t v) { b.append(reinterpret_cast<const char *>(&v), 2); }
    void f32(float v) { b.append(reinterpret_cast<const char *>(&v), 4); }
    void name(const std::string &s, size_t size) { b.append((s + std::string(size, '\0')).substr(0, size)); }
    void put32(size_t at, int32_t v) { memcpy(&b[at], &v, 4); }
    size_t size() const { return b.size(); }
};

struct glentry
{
    float s, t;
    int vert;
};
// A GL command: a strip (fan false) or a fan of entries.
struct glcommand
{
    bool fan;
    std::vector<glentry> entries;
};

// An MD2 file of numverts packed vertices per frame (vertex j of frame f at
// (j, f, 2j) with normal index j % 162), the commands and a closing 0.
struct md2shape
{
    int numverts = 4, numframes = 2;
    std::vector<glcommand> commands = {{false, {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}, {1, 1, 3}}}};
};

// Header offsets used by tests.
enum { md2framesize = 16, md2numverts = 24, md2numglcmds = 36, md2numframes = 40, md2ofsframes = 56, md2ofsglcmds = 60 };

inline std::string md2file(const md2shape &s)
{
    bytes frames, gl;
    for(int f = 0; f < s.numframes; f++)
    {
        for(float v : {1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f}) frames.f32(v);
        frames.name("frame", 16);
        for(int j = 0; j < s.numverts; j++)
        {
            const char packed[4] = {char(j), char(f), char(2 * j), char(j % 162)};
            frames.b.append(packed, 4);
        }
    }
    for(const glcommand &c : s.commands)
    {
        gl.i32(c.fan ? -int(c.entries.size()) : int(c.entries.size()));
        for(const glentry &e : c.entries)
        {
            gl.f32(e.s);
            gl.f32(e.t);
            gl.i32(e.vert);
        }
    }
    gl.i32(0);
    bytes h;
    h.name("IDP2", 4);
    int ofsframes = 68, ofsglcmds = ofsframes + int(frames.size());
    for(int v : {8, 8, 8, 40 + 4 * s.numverts, 0, s.numverts, 0, 0, int(gl.size() / 4), s.numframes, 68, 68, 68,
                 ofsframes, ofsglcmds, ofsglcmds + int(gl.size())})
        h.i32(v);
    return h.b + frames.b + gl.b;
}

struct md3surface
{
    std::string name = "body";
    int numverts = 3;
    std::vector<int> tris = {0, 1, 2};
    int endoffset = -1;  // -1: the surface's size
};

struct md3tag
{
    std::string name;
    float origin[3], axes[9];
};

// An MD3 file: numframes frames, tags frame by frame, the surfaces. Vertex
// j of frame f lies at (64 j, 64 f, -64) / 64 with packed normal 0.
struct md3shape
{
    int version = 15, numframes = 1;
    std::vector<md3surface> surfaces = {md3surface()};
    std::vector<md3tag> tags;  // numframes x tag count, frame-major
    int numtags = 0;
};

enum { md3numframes = 76, md3numtags = 80, md3numsurfaces = 84, md3ofstags = 96, md3ofssurfaces = 100 };

inline std::string md3file(const md3shape &s)
{
    bytes tags;
    for(const md3tag &t : s.tags)
    {
        tags.name(t.name, 64);
        for(float v : t.origin) tags.f32(v);
        for(float v : t.axes) tags.f32(v);
    }
    std::string surfaces;
    for(const md3surface &m : s.surfaces)
    {
        bytes tri, st, xyz;
        for(int i : m.tris) tri.i32(i);
        for(int j = 0; j < m.numverts; j++)
        {
            st.f32(j * 0.25f);
            st.f32(1 - j * 0.25f);
        }
        for(int f = 0; f < s.numframes; f++)
            for(int j = 0; j < m.numverts; j++)
            {
                xyz.s16(int16_t(64 * j));
                xyz.s16(int16_t(64 * f));
                xyz.s16(-64);
                xyz.u16(0);
            }
        bytes h;
        h.name("IDP3", 4);
        h.name(m.name, 64);
        int ofstris = 108, ofsst = ofstris + int(tri.size()), ofsxyz = ofsst + int(st.size()),
            end = ofsxyz + int(xyz.size());
        for(int v : {0, s.numframes, 0, m.numverts, int(m.tris.size() / 3), ofstris, ofstris, ofsst, ofsxyz,
                     m.endoffset >= 0 ? m.endoffset : end})
            h.i32(v);
        surfaces += h.b + tri.b + st.b + xyz.b;
    }
    bytes h;
    h.name("IDP3", 4);
    h.i32(s.version);
    h.name("model", 64);
    int ofstags = 108, ofssurfaces = ofstags + int(tags.size());
    for(int v : {0, s.numframes, s.numtags, int(s.surfaces.size()), 0, 108, ofstags, ofssurfaces,
                 ofssurfaces + int(surfaces.size())})
        h.i32(v);
    return h.b + tags.b + surfaces;
}

} // namespace framefile
