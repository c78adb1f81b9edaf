// Draws the default texture palette: tileable surface textures made from
// noise and shapes, each as a colour image, a normal map ("_n", from its
// height field) and a specular map ("_s"), plus the liquid and glass
// textures of the material slots. Writes binary PPM (colour) and PGM (grey)
// files into the folder given; gentextures.sh turns them into JPEG files.
//
// Every pattern wraps at the image edges, so the textures tile. The random
// numbers come from a fixed hash, so every run gives the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // Components run 0..1 by intent, but the patterns may overshoot while shading; nothing is cut
    // off until tobyte.
    struct rgb
    {
        float r, g, b;
    };

    // t is not clamped here: 0 gives a, 1 gives b, and a value outside 0..1 would run past either
    // colour, so callers pass weights already in range.
    rgb mix(const rgb &a, const rgb &b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
    rgb scale(const rgb &a, float s) { return {a.r * s, a.g * s, a.b * s}; }
    float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
    // Needs e0 < e1, since equal edges would divide by zero. A falling edge is written as 1 -
    // smooth(...), as the mortar, seams and cracks do.
    float smooth(float e0, float e1, float x)
    {
        float t = clamp01((x - e0) / (e1 - e0));
        return t * t * (3 - 2 * t);
    }
    // Rounds down rather than towards zero, so a negative v also lands in 0..1: -0.25 gives 0.75.
    float fract(float v) { return v - std::floor(v); }

    uint32_t hash(int x, int y, int seed)
    {
        // Unsigned arithmetic makes the overflow of these products well defined, and negative
        // coordinates convert cleanly.
        uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return h ^ (h >> 16);
    }
    // Keeps 24 bits, as many as a float holds exactly. Both 0 and 1 can come out.
    float rand01(int x, int y, int seed) { return float(hash(x, y, seed) & 0xFFFFFF) / float(0xFFFFFF); }
    // In C++ % keeps the sign of v, hence the second step: wrap(-1, 8) is (-1 + 8) % 8 = 7. The
    // period must be positive.
    int wrap(int v, int period) { return ((v % period) + period) % period; }

    // Value noise on a lattice of `period` cells across the unit square.
    float noise(float u, float v, int period, int seed)
    {
        float x = u * period, y = v * period;
        int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        float fx = x - x0, fy = y - y0;
        // Easing the weights makes the slope zero at each lattice point, so the cell borders don't
        // show as creases.
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        // Wrapping the lattice index is what makes the noise tile. With period 4 and u = 0.9, x is
        // 3.6, so the right-hand column is 4, which wraps to column 0, the one the left edge
        // starts from.
        auto at = [&](int i, int j) { return rand01(wrap(x0 + i, period), wrap(y0 + j, period), seed); };
        float a = at(0, 0) + (at(1, 0) - at(0, 0)) * fx;
        float b = at(0, 1) + (at(1, 1) - at(0, 1)) * fx;
        return a + (b - a) * fy;
    }

    // Octaves of noise, 0..1.
    float fbm(float u, float v, int period, int octaves, int seed)
    {
        float sum = 0, amp = 0.5f, total = 0;
        // Doubling keeps the period a whole number, so each octave still tiles. The seed moves on
        // with each octave so that they don't share a lattice.
        for(int o = 0; o < octaves; o++, period *= 2, amp *= 0.5f)
        {
            sum += noise(u, v, period, seed + o * 101) * amp;
            total += amp;
        }
        // The amplitudes add up to less than 1 (four octaves give 0.9375), so dividing by their
        // sum restores the full range.
        return sum / total;
    }

    // Distances to the nearest and second-nearest of one jittered point per
    // cell (cells across the unit square), and the nearest cell's id.
    struct cellinfo
    {
        // Measured in cells, not in the unit square: thresholds against d1 and d2 shrink on the
        // image as the cell count grows.
        float d1, d2;
        uint32_t id;
    };
    cellinfo cells(float u, float v, int count, int seed)
    {
        float x = u * count, y = v * count;
        int cx = int(std::floor(x)), cy = int(std::floor(y));
        cellinfo c{1e9f, 1e9f, 0};
        for(int j = -1; j <= 1; j++)
            for(int i = -1; i <= 1; i++)
            {
                // The random offsets come from the wrapped cell but the position from the
                // unwrapped one. With count 6, cell -1 borrows the point of cell 5 yet sits left
                // of the edge, so distances stay right across the border.
                int gx = cx + i, gy = cy + j, wx = wrap(gx, count), wy = wrap(gy, count);
                float px = gx + 0.15f + 0.7f * rand01(wx, wy, seed), py = gy + 0.15f + 0.7f * rand01(wx, wy, seed + 1);
                float d = std::hypot(px - x, py - y);
                if(d < c.d1)
                {
                    // The old nearest has to move down to second before it is overwritten.
                    c.d2 = c.d1;
                    c.d1 = d;
                    // A seed of its own keeps the id independent of the two jitter values.
                    c.id = hash(wx, wy, seed + 2);
                }
                else if(d < c.d2) c.d2 = d;
            }
        return c;
    }

    struct texel
    {
        // Height matters only through differences between neighbouring texels, so adding a
        // constant to a whole pattern changes nothing in its normal map.
        rgb colour;
        float height, spec;
    };

    struct image
    {
        int size;
        std::vector<texel> px;
    };

    image draw(int size, const std::function<texel(float, float)> &f)
    {
        image img{size, std::vector<texel>(size_t(size) * size)};
        // Samples at pixel centres, so u and v stay strictly between 0 and 1. Patterns that number
        // their cells with int(u * count) rely on never reaching count.
        for(int y = 0; y < size; y++)
            for(int x = 0; x < size; x++) img.px[size_t(y) * size + x] = f((x + 0.5f) / size, (y + 0.5f) / size);
        return img;
    }

    // Clamps first, because a value above 1 would wrap round in the byte. Rounding sends 0.5 to
    // 128, so a flat surface's normal is stored as 128, 128, 255.
    uint8_t tobyte(float v) { return uint8_t(std::lround(clamp01(v) * 255)); }

    // Three channels give P6, any other count the grey P5. The caller must pass size * size *
    // channels bytes.
    bool writefile(const std::string &path, int size, int channels, const std::vector<uint8_t> &bytes)
    {
        FILE *f = fopen(path.c_str(), "wb");
        if(!f) return false;
        fprintf(f, "P%d\n%d %d\n255\n", channels == 3 ? 6 : 5, size, size);
        bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose comes first so that the file is closed even after a short write; its own result
        // counts too, since buffered data may fail only then.
        return fclose(f) == 0 && ok;
    }

    // Colour, normal map (x right, y down the image, z out of the surface)
    // and specular map of one texture.
    bool save(const std::string &folder, const std::string &name, const image &img, float bump)
    {
        int n = img.size;
        std::vector<uint8_t> colour, normal, spec;
        for(int y = 0; y < n; y++)
            for(int x = 0; x < n; x++)
            {
                const texel &t = img.px[size_t(y) * n + x];
                colour.push_back(tobyte(t.colour.r));
                colour.push_back(tobyte(t.colour.g));
                colour.push_back(tobyte(t.colour.b));
                // Neighbours wrap round the image, so the normals on opposite edges fit together
                // as the heights do.
                auto h = [&](int dx, int dy) { return img.px[size_t(wrap(y + dy, n)) * n + wrap(x + dx, n)].height; };
                // Central differences: height rising to the right gives a negative nx, leaning
                // away from the slope. With bump 12 and a rise of 0.05 between the two neighbours,
                // nx is -0.6, the length about 1.17, and the stored bytes for x and z are 62 and
                // 237.
                float nx = (h(-1, 0) - h(1, 0)) * bump, ny = (h(0, -1) - h(0, 1)) * bump, nz = 1;
                float len = std::sqrt(nx * nx + ny * ny + nz * nz);
                normal.push_back(tobyte(nx / len * 0.5f + 0.5f));
                normal.push_back(tobyte(ny / len * 0.5f + 0.5f));
                normal.push_back(tobyte(nz / len * 0.5f + 0.5f));
                spec.push_back(tobyte(t.spec));
            }
        std::string base = folder + "/" + name;
        // Stops at the first file that fails; those written before it stay in the folder.
        return writefile(base + ".ppm", n, 3, colour) && writefile(base + "_n.ppm", n, 3, normal) &&
               writefile(base + "_s.pgm", n, 1, spec);
    }

    // A running-bond brick wall: `rows` courses of `perrow` bricks.
    texel brick(float u, float v)
    {
        const int rows = 8, perrow = 4;
        float y = v * rows;
        int row = int(std::floor(y));
        // Odd courses shift by half a brick. The number of rows must stay even, or two courses
        // with the same shift would meet where the image repeats.
        float x = u * perrow + (row & 1 ? 0.5f : 0);
        int col = int(std::floor(x));
        float fx = x - col, fy = y - row;
        // A brick is twice as wide as it is high, so the sideways distance is scaled by 8 / 4 = 2.
        // Both are then in course heights and the joints come out equally thick.
        float edge = std::min(std::min(fx, 1 - fx) * float(rows) / perrow, std::min(fy, 1 - fy));
        float mortar = 1 - smooth(0.04f, 0.09f, edge);
        float grain = fbm(u, v, 16, 4, 11);
        // In shifted courses col reaches 4 at the right edge; wrapping it to 0 gives both halves
        // of the cut brick one tone.
        float tone = rand01(wrap(col, perrow), row, 12);
        rgb bricktone = mix(rgb{0.55f, 0.22f, 0.14f}, rgb{0.70f, 0.36f, 0.24f}, tone);
        rgb c = mix(scale(bricktone, 0.8f + 0.35f * grain), scale(rgb{0.72f, 0.70f, 0.66f}, 0.85f + 0.2f * grain), mortar);
        return {c, (1 - mortar) * 0.8f + grain * 0.2f, 0.15f + 0.2f * (1 - mortar) * grain};
    }

    texel stone(float u, float v)
    {
        cellinfo c = cells(u, v, 6, 21);
        // Zero on the border between two stones and growing inwards, which makes rim 0 in the
        // joints and 1 on the faces.
        float edge = c.d2 - c.d1;
        float rim = smooth(0.02f, 0.16f, edge);
        float grain = fbm(u, v, 8, 5, 22);
        // One byte of the cell's id, so a stone has a single tone all over.
        float tone = float(c.id & 0xFF) / 255.0f;
        rgb base = mix(rgb{0.46f, 0.44f, 0.40f}, rgb{0.62f, 0.58f, 0.50f}, tone);
        rgb col = mix(rgb{0.18f, 0.17f, 0.15f}, scale(base, 0.75f + 0.4f * grain), rim);
        return {col, rim * (0.7f + 0.3f * grain), 0.1f + 0.3f * rim * grain};
    }

    texel tiles(float u, float v)
    {
        const int count = 4;
        float fx = fract(u * count), fy = fract(v * count);
        float edge = std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy));
        float grout = 1 - smooth(0.015f, 0.035f, edge);
        // Starts with the grout but ends later, at 0.09 instead of 0.035, so the glazed rim still
        // slopes where the grout has ended.
        float bevel = smooth(0.015f, 0.09f, edge);
        int tx = int(u * count), ty = int(v * count);
        float tone = rand01(tx, ty, 31) * 0.08f;
        float speck = fbm(u, v, 32, 3, 32);
        // An even count keeps the chequer going across the edges: tile 3 of a row is next to tile
        // 0 of the repeat.
        rgb tile = mix(rgb{0.80f, 0.86f, 0.90f}, rgb{0.56f, 0.70f, 0.80f}, (tx + ty) & 1 ? 0.9f : 0.1f);
        tile = scale(tile, 0.95f - tone + 0.08f * speck);
        rgb col = mix(tile, rgb{0.35f, 0.34f, 0.32f}, grout);
        return {col, bevel * 0.9f, (1 - grout) * 0.85f};
    }

    texel metal(float u, float v)
    {
        // Brushed along x: noise stretched 16 times across.
        float brush = fbm(u, v * 16, 4, 5, 41) * 0.7f + fbm(u, v, 8, 3, 42) * 0.3f;
        const int panels = 2;
        float fx = fract(u * panels), fy = fract(v * panels);
        float edge = std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy));
        float seam = 1 - smooth(0.006f, 0.016f, edge);
        float rivet = 0;
        // One rivet in each corner of a panel; taking the maximum merges the four into one mask.
        // At 0.06 from the edge with a radius of 0.03 they stay clear of the seam.
        for(float cx : {0.06f, 0.94f})
            for(float cy : {0.06f, 0.94f})
                rivet = std::max(rivet, 1 - smooth(0.018f, 0.03f, std::hypot(fx - cx, fy - cy)));
        rgb col = scale(rgb{0.62f, 0.64f, 0.68f}, 0.75f + 0.35f * brush);
        col = mix(col, rgb{0.20f, 0.20f, 0.22f}, seam);
        col = mix(col, rgb{0.80f, 0.80f, 0.82f}, rivet);
        return {col, 0.5f - 0.5f * seam + 0.4f * rivet + 0.05f * brush, 0.55f + 0.4f * brush * (1 - seam)};
    }

    texel wood(float u, float v)
    {
        const int planks = 4;
        float y = v * planks;
        int plank = int(std::floor(y));
        float fy = y - plank;
        float shift = rand01(plank, 0, 51);
        // The random shift moves each plank along the noise so that neighbours don't match. The
        // jump in fract is invisible because the noise repeats after 1.
        float warp = fbm(fract(u + shift), v, 4, 3, 52) * 3.0f;
        float rings = fract((fy * 3.0f + warp) * 2.0f);
        // Rises over the first half and falls over the second, reaching 0 at both ends, so there
        // is no hard line where rings jumps from 1 back to 0.
        float ring = smooth(0.0f, 0.5f, rings) * (1 - smooth(0.5f, 1.0f, rings));
        float seam = 1 - smooth(0.0f, 0.03f, std::min(fy, 1 - fy));
        float grain = fbm(fract(u + shift), v * 2, 32, 3, 53);
        rgb col = mix(rgb{0.42f, 0.25f, 0.12f}, rgb{0.66f, 0.45f, 0.25f}, ring * 0.7f + grain * 0.3f);
        col = scale(mix(col, rgb{0.15f, 0.09f, 0.05f}, seam), 0.9f + 0.2f * shift);
        return {col, (1 - seam) * (0.6f + 0.2f * ring), 0.2f + 0.15f * ring};
    }

    texel concrete(float u, float v)
    {
        float base = fbm(u, v, 4, 6, 61);
        // At most one small pit per cell, round its jittered point: full within 0.05 of a cell and
        // gone at 0.12, little more than a pixel at 256.
        float pits = 1 - smooth(0.05f, 0.12f, cells(u, v, 24, 62).d1);
        float stain = fbm(u, v, 2, 3, 63);
        rgb col = scale(rgb{0.62f, 0.62f, 0.60f}, 0.8f + 0.3f * base - 0.15f * stain);
        col = mix(col, rgb{0.35f, 0.35f, 0.34f}, pits * 0.7f);
        return {col, base * 0.4f - pits * 0.5f + 0.5f, 0.08f + 0.1f * base};
    }

    texel grass(float u, float v)
    {
        float clumps = fbm(u, v, 4, 4, 71);
        // Scaling v by a whole number squeezes the noise into flecks that run along u and still
        // tiles.
        float blades = fbm(u, v * 4, 32, 2, 72) * 0.6f + fbm(u, v, 32, 2, 73) * 0.4f;
        float dry = smooth(0.55f, 0.75f, fbm(u, v, 2, 3, 74));
        rgb green = mix(rgb{0.16f, 0.32f, 0.08f}, rgb{0.36f, 0.56f, 0.16f}, blades);
        rgb col = mix(green, rgb{0.52f, 0.50f, 0.22f}, dry * 0.6f);
        col = scale(col, 0.75f + 0.4f * clumps);
        return {col, blades * 0.7f + clumps * 0.3f, 0.05f + 0.1f * blades};
    }

    texel rock(float u, float v)
    {
        // Ridged noise: sharp crests where the noise crosses its middle.
        float ridge = 0, amp = 0.5f, total = 0;
        for(int o = 0, period = 4; o < 5; o++, period *= 2, amp *= 0.5f)
        {
            // Folds the noise about its middle: 0.5 gives 1, the crest, while 0 and 1 both give 0.
            ridge += (1 - std::fabs(noise(u, v, period, 81 + o) * 2 - 1)) * amp;
            total += amp;
        }
        ridge /= total;
        // Six whole turns over v, so the bands meet at top and bottom. The noise bends them by up
        // to 0.3 of the image, or 1.8 bands.
        float strata = 0.5f + 0.5f * std::sin((v + fbm(u, v, 4, 2, 86) * 0.3f) * 6.2831853f * 6);
        rgb col = mix(rgb{0.30f, 0.27f, 0.24f}, rgb{0.58f, 0.53f, 0.46f}, ridge);
        col = scale(col, 0.85f + 0.15f * strata);
        return {col, ridge, 0.12f + 0.25f * ridge * ridge};
    }

    texel grid(float u, float v)
    {
        // Distance to the nearest cell border, with width as a fraction of a cell. The coarse
        // lines therefore need a smaller number: at 256 pixels 0.012 of 128 is about 1.5 pixels
        // each side, 0.05 of 16 is 0.8.
        auto line = [](float t, int count, float width)
        {
            float f = fract(t * count);
            return 1 - smooth(width * 0.5f, width, std::min(f, 1 - f));
        };
        float major = std::max(line(u, 2, 0.012f), line(v, 2, 0.012f));
        float minor = std::max(line(u, 16, 0.05f), line(v, 16, 0.05f));
        rgb col = mix(rgb{0.16f, 0.18f, 0.22f}, rgb{0.40f, 0.46f, 0.55f}, minor * 0.8f);
        // Laid on last, so the major lines cover the minor ones they coincide with.
        col = mix(col, rgb{0.95f, 0.72f, 0.28f}, major);
        return {col, 0.5f + 0.2f * minor + 0.3f * major, 0.2f + 0.6f * major};
    }

    // A framed panel whose inside glows; the glow map holds only the inside.
    float panelinside(float u, float v)
    {
        // Shared by lightpanel and the glow map in main, so the lit area and the drawn inside have
        // the same outline.
        float fx = fract(u), fy = fract(v);
        float edge = std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy));
        return smooth(0.10f, 0.12f, edge);
    }

    texel lightpanel(float u, float v)
    {
        texel frame = metal(u, v);
        float inside = panelinside(u, v);
        float cellsx = fract(u * 8), cellsy = fract(v * 8);
        // Eight cells each way, from 0.92 on their borders to 1 in the middle, where the smaller
        // distance is 0.5.
        float diffuser = 0.92f + 0.08f * std::min(std::min(cellsx, 1 - cellsx), std::min(cellsy, 1 - cellsy)) * 2;
        rgb col = mix(frame.colour, scale(rgb{0.96f, 0.97f, 1.0f}, diffuser), inside);
        return {col, frame.height * (1 - inside) + 0.3f * inside, frame.spec * (1 - inside) + 0.3f * inside};
    }

    texel water(float u, float v)
    {
        // Moving u by 0.5 is four whole cells of the period 8, so this layer still tiles.
        float w = fbm(u, v, 4, 5, 91) * 0.6f + fbm(u + 0.5f, v, 8, 3, 92) * 0.4f;
        return {mix(rgb{0.06f, 0.20f, 0.26f}, rgb{0.18f, 0.42f, 0.48f}, w), w, 0.9f};
    }

    texel lava(float u, float v)
    {
        cellinfo c = cells(u, v, 5, 101);
        float crack = 1 - smooth(0.0f, 0.12f, c.d2 - c.d1);
        float heat = fbm(u, v, 4, 4, 102);
        // The two parts can add up to 1.3, so the sum is clamped before it serves as a mixing
        // weight and in 1 - glow.
        float glow = clamp01(crack * 0.8f + heat * 0.5f);
        rgb col = mix(rgb{0.20f, 0.05f, 0.02f}, rgb{1.0f, 0.55f, 0.10f}, glow);
        return {col, 1 - crack, 0.3f * (1 - glow)};
    }

    texel glass(float u, float v)
    {
        float streak = fbm(u, v * 4, 2, 3, 111) * 0.8f + fbm(u, v, 16, 2, 112) * 0.2f;
        return {mix(rgb{0.70f, 0.82f, 0.86f}, rgb{0.86f, 0.94f, 0.96f}, streak), streak * 0.3f, 0.95f};
    }
}

int main(int argc, char **argv)
{
    if(argc != 2)
    {
        fprintf(stderr, "usage: genpalette folder\n");
        // Wrong usage returns 2, a file that can't be written returns 1, so a calling script can
        // tell them apart.
        return 2;
    }
    std::string out = argv[1];
    struct entry
    {
        const char *name;
        int size;
        texel (*f)(float, float);
        float bump;
    };
    const entry palette[] = {
        {"stone", 512, stone, 6}, {"brick", 512, brick, 5}, {"tiles", 256, tiles, 4}, {"metal", 256, metal, 4},
        {"wood", 256, wood, 3}, {"concrete", 256, concrete, 3}, {"grass", 256, grass, 3}, {"rock", 512, rock, 8},
        {"grid", 256, grid, 2}, {"lightpanel", 256, lightpanel, 4},
        {"water", 256, water, 4}, {"lava", 256, lava, 4}, {"glass", 256, glass, 1},
    };
    for(const entry &e : palette)
    {
        // Bump is given for 256 pixels. At 512 neighbouring texels are half as far apart and
        // differ half as much in height, so stone's 6 becomes 12 and the relief looks equally
        // deep.
        if(!save(out, e.name, draw(e.size, e.f), e.bump * e.size / 256.0f))
        {
            fprintf(stderr, "genpalette: cannot write %s/%s\n", out.c_str(), e.name);
            return 1;
        }
    }
    std::vector<uint8_t> glow;
    // Sampled at the same pixel centres as the 256-pixel lightpanel entry, so the glow lies
    // exactly over its inside; the two sizes should change together.
    for(int y = 0; y < 256; y++)
        for(int x = 0; x < 256; x++) glow.push_back(tobyte(panelinside((x + 0.5f) / 256, (y + 0.5f) / 256) * 0.9f));
    if(!writefile(out + "/lightpanel_g.pgm", 256, 1, glow)) return 1;
    return 0;
}
