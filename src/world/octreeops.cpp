// Walking and reshaping the octree: lookups, neighbours, subdivision, parent
// shapes from children, validation of loaded trees.
#include "world/octree.h"

#include "script/script.h"
#include "shared/channel.h"
#include "world/faces.h"

#include <cstdlib>
#include <cstring>

ivec3 lookuporigin;
int lookupsize = 0;

diza *pathstack[maxpathdepth];
int pathdepth = -1;

// The root child holding p and its scale; a world not built yet counts as
// size 2 so that lookups stay defined.
static diza *rootchild(const ivec3 &p, int &scale)
{
    scale = maximum(mapscale - 1, 0);
    return &worldroot[octastep(p, scale)];
}

static ivec3 clampintoworld(const ivec3 &p)
{
    int hi = maximum(mapsize - 1, 0);
    return ivec3(clampvalue(p.x, 0, hi), clampvalue(p.y, 0, hi), clampvalue(p.z, 0, hi));
}

diza &findcubeat(const ivec3 &pos, int size, ivec3 &origin, int &dizasize)
{
    // Working on a copy lets pos and origin be the same object, as when `printcube` looks up
    // `lookuporigin` and the result is written back into it.
    ivec3 p = clampintoworld(pos);
    int scale;
    diza *c = rootchild(p, scale);
    // |size| in 64 bits so INT_MIN cannot overflow.
    long long want = size < 0 ? -(long long)size : size;
    while(want < (1LL << scale) && scale > 0)
    {
        if(!c->children)
        {
            // A lookup with size 0 or below leaves the tree unchanged and settles for the larger
            // leaf; a positive size changes the world by splitting.
            if(size <= 0) break;
            splitcube(*c, true, true);
        }
        scale--;
        c = &c->children[octastep(p, scale)];
    }
    int mask = ~((1 << scale) - 1);
    origin = ivec3(p.x & mask, p.y & mask, p.z & mask);
    dizasize = 1 << scale;
    return *c;
}

diza &lookupcube(const ivec3 &pos, int size)
{
    return findcubeat(pos, size, lookuporigin, lookupsize);
}

diza &adjacentcube(diza &c, int n, const ivec3 &o, int size, ivec3 &norigin, int &nsize)
{
    int d = n >> 1;
    ivec3 p = o;
    p[d] += n & 1 ? size : -size;
    // The highest differing bit tells how far up the tree the two positions part. A step outside
    // sets a bit at or above `mapsize`: 1008 + 16 in a 1024 world gives 1008 ^ 1024 = 2032, and a
    // negative coordinate becomes a huge unsigned value.
    uint diff = uint(o[d] ^ p[d]);
    if(diff >= uint(mapsize))
    {
        norigin = p;
        nsize = size;
        return c;
    }
    int scale;
    diza *nc;
    if(pathdepth < 0) nc = rootchild(p, scale);
    else
    {
        // The deepest registered octet holding both positions.
        int s = maximum(mapscale - pathdepth, 1);
        while(diff >> s) s++;
        // Here 2^s is the edge of the common octet and its cubes are half that. Example:
        // `mapscale` 10, `pathdepth` 3, stepping from x = 64 to 128 gives diff 192; s goes from 7
        // to 8, so the walk starts in `pathstack[2]`, whose cubes are 128 wide.
        scale = s - 1;
        nc = &pathstack[mapscale - s][octastep(p, scale)];
    }
    while(scale > 0 && (1 << scale) > size && nc->children)
    {
        scale--;
        nc = &nc->children[octastep(p, scale)];
    }
    int mask = ~((1 << scale) - 1);
    norigin = ivec3(p.x & mask, p.y & mask, p.z & mask);
    nsize = 1 << scale;
    return *nc;
}

int materialat(const ivec3 &p)
{
    if(uint(p.x) >= uint(mapsize) || uint(p.y) >= uint(mapsize) || uint(p.z) >= uint(mapsize)) return matair;
    int scale;
    diza *c = rootchild(p, scale);
    // There is no scale test, so this relies on cubes of size 1 having no children, which
    // `validateoctree` ensures for loaded trees.
    while(c->children)
    {
        scale--;
        c = &c->children[octastep(p, scale)];
    }
    return c->material;
}

// Splitting: corners are in doubled units (0..16, 8 the middle) so that the
// children's edge ends land on whole eighths.

static bool crossesmiddle(int a, int b) { return (a < 8 && b > 8) || (a > 8 && b < 8); }

// The d-coordinate where the face edge from p1 to p2 crosses the middle of
// axis a; clears exact when the children cannot hold that point exactly.
static int edgemidpoint(const ivec3 &p1, const ivec3 &p2, int a, int d, bool &exact)
{
    if(p1[d] == p2[d]) return p1[d];
    if(p1[a] == p2[a])
    {
        exact = false;
        return p1[d];
    }
    bool crossa = crossesmiddle(p1[a], p2[a]), crossd = crossesmiddle(p1[d], p2[d]);
    if(crossd && !crossa)
    {
        // Called for its effect on exact alone: with the axes swapped it checks that the crossing
        // of d's middle falls on a point the children can hold. The swapped call does cross its
        // own axis a, so it does not recurse again.
        edgemidpoint(p1, p2, d, a, exact);
        return 8;
    }
    // Both ends lie in one half, so nothing crosses; the end nearer the middle decides.
    if(p1[a] <= 8 && p2[a] <= 8) return p1[a] > p2[a] ? p1[d] : p2[d];
    if(p1[a] >= 8 && p2[a] >= 8) return p1[a] < p2[a] ? p1[d] : p2[d];
    // Interpolates in 1/256 steps so that a remainder shows up as inexact. Example: a from 0 to 16
    // and d from 0 to 6 gives t = 768 and value 3, exact; with a ending at 14, t = 877 leaves a
    // remainder of 109, so the result is 3 but not exact.
    int t = ((8 - p1[a]) * (p2[d] - p1[d]) * 256) / (p2[a] - p1[a]);
    int value = p1[d] + t / 256;
    if((abs(t) & 0xff) || (crossd && value != 8) || value < 0 || value > 16) exact = false;
    return crossd ? 8 : clampvalue(value, 0, 16);
}

// Whether the face diagonal p..q can be reproduced at the face centre.
static bool centretest(const ivec3 &p, const ivec3 &q, int ca, int ra)
{
    bool side = true;
    for(int axis : {ca, ra}) if(!((p[axis] <= 8 && q[axis] <= 8) || (p[axis] >= 8 && q[axis] >= 8))) side = false;
    if(side) return true;
    return p[ca] + q[ca] == 16 && p[ra] + q[ra] == 16;
}

// Writes the side-s ends of every child's axis-d edges for face n.
static void splitface(const diza &c, diza *children, const ivec3 v[8], int n, bool &exact)
{
    int d = n >> 1, s = n & 1, ca = (d + 1) % 3, ra = (d + 2) % 3;
    const ivec3 &q00 = v[cornerindex(d, 0, 0, s)], &q10 = v[cornerindex(d, 1, 0, s)],
                &q01 = v[cornerindex(d, 0, 1, s)], &q11 = v[cornerindex(d, 1, 1, s)];
    // Heights along d on a 3 by 3 grid over the face, first index along ca, second along ra: four
    // corners, four edge midpoints and the centre. Each child takes the 2 by 2 part it covers.
    int e[3][3];
    e[0][0] = q00[d];
    e[2][0] = q10[d];
    e[0][2] = q01[d];
    e[2][2] = q11[d];
    e[0][1] = edgemidpoint(q00, q01, ra, d, exact);
    e[1][0] = edgemidpoint(q00, q10, ca, d, exact);
    e[1][2] = edgemidpoint(q11, q01, ca, d, exact);
    e[2][1] = edgemidpoint(q11, q10, ra, d, exact);
    bool exactb = exact;
    int c1 = edgemidpoint(q00, q11, ca, d, exact), c2 = edgemidpoint(q01, q10, ca, d, exactb);
    // The two diagonals can disagree at the centre; the one further out wins, the larger value on
    // the high side and the smaller on the low side. Each diagonal tracks exactness separately, so
    // a misfit on the losing one does not count.
    if(s ? c1 > c2 : c1 < c2)
    {
        e[1][1] = c1;
        if(c1 != c2 && !centretest(q00, q11, ca, ra)) exact = false;
    }
    else
    {
        e[1][1] = c2;
        exact = exactb && (c1 == c2 || centretest(q01, q10, ca, ra));
    }
    for(int i = 0; i < 8; i++)
    {
        diza &ch = children[i];
        ch.texture[n] = c.texture[n];
        int cd = (i >> ca) & 1, rd = (i >> ra) & 1, dd = (i >> d) & 1;
        // Moves the height into the child's own range. Example: 11 becomes 8 in the lower child
        // along d and 3 in the upper one.
        for(int a = 0; a < 2; a++) for(int b = 0; b < 2; b++)
            edgeset(ch.edges[4 * d + a + 2 * b], s, clampvalue(e[cd + a][rd + b] - 8 * dd, 0, 8));
    }
}

bool splitcube(diza &c, bool fullcheck, bool brighten)
{
    if(c.children) return true;
    if(c.ext) memset(c.ext->surfaces, 0, sizeof(c.ext->surfaces));
    if(isempty(c) || isentirelysolid(c))
    {
        bool empty = isempty(c);
        diza *ch = newcubeoctet(empty ? facesempty : facessolid, c.material);
        for(int i = 0; i < 8; i++)
        {
            memcpy(ch[i].texture, c.texture, sizeof(c.texture));
            if(brighten && !empty) brightencube(ch[i]);
        }
        c.children = ch;
        return true;
    }
    diza *ch = newcubeoctet(facessolid, c.material);
    bool exact = true;
    ivec3 v[8];
    for(int i = 0; i < 8; i++) v[i] = getcubecorner(c, i) * 2;
    for(int n = 0; n < 6; n++) splitface(c, ch, v, n, exact);
    for(int i = 0; i < 8; i++)
    {
        // Children outside the shape end up collapsed by the clamping and are emptied here without
        // clearing exact. Example: a parent ending at x = 4 gives its upper x children edges from
        // 0 to 0.
        if(!validcubeshape(ch[i])) emptyfaces(ch[i]);
        else if(fullcheck && !cubeconvex(ch[i]))
        {
            emptyfaces(ch[i]);
            exact = false;
        }
        if(brighten && !isempty(ch[i])) brightencube(ch[i]);
    }
    c.children = ch;
    return exact;
}

void edgesfromchildren(diza &c, bool withtex)
{
    emptyfaces(c);
    // XOR masks that try the child at the corner itself first, then those one, two and three axes
    // away, so the nearest child with geometry supplies the corner.
    static const uchar order[8] = {0, 1, 2, 4, 3, 5, 6, 7};
    for(int i = 0; i < 8; i++)
    {
        for(int k = 0; k < 8; k++)
        {
            int j = i ^ order[k];
            const diza &ch = c.children[j];
            if(isempty(ch)) continue;
            ivec3 corner = getcubecorner(ch, i);
            ivec3 parent;
            // Child eighths become parent eighths, rounding down: 3 in a low child gives 1, 8 in a
            // high child gives 8.
            for(int d = 0; d < 3; d++) parent[d] = (corner[d] + 8 * ((j >> d) & 1)) / 2;
            setcubecorner(c, i, parent);
            break;
        }
    }
    if(withtex) for(int n = 0; n < 6; n++) c.texture[n] = ushort(mipfacetexture(c, n));
}

int mipfacetexture(const diza &c, int n)
{
    int d = n >> 1, s = n & 1;
    int tex[4], count = 0;
    static const uchar positions[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for(const auto &pos : positions)
    {
        int i = cornerindex(d, pos[0], pos[1], s);
        const diza *ch = &c.children[i];
        if(isempty(*ch))
        {
            ch = &c.children[i ^ (1 << d)];
            if(isempty(*ch)) continue;
        }
        int t = ch->texture[n];
        // The first non-zero texture seen twice wins at once.
        if(t) for(int k = 0; k < count; k++) if(tex[k] == t) return t;
        tex[count++] = t;
    }
    // Without a pair, the last non-zero entry is used, with the first as fallback. Example: 5, 7,
    // 9, 3 gives 3; four empty columns give 1.
    for(int k = count - 1; k > 0; k--) if(tex[k]) return tex[k];
    return count ? tex[0] : 1;
}

void validateoctree(diza *c, int size)
{
    for(int i = 0; i < 8; i++)
    {
        diza &d = c[i];
        if(d.children)
        {
            if(size > 1) validateoctree(d.children, size / 2);
            else
            {
                // Dropping at depth 0 keeps the cube's own faces, so its shape has to be set here.
                solidfaces(d);
                dropchildren(d, true, 0);
            }
        }
        else if(size <= 4096)
        {
            if(!validcubeshape(d)) emptyfaces(d);
        }
        else
        {
            splitcube(d, true, false);
            validateoctree(d.children, size / 2);
        }
    }
}

bool cubeconvex(const diza &c)
{
    // A fresh or edited diza has no visibility bits yet: its planes come from
    // its shape alone.
    cubeplanes p;
    buildshapeplanes(c, p);
    // A corner at a positive distance is outside the plane; the small tolerance absorbs
    // floating-point rounding.
    for(int k = 0; k < 8; k++)
        for(int j = 0; j < p.count; j++)
            if(p.planes[j].dist(p.corners[k]) > 0.001f) return false;
    return true;
}

void printcube()
{
    diza &c = lookupcube(lookuporigin, 0);
    conprintf(conmsgdebug, "= %p = (%d, %d, %d) @ %d", (void *)&c, lookuporigin.x, lookuporigin.y, lookuporigin.z, lookupsize);
    conprintf(conmsgdebug, " x  %.8x", c.faces[0]);
    conprintf(conmsgdebug, " y  %.8x", c.faces[1]);
    conprintf(conmsgdebug, " z  %.8x", c.faces[2]);
}
COMMAND(printcube, "");
