/*
 * Shapes go straight into the octree, while textures wait in a rule list until the geometry is
 * finished. startmap empties that list and the failure flag, then fills the world. fill, carve,
 * room, ramp and stairs rewrite leaves, and paint and room append rules. paintworld then walks the
 * tree once, splitting leaves that need several textures. savemap comes last: it refuses the map
 * if a shape failed, otherwise it joins leaves, bakes light when asked and writes the files.
 */
#include "mapbuilder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gl/slots.h"
#include "script/script.h"
#include "shared/files.h"
#include "world/world.h"

namespace genmap
{
    namespace
    {
        struct paintrule
        {
            box b;
            int mask, texture;
        };
        // Rules of the map being built, in the order given.
        std::vector<paintrule> rules;
        // A shape could not be built as asked: the map is not saved.
        bool shapefailed = false;

        // Box and node are both half-open, so sharing a boundary is not overlap: a node covering 0
        // to 16 does not meet a box that starts at 16.
        bool overlaps(const box &b, const ivec3 &o, int size)
        {
            for(int d = 0; d < 3; d++) if(o[d] >= b.hi[d] || o[d] + size <= b.lo[d]) return false;
            return true;
        }
        bool inside(const box &b, const ivec3 &o, int size)
        {
            for(int d = 0; d < 3; d++) if(o[d] < b.lo[d] || o[d] + size > b.hi[d]) return false;
            return true;
        }

        // Sets every part of the subtree inside b to a whole leaf of one
        // state, splitting the leaves that b cuts.
        void setnode(diza &c, const ivec3 &o, int size, const box &b, bool solid)
        {
            if(!overlaps(b, o, size)) return;
            if(inside(b, o, size))
            {
                dropchildren(c);
                if(solid) solidfaces(c);
                else emptyfaces(c);
                // Both filling and carving reset the material to air, so a pool must be carved
                // first and given its water afterwards.
                c.material = matair;
                return;
            }
            // The descent ends at size 1 at the latest: box edges are whole numbers, so a unit
            // node that overlaps b also lies inside it.
            if(!c.children) splitcube(c);
            for(int i = 0; i < 8; i++) setnode(c.children[i], ivec3(i, o, size / 2), size / 2, b, solid);
        }

        // Unlike setnode, this keeps an existing subtree inside b and descends to its leaves,
        // because the cells there may differ in shape and only their material may change.
        void setmaterial(diza &c, const ivec3 &o, int size, const box &b, int mat)
        {
            if(!overlaps(b, o, size)) return;
            if(!c.children && inside(b, o, size))
            {
                c.material = ushort(mat);
                return;
            }
            if(!c.children) splitcube(c);
            for(int i = 0; i < 8; i++) setmaterial(c.children[i], ivec3(i, o, size / 2), size / 2, b, mat);
        }

        // worldroot is an array of eight nodes with no single root above it, so each walk starts
        // from these octants of edge mapsize / 2.
        void setbox(const box &b, bool solid)
        {
            for(int i = 0; i < 8; i++) setnode(worldroot[i], ivec3(i, ivec3(0, 0, 0), mapsize / 2), mapsize / 2, b, solid);
        }

        // The leaf of exactly the given size at o, made a solid cube.
        diza &solidcell(const ivec3 &o, int size)
        {
            diza &c = lookupcube(o, size);
            dropchildren(c);
            solidfaces(c);
            c.material = matair;
            return c;
        }

        // The largest power of two up to 16 dividing every value.
        int commonstep(std::initializer_list<int> values)
        {
            int step = 16;
            // Halving keeps every earlier value divisible, so one pass is enough: 480, 64 and 24
            // give 16, 16 and then 8. Zero divides by any step and leaves it alone.
            for(int v : values) while(step > 1 && v % step) step /= 2;
            return step;
        }

        // Bits above the lowest in n give the axis, and the lowest bit gives the side, 1 being the
        // high one. A floor at height 512 is tested at 512.5 and a ceiling at 640 at 639.5, so
        // both points fall inside the room's box from 512 to 640.
        int texturefor(const ivec3 &o, int size, int n, int fallback)
        {
            // The point half a unit in front of the face's centre.
            vec3f p(o.x + size * 0.5f, o.y + size * 0.5f, o.z + size * 0.5f);
            int d = n >> 1;
            p[d] = n & 1 ? o[d] + size + 0.5f : o[d] - 0.5f;
            int texture = fallback;
            // There is no early exit: a later match overwrites an earlier one, which lets a detail
            // painted after its room replace the room's texture.
            for(const paintrule &r : rules) if(r.mask & (1 << n) && r.b.contains(p)) texture = r.texture;
            return texture;
        }

        // True when some rule covers only part of the plane just in front of
        // face n: one texture cannot serve the whole face.
        bool facesplits(const ivec3 &o, int size, int n)
        {
            int d = n >> 1;
            float p = n & 1 ? o[d] + size + 0.5f : o[d] - 0.5f;
            for(const paintrule &r : rules)
            {
                // The plane test uses the same half unit offset as texturefor, so both functions
                // agree on which rules touch a face.
                if(!(r.mask & (1 << n)) || p < r.b.lo[d] || p >= r.b.hi[d]) continue;
                bool meets = true, covers = true;
                for(int k = 0; k < 3; k++)
                {
                    if(k == d) continue;
                    if(r.b.lo[k] >= o[k] + size || r.b.hi[k] <= o[k]) meets = false;
                    if(r.b.lo[k] > o[k] || r.b.hi[k] < o[k] + size) covers = false;
                }
                // A partial rule forces a split even if a later rule covers the whole face. That
                // costs extra leaves but never gives a wrong texture.
                if(meets && !covers) return true;
            }
            return false;
        }

        void paintnode(diza *octet, const ivec3 &o, int size, int fallback)
        {
            for(int i = 0; i < 8; i++)
            {
                diza &c = octet[i];
                ivec3 co(i, o, size);
                // A split leaf falls through to the recursion below, where its parts are tested
                // again. Unit leaves are never split, which bounds the depth.
                if(!c.children && !isempty(c) && size > 1)
                {
                    // Large leaves get their textures per part: the remip
                    // joins the parts again where they agree.
                    for(int n = 0; n < 6; n++) if(facesplits(co, size, n)) { splitcube(c); break; }
                }
                if(c.children) paintnode(c.children, co, size / 2, fallback);
                else if(!isempty(c)) for(int n = 0; n < 6; n++) c.texture[n] = ushort(texturefor(co, size, n, fallback));
            }
        }

        bool writetext(const char *name, const char *text)
        {
            const char *path = locatefile(name, "w");
            FILE *f = path ? fopen(path, "wb") : nullptr;
            if(!f)
            {
                fprintf(stderr, "genmap: could not write %s\n", name);
                return false;
            }
            bool ok = fputs(text, f) >= 0;
            // Output is buffered, so a full disk may only show when the file is closed; that
            // result counts as much as the one from fputs.
            if(fclose(f)) ok = false;
            if(!ok) fprintf(stderr, "genmap: could not write %s\n", name);
            return ok;
        }
    }

    bool startmap(int scale)
    {
        // One run can build several maps, so rules and the failure flag of the previous map must
        // not carry over.
        rules.clear();
        shapefailed = false;
        if(!createemptymap(scale, true, nullptr, true)) return false;
        fill(box(0, 0, 0, mapsize, mapsize, mapsize));
        return !slots.empty();
    }

    int palettetexture(const char *name)
    {
        fixedstring jpg, png;
        formatfixed(jpg, "textures/%s.jpg", name);
        formatfixed(png, "textures/%s.png", name);
        for(const texslot *s : slots)
        {
            // Slots without an image or a variant have nothing to compare or return and are passed
            // over. When several slots share an image, the first one wins.
            if(s->textures.empty() || !s->variants) continue;
            const char *image = s->textures[0].name;
            if(!strcmp(image, jpg) || !strcmp(image, png)) return s->variants->index;
        }
        fprintf(stderr, "genmap: the default palette has no texture %s\n", name);
        return -1;
    }

    int mapslot(const char *lines)
    {
        int before = slots.length;
        runscript(lines);
        // Exactly one new slot is accepted, since only the last slot's variant is returned and
        // further ones would go unnoticed.
        if(slots.length != before + 1 || !slots.last()->variants)
        {
            fprintf(stderr, "genmap: the map's slot lines made no slot\n");
            return -1;
        }
        return slots.last()->variants->index;
    }

    void fill(const box &b) { setbox(b, true); }
    void carve(const box &b) { setbox(b, false); }

    // Cuts the wedge into columns along the axis. Each column is whole cells up to its level,
    // topped by one cell whose upper corners are lowered to the slope.
    void ramp(const box &b, int axis, bool descending)
    {
        int length = b.hi[axis] - b.lo[axis], across = 1 - axis;
        int height = b.hi.z - b.lo.z;
        // Rise per column in eighths of a cell, the same for every cell size.
        int rise = 8 * height / length;
        // The product check catches rounding: 32 over 48 gives 5, but 5 * 48 is not 256. The rise
        // must also divide 8, or a column would cross a cell boundary: with a rise of 3, the third
        // column would run from 6 to 9 eighths.
        if(rise * length != 8 * height || (rise != 1 && rise != 2 && rise != 4 && rise != 8))
        {
            fprintf(stderr, "genmap: a ramp of %d over %d does not fit whole eighths\n", height, length);
            shapefailed = true;
            return;
        }
        // The corner coordinates take part as well as the lengths, because an octree cell of a
        // given size can only stand at multiples of that size.
        int size = commonstep({b.lo.x, b.lo.y, b.lo.z, length, b.hi[across] - b.lo[across], height});
        int columns = length / size;
        for(int k = 0; k < columns; k++)
        {
            int step = descending ? columns - 1 - k : k;
            // A rise of 32 over 64 gives 4 eighths and four columns of 16. They run 0 to 4 and 4
            // to 8 on level 0, then the same again on level 1.
            int level = step * rise / 8, low = step * rise % 8, high = low + rise;
            for(int w = b.lo[across]; w < b.hi[across]; w += size)
            {
                ivec3 o;
                o[axis] = b.lo[axis] + k * size;
                o[across] = w;
                o.z = b.lo.z;
                if(level) fill(box(o, ivec3(o.x + size, o.y + size, o.z + level * size)));
                o.z += level * size;
                diza &c = solidcell(o, size);
                for(int i = 0; i < 8; i++)
                {
                    int bits[3] = {i & 1, (i >> 1) & 1, (i >> 2) & 1};
                    // The corner's bit along the axis tells its low end from its high end, and
                    // descending swaps the two heights. Lower corners stay at 0, so only the top
                    // face tilts.
                    int top = (bits[axis] != 0) != descending ? high : low;
                    setcubecorner(c, i, ivec3(bits[0] * 8, bits[1] * 8, bits[2] ? top : 0));
                }
            }
        }
    }

    void stairs(const box &b, int axis, bool descending, int steps)
    {
        int length = b.hi[axis] - b.lo[axis], height = b.hi.z - b.lo.z;
        // The count is tested first, which also keeps the remainders from dividing by zero.
        if(steps <= 0 || length % steps || height % steps)
        {
            fprintf(stderr, "genmap: %d steps do not divide %d by %d\n", steps, length, height);
            shapefailed = true;
            return;
        }
        for(int k = 0; k < steps; k++)
        {
            int step = descending ? steps - 1 - k : k;
            box s = b;
            s.lo[axis] = b.lo[axis] + k * (length / steps);
            s.hi[axis] = s.lo[axis] + length / steps;
            // Each step is filled from the bottom of the box, so nothing is hollow beneath it.
            // With 16 steps over a length of 128 and a height of 64, each is 8 deep and the tops
            // rise by 4, the last one reaching b.hi.z.
            s.hi.z = b.lo.z + (step + 1) * (height / steps);
            fill(s);
        }
    }

    void material(const box &b, int mat)
    {
        for(int i = 0; i < 8; i++)
            setmaterial(worldroot[i], ivec3(i, ivec3(0, 0, 0), mapsize / 2), mapsize / 2, b, mat);
    }

    int layeredtexture(int texture, int layer)
    {
        // A failed lookup is passed on as -1, which paint ignores, so callers can chain these
        // calls without checking each one.
        if(texture < 0 || layer < 0) return -1;
        vslot change;
        change.changed = vslotlayer;
        change.layer = layer;
        vslot *v = editvslot(lookupvslot(texture, false), change);
        if(!v)
        {
            fprintf(stderr, "genmap: no variant with a layer for texture %d\n", texture);
            return -1;
        }
        return v->index;
    }

    void paint(const box &b, int mask, int texture)
    {
        // A negative texture adds no rule, so those faces keep what an earlier rule or the
        // fallback gives them.
        if(texture >= 0) rules.push_back({b, mask, texture});
    }

    // The rules cover the whole volume, so anything solid placed inside the room also takes these
    // textures until a later paint overrides them.
    void room(const box &b, int floor, int wall, int ceiling)
    {
        carve(b);
        paint(b, facingwalls, wall);
        paint(b, facingup, floor);
        paint(b, facingdown, ceiling);
    }

    void paintworld(int fallback)
    {
        paintnode(worldroot, ivec3(0, 0, 0), mapsize / 2, fallback);
    }

    int entity(int type, const vec3f &o, int a1, int a2, int a3, int a4, int a5)
    {
        // The number one past the last entity makes the edit add a new one instead of changing an
        // existing one.
        int id = worldents.length;
        applyentedit(id, o, type, a1, a2, a3, a4, a5);
        return id;
    }

    void aimstarts(float clear)
    {
        // A player stands with the eye 14 above the start.
        const float eyeheight = 14;
        // Ordered by size of turn, so the search can stop at the first clear view and still have
        // the smallest turn.
        static const int turns[] = {0, 45, -45, 90, -90, 135, -135, 180};
        resetcubeplanecache();
        for(int i = 0; i < worldents.length; i++)
        {
            const worldent *e = worldents[i];
            if(e->type != entplayerstart) continue;
            vec3f eye = e->o + vec3f(0, 0, eyeheight);
            int best = e->attr1;
            float bestsight = -1;
            for(int turn : turns)
            {
                // The double remainder brings negative sums into 0 to 359: a yaw of 0 turned by
                // -45 becomes 315.
                int yaw = ((e->attr1 + turn) % 360 + 360) % 360;
                float a = yaw * float(M_PI / 180);
                float sight = castray(eye, vec3f(-std::sin(a), std::cos(a), 0), clear, 0);
                // A later direction must see more than half a unit farther to win, so near ties
                // keep the smaller turn.
                if(sight > bestsight + 0.5f)
                {
                    best = yaw;
                    bestsight = sight;
                }
                if(sight >= clear) break;
            }
            if(best == e->attr1) continue;
            vec3f o = e->o;
            applyentedit(i, o, e->type, best, e->attr2, e->attr3, e->attr4, e->attr5);
        }
    }

    // Lighting is baked after the leaves are joined, so it belongs to the octree that is saved.
    // The configuration is written before the map, so it may already exist when writing the map
    // fails.
    bool savemap(const char *name, const char *cfg, bool bake)
    {
        if(shapefailed)
        {
            fprintf(stderr, "genmap: %s has shapes that could not be built; not saved\n", name);
            return false;
        }
        remipall(true);
        // Shipped maps come lit, baked by the game's own command at its
        // best quality (the same bytes for any number of threads).
        if(bake) runscript("calclight 1");
        fixedstring cfgfile;
        formatfixed(cfgfile, "packages/base/%s.cfg", name);
        if(!writetext(cfgfile, cfg)) return false;
        if(!writemapfile(name))
        {
            fprintf(stderr, "genmap: could not write map %s\n", name);
            return false;
        }
        return true;
    }

    // The file name must bring its own extension, whereas savemap takes a bare map name.
    bool savetext(const char *file, const char *text)
    {
        fixedstring name;
        formatfixed(name, "packages/base/%s", file);
        return writetext(name, text);
    }
}
