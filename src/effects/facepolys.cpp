// Face polygons of the world for decals and blob shadows.
#include "effects/facepolys.h"

#include <cmath>
#include <cstring>

#include "effects/matsurfs.h"
#include "render/va.h"
#include "world/faces.h"
#include "world/octree.h"

// Finds world faces near a box, turns them into convex polygons and cuts polygons to a slab. The
// walker descends from worldroot and hands faces to its virtual callbacks, so bbmin and bbmax must
// be set before walk(). The vis value it passes has the meaning facepolygon expects: -1 for no
// visibility test, otherwise the leaf's visible byte. slabclip works on plain corner arrays, keeps
// their winding, and needs out to be a different array from in.
int slabclip(const vec3f *in, int n, const vec3f &dir, float below, float above, vec3f *out)
{
    // One pass adds at most two corners and starts with m no higher than 16, so m ends at 18 or
    // less, within the 19 places of out.
    int m = 0;
    if(n <= 0) return 0;
    // Starting from the last corner makes the first pass handle the closing edge.
    const vec3f *p = &in[n - 1];
    float pc = dir.dot(*p);
    // Used just where p and v lie strictly on opposite sides of level, so the divisor is not zero.
    // With c 2, pc 6 and level 3 the result is a quarter of the way from v to p.
    auto cross = [&](const vec3f &v, float c, float level) { return v + (*p - v) * ((level - c) / (pc - c)); };
    // A convex polygon never needs more; the bound guards the array.
    for(int i = 0; i < n && m <= maxfacecorners - 3; i++)
    {
        const vec3f &v = in[i];
        float c = dir.dot(v);
        // An edge may pass right through the slab, so both crossings are added, in travel order:
        // from 12 to -4 with a slab of 0 to 10, the one at 10 comes first.
        if(c < below)
        {
            if(pc > above) out[m++] = cross(v, c, above);
            if(pc > below) out[m++] = cross(v, c, below);
        }
        else if(c > above)
        {
            if(pc < below) out[m++] = cross(v, c, below);
            if(pc < above) out[m++] = cross(v, c, above);
        }
        else
        {
            // The strict tests on c matter: a corner exactly on a level is its own crossing, and
            // adding both would duplicate it.
            if(pc < below && c > below) out[m++] = cross(v, c, below);
            else if(pc > above && c < above) out[m++] = cross(v, c, above);
            out[m++] = v;
        }
        p = &v;
        pc = c;
    }
    return m;
}

// Takes the corners from one of three sources: the material rectangle, the vertices stored for the
// face, or the leaf's own cube corners. After a false return, out may be partly filled and must
// not be used.
bool facepolygon(const diza &c, int orient, const ivec3 &o, int size, const materialsurface *mat, int vis, facepoly &out)
{
    vec3f *pos = out.pos;
    out.numverts = out.numplanes = 0;
    out.flat = false;
    if(orient < 0 || orient > 5) return false;
    int dim = orient / 2;
    if(mat)
    {
        int u = (dim + 1) % 3, v = (dim + 2) % 3;
        // The shift runs against the normal set below: orient 5 with origin z 64 gives a plane at
        // 63.9 and a normal of +z.
        float plane = mat->origin[dim] + (orient & 1 ? -0.1f : 0.1f);
        const int cu[4] = {0, mat->usize, mat->usize, 0}, cv[4] = {0, 0, mat->vsize, mat->vsize};
        for(int k = 0; k < 4; k++)
        {
            pos[k][dim] = plane;
            pos[k][u] = float(mat->origin[u] + cu[k]);
            pos[k][v] = float(mat->origin[v] + cv[k]);
        }
        out.numverts = 4;
        out.planes[0] = vec3f(0, 0, 0);
        out.planes[0][dim] = orient & 1 ? 1 : -1;
        out.numplanes = 1;
        out.flat = true;
        return true;
    }
    if(c.texture[orient] == 0) return false;
    // The low four bits hold the count, so at most 15 corners are copied into pos.
    int stored = c.ext ? c.ext->surfaces[orient].numverts & 0xf : 0;
    if(stored)
    {
        if(stored < 3) return false;
        const facevert *fv = c.ext->verts() + c.ext->surfaces[orient].verts;
        // Stored coordinates are eighths of a unit, relative to the 4096-unit block holding the
        // leaf. With o.x 5000 the block starts at 4096, and a stored 8000 becomes (8000 + 32768) /
        // 8 = 5096.
        ivec3 block(o.x & ~0xfff, o.y & ~0xfff, o.z & ~0xfff);
        for(int k = 0; k < stored; k++)
            pos[k] = vec3f(fv[k].x + block.x * 8, fv[k].y + block.y * 8, fv[k].z + block.z * 8) * (1.0f / 8);
        out.numverts = stored;
        out.planes[0] = (pos[1] - pos[0]).cross(pos[2] - pos[0]);
        out.numplanes = 1;
        // A merged face keeps one plane. The bend of an unmerged one is judged from its cube
        // corners, not from the stored vertices.
        if(stored >= 4 && !(c.merged & (1 << orient)))
        {
            ivec3 q[4];
            cubefacecorners(c, orient, q);
            bool flat = q[0][dim] == q[1][dim] && q[1][dim] == q[2][dim] && q[2][dim] == q[3][dim];
            int kind = 3;
            if(!flat && quadflatness(q, kind))
            {
                out.planes[1] = (pos[2] - pos[0]).cross(pos[3] - pos[0]);
                out.numplanes = 2;
            }
        }
    }
    else
    {
        if(c.merged & (1 << orient)) return false;
        // The last argument holds the matalpha bits that the leaf lacks.
        if(vis >= 0 && (!(vis & 0x40) || !facevismat(c, orient, o, size, 0, matair, (c.material & matalpha) ^ matalpha)))
            return false;
        ivec3 q[4];
        cubefacecorners(c, orient, q);
        int kind = 3;
        int bend = quadflatness(q, kind);
        // A negative bend starts the polygon at corner 1, so its 0-2 diagonal joins cube corners 1
        // and 3 instead of 0 and 2. The bits of kind say whether the second and fourth corners are
        // kept; a kind of 1 gives a triangle.
        int order = bend < 0 ? 1 : 0;
        float scale = size / 8.0f;
        auto corner = [&](int k) { return vec3f(q[k & 3]) * scale + vec3f(o); };
        int n = 0;
        pos[n++] = corner(order);
        if(kind & 1) pos[n++] = corner(order + 1);
        pos[n++] = corner(order + 2);
        if(kind & 2) pos[n++] = corner(order + 3);
        out.numverts = n;
        if(n < 3) return false;
        out.planes[0] = (pos[1] - pos[0]).cross(pos[2] - pos[0]);
        out.numplanes = 1;
        if(bend && n >= 4)
        {
            out.planes[1] = (pos[2] - pos[0]).cross(pos[3] - pos[0]);
            out.numplanes = 2;
        }
    }
    // Three corners in line give a zero normal, which is left at zero because it has no length to
    // divide by.
    for(int p = 0; p < out.numplanes; p++)
        if(!out.planes[p].iszero()) out.planes[p].normalize();
    // A bent face is never flat; a single plane is flat when it lies in a
    // plane of the face's axis (a planar slope is not).
    out.flat = out.numplanes == 1;
    for(int k = 1; k < out.numverts && out.flat; k++) out.flat = pos[k][dim] == pos[0][dim];
    return true;
}

void boxfacewalker::walk() { walk(worldroot, ivec3(0, 0, 0), mapsize >> 1, 0); }

// o is the corner of the whole octet and size the side of one child. escaped is the parent's
// visible byte, read as one bit per child.
void boxfacewalker::walk(const diza *octet, const ivec3 &o, int size, int escaped)
{
    if(!octet) return;
    for(int i = 0; i < 8; i++)
    {
        const diza &c = octet[i];
        ivec3 co(i, o, size);
        bool visit = true;
        for(int k = 0; k < 3 && visit; k++)
        {
            // Just the middle plane is tested, since the parent was already accepted. With the
            // middle at 512, a box from 500 to 512 goes to the lower half, and a flat box at 512
            // to the upper half alone.
            int mid = o[k] + size;
            visit = (i >> k) & 1 ? bbmax[k] > mid || bbmin[k] >= mid : bbmin[k] < mid;
        }
        if(visit)
        {
            if(c.ext && c.ext->va && c.ext->va->materialcount) glass(*c.ext->va);
            // At a parent the visible byte marks children; at a leaf it marks faces. With 0x80 all
            // six faces go out with the byte for testing, while with 0x40 the marked ones go out
            // as already decided.
            if(c.children) walk(c.children, co, size >> 1, c.visible);
            else if(c.visible & 0x80)
            {
                for(int f = 0; f < 6; f++) face(c, f, co, size, c.visible);
            }
            else if(c.visible & 0x40)
            {
                for(int f = 0; f < 6; f++)
                    if(c.visible & (1 << f)) face(c, f, co, size, -1);
            }
        }
        else if(escaped & (1 << i)) walkescaped(c, co, size);
    }
}

// Follows marked children outside the box, because a merged polygon can extend beyond its leaf.
// Nothing is tested against the box here, so the receiver may get faces that miss it.
void boxfacewalker::walkescaped(const diza &c, const ivec3 &o, int size)
{
    if(c.children)
    {
        for(int i = 0; i < 8; i++)
            if(c.visible & (1 << i)) walkescaped(c.children[i], ivec3(i, o, size >> 1), size >> 1);
    }
    else
    {
        for(int f = 0; f < 6; f++)
            if(c.merged & (1 << f)) face(c, f, o, size, -1);
    }
}
