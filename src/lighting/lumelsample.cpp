// Direct, sun and sky light at every lumel of a surface.
#include "lighting/lumelsample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gl/image.h"
#include "gl/slots.h"
#include "lighting/light.h"
#include "lighting/lightbake.h"
#include "lighting/lightcolours.h"
#include "lighting/lumelfinish.h"
#include "lighting/lumelgrid.h"
#include "lighting/vertexnormals.h"
#include "script/script.h"
#include "world/entities.h"
#include "world/octree.h"
#include "world/raycast.h"

// Gathers the light reaching each lumel of a face and carries the face through to its finished
// tile. fitsurfacelightmap runs the whole path: lay out the grid, reserve a result, fill it, then
// write the vertices' texture coordinates. samplesurfacelumels makes a first pass with one centre
// sample and the sky light per lumel, and a second that uses the first to decide where extra
// samples are worth casting. sumlumellight does the sum for one point. Samples, sky light and
// directions travel in the worker's buffers, where finishsurfacelightmap picks them up.
VAR(edgetolerance, 1, 4, 64);
VAR(adaptivesample, 0, 2, 2);

namespace
{
    float castshadow(cubeplanecache *cache, const vec3f &o, const vec3f &ray, float radius, int mode)
    {
        return lightblockraycached(cache, o, ray, radius, mode);
    }

    // Level 1 casts with rayshadow alone. Level 0 is handled by the callers, which then cast no
    // shadow ray.
    int shadowflags() { return bakeshadows == 2 ? rayshadow | rayents | raymodels | rayalpha : rayshadow; }

    // Sample offsets in lumels: the centre, the three anti-aliasing slots and
    // the four extra samples averaged into the centre at level 3.
    const float sampleoffsets[8][2] = {{0, 0},      {-0.5f, -0.5f}, {0, -0.5f},   {-0.5f, 0},
                                       {0.3f, -0.6f}, {0.6f, 0.3f},  {-0.3f, 0.6f}, {-0.6f, -0.3f}};

    // The world axes a face's texture runs along: s along the first, t along
    // the second (negated on faces across x or y), for faces across x, y, z.
    const int texaxes[3][2] = {{1, 2}, {0, 2}, {0, 1}};

    // The texture's s and t directions on a face across dimension d under a
    // variant rotation, as the world renderer lays the texture.
    void texturedirections(int d, int rotation, vec3f &s, vec3f &t)
    {
        s = t = vec3f(0, 0, 0);
        s[texaxes[d][0]] = 1;
        t[texaxes[d][1]] = d < 2 ? -1 : 1;
        const texrotation &r = texrotationtable[rotation & 7];
        // The swap comes before the flips, so a flip applies to the direction that ends up in that
        // place; layermaskat keeps the same order.
        if(r.swapxy) std::swap(s, t);
        if(r.flipx) s = -s;
        if(r.flipy) t = -t;
    }

    // The layer mask's value (its texels' last byte) at p on the worker's
    // face; -1 without a usable mask.
    int layermaskat(const lightworker &w, const vec3f &p)
    {
        const imagebuffer *mask = w.sl ? w.sl->layermask : nullptr;
        if(!mask || !mask->data || mask->compressed || mask->w <= 0 || mask->h <= 0 || mask->bpp <= 0) return -1;
        const vslot *vs = w.vs;
        // At scale 1 a world unit covers 8 mask texels, at scale 2 it covers 4.
        float scale = vs && vs->scale > 0 ? vs->scale : 1, k = 8.0f / scale;
        int d = (w.orient >> 1) % 3;
        float u = k * p[texaxes[d][0]], v = k * p[texaxes[d][1]];
        if(d < 2) v = -v;
        const texrotation &r = texrotationtable[(vs ? vs->rotation : 0) & 7];
        int offu = vs ? vs->offset[0] : 0, offv = vs ? vs->offset[1] : 0;
        // The offsets are exchanged with the coordinates, so each is still subtracted from the
        // axis it belongs to.
        if(r.swapxy)
        {
            std::swap(u, v);
            std::swap(offu, offv);
        }
        u -= offu;
        v -= offv;
        if(r.flipx) u = -u;
        if(r.flipy) v = -v;
        float maskscale = w.sl->layermaskscale > 0 ? w.sl->layermaskscale : 1;
        auto wrap = [](float c, int size) {
            double f = std::floor(double(c));
            if(!std::isfinite(f)) return 0;
            // fmod keeps the sign of its input, so negative coordinates need the size added: -3 in
            // a mask 256 wide becomes 253. Reducing the value as a double first keeps huge
            // coordinates from overflowing an int.
            long long i = (long long)std::fmod(f, double(size));
            return int(i < 0 ? i + size : i);
        };
        int x = wrap(u / maskscale, mask->w), y = wrap(v / maskscale, mask->h);
        int pitch = mask->pitch ? mask->pitch : mask->w * mask->bpp;
        return mask->data[size_t(y) * pitch + size_t(x) * mask->bpp + mask->bpp - 1];
    }
}

lumelraycaster lumelshadowray = castshadow;
lumelblendsampler lumelblendmap = nullptr;

int lumelalpha(lightworker &w, const vec3f &p)
{
    int blend = lumelblendmap ? std::min(std::max(lumelblendmap(w, p), 0), 255) : 255;
    int mask = layermaskat(w, p);
    // Without a mask the blend stands alone. A mask value of 0 or more also proves that w.sl is
    // set for the switch below.
    if(mask < 0) return blend;
    switch(w.sl->layermaskmode)
    {
        case 2: return std::min(blend, mask);
        case 3: return std::max(blend, mask);
        // Modes 4 and 5 use the inverted mask. Blend 200 and mask 100 give min(200, 155) = 155 in
        // mode 4 and max(200, 155) = 200 in mode 5. Modes outside 2..5 ignore the blend.
        case 4: return std::min(blend, 255 - mask);
        case 5: return std::max(blend, 255 - mask);
        default: return mask;
    }
}

int sumlumellight(lightworker &w, float tolerance, int skip, const vec3f &p, const vec3f &n, vec3f &out, int column,
                  int row)
{
    bool bumped = (w.type & 0xf) == 1;
    vec3f sum(0, 0, 0), dirsum(0, 0, 0);
    int lit = 0;
    for(int i = 0; i < w.lights.length; i++)
    {
        // Lights 32 apart in the list share a bit. A skip mask built from the returned bits
        // therefore drops a light only if none of those sharing its bit was seen.
        int bit = 1 << (i & 31);
        if(skip & bit) continue;
        const worldent &l = *w.lights[i];
        vec3f d = p - l.o;
        float dist = d.magnitude();
        if(dist <= 0) continue;
        // Light falls off linearly to 0 at distance attr1: with 100, a lumel 25 away gets 0.75. An
        // attr1 of 0 means no falloff.
        float a = l.attr1 ? 1 - dist / l.attr1 : 1;
        if(a <= 0) continue;
        d /= dist;
        // d points from the light to the lumel, so it is negated to face the same way as the
        // normal.
        float c = -d.dot(n);
        if(c <= 0) continue;
        if(l.attached && l.attached->type == entspotlight)
        {
            vec3f s = l.attached->o - l.o;
            if(s.squaredlen() > 0)
            {
                s.normalize();
                // The clamp keeps the cosine k below 1, so 1 - k cannot be zero.
                float angle = std::min(std::max(float(l.attached->attr1), 1.0f), 89.0f);
                // The factor is 1 on the cone's axis and 0 at its rim. At 60 degrees k is 0.5, so
                // an alignment of 0.75 gives 0.5.
                float k = std::cos(angle * 0.017453292f), f = (s.dot(d) - k) / (1 - k);
                if(f <= 0) continue;
                a *= f;
            }
        }
        // The ray runs from the light towards the lumel, and stopping short by tolerance keeps the
        // lit surface from counting as its own blocker.
        if(bakeshadows && lumelshadowray(w.planecache, l.o, d, dist - tolerance, shadowflags()) < dist - tolerance)
            continue;
        lit |= bit;
        float weight = c * a;
        if(bumped)
        {
            dirsum -= d * a;
            // A bumped surface leaves the angle to the normal out of the colour, because the
            // direction is stored separately. The cosine still decided above whether the light
            // counts at all.
            weight = a;
        }
        sum += vec3f(float(l.attr2), float(l.attr3), float(l.attr4)) * weight;
    }
    float sun = sundirection.dot(n);
    if(sunlight && sun > 0)
    {
        bool blocked = false;
        if(bakeshadows)
        {
            int flags = shadowflags() | (skytexturelight ? raypastsky : 0);
            // The start is moved towards the sun so that the ray doesn't hit its own surface. A
            // returned distance beyond 1e15 counts as reaching the sun.
            blocked = lumelshadowray(w.planecache, p + sundirection * tolerance, sundirection, 1e16f, flags) <= 1e15f;
        }
        if(!blocked)
        {
            float weight = sun;
            if(bumped)
            {
                dirsum += sundirection;
                weight = 1;
            }
            sum += vec3f(sunlightcolor[0], sunlightcolor[1], sunlightcolor[2]) * (sunlightscale * weight);
        }
    }
    if(bumped && dirsum.squaredlen() > 0 && column >= 0 && row >= 0 && column < w.width && row < w.height)
    {
        // The summed direction in the face's tangent space: the texture axes
        // made perpendicular to the normal (t also to the corrected s).
        dirsum.normalize();
        vec3f s, t;
        texturedirections((w.orient >> 1) % 3, w.rotation, s, t);
        s -= n * n.dot(s);
        float slen = s.magnitude();
        if(slen > 0) t -= s * (t.dot(s) / (slen * slen));
        t -= n * n.dot(t);
        float tlen = t.magnitude();
        vec3f &entry = w.directions[row * w.width + column];
        // Directions add up over a lumel's samples, so the entry must be cleared beforehand. Its
        // length doesn't matter: finishsurfacelightmap normalises it.
        if(slen > 0) entry.x += dirsum.dot(s) / slen;
        if(tlen > 0) entry.y += dirsum.dot(t) / tlen;
        entry.z += dirsum.dot(n);
    }
    // The ambient colour is a floor, not an addition, so an unlit point returns exactly ambient.
    for(int c = 0; c < 3; c++) out[c] = std::min(std::max(sum[c], float(ambientcolor[c])), 255.0f);
    return lit;
}

void samplesurfacelumels(lightworker &w, const lumelgrid &g, const facelerpvertex *verts, int count)
{
    int b = blurlms, width = w.width, height = w.height, bpp = w.bpp;
    int aa = std::min(1 << bakeaa, 4), stride = width + 1;
    // Half a lumel in world units: 0.5 lumels per unit gives 1.
    float unit = 0.5f / g.lumelsperunit;
    bool bumped = (w.type & 0xf) == 1;
    if(bumped)
        for(int i = 0; i < width * height; i++) w.directions[i] = vec3f(0, 0, 0);

    bool skyabove = false;
    for(int c = 0; c < 3; c++) skyabove |= skylightcolor[c] > ambientcolor[c];

    // Bordered lumel (x, y) is lumel (x - b, y - b) of the grid.
    auto position = [&](float x, float y) { return lumelposition(g, x - b, y - b); };
    // Normals are kept for the second pass, where extra samples borrow the normal of their lumel.
    std::vector<vec3f> normals(size_t(width) * height);
    lerpedge left, right;
    if(count >= 3) startlerpedges(float(-b), verts, count, left, right);
    for(int y = 0; y < height; y++)
    {
        vec3f rownormal(0, 0, 1), step(0, 0, 0);
        // Rows start at column -b, since the border's lumels need normals too. With fewer than
        // three vertices the normal stays (0, 0, 1).
        if(count >= 3) lerpnormalat(float(-b), float(y - b), verts, count, left, right, rownormal, step);
        for(int x = 0; x < width; x++)
        {
            vec3f n = rownormal + step * float(x);
            if(n.squaredlen() > 0) n.normalize();
            normals[y * width + x] = n;
        }
    }

    int litmask = 0;
    for(int y = 0; y < height; y++)
        for(int x = 0; x < width; x++)
        {
            bool inside = x >= b && x < width - b && y >= b && y < height - b;
            // Border lumels lie outside the fitted rectangle, so their rays get edgetolerance
            // times the leeway.
            float t = unit * (inside ? 1 : edgetolerance);
            vec3f &centre = w.samples[(y * stride + x) * aa];
            const vec3f &n = normals[y * width + x];
            vec3f p = position(float(x), float(y));
            litmask |= sumlumellight(w, t, 0, p, n, centre, x, y);
            uchar *sky = &w.skybuffer[(y * width + x) * bpp];
            if(!skyabove)
                for(int c = 0; c < 3; c++) sky[c] = ambientcolor[c];
            else
            {
                bool below = false;
                for(int c = 0; c < 3; c++) below |= centre[c] < skylightcolor[c];
                // The final texel takes the brighter of direct and sky light, so where every
                // direct channel already reaches the full sky colour, rays would be wasted. Bumped
                // surfaces cast them regardless, because the sky's share also shapes the
                // direction.
                if(bumped || !adaptivesample || below)
                    castskyrays(w.planecache, p, n, t, sky, bakeshadows == 2 ? 7 : 0);
                else
                    for(int c = 0; c < 3; c++) sky[c] = std::max(ambientcolor[c], skylightcolor[c]);
            }
            if(bpp > 3) sky[3] = uchar(lumelalpha(w, p));
        }

    // At adaptive level 2, extra samples ignore lights that reached no centre sample. A litmask of
    // binary 101 leaves just the lights of bits 0 and 2. Grids one lumel wide or high skip
    // nothing.
    int skip = adaptivesample > 1 && width > 1 && height > 1 ? ~litmask : 0;
    auto dark = [&](int x, int y) {
        const vec3f &s = w.samples[(y * stride + x) * aa];
        for(int c = 0; c < 3; c++)
            if(s[c] >= ambientcolor[c] + 1) return false;
        return true;
    };
    auto cast = [&](int x, int y, int slot, int ox, int oy) {
        // Sample point in bordered lumel coordinates.
        float sx = x + sampleoffsets[slot][0], sy = y + sampleoffsets[slot][1];
        bool inside = sx >= b && sx <= width - b - 1 && sy >= b && sy <= height - b - 1;
        vec3f out;
        // Samples in the extra column and row have no normal or direction entry of their own, so
        // they use the nearest lumel's.
        int nx = std::min(ox, width - 1), ny = std::min(oy, height - 1);
        sumlumellight(w, unit * (inside ? 1 : edgetolerance), skip, position(sx, sy), normals[ny * width + nx], out, nx, ny);
        return out;
    };
    for(int y = 0; y < height; y++)
        for(int x = 0; x < width; x++)
        {
            vec3f *s = &w.samples[(y * stride + x) * aa];
            bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            // Extra samples are left out only if the lumel and its eight neighbours are all dark,
            // so shadow borders are still refined. Ruling out edge lumels first keeps the
            // neighbour indices inside the grid.
            bool skiplumel = adaptivesample && !edge;
            for(int dy = -1; skiplumel && dy <= 1; dy++)
                for(int dx = -1; skiplumel && dx <= 1; dx++) skiplumel = dark(x + dx, y + dy);
            if(skiplumel)
            {
                // The filter reads the slots regardless, so they must hold the centre's value
                // rather than leftovers.
                for(int i = 1; i < aa; i++) s[i] = s[0];
                continue;
            }
            for(int i = 1; i < aa; i++) s[i] = cast(x, y, i, x, y);
            if(bakeaa == 3)
            {
                // Slots 4 to 7 have no storage. Their samples go straight into the centre, which
                // becomes the mean of five.
                for(int i = 4; i < 8; i++) s[0] += cast(x, y, i, x, y);
                s[0] *= 0.2f;
            }
        }
    if(aa > 1)
    {
        // The extra column and row the filter reads past the grid's edges.
        for(int y = 0; y < height; y++)
        {
            vec3f *s = &w.samples[(y * stride + width) * aa];
            // The filter reads slots 1 and 3 from its right-hand neighbour but slots 1 and 2 from
            // the one below, so each extra strip fills just those.
            s[1] = cast(width, y, 1, width - 1, y);
            if(aa > 2) s[3] = cast(width, y, 3, width - 1, y);
        }
        // Running to width itself includes the corner, which the last lumel reads diagonally.
        for(int x = 0; x <= width; x++)
        {
            vec3f *s = &w.samples[(height * stride + x) * aa];
            s[1] = cast(x, height, 1, x, height - 1);
            if(aa > 2) s[2] = cast(x, height, 2, x, height - 1);
        }
    }
}

int fitsurfacelightmap(lightworker &w, const vec3f *planes, int numplanes, const vec3f *q, const vec3f *normals,
                       int count, facevert *verts, bool blendonly)
{
    lumelgrid g;
    if(!layoutlumelgrid(planes, numplanes, q, count, g)) return lumeltileambient;
    // A sampled tile is blurred later and needs blurlms extra lumels on each side; a blend-only
    // tile is not blurred.
    int border = blendonly ? 0 : blurlms;
    w.width = g.width + 2 * border;
    w.height = g.height + 2 * border;
    // The size must be set before this call, which reserves bytes from the worker's width and
    // height.
    lightmapresult *r = w.allocresult();
    // 0 lies outside the tile codes 1 to 5, so the caller can tell a missing result from a face
    // that needs no tile.
    if(!r) return 0;
    w.colour = r->colour;
    w.direction = r->direction;

    int code;
    if(blendonly) code = fillblendlightmap(w, g);
    else
    {
        facelerpvertex lerp[16];
        for(int k = 0; k < count; k++) lerp[k] = {normals[k], g.lumelu[k], g.lumelv[k]};
        int lerpcount = dedupelerpvertices(lerp, count);
        samplesurfacelumels(w, g, lerp, lerpcount);
        code = finishsurfacelightmap(w);
    }
    // The tile may have been folded or lost its border. The result needs the final size, since
    // pack places the tile by it.
    r->width = w.width;
    r->height = w.height;
    if(code <= lumeltileambient) return code;

    // One lumel is 128 units. A folded tile has width 1, which makes the factor 0 and puts each
    // vertex on its single texel; g.width is at least 2, so the division is defined.
    float su = w.width == g.width ? 128 : float(w.width - 1) / float(g.width - 1) * 128;
    float sv = w.height == g.height ? 128 : float(w.height - 1) / float(g.height - 1) * 128;
    for(int k = 0; k < count; k++)
    {
        // Lumel 127 gives 16256, well within a ushort; attachlightresult later adds the tile's
        // place in the light map.
        verts[k].u = ushort(std::min(std::max(su * g.lumelu[k], 0.0f), 65535.0f));
        verts[k].v = ushort(std::min(std::max(sv * g.lumelv[k], 0.0f), 65535.0f));
    }
    return code;
}
