// Building bounding interval hierarchies and walking rays through them.
#include "physics/bih.h"

#include "gl/texture.h"
#include "shared/channel.h"
#include "world/raycast.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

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
            // A whole centre and half-size that cover the corners.
            int l = int(std::floor(lo[k])), h = int(std::ceil(hi[k]));
            int centre = (l + h) / 2, radius = (h - l + 1) / 2;
            boxes[t].lo[k] = short(centre - radius);
            boxes[t].hi[k] = short(centre + radius);
        }
    }
}

void setleaves(const bihmesh &m, bihleaf *leaves)
{
    for(int t = 0; t < m.numtris; t++)
    {
        bihleaf &l = leaves[t];
        l.a = m.vertex(t, 0);
        l.e1 = m.vertex(t, 1) - l.a;
        l.e2 = m.vertex(t, 2) - l.a;
    }
}

bool withinlimit(const vec3f &bbmin, const vec3f &bbmax)
{
    for(int k = 0; k < 3; k++)
        if(!(bbmin[k] >= -bihlimit && bbmax[k] <= bihlimit)) return false;
    return true;
}

int boxmin(const bihtribox &b, int axis) { return b.lo[axis]; }
int boxmax(const bihtribox &b, int axis) { return b.hi[axis]; }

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

// A ray against whole-unit boxes (three lowest, then three highest
// coordinates, with four readable bytes after them) over [0, maxdist].
struct raybox
{
    const vec3f &o, &invray;
    float maxdist;
    // Whether the products below stay numbers: then a box's interval holds
    // that of every box inside it, which lets nodes cull their subtrees.
    bool finite;
    __m128 o4, inv4;

    raybox(const vec3f &o, const vec3f &invray, float maxdist)
        : o(o), invray(invray), maxdist(maxdist),
          finite(std::isfinite(invray.x) && std::isfinite(invray.y) && std::isfinite(invray.z)),
          o4(_mm_setr_ps(o.x, o.y, o.z, 0)), inv4(_mm_setr_ps(invray.x, invray.y, invray.z, 0))
    {
    }

    bool meets(const short *box) const
    {
        if(!finite)
        {
            float enter = 0, exit = maxdist;
            for(int k = 0; k < 3; k++)
            {
                float t1 = (box[k] - o[k]) * invray[k], t2 = (box[3 + k] - o[k]) * invray[k];
                enter = std::max(enter, std::min(t1, t2));
                exit = std::min(exit, std::max(t1, t2));
            }
            return enter <= exit;
        }
        // The same sums four lanes at a time: lo0 lo1 lo2 hi0, then hi0..hi2.
        __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i *>(box));
        __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16), hi = _mm_srai_epi32(_mm_unpackhi_epi16(raw, raw), 16);
        __m128 lof = _mm_cvtepi32_ps(lo),
               hif = _mm_cvtepi32_ps(_mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(1, 0, 3, 3))));
        hif = _mm_shuffle_ps(hif, hif, _MM_SHUFFLE(0, 3, 2, 0));
        __m128 t1 = _mm_mul_ps(_mm_sub_ps(lof, o4), inv4), t2 = _mm_mul_ps(_mm_sub_ps(hif, o4), inv4);
        __m128 n = _mm_min_ps(t1, t2), f = _mm_max_ps(t1, t2);
        __m128 enter = _mm_max_ss(_mm_max_ss(_mm_max_ss(_mm_setzero_ps(), n), _mm_shuffle_ps(n, n, 1)), _mm_shuffle_ps(n, n, 2));
        __m128 exit = _mm_min_ss(_mm_min_ss(_mm_min_ss(_mm_set_ss(maxdist), f), _mm_shuffle_ps(f, f, 1)), _mm_shuffle_ps(f, f, 2));
        return _mm_comile_ss(enter, exit);
    }
};

// Whether the texture's alpha mask keeps triangle tri of m at barycentric
// (bu, bv); kept out of line, as few meshes test it.
[[gnu::noinline]] bool alphapasses(const bihmesh &m, int tri, float bu, float bv)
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
        float s = ta.x + (tb.x - ta.x) * bu + (tc.x - ta.x) * bv,
              tt = ta.y + (tb.y - ta.y) * bu + (tc.y - ta.y) * bv;
        int w = m.tex->imagew, h = m.tex->imageh;
        auto pixel = [](float f, int size) { return f >= size ? size - 1 : f > 0 ? int(f) : 0; };
        int x = pixel(w * s, w), y = pixel(h * tt, h);
        return (mask[y * ((w + 7) / 8) + x / 8] & (1 << (x % 8))) != 0;
    }
    return true;
}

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

    tribbs = new bihtribox[numtris + 1]();  // the box test reads past the last box
    leaves = new bihleaf[numtris];
    nodes = new bihnode[numtris];
    nextnode = nodes;
    bihtribox *boxes = tribbs;
    growarray<ushort> indices;
    for(int i = 0; i < nummeshes; i++)
    {
        bihmesh &m = meshes[i];
        settriboxes(m, boxes);
        setleaves(m, leaves + (boxes - tribbs));
        m.tribbs = boxes;
        m.leaves = leaves + (boxes - tribbs);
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
    delete[] leaves;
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
    node->split[0] = float(left.plane);
    node->split[1] = float(right.plane);
    node->child[0] = ushort(axis << bihnode::axisshift);
    node->child[1] = 0;
    for(int k = 0; k < 3; k++)
    {
        node->lo[k] = short(std::min(left.lo[k], right.lo[k]));
        node->hi[k] = short(std::max(left.hi[k], right.hi[k]));
    }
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

bool bihtree::triintersect(const bihmesh &m, int tri, const vec3f &mo, const vec3f &mray, float maxdist, float &dist, int mode) const
{
    const bihleaf &l = m.leaves[tri];
    const vec3f &a = l.a, &e1 = l.e1, &e2 = l.e2;
    vec3f n = e1.cross(e2);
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
    if(m.flags & bihmesh::alphatest && (mode & 7) == 7 && !alphapasses(m, tri, u / den, v / den)) return false;
    dist = t / den;
    return true;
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
    const raybox box(o, invray, maxdist);
    // A leaf's triangle is tested only when the ray meets its quantised box:
    // most leaves a ray reaches lie beside it on the other two axes, and the
    // box is one small record where the triangle is three vertex fetches.
    auto leaf = [&](int tri) { return box.meets(m.tribbs[tri].lo) && triintersect(m, tri, mo, mray, maxdist, dist, mode); };
    // The near child follows the sign of the inverse, which is positive for a
    // zero component: planes then compare as for a tiny positive direction.
    const int nearchild[3] = { invray.x > 0 ? 0 : 1, invray.y > 0 ? 0 : 1, invray.z > 0 ? 0 : 1 };
    // Bounds count as inside: a flat child on the plane where the ray
    // enters or leaves the mesh's box (a crate's face) is still walked.
    for(;;)
    {
        // A node whose box the ray misses holds no leaf it could meet: the
        // leaves' boxes lie inside it and meet the ray in less of [0, maxdist].
        if(box.finite && !box.meets(node->lo))
        {
            if(depth <= 0) return false;
            const pending &p = stack[--depth];
            node = p.node;
            tmin = p.tmin;
            tmax = p.tmax;
            continue;
        }
        int axis = node->axis(), nearc = nearchild[axis], farc = nearc ^ 1;
        // Both children are fetched early: the walk is a chain of dependent loads.
        __builtin_prefetch(node->isleaf(0) ? (const void *)&m.tribbs[node->childindex(0)] : node + node->childindex(0));
        __builtin_prefetch(node->isleaf(1) ? (const void *)&m.tribbs[node->childindex(1)] : node + node->childindex(1));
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
