// Writes the 32 frames of the underwater caustics animation as 8-bit grey
// PGM images (caust00.pgm .. caust31.pgm) into the folder given.
//
// Light through a wavy surface gathers into bright lines between cells: the
// frames are the edges of a toroidal cell pattern (second-nearest minus
// nearest distance) over points that each run a small circle once in 32
// frames, so the animation loops and every frame tiles.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
    const int size = 128, frames = 32, points = 20;

    uint32_t seed = 0x5eed1234u;
    double random01()
    {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    }
}

int main(int argc, char **argv)
{
    if(argc != 2)
    {
        fprintf(stderr, "usage: gencaustics <folder>\n");
        return 1;
    }
    struct point { double x, y, radius, phase; };
    std::vector<point> pts;
    for(int i = 0; i < points; i++)
        pts.push_back({random01() * size, random01() * size, 3 + random01() * 6, random01() * 2 * M_PI});
    const double pi2 = 2 * M_PI;
    for(int f = 0; f < frames; f++)
    {
        double t = pi2 * f / frames;
        std::vector<unsigned char> pixels(size * size);
        for(int y = 0; y < size; y++)
            for(int x = 0; x < size; x++)
            {
                double d1 = 1e9, d2 = 1e9;
                for(const point &p : pts)
                {
                    double px = p.x + p.radius * cos(t + p.phase), py = p.y + p.radius * sin(t + p.phase);
                    double dx = std::fabs(x + 0.5 - px), dy = std::fabs(y + 0.5 - py);
                    dx = std::fmod(dx, double(size));
                    dy = std::fmod(dy, double(size));
                    if(dx > size / 2) dx = size - dx;
                    if(dy > size / 2) dy = size - dy;
                    double d = std::sqrt(dx * dx + dy * dy);
                    if(d < d1) { d2 = d1; d1 = d; }
                    else if(d < d2) d2 = d;
                }
                double edge = (d2 - d1) / 4.0;
                double v = std::exp(-edge * edge * 2.5);
                pixels[y * size + x] = (unsigned char)std::lround(40 + 215 * v);
            }
        std::string name = std::string(argv[1]) + "/caust" + (f < 10 ? "0" : "") + std::to_string(f) + ".pgm";
        FILE *out = fopen(name.c_str(), "wb");
        if(!out) return 1;
        fprintf(out, "P5\n%d %d\n255\n", size, size);
        fwrite(pixels.data(), 1, pixels.size(), out);
        fclose(out);
    }
    return 0;
}
