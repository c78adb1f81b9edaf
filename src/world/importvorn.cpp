// The importer of the older grid map format ("VORN", "QZRT"): every cell of
// the old square grid becomes a column of 4-unit cubes.
//
// Import files are downloaded content: the whole file is read and checked
// before the current world is replaced, so a bad file costs a message and
// leaves the world and any unsaved work alone. Cells outside the grid count
// as solid.
#include "game/mapchange.h"
#include "lighting/maplighting.h"
#include "net/server.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/files.h"
#include "shared/runtime.h"
#include "shared/stream.h"
#include "world/mapstream.h"
#include "world/world.h"

#include <SDL.h>
#include <cstring>

// Reads one old grid map into a vornmap, then rebuilds the world from it. importvorn, the console
// command, fixes the order: readvorn fills cells and entities, a new 4096 world is made solid, and
// entities are converted. Next smooth limits the vertex deltas, findbounds finds the open area,
// and createcubes empties and shapes cubes there. A grid position (x, y, z) maps to world units by
// the same offsets in convertent and cubeat, so entities and cubes stay aligned. Entities are
// dropped last, once the cubes exist.
VAR(importvornremip, 0, 1024, 2048);

namespace {

// These values are the type bytes of the file, so their order is fixed; readvorn refuses a byte
// above cellsemisolid that is not a copy code.
enum { cellsolid = 0, cellcorner, cellfhf, cellchf, cellspace, cellsemisolid };

// Grids above 2^9 cells do not fit the 4096 world the import fills.
enum { maxvornfactor = 9 };

// One column of the grid. The order of the fields matters to the positional initialiser in
// vornmap::at.
struct vorncell
{
    uchar type;
    // Heights in cubes of 4 units: cube z is open when floor <= z < ceil.
    signed char floor, ceil;
    // vdelta is in quarter cubes and belongs to the cell's low x, low y corner; the other three
    // corners come from the neighbours. utex covers the wall from the ceiling up, wtex the wall
    // below it.
    uchar wtex, ftex, ctex, vdelta, utex;
};

// An entity as stored, with its position in grid cells and its old type number; convertent
// translates both.
struct vornent
{
    short x, y, z, attr1;
    uchar type, attr2, attr3, attr4;
};

struct vornmap
{
    int version = 0, side = 0;
    bool convertents = false;
    growarray<vornent> ents;
    growarray<vorncell> cells;
    // Bounds of the open cells, set by findbounds: x and y are inclusive, z1 is the lowest open
    // cube and z2 the highest ceiling, itself the first cube above the opening.
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;

    const vorncell &at(int x, int y) const
    {
        // Holds the same floor, ceiling and flat textures as a solid cell read from the file. Its
        // vdelta of 0 makes cornermin 0 along the last row and column.
        static const vorncell outside = {cellsolid, 0, 16, 0, 3, 4, 0, 0};
        return x >= 0 && y >= 0 && x < side && y < side ? cells[x + y * side] : outside;
    }
    // Smallest vertex delta of the four cells at the corner (x, y).
    int cornermin(int x, int y) const
    {
        return minimum(minimum(at(x, y).vdelta, at(x + 1, y).vdelta), minimum(at(x, y + 1).vdelta, at(x + 1, y + 1).vdelta));
    }
};

short readshort(stream *f) { return short(f->readushort()); }

// Reads and checks the whole file; false with the error printed.
bool readvorn(stream *f, const char *path, vornmap &m)
{
    uchar head[916];
    if(f->read(head, sizeof(head)) != sizeof(head) || (memcmp(head, "VORN", 4) && memcmp(head, "QZRT", 4)))
    {
        conprintf(conmsgerror, "map %s has malformatted header", path);
        return false;
    }
    // Assembles a little-endian value byte by byte, in unsigned arithmetic so that the top byte
    // can't overflow a signed shift.
    auto intat = [&](int o) { return int(uint(head[o]) | uint(head[o + 1]) << 8 | uint(head[o + 2]) << 16 | uint(head[o + 3]) << 24); };
    m.version = intat(4);
    int factor = intat(12), numents = intat(16);
    if(factor < 0 || factor > maxvornfactor || numents < 0)
    {
        conprintf(conmsgerror, "map %s has malformatted header", path);
        return false;
    }
    m.convertents = !memcmp(head, "VORN", 4) && m.version <= 5;
    m.side = 1 << factor;
    if(m.version >= 4)
    {
        uchar skip[64];
        f->read(skip, sizeof(skip));
    }
    // The count from the header is not trusted to match the data: the loop also ends with the
    // stream.
    for(int i = 0; i < numents && !f->atend(); i++)
    {
        vornent e;
        e.x = readshort(f);
        e.y = readshort(f);
        e.z = readshort(f);
        e.attr1 = readshort(f);
        e.type = uchar(f->getchar());
        e.attr2 = uchar(f->getchar());
        e.attr3 = uchar(f->getchar());
        e.attr4 = uchar(f->getchar());
        // Records that are not kept are still read in full, so that the stream stands at the first
        // cell afterwards.
        if(m.convertents && m.ents.length < maxentities) m.ents.add(e);
    }
    int total = m.side * m.side;
    m.cells.reserve(total);
    for(int i = 0; i < total;)
    {
        int type = f->getchar();
        // 255 is followed by a count of copies of the previous cell; 254 is a single copy with two
        // further bytes that are dropped. Both advance i themselves.
        if(type == 254 || type == 255)
        {
            // A copy needs a cell before it, and a run must end in the grid.
            if(!i)
            {
                conprintf(conmsgerror, "while reading map: type out of range: %d @ %d", type, i);
                return false;
            }
            int n = 1;
            if(type == 254) { f->getchar(); f->getchar(); }
            else n = f->getchar();
            if(n < 0 || i + n > total)
            {
                conprintf(conmsgerror, "while reading map: type out of range: %d @ %d", type, i);
                return false;
            }
            vorncell prev = m.cells[i - 1];
            for(int k = 0; k < n; k++) m.cells.add(prev);
            i += n;
            continue;
        }
        if(type < 0 || type > cellsemisolid)
        {
            conprintf(conmsgerror, "while reading map: type out of range: %d @ %d", type, i);
            return false;
        }
        vorncell c;
        memset(&c, 0, sizeof(c));
        c.type = uchar(type);
        if(type == cellsolid)
        {
            c.wtex = uchar(f->getchar());
            c.vdelta = uchar(f->getchar());
            if(m.version <= 2) { f->getchar(); f->getchar(); }
            c.utex = c.wtex;
            c.floor = 0;
            c.ceil = 16;
            c.ftex = 3;
            c.ctex = 4;
        }
        else
        {
            c.floor = (signed char)f->getchar();
            c.ceil = (signed char)f->getchar();
            // Keeps at least one open cube where the heights meet or cross: floor 5 with ceil 5
            // becomes floor 4.
            if(c.floor >= c.ceil) c.floor = (signed char)(c.ceil - 1);
            c.wtex = uchar(f->getchar());
            c.ftex = uchar(f->getchar());
            c.ctex = uchar(f->getchar());
            if(m.version <= 2) { f->getchar(); f->getchar(); }
            c.vdelta = uchar(f->getchar());
            c.utex = m.version >= 2 ? uchar(f->getchar()) : c.wtex;
            if(m.version >= 5) f->getchar();
        }
        m.cells.add(c);
        i++;
    }
    return true;
}

void convertent(const vornent &o, int size)
{
    // Replays the type renumberings in sequence, so the order of the tests matters. Old type 3
    // goes 4, 5, 6, 7, 8; old type 14 goes 15, 16 and then becomes 2.
    int t = o.type;
    if(t >= 7) t++;
    if(t >= 8) t++;
    if(t == 16) t = 2;
    else
    {
        if(t >= 2 && t <= 15) t++;
        if(t >= 4) t++;
        if(t >= 5) t++;
        if(t >= 6) t++;
        if(t >= 7) t++;
    }
    worldent *e = new worldent();
    e->type = uchar(t);
    e->o = vec3f(float(size / 4 + 4 * o.x), float(size / 4 + 4 * o.y), float(size / 2 + 4 * o.z));
    e->attr1 = o.attr1;
    e->attr2 = o.attr2;
    if(t == entlight)
    {
        e->attr1 = short(o.attr1 * 4);
        // A light with only attr2 set gets that value in all three attributes: 200, 0, 0 becomes
        // 200, 200, 200. With attr3 or attr4 set, the stored values stand.
        if(o.attr3) { e->attr3 = o.attr3; e->attr4 = o.attr4; }
        else if(o.attr4) { e->attr3 = 0; e->attr4 = o.attr4; }
        else e->attr3 = e->attr4 = o.attr2;
    }
    else if(t == entmapmodel)
    {
        // The model's height offset, in cubes, moves into its position, and the attribute is
        // cleared.
        e->o.z += 4 * o.attr3;
        e->attr3 = e->attr4 = 0;
    }
    else
    {
        e->attr3 = o.attr3;
        e->attr4 = o.attr4;
    }
    // Turns the angle by half a circle: 90 becomes 270 and 200 becomes 20.
    if(t == entmapmodel || t == entplayerstart || t == entteledest || t == entmonster) e->attr1 = short((e->attr1 + 180) % 360);
    e->attr5 = 0;
    worldents.add(e);
}

// Lowers vertex deltas until the corners of each heightfield cell fit in one cube of height, the
// most that a single ramp cube can show. A corner is shared by up to four cells, so a change can
// upset a neighbour and the grid is scanned again; values only fall and never below 4, so it ends.
void smooth(vornmap &m)
{
    for(bool changed = true; changed;)
    {
        changed = false;
        for(int y = 0; y < m.side; y++)
            for(int x = 0; x < m.side; x++)
            {
                int type = m.cells[x + y * m.side].type;
                if(type != cellfhf && type != cellchf) continue;
                // With a smallest delta of 5 the limit is 4 + 4 = 8.
                int limit = (m.cornermin(x, y) & ~3) + 4;
                for(int k = 0; k < 4; k++)
                {
                    int cx = x + (k & 1), cy = y + (k >> 1);
                    if(cx >= m.side || cy >= m.side) continue;
                    vorncell &c = m.cells[cx + cy * m.side];
                    if(c.vdelta > limit)
                    {
                        c.vdelta = uchar(limit);
                        changed = true;
                    }
                }
            }
    }
}

void findbounds(vornmap &m)
{
    // The bounds start inverted, so a grid with no open cell leaves x1 > x2, which importvorn
    // tests before building.
    m.x1 = m.y1 = m.side;
    m.x2 = m.y2 = 0;
    m.z1 = 128;
    m.z2 = -128;
    for(int y = 0; y < m.side; y++)
        for(int x = 0; x < m.side; x++)
        {
            const vorncell &c = m.at(x, y);
            if(c.type == cellsolid) continue;
            int low = c.floor, high = c.ceil, lowest = m.cornermin(x, y);
            if(c.type == cellfhf) low -= lowest / 4;
            if(c.type == cellchf) high += lowest / 4;
            m.x1 = minimum(m.x1, x);
            m.x2 = maximum(m.x2, x);
            m.y1 = minimum(m.y1, y);
            m.y2 = maximum(m.y2, y);
            m.z1 = minimum(m.z1, low);
            m.z2 = maximum(m.z2, high);
        }
}

bool openat(const vornmap &m, int x, int y, int z)
{
    const vorncell &c = m.at(x, y);
    return c.type != cellsolid && c.floor <= z && z < c.ceil;
}

diza &cubeat(int x, int y, int z)
{
    ivec3 o;
    int size;
    return findcubeat(ivec3(mapsize / 4 + 4 * x, mapsize / 4 + 4 * y, mapsize / 2 + 4 * z), 4, o, size);
}

// The world is solid beforehand, so only open space has to be emptied. The margin of one cell
// gives the surrounding walls their textures, and in z it takes in the ramp cubes just outside the
// opening.
void createcubes(const vornmap &m)
{
    int lastremip = cubeoctetcount, counter = 0;
    for(int x = m.x1 - 1; x <= m.x2 + 1; x++)
        for(int y = m.y1 - 1; y <= m.y2 + 1; y++)
        {
            if(counter++ % 128 == 0)
            {
                float p = float((x - m.x1 + 1) * (m.y2 - m.y1 + 2) + y - m.y1 + 1) / float((m.x2 - m.x1 + 2) * (m.y2 - m.y1 + 2));
                fixedstring caption;
                formatfixed(caption, "creating cubes... %d%%", int(p * 100));
                showprogress(p, caption);
            }
            const vorncell &c = m.at(x, y);
            // Whole cubes of the delta move the floor or ceiling; the remainder is left to the
            // ramp cube. Floor 2 with smallest delta 5 gives lowest 4 and f = 1.
            int f = c.floor, e = c.ceil, lowest = m.cornermin(x, y) & ~3;
            if(c.type == cellchf) e += lowest / 4;
            if(c.type == cellfhf) f -= lowest / 4;
            // An empty range: no z passes the test below, and the column stays solid.
            if(c.type == cellsolid) f = e;
            for(int z = m.z1 - 1; z <= m.z2 + 1; z++)
            {
                diza &d = cubeat(x, y, z);
                for(int n = 0; n < 4; n++) d.texture[n] = c.type != cellsolid && z < e ? c.wtex : c.utex;
                d.texture[4] = c.ctex;
                d.texture[5] = c.ftex;
                if(f <= z && z < e) emptyfaces(d);
                else if(c.type == cellcorner)
                {
                    bool below = openat(m, x, y - 1, z), above = openat(m, x, y + 1, z), left = openat(m, x - 1, y, z), right = openat(m, x + 1, y, z);
                    // The cube is cut diagonally only when exactly two adjoining sides are open.
                    // Otherwise it stays whole.
                    if(!below && !left && above && right) d.faces[1] = 0x00008080;
                    else if(!below && !right && above && left) d.faces[1] = 0x80800000;
                    else if(!above && !left && below && right) d.faces[1] = 0x88888080;
                    else if(!above && !right && below && left) d.faces[1] = 0x80808888;
                    else
                    {
                        const vorncell &lo = m.at(x, y - 1), &hi = m.at(x, y + 1);
                        // The top takes the floor texture of a y neighbour whose floor is level
                        // with it, but only if just one of the two is; the bottom does likewise
                        // with ceilings.
                        if((lo.floor == z + 1) != (hi.floor == z + 1)) d.texture[5] = lo.floor == z + 1 ? lo.ftex : hi.ftex;
                        if((lo.ceil == z) != (hi.ceil == z)) d.texture[4] = lo.ceil == z ? lo.ctex : hi.ctex;
                    }
                }
            }
            if(c.type == cellfhf || c.type == cellchf)
            {
                // The ramp is the solid cube next to the opening: under the floor or over the
                // ceiling.
                diza &d = c.type == cellfhf ? cubeat(x, y, f - 1) : cubeat(x, y, e);
                for(int a = 0; a < 2; a++)
                    for(int b = 0; b < 2; b++)
                    {
                        int delta = m.at(x + a, y + b).vdelta;
                        uchar &edge = d.edges[8 + a + 2 * b];
                        // Converts quarter cubes to eighths. With lowest 4, a corner delta of 5
                        // leaves the floor edge 6 high and a delta of 8 leaves 0; on a ceiling,
                        // delta 5 raises the lower end to 2.
                        if(c.type == cellfhf) edgeset(edge, 1, clampvalue(2 * (lowest - delta + 4), 0, 8));
                        else edgeset(edge, 0, clampvalue(2 * (delta - lowest), 0, 8));
                    }
            }
            // Counts eight cubes per octet added since the last pass; the default of 1024 means
            // 1048576 cubes, and 0 turns this off. It runs between columns, when no reference from
            // cubeat is in use.
            if(importvornremip && 8 * (cubeoctetcount - lastremip) > importvornremip * 1024)
            {
                remipall(true);
                lastremip = cubeoctetcount;
            }
        }
}

void importvorn(const char *name)
{
    if(isremotegame(true)) return;
    int start = SDL_GetTicks();
    fixedstring vornname, path;
    formatfixed(vornname, "vorn/%s", name);
    formatfixed(path, "packages/%s.vgz", vornname);
    normalizepath(path);
    stream *gz = opengzstream(path, "rb");
    if(!gz)
    {
        conprintf(conmsgerror, "could not read vorn map %s", path);
        return;
    }
    vornmap m;
    stream *f = new mapreadstream(gz);
    bool ok = readvorn(f, path, m);
    delete f;
    if(!ok) return;

    if(!localclientcount) game::changemapclient("", 1);
    createemptymap(12, true, nullptr, true);
    freecubeoctet(worldroot);
    // createcubes relies on this solid root, since it never fills a cube.
    worldroot = newcubeoctet(facessolid, matair);
    fixedstring caption;
    formatfixed(caption, "importing %s", path);
    showprogress(0, caption);
    for(const vornent &e : m.ents) convertent(e, mapsize);
    identflags |= identoverridden;
    runscriptfile("packages/vorn/package.cfg");
    fixedstring cfg;
    formatfixed(cfg, "packages/vorn/%s.cfg", name);
    normalizepath(cfg);
    runscriptfile(cfg);
    identflags &= ~identoverridden;

    // Must precede findbounds and createcubes, which both derive heights from the deltas.
    smooth(m);
    findbounds(m);
    if(m.x1 <= m.x2) createcubes(m);
    remipall(true);
    resetlighting();
    geometrychanged(false);
    for(worldent *e : worldents)
    {
        // Lights keep their stored height; other entities are dropped onto the new geometry.
        if(e->type == entlight) continue;
        dropbox(e->o, 1, entdropmargin(e->type));
    }
    // Comes after the drop, which has moved the entities.
    relinkents();
    conprintf(conmsginfo, "read vorn map %s (%.1f seconds)", path, (SDL_GetTicks() - start) * 0.001f);
    beginmap(nullptr);
}

} // namespace

COMMAND(importvorn, "s");
