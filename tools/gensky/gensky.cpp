// Writes the shipped sky into the folder given, as PPM (colour) and PAM
// (colour with alpha) images that gensky.sh converts:
//   glimmer_XX.ppm        the six sides of the sky box (512 x 512)
//   glimmerclouds_XX.pam  the six sides of the cloud box (256 x 256)
//   cloudlayer.pam        the cloud layer, tileable (512 x 512)
// XX runs lf, rt, ft, bk, dn, up. Every box pixel is a function of its view
// direction alone, so the sides meet without seams: a side's pixel (u, v)
// (u to the right, v down, both 0..1) looks along the direction below, the
// way the sky box lays its faces out.
//
// The sky: a gradient from a pale horizon to a deep blue zenith, a low sun
// in the north-east with its glow, a range of distant hills around the
// horizon (their outline varies with the bearing, so every side differs)
// and haze below. The clouds: value noise over the direction (box) or over
// a torus (layer), shaped into soft white heaps with alpha.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    struct vec3
    {
        double x, y, z;
        vec3 operator+(const vec3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
        vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
        double dot(const vec3 &o) const { return x * o.x + y * o.y + z * o.z; }
        vec3 normalized() const
        {
            double l = std::sqrt(dot(*this));
            return {x / l, y / l, z / l};
        }
    };

    const char *const sides[6] = {"lf", "rt", "ft", "bk", "dn", "up"};

    vec3 direction(int side, double u, double v)
    {
        double a = 2 * u - 1, b = 2 * v - 1;
        switch(side)
        {
            case 0: return vec3{-1, a, -b}.normalized();
            case 1: return vec3{1, -a, -b}.normalized();
            case 2: return vec3{-a, -1, -b}.normalized();
            case 3: return vec3{a, 1, -b}.normalized();
            case 4: return vec3{-b, -a, -1}.normalized();
            default: return vec3{b, -a, 1}.normalized();
        }
    }

    double clamp01(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }
    double smooth(double e0, double e1, double x)
    {
        double t = clamp01((x - e0) / (e1 - e0));
        return t * t * (3 - 2 * t);
    }
    vec3 mix(const vec3 &a, const vec3 &b, double t) { return a * (1 - t) + b * t; }
    vec3 rgb(int hex) { return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0}; }

    uint32_t hash(int x, int y, int z, uint32_t seed)
    {
        uint32_t h = seed;
        h ^= uint32_t(x) * 0x8da6b343u;
        h ^= uint32_t(y) * 0xd8163841u;
        h ^= uint32_t(z) * 0xcb1ab31fu;
        h ^= h >> 15;
        h *= 0x2c1b3c6du;
        h ^= h >> 12;
        h *= 0x297a2d39u;
        h ^= h >> 15;
        return h;
    }
    double lattice(int x, int y, int z, uint32_t seed) { return (hash(x, y, z, seed) & 0xFFFFFF) / double(0xFFFFFF); }

    // Smooth value noise in 0..1; with period > 0 the x and y lattice wraps.
    double noise(double x, double y, double z, uint32_t seed, int period = 0)
    {
        int ix = int(std::floor(x)), iy = int(std::floor(y)), iz = int(std::floor(z));
        double fx = x - ix, fy = y - iy, fz = z - iz;
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        fz = fz * fz * (3 - 2 * fz);
        auto at = [&](int dx, int dy, int dz) {
            int lx = ix + dx, ly = iy + dy;
            if(period > 0)
            {
                lx = ((lx % period) + period) % period;
                ly = ((ly % period) + period) % period;
            }
            return lattice(lx, ly, iz + dz, seed);
        };
        double x00 = at(0, 0, 0) + (at(1, 0, 0) - at(0, 0, 0)) * fx, x10 = at(0, 1, 0) + (at(1, 1, 0) - at(0, 1, 0)) * fx;
        double x01 = at(0, 0, 1) + (at(1, 0, 1) - at(0, 0, 1)) * fx, x11 = at(0, 1, 1) + (at(1, 1, 1) - at(0, 1, 1)) * fx;
        double y0 = x00 + (x10 - x00) * fy, y1 = x01 + (x11 - x01) * fy;
        return y0 + (y1 - y0) * fz;
    }

    double fbm(const vec3 &p, uint32_t seed, int octaves, int period = 0)
    {
        double sum = 0, amp = 0.5, norm = 0, f = 1;
        for(int i = 0; i < octaves; i++)
        {
            sum += amp * noise(p.x * f, p.y * f, p.z * f, seed + uint32_t(i) * 101u, period ? period * int(f) : 0);
            norm += amp;
            amp *= 0.5;
            f *= 2;
        }
        return sum / norm;
    }

    const double pi = 3.14159265358979323846;

    // Height of the hills above the horizon (radians) at a bearing: a sum of
    // whole-number harmonics, so it joins up all the way round.
    double hills(double bearing)
    {
        static const struct { int k; double amp, phase; } waves[] = {
            {2, 0.020, 0.4}, {3, 0.016, 2.1}, {5, 0.011, 4.0}, {7, 0.008, 1.3}, {11, 0.005, 5.2}, {17, 0.003, 0.9}, {29, 0.0015, 3.3},
        };
        double h = 0.028;
        for(const auto &w : waves) h += w.amp * std::sin(w.k * bearing + w.phase);
        return h;
    }

    vec3 skycolour(const vec3 &d)
    {
        const vec3 zenith = rgb(0x2a5592), high = rgb(0x4f7fbf), horizon = rgb(0xc4d8e8), haze = rgb(0x6f8294),
                   ground = rgb(0x39444d), sun = rgb(0xfff2d0), glow = rgb(0xffd9a0), hill = rgb(0x56687a),
                   farhill = rgb(0x7f93a6);
        double elevation = std::asin(d.z), bearing = std::atan2(d.y, d.x);
        vec3 c;
        if(elevation >= 0)
        {
            double t = std::pow(elevation / (pi / 2), 0.45);
            c = t < 0.5 ? mix(horizon, high, t * 2) : mix(high, zenith, (t - 0.5) * 2);
        }
        else c = mix(haze, ground, smooth(0, 0.6, -elevation));
        // The sun low in the north-east, a bright disc in a wide warm glow.
        const vec3 sundir = vec3{std::cos(0.7) * std::cos(0.42), std::sin(0.7) * std::cos(0.42), std::sin(0.42)};
        double cosangle = d.dot(sundir);
        double angle = std::acos(cosangle > 1 ? 1 : cosangle < -1 ? -1 : cosangle);
        if(elevation > -0.05)
        {
            c = mix(c, glow, 0.55 * std::exp(-angle * angle * 6) * smooth(-0.05, 0.05, elevation));
            c = mix(c, sun, smooth(0.05, 0.035, angle));
        }
        // Two ranges of hills, the far one paler, and the land below them
        // darkening towards the nadir.
        double farline = hills(bearing + 1.7) * 1.4 + 0.012, nearline = hills(bearing);
        if(elevation < farline) c = mix(c, farhill, 0.9);
        if(elevation < nearline)
        {
            double shade = 0.8 + 0.2 * fbm(d * 40, 7, 3);
            c = mix(hill * shade, ground, smooth(0, 0.7, -elevation));
        }
        // A little grain keeps the gradient from banding in JPEG.
        double grain = (fbm(d * 300, 3, 1) - 0.5) * 0.012;
        return {clamp01(c.x + grain), clamp01(c.y + grain), clamp01(c.z + grain)};
    }

    // Soft heaps of cloud: white tops, grey undersides, alpha from the noise.
    void cloudpixel(double n, double shade, double fade, uint8_t *out, double cover = 0.48)
    {
        double a = smooth(cover, cover + 0.24, n) * fade;
        double light = 0.78 + 0.22 * shade;
        out[0] = uint8_t(std::lround(255 * clamp01(light)));
        out[1] = uint8_t(std::lround(255 * clamp01(light * 0.99)));
        out[2] = uint8_t(std::lround(255 * clamp01(light * 1.02)));
        out[3] = uint8_t(std::lround(255 * clamp01(a)));
    }

    bool writeimage(const std::string &file, int size, int channels, const std::vector<uint8_t> &pixels)
    {
        FILE *f = fopen(file.c_str(), "wb");
        if(!f) return false;
        if(channels == 3) fprintf(f, "P6\n%d %d\n255\n", size, size);
        else fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", size, size);
        bool ok = fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
        return fclose(f) == 0 && ok;
    }
}

int main(int argc, char **argv)
{
    if(argc != 2)
    {
        fprintf(stderr, "usage: gensky <folder>\n");
        return 1;
    }
    std::string folder = argv[1];
    for(int s = 0; s < 6; s++)
    {
        const int size = 512;
        std::vector<uint8_t> pixels(size_t(size) * size * 3);
        for(int y = 0; y < size; y++)
            for(int x = 0; x < size; x++)
            {
                vec3 c = skycolour(direction(s, (x + 0.5) / size, (y + 0.5) / size));
                uint8_t *p = &pixels[(size_t(y) * size + x) * 3];
                p[0] = uint8_t(std::lround(c.x * 255));
                p[1] = uint8_t(std::lround(c.y * 255));
                p[2] = uint8_t(std::lround(c.z * 255));
            }
        if(!writeimage(folder + "/glimmer_" + sides[s] + ".ppm", size, 3, pixels)) return 1;
    }
    for(int s = 0; s < 6; s++)
    {
        const int size = 256;
        std::vector<uint8_t> pixels(size_t(size) * size * 4);
        for(int y = 0; y < size; y++)
            for(int x = 0; x < size; x++)
            {
                vec3 d = direction(s, (x + 0.5) / size, (y + 0.5) / size);
                // Flattened towards the horizon, as clouds seen from below are.
                vec3 p = vec3{d.x, d.y, d.z * 2.5} * 3;
                double n = fbm(p, 21, 5), shade = fbm(p + vec3{0, 0, 0.15}, 21, 5) - n + 0.5;
                cloudpixel(n, shade * 2 - 0.5, smooth(0.02, 0.2, d.z) * (1 - 0.5 * smooth(0.6, 1, d.z)), &pixels[(size_t(y) * size + x) * 4]);
            }
        if(!writeimage(folder + "/glimmerclouds_" + sides[s] + ".pam", size, 4, pixels)) return 1;
    }
    {
        const int size = 512, period = 6;
        std::vector<uint8_t> pixels(size_t(size) * size * 4);
        for(int y = 0; y < size; y++)
            for(int x = 0; x < size; x++)
            {
                vec3 p = {double(x) * period / size, double(y) * period / size, 0.5};
                double n = fbm(p, 55, 6, period), shade = fbm(p + vec3{0.04, 0.04, 0}, 55, 6, period) - n + 0.5;
                // Thinner than the box: the layer lies over all of it.
                cloudpixel(n, shade * 2 - 0.5, 0.85, &pixels[(size_t(y) * size + x) * 4], 0.46);
            }
        if(!writeimage(folder + "/cloudlayer.pam", size, 4, pixels)) return 1;
    }
    return 0;
}
