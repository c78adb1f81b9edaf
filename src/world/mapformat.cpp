// Map file blocks: header, variables, entity conversions, variant slots.
#include "world/mapfile.h"

#include "gl/slots.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/stream.h"
#include "world/entities.h"
#include "world/octree.h"
#include "world/worldops.h"

#include <cstring>

static int readint(stream *f)
{
    uchar b[4] = {0, 0, 0, 0};
    if(f->read(b, 4) != 4) return 0;
    return int(uint(b[0]) | uint(b[1]) << 8 | uint(b[2]) << 16 | uint(b[3]) << 24);
}
static float readfloat(stream *f)
{
    int i = readint(f);
    float v;
    memcpy(&v, &i, 4);
    return v;
}
static void writeint(stream *f, int v)
{
    uchar b[4] = {uchar(v), uchar(v >> 8), uchar(v >> 16), uchar(v >> 24)};
    f->write(b, 4);
}
static void writefloat(stream *f, float v)
{
    int i;
    memcpy(&i, &v, 4);
    writeint(f, i);
}
static int intat(const uchar *p) { return int(uint(p[0]) | uint(p[1]) << 8 | uint(p[2]) << 16 | uint(p[3]) << 24); }

// Old tail (versions up to 28) values, assigned in the order the format
// gives them.
static void applyoldtail(const uchar *t)
{
    int precision = intat(t), error = intat(t + 4), lod = intat(t + 8);
    if(precision) setvar("lightprecision", precision);
    if(error) setvar("lighterror", error);
    if(t[20]) setvar("bumperror", t[20]);
    setvar("lightlod", lod);
    if(t[12]) setvar("ambient", t[12]);
    setvar("skylight", (t[21] << 16) | (t[22] << 8) | t[23]);
    setvar("watercolour", (t[13] << 16) | (t[14] << 8) | t[15]);
    setvar("waterfallcolour", (t[27] << 16) | (t[28] << 8) | t[29]);
    setvar("lavacolour", (t[24] << 16) | (t[25] << 8) | t[26]);
    setvar("fullbright", 0);
    if(t[19] || t[17]) setvar("lerpangle", t[17]);
    if(t[19])
    {
        setvar("lerpsubdiv", t[18]);
        setvar("lerpsubdivsize", t[19]);
    }
    // The 128-byte title may lack its terminator.
    char title[129];
    memcpy(title, t + 40, 128);
    title[128] = '\0';
    setsvar("maptitle", title);
}

int readmapheader(stream *f, mapheader &hdr, bool apply)
{
    memset(&hdr, 0, sizeof(hdr));
    uchar head[28];
    if(f->read(head, 28) != 28 || memcmp(head, "OCTA", 4)) return 1;
    memcpy(hdr.magic, head, 4);
    hdr.version = intat(head + 4);
    hdr.headersize = intat(head + 8);
    hdr.worldsize = intat(head + 12);
    hdr.numents = intat(head + 16);
    hdr.numpvs = intat(head + 20);
    hdr.lightmaps = intat(head + 24);
    // Only the sizes the world operations make: a power of two from 1024 to
    // 65536. Larger ones overflow the ray walk's levels and split without
    // end; a smaller one would move the entities against the world.
    int size = hdr.worldsize;
    if(size < minmapsize || size > maxmapsize || (size & (size - 1)) || hdr.numents < 0) return 1;
    hdr.numvars = hdr.numvslots = hdr.blendmap = 0;
    if(hdr.version > mapfileversion) return 2;
    if(hdr.version >= 29)
    {
        uchar rest[12];
        int want = hdr.version >= 30 ? 12 : 8;
        if(int(f->read(rest, size_t(want))) != want) return 1;
        hdr.blendmap = intat(rest);
        hdr.numvars = intat(rest + 4);
        hdr.numvslots = hdr.version >= 30 ? intat(rest + 8) : 0;
    }
    else
    {
        uchar tail[168];
        if(f->read(tail, 168) != 168) return 1;
        hdr.blendmap = tail[16];
        if(apply)
        {
            setvar("mapversion", hdr.version, false);
            applyoldtail(tail);
        }
    }
    if(apply) setvar("mapversion", hdr.version, false);
    return 0;
}

bool insideworld(const vec3f &o)
{
    for(int d = 0; d < 3; d++) if(!(o[d] >= 0 && o[d] < float(mapsize))) return false;
    return true;
}

void fixentbyversion(storedent &e, int v)
{
    int t = e.type;
    if(v <= 10 && t >= 7) t++;
    if(v <= 12 && t >= 8) t++;
    if(v <= 14 && t >= 2 && t <= 16) t = t == 16 ? 2 : t + 1;
    if(v <= 20 && t >= 4) t++;
    if(v <= 21 && t >= 5) t++;
    if(v <= 22 && t >= 6) t++;
    if(v <= 23 && t >= 7) t++;
    e.type = uchar(t);
    if(v <= 30 && (t == entmapmodel || t == entplayerstart)) e.attr1 = short((e.attr1 + 180) % 360);
    if(v <= 31 && t == entmapmodel) e.attr1 = short(((e.attr1 % 360 + 360) % 360 + 7) / 15 * 15);
}

// Variant slots -----------------------------------------------------------

// Property reads of one changed variant slot.
static void loadvslot(stream *f, vslot &vs, int changed)
{
    vs.changed = changed;
    if(changed & vslotshparam)
    {
        int count = f->readushort();
        for(int i = 0; i < count && !f->atend(); i++)
        {
            int len = f->readushort();
            fixedstring name;
            int keep = minimum(len, 259);
            name[f->read(name, size_t(keep))] = '\0';
            for(int skip = len - keep; skip > 0; skip--) f->getchar();
            slotparam &p = vs.params.add();
            p.name = internparamname(name);
            p.loc = -1;
            for(float &v : p.val) v = readfloat(f);
        }
    }
    if(changed & vslotscale) vs.scale = readfloat(f);
    if(changed & vslotrotation) vs.rotation = clampvalue(readint(f), 0, 7);
    if(changed & vslotoffset)
    {
        vs.offset[0] = readint(f);
        vs.offset[1] = readint(f);
    }
    if(changed & vslotscroll)
    {
        vs.scroll[0] = readfloat(f);
        vs.scroll[1] = readfloat(f);
    }
    if(changed & vslotlayer) vs.layer = readint(f);
    if(changed & vslotalpha)
    {
        vs.alphafront = readfloat(f);
        vs.alphaback = readfloat(f);
    }
    if(changed & vslotcolor) for(int k = 0; k < 3; k++) vs.colorscale[k] = readfloat(f);
    // Edits add to these values later: they start within their ranges.
    clampvslot(vs, false);
}

static vslot *newvslot()
{
    vslot *vs = new vslot();
    initvslot(*vs, nullptr, vslots.length);
    vslots.add(vs);
    return vs;
}

bool loadvslots(stream *f, int count)
{
    // Texture indices are 16 bits: no map has more slots.
    if(count < 0 || count > 65536) return false;
    int first = vslots.length;
    growarray<int> prev;
    while(prev.length < count) prev.add(-1);
    int left = count;
    while(left > 0)
    {
        if(f->atend()) return false;
        int changed = readint(f);
        if(changed < 0)
        {
            // A run of defaults may not pass the slots still to come.
            if(changed == int(0x80000000) || -changed > left) return false;
            for(int k = -changed; k > 0; k--) newvslot();
            left += changed;
        }
        else
        {
            // The variant before this one in its chain; compaction numbers
            // variants by use, so it may come later, but never past the block.
            int p = readint(f);
            if(p >= count) return false;
            prev[vslots.length - first] = p;
            loadvslot(f, *newvslot(), changed);
            left--;
        }
    }
    for(int j = 0; j < count; j++)
    {
        int p = prev[j];
        if(p >= 0) vslots[first + p]->next = vslots[first + j];
        // A layer names a variant of the map, or none.
        if(!vslots.inrange(vslots[first + j]->layer)) vslots[first + j]->layer = 0;
    }
    // Each variant has at most one next and one before it, so the chains are
    // paths and loops; a variant not reached from the start of a path lies
    // on a loop, which no writer makes and no walk would leave.
    growarray<uchar> reached;
    while(reached.length < count) reached.add(0);
    for(int j = 0; j < count; j++)
    {
        int p = prev[j];
        if(p >= 0 && vslots[first + p]->next == vslots[first + j]) continue;
        for(vslot *vs = vslots[first + j]; vs && !reached[vs->index - first]; vs = vs->next) reached[vs->index - first] = 1;
    }
    for(int j = 0; j < count; j++)
    {
        if(reached[j]) continue;
        for(int k = 0; k < count; k++) vslots[first + k]->next = nullptr;
        return false;
    }
    return true;
}

static void savevslot(stream *f, const vslot &vs, int prev)
{
    writeint(f, vs.changed);
    writeint(f, prev);
    if(vs.changed & vslotshparam)
    {
        f->putchar(vs.params.length & 0xff);
        f->putchar((vs.params.length >> 8) & 0xff);
        for(const slotparam &p : vs.params)
        {
            int len = int(strlen(p.name));
            f->putchar(len & 0xff);
            f->putchar((len >> 8) & 0xff);
            f->write(p.name, size_t(len));
            for(float v : p.val) writefloat(f, v);
        }
    }
    if(vs.changed & vslotscale) writefloat(f, vs.scale);
    if(vs.changed & vslotrotation) writeint(f, vs.rotation);
    if(vs.changed & vslotoffset)
    {
        writeint(f, vs.offset[0]);
        writeint(f, vs.offset[1]);
    }
    if(vs.changed & vslotscroll)
    {
        writefloat(f, vs.scroll[0]);
        writefloat(f, vs.scroll[1]);
    }
    if(vs.changed & vslotlayer) writeint(f, vs.layer);
    if(vs.changed & vslotalpha)
    {
        writefloat(f, vs.alphafront);
        writefloat(f, vs.alphaback);
    }
    if(vs.changed & vslotcolor) for(int k = 0; k < 3; k++) writefloat(f, vs.colorscale[k]);
}

void savevslots(stream *f, int count)
{
    if(vslots.empty()) return;
    count = minimum(count, vslots.length);
    growarray<int> prev;
    while(prev.length < count) prev.add(-1);
    for(int i = 0; i < count; i++)
    {
        if(vslots[i]->changed) continue;
        // No chain is longer than the list; the bound ends a looped one.
        int last = i, steps = 0;
        for(vslot *vs = vslots[i]->next; vs && steps < vslots.length; vs = vs->next, steps++)
        {
            if(vs->index < 0 || vs->index >= count) continue;
            prev[vs->index] = last;
            last = vs->index;
        }
    }
    int run = 0;
    for(int i = 0; i < count; i++)
    {
        const vslot &vs = *vslots[i];
        if(!vs.changed) continue;
        if(i > run) writeint(f, -(i - run));
        savevslot(f, vs, prev[i]);
        run = i + 1;
    }
    if(run < count) writeint(f, -(count - run));
}
