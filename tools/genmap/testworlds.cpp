// The test worlds: small maps that hold one of each thing the lighting,
// visibility, effects and bot code must handle, kept under tests/data/.
// They are fixtures, not levels: each is a closed box of scale 9 (512
// units; big_open is 4096) with its floor at 64, unless it says otherwise.
// Beside each map the generator writes "<name>.ents", the entity types it
// placed in order, one name a line; pvs_maze also gets "pvs_maze.sight",
// the pairs of points that see each other or cannot.
#include "maps.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "game/tables.h"
#include "mapbuilder.h"
#include "palette.h"
#include "world/entities.h"
#include "world/octree.h"

namespace genmap
{
    namespace
    {
        // The entity types placed so far, for "<name>.ents".
        std::string placed;

        int put(int type, const vec3f &o, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0, int a5 = 0)
        {
            placed += std::string(enttypenames[type]) + "\n";
            return entity(type, o, a1, a2, a3, a4, a5);
        }

        bool begin(int scale, palette &p)
        {
            placed.clear();
            return startmap(scale) && p.load();
        }

        // A block standing on the floor up to z1.
        void pillar(const palette &p, int x0, int y0, int x1, int y1, int z0, int z1)
        {
            block(box(x0, y0, z0, x1, y1, z1), p.metal, p.brick);
        }

// lit_room's own slot: grass whose faces grow blades.
#define LITROOMGRASSSLOT                           \
    "texture 0 \"textures/grass.jpg\"\n"           \
    "texture n \"textures/grass_n.jpg\"\n"         \
    "texture s \"textures/grass_s.jpg\"\n"         \
    "autograss \"textures/grass_blades.png\"\n"

        // Lights, a spotlight under one of them pointing down, a sky opening,
        // the sun and sky colours (in the map's settings), pillars that shadow
        // the floor, a map model, a floor of two blended layers and a patch
        // of growing grass under the sky opening, which the first pillar
        // hides from the player start.
        bool buildlitroom()
        {
            palette p;
            if(!begin(9, p)) return false;
            int layered = layeredtexture(p.tiles, p.grass), meadow = mapslot(LITROOMGRASSSLOT);
            if(layered < 0 || meadow < 0) return false;
            room(box(64, 64, 64, 448, 448, 256), layered, p.stone, p.concrete);
            paint(box(256, 256, 64, 304, 304, 72), facingup, meadow);
            pillar(p, 160, 160, 192, 192, 64, 256);
            pillar(p, 320, 288, 352, 320, 64, 256);
            pillar(p, 128, 320, 144, 336, 64, 128);
            // The sky shows through a shaft in the ceiling.
            room(box(224, 224, 256, 288, 288, 320), p.rock, p.rock, p.sky);
            put(entlight, vec3f(112, 400, 224), 256, 255, 220, 180);
            put(entlight, vec3f(400, 112, 224), 256, 180, 200, 255);
            put(entlight, vec3f(256, 400, 240), 192, 255, 255, 255);
            put(entspotlight, vec3f(256, 400, 208), 30);
            put(entmapmodel, vec3f(384, 384, 64), 45, 0);
            put(entplayerstart, vec3f(96, 96, 65), 315);
            paintworld(p.stone);
            return true;
        }

        // Two pools of different water at different heights (a pillar in the
        // second), a water fall
        // down the north wall, a lava pool, a glass pane and one particle
        // emitter of every type.
        bool buildwaterroom()
        {
            palette p;
            if(!begin(9, p)) return false;
            room(box(32, 32, 64, 480, 480, 288), p.tiles, p.stone, p.concrete);
            room(box(64, 64, 32, 224, 224, 64), p.rock, p.rock, p.rock);
            material(box(64, 64, 32, 224, 224, 60), matwater);
            room(box(288, 64, 16, 448, 224, 64), p.rock, p.rock, p.rock);
            material(box(288, 64, 16, 448, 224, 48), matwater | 1);
            // A brick pillar rising out of the second pool, seen in its
            // reflection.
            block(box(352, 128, 16, 384, 160, 160), p.metal, p.brick);
            material(box(240, 456, 64, 272, 480, 288), matwater);
            room(box(64, 288, 32, 224, 448, 64), p.rock, p.rock, p.rock);
            material(box(64, 288, 32, 224, 448, 56), matlava);
            material(box(288, 320, 64, 448, 328, 192), matglass);
            // Each kind with attributes that make it plain to see: sizes,
            // 12-bit colours, beam lengths, shapes and fades.
            const short kinds[][5] = {
                {0, 300, 600, 0, 0},           // fire
                {1, 0, 0, 0, 0},               // steam vent, up
                {2, 0, 0x8CF, 0, 0},           // fountain
                {3, 4, 0xF80, 0, 0},           // fireball
                {4, 256 + 9, 14, 0xF0F, 100},  // tape cone, down
                {5, 60, 0x0F0, 0xF00, 0},      // meter
                {6, 30, 0x00F, 0xFF0, 0},      // two-colour meter
                {7, 256 + 6, 14, 0xCCF, 100},  // lightning cone
                {8, 0, 0, 0, 0},               // no kind: names itself
                {9, 256 + 21, 7, 0xFFF, 300},  // steam sphere
                {10, 256 + 6, 14, 0xFA0, 500}, // trail cone
                {11, 200, 400, 0xF60, 0},      // flame
                {12, 200, 300, 0x888, 0},      // smoke
                {13, 256 + 12, 7, 0xFFF, 200}, // snow plane
                {32, 255, 200, 120, 0},        // flares
                {33, 255, 200, 120, 0},
                {34, 255, 255, 200, 0},
                {35, 255, 255, 200, 0},
            };
            int x = 48;
            for(const short *k : kinds)
            {
                put(entparticles, vec3f(x, 264, 96), k[0], k[1], k[2], k[3], k[4]);
                x += 24;
            }
            put(entlight, vec3f(256, 256, 256), 320, 230, 230, 230);
            put(entplayerstart, vec3f(256, 400, 65), 180);
            paintworld(p.stone);
            return true;
        }

        // Standing at the south wall looking north: a lava fall (left) and a
        // water fall (right) down the north wall, a glass pane between them
        // and the start, an environment map in front of the pane.
        bool buildmaterialroom()
        {
            palette p;
            if(!begin(9, p)) return false;
            room(box(32, 32, 64, 480, 480, 288), p.tiles, p.stone, p.concrete);
            material(box(320, 456, 64, 384, 480, 288), matlava);
            material(box(128, 456, 64, 192, 480, 288), matwater);
            material(box(208, 256, 64, 304, 264, 176), matglass);
            put(entenvmap, vec3f(256, 200, 128), 256);
            put(entlight, vec3f(256, 256, 256), 480, 230, 230, 230);
            put(entplayerstart, vec3f(256, 64, 65), 0);
            paintworld(p.stone);
            return true;
        }

        // Rooms of the maze: 4 x 4 cells of 64, 96 apart on both axes, with
        // walls of 32 between them. Every row is joined by corridors through
        // the walls; only column 0 is joined down the rows. A water plane
        // fills the floor of the last cell.
        enum { mazecells = 4, mazecell = 64, mazestep = 96, mazeorigin = 64, mazefloor = 64, mazeheight = 64 };

        int cellx(int i) { return mazeorigin + i * mazestep; }

        bool buildpvsmaze()
        {
            palette p;
            if(!begin(9, p)) return false;
            for(int j = 0; j < mazecells; j++)
                for(int i = 0; i < mazecells; i++)
                    room(box(cellx(i), cellx(j), mazefloor, cellx(i) + mazecell, cellx(j) + mazecell, mazefloor + mazeheight),
                         p.concrete, p.brick, p.concrete);
            const int half = 16, middle = mazecell / 2;
            for(int j = 0; j < mazecells; j++)
                for(int i = 0; i + 1 < mazecells; i++)
                    room(box(cellx(i) + mazecell, cellx(j) + middle - half, mazefloor, cellx(i + 1),
                             cellx(j) + middle + half, mazefloor + mazeheight),
                         p.metal, p.metal, p.metal);
            for(int j = 0; j + 1 < mazecells; j++)
                room(box(cellx(0) + middle - half, cellx(j) + mazecell, mazefloor, cellx(0) + middle + half, cellx(j + 1),
                         mazefloor + mazeheight),
                     p.metal, p.metal, p.metal);
            int last = cellx(mazecells - 1);
            room(box(last, last, mazefloor - 16, last + mazecell, last + mazecell, mazefloor), p.rock, p.rock, p.rock);
            material(box(last, last, mazefloor - 16, last + mazecell, last + mazecell, mazefloor - 4), matwater);
            put(entlight, vec3f(cellx(0) + middle, cellx(0) + middle, mazefloor + 56), 256, 220, 220, 220);
            put(entplayerstart, vec3f(cellx(0) + middle, cellx(0) + middle, mazefloor + 1), 0);
            paintworld(p.stone);
            return true;
        }

        // The sight list of the maze, by cell centres at eye height: cells of
        // one row see each other along its corridors; cells of different
        // rows, both off column 0, cannot see each other (a sight line would
        // have to turn at column 0 and come back).
        std::string mazesight()
        {
            std::string out;
            char line[128];
            auto centre = [](int i) { return cellx(i) + mazecell / 2; };
            int z = mazefloor + 32;
            for(int a = 0; a < mazecells * mazecells; a++)
                for(int b = a + 1; b < mazecells * mazecells; b++)
                {
                    int ai = a % mazecells, aj = a / mazecells, bi = b % mazecells, bj = b / mazecells;
                    const char *kind = aj == bj ? "sees" : ai && bi ? "blind" : nullptr;
                    if(!kind) continue;
                    snprintf(line, sizeof(line), "%s %d %d %d %d %d %d\n", kind, centre(ai), centre(aj), z, centre(bi),
                             centre(bj), z);
                    out += line;
                }
            return out;
        }

        // Starts, every item, a teleport pair, a jump pad, a lava pit and a
        // clip volume in one open room.
        bool buildbotarena()
        {
            palette p;
            if(!begin(9, p)) return false;
            room(box(32, 32, 64, 480, 480, 224), p.concrete, p.stone, p.concrete);
            room(box(320, 320, 32, 416, 416, 64), p.rock, p.rock, p.rock);
            material(box(320, 320, 32, 416, 416, 56), matlava);
            material(box(160, 320, 64, 224, 384, 128), matclip);
            const int starts[4][3] = {{64, 64, 45 + 270}, {448, 64, 45}, {64, 448, 225}, {448, 448, 135}};
            for(const auto &s : starts) put(entplayerstart, vec3f(s[0], s[1], 65), s[2] % 360);
            int x = 80;
            for(int t = firstitemtype; t <= lastitemtype; t++)
            {
                put(t, vec3f(x, 160, 68));
                x += 32;
            }
            put(entteleport, vec3f(96, 400, 72), 1);
            put(entteledest, vec3f(400, 96, 65), 0, 1);
            put(entjumppad, vec3f(256, 256, 68), 20);
            put(entlight, vec3f(256, 256, 208), 400, 230, 230, 230);
            paintworld(p.stone);
            return true;
        }

        // A wide field of 4096 with a thousand blocks and a few lights, for
        // the benchmarks. The blocks come from a fixed sequence, so the map
        // is the same on every run.
        bool buildbigopen()
        {
            palette p;
            if(!begin(12, p)) return false;
            room(box(64, 64, 256, 4032, 4032, 1024), p.grass, p.rock, p.sky);
            unsigned seed = 12345;
            auto next = [&seed](int range) {
                seed = seed * 1103515245u + 12345u;
                return int((seed >> 8) % unsigned(range));
            };
            for(int k = 0; k < 1000; k++)
            {
                int size = 8 << next(4), x = 128 + next(3800 / 8) * 8, y = 128 + next(3800 / 8) * 8;
                int height = 8 * (1 + next(16));
                // The field's own rules paint the blocks: rock sides, grass tops.
                fill(box(x, y, 256, x + size, y + size, 256 + height));
            }
            for(int k = 0; k < 8; k++) put(entlight, vec3f(512 + k * 384, 2048, 640), 768, 200, 200, 200);
            for(int k = 0; k < 4; k++) put(entplayerstart, vec3f(96 + k * 32, 96, 257), 315);
            paintworld(p.rock);
            return true;
        }

        // A world and its entity list; the maze also its sight list.
        bool savewithlists(const char *name, const char *cfg)
        {
            std::string ents = placed;
            if(!savemap(name, cfg, false)) return false;
            if(!savetext((std::string(name) + ".ents").c_str(), ents.c_str())) return false;
            if(!strcmp(name, "pvs_maze")) return savetext("pvs_maze.sight", mazesight().c_str());
            return true;
        }
    }

    const mapdef testworlds[] = {
        {"lit_room", buildlitroom,
         "// A test world of tests/data (tools/genmap/genworlds.sh): lights, a spotlight, sky, sun.\n"
         "maptitle \"lit_room\"\n"
         "ambient 0x202020\n"
         "skylight 0x406080\n"
         "sunlight 0xFFE0C0\n"
         "sunlightscale 0.75\n"
         "sunlightyaw 30\n"
         "sunlightpitch 60\n"
         "// The grass patch's slot.\n"
         LITROOMGRASSSLOT},
        {"water_room", buildwaterroom,
         "// A test world of tests/data (tools/genmap/genworlds.sh): water, lava, glass, particles.\n"
         "maptitle \"water_room\"\n"},
        {"material_room", buildmaterialroom,
         "// A test world of tests/data (tools/genmap/genworlds.sh): lava and water falls, glass.\n"
         "maptitle \"material_room\"\n"},
        {"pvs_maze", buildpvsmaze,
         "// A test world of tests/data (tools/genmap/genworlds.sh): a maze with known sight lines.\n"
         "maptitle \"pvs_maze\"\n"},
        {"bot_arena", buildbotarena,
         "// A test world of tests/data (tools/genmap/genworlds.sh): items, teleports, lava, clip.\n"
         "maptitle \"bot_arena\"\n"},
        {"big_open", buildbigopen,
         "// A test world of tests/data (tools/genmap/genworlds.sh): a large field for benchmarks.\n"
         "maptitle \"big_open\"\n"},
    };
    const int numtestworlds = int(sizeof(testworlds) / sizeof(testworlds[0]));

    bool savetestworld(const mapdef &m) { return savewithlists(m.name, m.cfg); }
}
