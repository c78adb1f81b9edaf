// Building bounding interval hierarchies and walking rays through them.
#include "physics/bih.h"

#include "gl/texture.h"
#include "shared/channel.h"
#include "world/raycast.h"

#include <algorithm>
#include <cmath>

namespace {

// Tree-space coordinates must fit the 16-bit boxes and planes, with one unit
// to spare for the rounding of the half-sizes.
constexpr float bihlimit = 32767;

void setxforms(bihmesh &m)
{
    m.scale = m.xform.a.magnitude();
    m.invscale = 1 / m.scale;
    m.xformnorm = mat3f(m.xform.a.normalized(), m.xform.b.normalized(), m.xform.c.normalized());
    // The inverse of an orthogonal, uniformly scaled transform: the axes over
    // their squared lengths, transposed.
    vec3f r0 = m.xform.a / m.xform.a.squaredlen(), r1 = m.xform.b / m.xform.b.squaredlen(),
          r2 = m.xform.c / m.xform.c.squaredlen();
    m.invxform = mat3x4f(vec3f(r0.x, r1.x, r2.x), vec3f(r0.y, r1.y, r2.y), vec3f(r0.z, r1.z, r2.z),
                         -vec3f(r0.dot(m.xform.d), r1.dot(m.xform.d), r2.dot(m.xform.d)));
    m.invxformnorm = mat3f(m.invxform.a.normalized(), m.invxform.b.normalized(), m.invxform.c.normalized());
}

// The mesh's tree-space box from its vertices, at least 0.125 thick; false
// when a vertex is not a finite number.
bool setbounds(bihmesh &m)
{
    bool finite = true;
    for(int t = 0; t < m.numtris; t++)
        for(int i = 0; i < 3; i++)
        {
            vec3f v = m.xform.transform(m.vertex(t, i));
            if(!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) finite = false;
            m.bbmin = m.bbmin.minimize(v);
            m.bbmax = m.bbmax.maximize(v);
        }
    for(int k = 0; k < 3; k++)
        if(m.bbmax[k] - m.bbmin[k] < 0.125f)
        {
            float mid = (m.bbmin[k] + m.bbmax[k]) / 2;
            m.bbmin[k] = mid - 0.0625f;
            m.bbmax[k] = mid + 0.0625f;
        }
    return finite;
}

void settriboxes(const bihmesh &m, bihtribox *boxes)
{
    for(int t = 0; t < m.numtris; t++)
    {
        vec3f lo(1e16f), hi(-1e16f);
        for(int i = 0; i < 3; i++)
        {
            vec3f v = m.xform.transform(m.vertex(t, i));
            lo = lo.minimize(v);
            hi = hi.maximize(v);
        }
        for(int k = 0; k < 3; k++)
        {
            int l = int(std::floor(lo[k])), h = int(std::ceil(hi[k]));
            boxes[t].centre[k] = short((l + h) / 2);
            boxes[t].radius[k] = short((h - l + 1) / 2);
        }
    }
}

bool withinlimit(const vec3f &bbmin, const vec3f &bbmax)
{
    for(int k = 0; k < 3; k++)
        if(!(bbmin[k] >= -bihlimit && bbmax[k] <= bihlimit)) return false;
    return true;
}

int boxmin(const bihtribox &b, int axis) { return b.centre[axis] - b.radius[axis]; }
int boxmax(const bihtribox &b, int axis) { return b.centre[axis] + b.radius[axis]; }

// One side of a split: its plane along the axis and its integer box.
struct splitside
{
    int plane;
    ivec3 lo{32767, 32767, 32767}, hi{-32768, -32768, -32768};

    explicit splitside(int plane) : plane(plane) {}
    void add(const bihtribox &b)
    {
        for(int k = 0; k < 3; k++)
        {
            lo[k] = std::min(lo[k], boxmin(b, k));
            hi[k] = std::max(hi[k], boxmax(b, k));
        }
    }
};

} // namespace

bihtree::bihtree(const growarray<bihmesh> &list)
{
    // Meshes without triangles are dropped, larger ones than the node links
    // can index are cut into several records.
    int count = 0;
    for(const bihmesh &m : list) count += (m.numtris + bihmaxtris - 1) / bihmaxtris;
    if(count <= 0) return;
    meshes = new bihmesh[count];
    for(const bihmesh &src : list)
        for(int first = 0; first < src.numtris; first += bihmaxtris)
        {
            bihmesh &m = meshes[nummeshes++];
            m = src;
            m.tris = src.tris + 3 * first;
            m.numtris = std::min(src.numtris - first, int(bihmaxtris));
            m.nodes = nullptr;
            m.numnodes = 0;
            m.tribbs = nullptr;
            m.bbmin = vec3f(1e16f);
            m.bbmax = vec3f(-1e16f);
            numtris += m.numtris;
        }
    bool finite = true;
    for(int i = 0; i < nummeshes; i++)
    {
        bihmesh &m = meshes[i];
        setxforms(m);
        if(!setbounds(m)) finite = false;
        bbmin = bbmin.minimize(m.bbmin);
        bbmax = bbmax.maximize(m.bbmax);
    }
    if(!finite || !withinlimit(bbmin, bbmax))
    {
        // The 16-bit boxes would wrap: rather no tree than rays that miss
        // parts of the model and hit where it is not.
        conprintf(conmsgwarning, "model reaches beyond +-%d units (%.0f %.0f %.0f to %.0f %.0f %.0f); rays pass through it",
                  int(bihlimit), bbmin.x, bbmin.y, bbmin.z, bbmax.x, bbmax.y, bbmax.z);
        delete[] meshes;
        meshes = nullptr;
        nummeshes = numtris = 0;
        bbmin = vec3f(1e16f);
        bbmax = vec3f(-1e16f);
        return;
    }
    centre = (bbmin + bbmax) * 0.5f;
    radius = (bbmax - bbmin).magnitude() / 2;
    rayradius = std::max(bbmin.squaredlen(), bbmax.squaredlen());

    tribbs = new bihtribox[numtris];
    nodes = new bihnode[numtris];
    nextnode = nodes;
    bihtribox *boxes = tribbs;
    growarray<ushort> indices;
    for(int i = 0; i < nummeshes; i++)
    {
        bihmesh &m = meshes[i];
        settriboxes(m, boxes);
        m.tribbs = boxes;
        boxes += m.numtris;
        m.nodes = nextnode;
        // A single triangle is its own root: it is tested without nodes.
        if(m.numtris >= 2)
        {
            indices.shrink(0);
            for(int t = 0; t < m.numtris; t++) indices.add(ushort(t));
            ivec3 lo(int(std::floor(m.bbmin.x)), int(std::floor(m.bbmin.y)), int(std::floor(m.bbmin.z))),
                  hi(int(std::ceil(m.bbmax.x)), int(std::ceil(m.bbmax.y)), int(std::ceil(m.bbmax.z)));
            build(m, indices.begin(), m.numtris, lo, hi);
        }
        m.numnodes = int(nextnode - m.nodes);
    }
    numnodes = int(nextnode - nodes);
    nextnode = nullptr;
}

bihtree::~bihtree()
{
    delete[] meshes;
    delete[] nodes;
    delete[] tribbs;
}

void bihtree::build(bihmesh &m, ushort *indices, int numindices, const ivec3 &lo, const ivec3 &hi)
{
    int axis = 0;
    if(hi.z - lo.z >= hi.x - lo.x) axis = 2;
    if(hi.y - lo.y > hi[axis] - lo[axis]) axis = 1;
    const int firstaxis = axis;
    splitside left(-32768), right(32767);
    int numleft = 0;
    for(int tries = 0;; tries++, axis = (axis + 1) % 3)
    {
        if(tries == 3)
        {
            // Every split left one side empty: cut the list in the middle.
            axis = firstaxis;
            numleft = numindices / 2;
            left = splitside(-32768);
            right = splitside(32767);
            for(int i = 0; i < numindices; i++)
            {
                const bihtribox &b = m.tribbs[indices[i]];
                if(i < numleft) { left.plane = std::max(left.plane, boxmax(b, axis)); left.add(b); }
                else { right.plane = std::min(right.plane, boxmin(b, axis)); right.add(b); }
            }
            break;
        }
        int split = (lo[axis] + hi[axis]) / 2;
        left = splitside(-32768);
        right = splitside(32767);
        int unplaced = numindices;
        numleft = 0;
        while(numleft < unplaced)
        {
            const bihtribox &b = m.tribbs[indices[numleft]];
            int amin = boxmin(b, axis), amax = boxmax(b, axis);
            if(std::max(0, amax - split) < std::max(0, split - amin))
            {
                left.plane = std::max(left.plane, amax);
                left.add(b);
                numleft++;
            }
            else
            {
                right.plane = std::min(right.plane, amin);
                right.add(b);
                std::swap(indices[numleft], indices[--unplaced]);
            }
        }
        if(numleft > 0 && numleft < numindices) break;
    }

    bihnode *node = nextnode++;
    node->split[0] = short(left.plane);
    node->split[1] = short(right.plane);
    node->child[0] = ushort(axis << bihnode::axisshift);
    node->child[1] = 0;
    if(numleft == 1)
    {
        node->child[0] |= indices[0];
        node->child[1] |= bihnode::leftleaf;
    }
    else
    {
        node->child[0] |= ushort(nextnode - node);
        build(m, indices, numleft, left.lo, left.hi);
    }
    int numright = numindices - numleft;
    if(numright == 1)
    {
        node->child[1] |= indices[numleft] | bihnode::rightleaf;
    }
    else
    {
        node->child[1] |= ushort(nextnode - node);
        build(m, indices + numleft, numright, right.lo, right.hi);
    }
}

bool bihtree::traceray(const vec3f &o, const vec3f &ray, float maxdist, float &dist, int mode) const
{
    vec3f invray;
    for(int k = 0; k < 3; k++) invray[k] = ray[k] ? 1 / ray[k] : 1e16f;
    for(int i = 0; i < nummeshes; i++)
    {
        const bihmesh &m = meshes[i];
        if(m.flags & bihmesh::noclip && !(mode & rayshadow)) continue;
        float tmin = -1e30f, tmax = 1e30f;
        for(int k = 0; k < 3; k++)
        {
            float t1 = (m.bbmin[k] - o[k]) * invray[k], t2 = (m.bbmax[k] - o[k]) * invray[k];
            tmin = std::max(tmin, std::min(t1, t2));
            tmax = std::min(tmax, std::max(t1, t2));
        }
        tmax = std::min(tmax, maxdist);
        if(tmin >= tmax) continue;
        if(!m.numnodes)
        {
            if(triintersect(m, 0, m.invxform.transform(o), m.invxformnorm.transform(ray), maxdist, dist, mode)) return true;
        }
        else if(traversenodes(m, o, ray, invray, maxdist, dist, mode, m.nodes, tmin, tmax)) return true;
    }
    return false;
}

bool bihtree::traversenodes(const bihmesh &m, const vec3f &o, const vec3f &ray, const vec3f &invray, float maxdist, float &dist, int mode, const bihnode *node, float tmin, float tmax) const
{
    struct pending { const bihnode *node; float tmin, tmax; };
    enum { stacksize = 128 };
    pending stack[stacksize];
    int depth = 0;
    const vec3f mo = m.invxform.transform(o), mray = m.invxformnorm.transform(ray);
    // A leaf's triangle is tested only when the ray meets its quantised box:
    // most leaves a ray reaches lie beside it on the other two axes, and the
    // box is one small record where the triangle is three vertex fetches.
    auto leaf = [&](int tri) {
        const bihtribox &b = m.tribbs[tri];
        float enter = 0, exit = maxdist;
        for(int k = 0; k < 3; k++)
        {
            float t1 = (b.centre[k] - b.radius[k] - o[k]) * invray[k], t2 = (b.centre[k] + b.radius[k] - o[k]) * invray[k];
            enter = std::max(enter, std::min(t1, t2));
            exit = std::min(exit, std::max(t1, t2));
        }
        return enter <= exit && triintersect(m, tri, mo, mray, maxdist, dist, mode);
    };
    // The near child follows the sign of the inverse, which is positive for a
    // zero component: planes then compare as for a tiny positive direction.
    const int nearchild[3] = { invray.x > 0 ? 0 : 1, invray.y > 0 ? 0 : 1, invray.z > 0 ? 0 : 1 };
    // Bounds count as inside: a flat child on the plane where the ray
    // enters or leaves the mesh's box (a crate's face) is still walked.
    for(;;)
    {
        int axis = node->axis(), nearc = nearchild[axis], farc = nearc ^ 1;
        float nearsplit = (node->split[nearc] - o[axis]) * invray[axis],
              farsplit = (node->split[farc] - o[axis]) * invray[axis];
        if(nearsplit >= tmin)
        {
            if(!node->isleaf(nearc))
            {
                const bihnode *nearnode = node + node->childindex(nearc);
                if(farsplit <= tmax)
                {
                    if(node->isleaf(farc))
                    {
                        if(leaf(node->childindex(farc))) return true;
                    }
                    else if(depth < stacksize)
                    {
                        stack[depth++] = { node + node->childindex(farc), std::max(farsplit, tmin), tmax };
                    }
                    else
                    {
                        if(traversenodes(m, o, ray, invray, maxdist, dist, mode, nearnode, tmin, std::min(nearsplit, tmax))) return true;
                        node += node->childindex(farc);
                        tmin = std::max(farsplit, tmin);
                        continue;
                    }
                }
                node = nearnode;
                tmax = std::min(nearsplit, tmax);
                continue;
            }
            if(leaf(node->childindex(nearc))) return true;
        }
        if(farsplit <= tmax)
        {
            if(!node->isleaf(farc))
            {
                node += node->childindex(farc);
                tmin = std::max(farsplit, tmin);
                continue;
            }
            if(leaf(node->childindex(farc))) return true;
        }
        if(depth <= 0) return false;
        const pending &p = stack[--depth];
        node = p.node;
        tmin = p.tmin;
        tmax = p.tmax;
    }
}

bool bihtree::triintersect(const bihmesh &m, int tri, const vec3f &mo, const vec3f &mray, float maxdist, float &dist, int mode) const
{
    const vec3f a = m.vertex(tri, 0), b = m.vertex(tri, 1), c = m.vertex(tri, 2);
    vec3f e1 = b - a, e2 = c - a, n = e1.cross(e2);
    float den = mray.dot(n);
    if(den == 0) return false;
    vec3f w = a - mo, q = w.cross(mray);
    float u = e2.dot(q), v = -e1.dot(q), t = w.dot(n) * m.scale;
    if(den > 0)
    {
        if(m.flags & bihmesh::cullface && !(mode & rayshadow)) return false;
        if(u < 0 || u > den || v < 0 || u + v > den || t < 0 || t > den * maxdist) return false;
    }
    else if(u > 0 || u < den || v > 0 || u + v < den || t > 0 || t < den * maxdist) return false;
    if(m.flags & bihmesh::alphatest && (mode & 7) == 7)
    {
        // Masks are built on the main thread only; several workers take
        // a texture without one as opaque.
        const uchar *mask = m.tex ? m.tex->alphamask : nullptr;
        if(!mask && lightworkercount <= 1) mask = loadalphamask(m.tex);
        // The mask has the source image's size, which the GL texture may not.
        if(mask && m.tex->imagew > 0 && m.tex->imageh > 0)
        {
            auto texcoord = [&m, tri](int i) {
                vec2f st;
                memcpy(&st, m.tc + size_t(m.tris[3 * tri + i]) * m.tcstride, sizeof(st));
                return st;
            };
            vec2f ta = texcoord(0), tb = texcoord(1), tc = texcoord(2);
            float bu = u / den, bv = v / den;
            float s = ta.x + (tb.x - ta.x) * bu + (tc.x - ta.x) * bv,
                  tt = ta.y + (tb.y - ta.y) * bu + (tc.y - ta.y) * bv;
            int w = m.tex->imagew, h = m.tex->imageh;
            auto pixel = [](float f, int size) { return f >= size ? size - 1 : f > 0 ? int(f) : 0; };
            int x = pixel(w * s, w), y = pixel(h * tt, h);
            if(!(mask[y * ((w + 7) / 8) + x / 8] & (1 << (x % 8)))) return false;
        }
    }
    dist = t / den;
    return true;
}
