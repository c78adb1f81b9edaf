// What each kind of particle entity emits in one emission step, the shapes
// that shaped emitters spread their particles over, and the editor's
// description of the entity's attributes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "edit/editmode.h"
#include "effects/emitters.h"
#include "effects/liquids.h"
#include "effects/particles/lensflares.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "shared/random.h"
#include "world/entities.h"
#include "world/raycast.h"

namespace
{
    // The mask clears the sign bit, so the result is never negative and the remainders taken below
    // never are either.
    int rnd() { return int(nextrandom() & 0x7FFFFFFF); }

    // Renderer, size and gravity of the kinds that make one beam or a shape.
    struct beamkind
    {
        // kind is matched against an entity's attr1; type is the renderer index handed to
        // newparticle or regularshape.
        int kind, type;
        float size;
        int gravity;
    };
    const beamkind beamkinds[] = {
        {4, partstreak, 0.28f, 0}, {7, partlightning, 1.0f, 0}, {9, partsteam, 2.4f, -20},
        {10, partstreak1, 0.6f, 2}, {13, partsnow, 0.5f, 20},
    };

    // Returns null for a kind without a row. makeparticles dereferences the result unchecked, so
    // its case labels 4, 7, 9, 10 and 13 must keep matching the table.
    const beamkind *findbeamkind(int kind)
    {
        for(const beamkind &b : beamkinds)
            if(b.kind == kind) return &b;
        return nullptr;
    }

    // A random coordinate in [-r, r) in steps of 1/8.
    float randomcoord(int r) { return r > 0 ? float(rnd() % (16 * r) - 8 * r) * 0.125f : 0.0f; }

    // The fountain's colour of a water variant: its water-fall colour, or
    // the water's own when that is black.
    int fountaincolour(int variant)
    {
        const uchar *c = getwaterfallcolour(variant);
        // The OR of the three channels is zero only when all of them are, so a colour with a
        // single lit channel still counts as set.
        if(!(c[0] | c[1] | c[2])) c = getwatercolour(variant);
        return c[0] << 16 | c[1] << 8 | c[2];
    }
}

// Widens a 4-bit-per-channel colour to 8 bits, each digit n becoming n * 16 + 15. 0xF80 gives 255,
// 143 and 15, that is 0xFF8F0F; even 0 comes out as 0x0F0F0F, never pure black. Bits above the low
// twelve are ignored.
int colour12(int c)
{
    int r = (c >> 8) & 0xF, g = (c >> 4) & 0xF, b = c & 0xF;
    return (r * 16 + 15) << 16 | (g * 16 + 15) << 8 | (b * 16 + 15);
}

// Moves v along one axis: dir 0, 1, 2 mean +z, +x, +y and 3, 4, 5 mean -z, -x, -y. Every value
// outside 0 to 2 subtracts, so -1 gives -y.
vec3f offsetvec(const vec3f &v, int dir, int dist)
{
    // Negative directions (a signed attribute) still pick a real axis.
    int axis = ((dir + 2) % 3 + 3) % 3;
    vec3f out = v;
    out[axis] += dir >= 0 && dir < 3 ? float(dist) : -float(dist);
    return out;
}

// Tries five particles per call. dir packs three things: the low five bits choose the shape, 32
// reverses the direction and 64 thins the particles out with distance from the camera. Each branch
// only sets from and to; the common tail turns them into a beam or a moving particle.
void regularshape(int type, int radius, int colour, int dir, int fade, const vec3f &p, float size, int gravity)
{
    // The range check must come before type indexes the renderer table.
    if(!canemitparticles() || type < 0 || type >= partrenderercount) return;
    partrenderer *r = particlerenderers[type];
    // Shapes come in threes that differ only in orientation: a and b span the plane and n is its
    // normal. Shape 4 gives a = 1, b = 2, n = 0, a circle in the y-z plane with its axis along x.
    int shape = dir & 31, a = shape % 3, b = (shape + 1) % 3, n = (shape + 2) % 3;
    float rf = float(radius);
    bool beam = r->kind() == partkindtape || r->kind() == partkindlightning;
    // A fade below 1 would divide by zero below; 1 is the shortest life.
    fade = std::max(fade, 1);
    for(int i = 0; i < 5; i++)
    {
        vec3f to, from;
        if(shape < 12)
        {
            // Shapes 0 to 11 start from a random whole degree on a circle around p.
            const vec2f &sc = sincosdeg[rnd() % 360];
            to[a] = rf * sc.y;
            to[b] = rf * sc.x;
            to[n] = 0;
            to += p;
            // Shapes 0 to 2 run from the centre out to the rim.
            if(shape < 3) from = p;
            else if(shape < 6)
            {
                // Shapes 3 to 5 make the wall of a cylinder: from is copied before to moves, so
                // each line is twice the radius long and crosses the circle in its middle.
                from = to;
                from[n] -= rf;
                to[n] += rf;
            }
            else if(shape < 9)
            {
                // Shapes 6 to 8 open as a cone from p towards +n; 9 to 11 do the same towards -n.
                from = p;
                to[n] += rf;
            }
            else
            {
                from = p;
                to[n] -= rf;
            }
        }
        else if(shape < 15)
        {
            // Shapes 12 to 14 fill a square column from -radius to +radius along n. With radius 4
            // the sideways offsets run from -4 to 3.875.
            to[a] = randomcoord(radius);
            to[b] = randomcoord(radius);
            to[n] = rf;
            to += p;
            from = to;
            from[n] -= 2 * rf;
        }
        else if(shape < 21)
        {
            // Shapes 15 to 20 are a flat curtain, one radius high: the first three spread along a,
            // the others along b.
            if(shape < 18)
            {
                to[a] = randomcoord(radius);
                to[b] = 0;
            }
            else
            {
                to[a] = 0;
                to[b] = randomcoord(radius);
            }
            to[n] = 0;
            to += p;
            from = to;
            to[n] += rf;
        }
        else if(shape < 24)
        {
            // Shapes 21 to 23 shoot from p to a sphere around it. phi is the elevation, from -90
            // to just under 90 degrees, and theta the full turn; a, b and n are not used, so the
            // three are alike.
            float phi = float(rnd() % 1000 - 500) * float(M_PI) / 1000.0f;
            float theta = float(rnd() % 1000) * 2 * float(M_PI) / 1000.0f;
            to = p + vec3f(-std::sin(theta) * std::cos(phi), std::cos(theta) * std::cos(phi), std::sin(phi)) * rf;
            from = p;
        }
        else if(shape < 27)
        {
            // Shapes 24 to 26 scatter over a flat square. The 31-bit random number divided by 2^31
            // lies in [0, 1), which maps to [-rf, rf); doubles keep all its bits. from equals to,
            // so these particles start without velocity.
            to[a] = float(double(rnd()) * 2 * rf / 2147483648.0 - rf);
            to[b] = float(double(rnd()) * 2 * rf / 2147483648.0 - rf);
            to[n] = 0;
            to += p;
            from = to;
        }
        else from = to = p;
        // Swapping after the shape is built reverses any of them: shape 0 with 32 added runs from
        // the rim to the centre.
        if(dir & 32) std::swap(from, to);
        // Thinning depends on the camera, so it is left out while an emitter is being seeded. Only
        // the horizontal distance counts.
        if(dir & 64 && !seedingemitter && curcamera)
        {
            float dx = from.x - curcamera->pos.x, dy = from.y - curcamera->pos.y;
            float f = std::clamp(std::sqrt(dx * dx + dy * dy) / float(maxparticledistance), 0.0f, 1.0f);
            if(f > 0.2f)
            {
                // Up to a fifth of the maximum distance everything stays, then the chance falls
                // with the square of keep. At f = 0.6 keep is 0.5 and a quarter of the particles
                // remain; at f = 1 practically none do.
                float keep = 1 - (f - 0.2f) * 1.25f;
                if(float(rnd() & 0xFFFF) > keep * keep * 65535.0f) continue;
            }
        }
        // Lives are spread from 1 to 3 * fade, so fade is a scale here and not the exact life.
        int life = rnd() % (3 * fade) + 1;
        if(beam)
        {
            // A beam takes to as its other end, whereas the particles below take a velocity in
            // that argument.
            newparticle(from, to, life, type, colour, size, gravity);
            continue;
        }
        vec3f v = to - from;
        float len = v.magnitude();
        // The velocity always has length 200, whatever the shape's size. The test keeps a
        // zero-length shape from dividing by zero.
        if(len > 1e-6f) v *= 200 / len;
        particle *np = newparticle(from, v, life, type, colour, size, gravity);
        // No ray is cast for the shared dummy, which stands for a particle that was not added.
        if(r->collide && np != &dummyparticle)
        {
            // A positive collide looks at most 8 units down and stops one unit above the hit;
            // otherwise the ray may reach down to height 0. From z = 20 with the surface 5 below,
            // the first case stores 16.
            float limit = r->collide > 0 ? 8.0f : std::max(from.z, 0.0f);
            np->collideheight = from.z - castray(from, vec3f(0, 0, -1), limit, rayglass) + (r->collide > 0 ? 1 : 0);
        }
    }
}

// attr1 selects the kind, and the meaning of the other attributes changes with it: the same
// attribute may be a size, a direction, a colour or a fill level.
void makeparticles(const worldent &e)
{
    const vec3f &p = e.o;
    switch(e.attr1)
    {
        case 0:  // fire and the smoke above it
        {
            // Sizes are in hundredths, so 150 means 1.5. Zero selects the default, and the height
            // then follows the radius: 1.5 gives 0.5.
            float radius = e.attr2 ? float(e.attr2) / 100.0f : 1.5f;
            float height = e.attr3 ? float(e.attr3) / 100.0f : radius / 3;
            int colour = e.attr4 ? colour12(e.attr4) : 0x903020;
            regularsplash(partflame, p, radius, height, colour, 3, 2.0f, 200.0f, 600.0f, -15);
            // The smoke starts higher than the flame by four times the smaller dimension, 2 units
            // with the defaults.
            regularsplash(partsmoke, p + vec3f(0, 0, 4 * std::min(radius, height)), radius, height, 0x303020, 1, 4.0f,
                          100.0f, 2000.0f, -20);
            break;
        }
        case 1:  // steam vent
        {
            // A new offset of 0 to 9 units each step spreads the starting points along the chosen
            // direction.
            vec3f q = offsetvec(p, e.attr2, rnd() % 10);
            if(canemitparticles()) particlesplash(partsteam, 0x897661, 50, 1, 200, q, 2.4f, -20);
            break;
        }
        case 2:  // fountain: its own colour, or a water variant's
        {
            // A positive attr3 is a colour; zero and below name a water variant by its negative,
            // capped at 3. So -2 is variant 2 and -7 is variant 3.
            int colour = e.attr3 >= 1 ? colour12(e.attr3) : fountaincolour(std::min(-int(e.attr3), 3));
            vec3f q = offsetvec(p, e.attr2, rnd() % 10);
            if(canemitparticles()) particlesplash(partstreak1, colour, 150, 4, 200, q, 0.6f, 2);
            break;
        }
        case 3:  // fireball shown for a frame at its full growth
            // The growth is added to the start size of 4: attr2 = 15 ends at radius 20. The
            // returned pointer is written unchecked here and for the meters, so newparticle must
            // not return null.
            newparticle(p, vec3f(0, 0, 1), 1, partexplosion, colour12(e.attr3), 4.0f, 0)->growth = float(e.attr2 + 1);
            break;
        case 4: case 7: case 9: case 10: case 13:
        {
            const beamkind &k = *findbeamkind(e.attr1);
            // Below 256 attr2 is a direction for one particle reaching attr3 + 1 units. From 256
            // up the rest is regularshape's dir: 291 leaves 35, which is shape 3 reversed.
            if(e.attr2 < 256)
                newparticle(p, offsetvec(p, e.attr2, std::max(0, e.attr3 + 1)), 1, k.type, colour12(e.attr4), k.size,
                            k.gravity);
            else
            {
                // The cap also keeps 3 * fade in regularshape far from overflowing.
                int fade = e.attr5 >= 1 ? std::min(int(e.attr5), 10000) : 200;
                regularshape(k.type, std::max(1, e.attr3 + 1), colour12(e.attr4), e.attr2 - 256, fade, p, k.size,
                             k.gravity);
            }
            break;
        }
        case 5: case 6:  // meters
        {
            particle *m = newparticle(p, vec3f(0, 0, 1), 1, e.attr1 == 5 ? partmeter : partmetervs, colour12(e.attr3),
                                      2.0f, 0);
            // The second colour goes into the first three meter bytes, red first, and the fourth
            // holds the fill in percent, clamped so that it fits.
            int second = colour12(e.attr4);
            m->meter[0] = uchar(second >> 16);
            m->meter[1] = uchar(second >> 8);
            m->meter[2] = uchar(second);
            m->meter[3] = uchar(std::clamp(int(e.attr2), 0, 100));
            break;
        }
        case 11:  // flame
            regularsplash(partflame, p, float(e.attr2) / 100.0f, float(e.attr3) / 100.0f, colour12(e.attr4), 3, 2.0f,
                          200.0f, 600.0f, -15);
            break;
        case 12:  // smoke
            regularsplash(partsmoke, p, float(e.attr2) / 100.0f, float(e.attr3) / 100.0f, colour12(e.attr4), 1, 4.0f,
                          100.0f, 2000.0f, -20);
            break;
        case 32: case 33: case 34: case 35:  // lens flares: 34, 35 sun-like; odd ones sparkle
            // A flare belongs to the current camera view and creates no particle, so seeding has
            // nothing to gather from it.
            if(!seedingemitter)
                particleflare(p, uchar(e.attr2), uchar(e.attr3), uchar(e.attr4), e.attr1 >= 34, e.attr1 & 1);
            break;
        default:
            if(!editmode)
            {
                // The longest int, with its sign, needs 23 bytes in this text, so 32 is enough.
                char text[32];
                snprintf(text, sizeof(text), "particles %d?", e.attr1);
                particletextcopy(p, text, 1, 0x6496FF, 2.0f, 0);
            }
            break;
    }
}

// Fills buf and returns true, or returns false and leaves buf untouched. buf must have room for
// 260 bytes.
bool describeparticleentity(const worldent &e, char *buf)
{
    const char *fmt = nullptr;
    switch(e.attr1)
    {
        case 0: case 4: case 7: case 8: case 9: case 10: case 11: case 12: case 13:
            // Each format must take the name and five numbers in the order of the snprintf below.
            // The hexadecimal field sits where that kind keeps its colour, so 2748 reads as 0xABC.
            fmt = "%s %d %d %d 0x%.3hX %d";
            break;
        case 3: fmt = "%s %d %d 0x%.3hX %d %d"; break;
        case 5: case 6: fmt = "%s %d %d 0x%.3hX 0x%.3hX %d"; break;
        default: return false;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat"
    snprintf(buf, 260, fmt, enttypename(e.type), e.attr1, e.attr2, e.attr3, e.attr4, e.attr5);
#pragma GCC diagnostic pop
    return true;
}
