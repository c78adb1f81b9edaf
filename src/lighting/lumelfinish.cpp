// Filtering, folding and blurring a surface's lumels into its tile.
#include "lighting/lumelfinish.h"

#include <algorithm>
#include <cstring>

#include "gl/image.h"
#include "lighting/lightbake.h"
#include "lighting/lightcolours.h"
#include "lighting/lightmaps.h"
#include "lighting/lumelgrid.h"
#include "lighting/lumelsample.h"
#include "script/script.h"

// Turns the light sampled for one face into the texels of its tile, or reports that the face needs
// none. finishsurfacelightmap blurs the sky light, filters the direct samples, merges the two and
// records the range of each channel on the way; those ranges then decide whether the tile is
// dropped, folded to one texel or kept at size. Blurring comes last, because it also cuts off the
// border. fillblendlightmap is the short path for faces that need just a blend alpha. A kept
// tile's final size is left in the worker's width and height.
VARM(lighterror, 1, 8, 16);
VARM(bumperror, 1, 3, 16);
VARM(blurskylight, 0, 0, 2);

namespace
{
    struct byterange
    {
        // Starts inverted so that the first value sets both ends. Values 10 and 14 give span 4 and
        // mid 12.
        int lo = 255, hi = 0;
        void add(int v)
        {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        int span() const { return hi - lo; }
        int mid() const { return (hi + lo) / 2; }
    };

    bool skyaboveambient()
    {
        for(int c = 0; c < 3; c++)
            if(skylightcolor[c] > ambientcolor[c]) return true;
        return false;
    }
}

int finishsurfacelightmap(lightworker &w)
{
    int width = w.width, height = w.height, bpp = w.bpp;
    bool bumped = (w.type & 0xf) == 1;
    uchar *sky = w.skybuffer;
    // If no sky channel exceeds the ambient colour, the sampler filled the buffer with that one
    // colour, and a blur would change nothing.
    if(skyaboveambient() && blurskylight && width * height > 1)
    {
        blurimage(blurskylight, bpp, width, height, w.blurbuffer, sky);
        // Exchanging the pointers saves a copy; both buffers have the same size and belong to the
        // worker. The local pointer must follow.
        std::swap(w.skybuffer, w.blurbuffer);
        sky = w.skybuffer;
    }

    int aa = std::min(1 << bakeaa, 4), stride = width + 1;
    // The weights add up to 1. Level 2 averages nine samples at 1/9 each. At level 3 the centre is
    // already the mean of five, so it counts 5/13 beside eight others at 1/13.
    float k = 1.0f / float(4 * bakeaa + 1), centre = (bakeaa == 3 ? 5 : 1) * k;
    byterange colour[3], alpha, dir[3];
    uchar *out = w.colour, *dirout = w.direction;
    for(int y = 0; y < height; y++)
        for(int x = 0; x < width; x++, out += bpp, sky += bpp)
        {
            const vec3f *s = &w.samples[(y * stride + x) * aa];
            vec3f v = s[0] * centre, extra(0, 0, 0);
            for(int i = 1; i < aa; i++) extra += s[i];
            if(aa > 1)
            {
                // Slots 1 to 3 lie half a lumel up or left of their lumel, so the neighbours'
                // slots supply this lumel's right and lower sides. For the last column and row
                // they come from the extra samples.
                const vec3f *right = s + aa, *below = s + stride * aa, *diag = below + aa;
                extra += right[1] + below[1] + diag[1];
                if(aa > 2) extra += right[3] + below[2];
            }
            v += extra * k;
            int skymax = 0;
            for(int c = 0; c < 3; c++)
            {
                // The brighter of direct and sky light wins; they are not added. Direct 90 and sky
                // 120 give 120.
                int value = std::min(std::max(int(v[c]), int(sky[c])), 255);
                out[c] = uchar(value);
                colour[c].add(value);
                skymax = std::max(skymax, int(sky[c]));
            }
            if(bpp > 3)
            {
                out[3] = sky[3];
                alpha.add(sky[3]);
            }
            if(!bumped) continue;
            vec3f d = w.directions[y * width + x];
            uchar *t = &dirout[(y * width + x) * 3];
            vec3f n(0, 0, 0);
            if(d.squaredlen() > 0)
            {
                // Only the light above the sky's share follows the summed direction, and the sky's
                // share points along the normal. A peak of 200 with sky 50 weighs the direction by
                // 150 and adds 50 to z.
                float l = std::max(std::max(v.x, v.y), v.z) - skymax;
                if(l < 1) l = 0;
                n = d.normalized() * l;
                n.z += skymax;
            }
            if(n.squaredlen() > 0)
            {
                n.normalize();
                for(int c = 0; c < 3; c++) t[c] = uchar((n[c] + 1) * 127.5f);
            }
            else
            {
                // Without a direction the texel points straight along the normal.
                t[0] = t[1] = 128;
                t[2] = 255;
            }
            for(int c = 0; c < 3; c++) dir[c].add(t[c]);
        }

    bool uniformalpha = bpp <= 3 || alpha.span() == 0;
    if(uniformalpha && colour[0].span() <= lighterror && colour[1].span() <= lighterror && colour[2].span() <= lighterror)
    {
        bool nearambient = true;
        for(int c = 0; c < 3; c++) nearambient &= colour[c].mid() <= ambientcolor[c] + lighterror;
        if(nearambient)
        {
            // A near-ambient tile whose alpha is uniform but between 0 and 255 passes both tests
            // and stays, since its alpha still matters.
            if(bpp <= 3 || alpha.lo == 255) return lumeltileambient;
            if(alpha.hi == 0) return lumeltileambientclear;
        }
        // A bumped tile folds only if its directions are uniform too; one texel could not hold
        // differing ones.
        if(!bumped || (dir[0].span() <= bumperror && dir[1].span() <= bumperror && dir[2].span() <= bumperror))
        {
            for(int c = 0; c < 3; c++) w.colour[c] = uchar(colour[c].mid());
            if(bpp > 3) w.colour[3] = uchar(alpha.lo);
            if(bumped)
                for(int c = 0; c < 3; c++) w.direction[c] = uchar(dir[c].mid());
            width = height = 1;
        }
    }

    // A folded tile has no border left to cut. Otherwise the grid carries b lumels on each side: a
    // width of 12 with b 2 leaves 8.
    if(blurlms && (width > 1 || height > 1))
    {
        int b = blurlms, tw = width - 2 * b, th = height - 2 * b;
        blurimage(b, bpp, width, height, w.blurbuffer, w.colour, b);
        memcpy(w.colour, w.blurbuffer, size_t(tw) * th * bpp);
        if(bumped)
        {
            if(b == 1) blurrgbradius1(width, height, w.blurbuffer, w.direction, b);
            else blurrgbradius2(width, height, w.blurbuffer, w.direction, b);
            memcpy(w.direction, w.blurbuffer, size_t(tw) * th * 3);
        }
        width = tw;
        height = th;
    }
    w.width = width;
    w.height = height;
    if(bpp <= 3 || alpha.lo == 255) return lumeltileopaque;
    return alpha.hi > 0 ? lumeltilemixed : lumeltileclear;
}

int fillblendlightmap(lightworker &w, const lumelgrid &g)
{
    int width = w.width, height = w.height, bpp = w.bpp;
    if(width <= 0 || height <= 0) return lumeltileambient;
    bool bumped = (w.type & 0xf) == 1;
    uchar grey = uchar(fullbrightlevel);
    byterange alpha;
    uchar *out = w.colour;
    for(int y = 0; y < height; y++)
        for(int x = 0; x < width; x++, out += bpp)
        {
            out[0] = out[1] = out[2] = grey;
            if(bpp <= 3) continue;
            // This grid has no border, so columns and rows are used as they are.
            out[3] = uchar(lumelalpha(w, lumelposition(g, float(x), float(y))));
            alpha.add(out[3]);
        }
    if(bpp <= 3 || alpha.lo == 255) return lumeltileambient;
    if(alpha.hi == 0) return lumeltileambientclear;
    // The first texel already holds the uniform alpha, so shrinking the size is enough. Doing it
    // here also limits the direction loop to the texels that are kept.
    if(alpha.span() == 0) width = height = 1;
    if(bumped)
        for(int i = 0; i < width * height; i++)
        {
            uchar *t = &w.direction[i * 3];
            t[0] = t[1] = 128;
            t[2] = 255;
        }
    w.width = width;
    w.height = height;
    return lumeltilemixed;
}
