// The shipped maps. Both are scale 10 worlds (1024 units) carved from solid
// rock with their floors at height 512. Players stand 15.5 units tall, step
// up 4 units and jump about 39: stairs rise 4 per 8 units of depth, the ramp
// 1 in 2, and window sills sit 24 above the floor.
//
// Yaw (attr1 of starts, destinations and flags) turns from +y: 0 faces
// north (+y), 90 west, 180 south, 270 east.
#include "maps.h"

#include "game/tables.h"
#include "mapbuilder.h"
#include "palette.h"
#include "world/entities.h"

namespace genmap
{
    namespace
    {
        enum { north = 0, west = 90, south = 180, east = 270 };

        // A light hanging 8 below the ceiling at z, under a light panel.
        void lamp(const palette &p, int x, int y, int ceiling, int radius, int r, int g, int b)
        {
            entity(entlight, vec3f(x, y, ceiling - 8), radius, r, g, b);
            paint(box(x - 16, y - 16, ceiling - 1, x + 16, y + 16, ceiling), facingdown, p.lightpanel);
        }

        // Entities stand on the floor at z: starts and destinations just
        // above it, items a little higher.
        vec3f feet(int x, int y, int floor) { return vec3f(x, y, floor + 1); }
        vec3f item(int x, int y, int floor) { return vec3f(x, y, floor + 4); }

        // The deathmatch arena: a tall hall in the middle with a raised
        // platform (ramp up from the south, stairs down to the east), a
        // balcony over the south door reached by a jump pad, and four rooms
        // around it: west (seen through two windows), east up a long stair,
        // south and north joined by a teleport pair. Outer passages join
        // west to south and east to north, so no room is a dead end.
        bool buildarena()
        {
            if(!startmap(10)) return false;
            palette p;
            if(!p.load()) return false;
            const int floor = 512;

            box hall(384, 384, 512, 640, 640, 640);
            room(hall, p.tiles, p.stone, p.concrete);

            room(box(128, 416, 512, 320, 608, 592), p.wood, p.brick, p.concrete);    // west
            room(box(320, 480, 512, 384, 544, 576), p.concrete, p.brick, p.concrete); // west door
            room(box(320, 424, 536, 384, 456, 560), p.metal, p.metal, p.metal);       // windows
            room(box(320, 568, 536, 384, 600, 560), p.metal, p.metal, p.metal);

            room(box(416, 128, 512, 608, 320, 608), p.tiles, p.rock, p.concrete);    // south
            room(box(480, 320, 512, 544, 384, 560), p.concrete, p.stone, p.metal);   // south door

            // The east room lies 64 higher, at the top of a 16-step stair.
            room(box(768, 416, 576, 928, 608, 672), p.metal, p.concrete, p.concrete);
            room(box(640, 480, 512, 768, 544, 624), p.wood, p.stone, p.concrete);
            stairs(box(640, 480, 512, 768, 544, 576), 0, false, 16);
            paint(box(640, 480, 512, 768, 544, 577), facingup, p.wood);
            paint(box(639, 480, 512, 768, 544, 576), facingwest, p.metal);

            // The platform (32 high) along the hall's north wall, reached by
            // a ramp from the south, and the north room at its level.
            block(box(384, 576, 512, 576, 640, 544), p.metal, p.metal);
            ramp(box(480, 512, 512, 544, 576, 544), 1, false);
            paint(box(480, 512, 512, 544, 576, 546), facingup, p.wood);
            paint(box(479, 512, 512, 545, 576, 544), facingwest | facingeast, p.metal);
            stairs(box(576, 576, 512, 640, 640, 544), 0, true, 8);
            paint(box(576, 576, 512, 640, 640, 545), facingup, p.wood);
            paint(box(576, 576, 512, 641, 640, 544), facingeast, p.metal);
            room(box(480, 640, 544, 544, 704, 608), p.metal, p.stone, p.concrete);   // north door
            room(box(416, 704, 544, 608, 896, 640), p.wood, p.brick, p.concrete);    // north

            // Two outer passages close rings round the hall: west to south at
            // floor level, and east down 8 steps to the north room.
            room(box(192, 256, 512, 224, 416, 576), p.concrete, p.brick, p.concrete);
            room(box(224, 256, 512, 416, 288, 576), p.concrete, p.brick, p.concrete);
            room(box(832, 608, 576, 864, 800, 624), p.concrete, p.stone, p.concrete);
            room(box(704, 768, 576, 832, 800, 624), p.concrete, p.stone, p.concrete);
            room(box(608, 768, 544, 704, 800, 624), p.concrete, p.stone, p.concrete);
            stairs(box(640, 768, 544, 704, 800, 576), 0, false, 8);
            paint(box(640, 768, 544, 704, 800, 577), facingup, p.wood);
            paint(box(639, 768, 544, 704, 800, 576), facingwest, p.metal);

            // The balcony: a slab over the south door, 64 above the floor.
            fill(box(384, 384, 560, 640, 416, 576));
            paint(box(384, 384, 576, 640, 416, 577), facingup, p.metal);
            paint(box(384, 384, 559, 640, 416, 560), facingdown, p.concrete);
            paint(box(384, 416, 560, 640, 417, 576), facingnorth, p.metal);

            // Up 30 x 12.5 and 12 x 10 towards the balcony: with the air's
            // drag the flight tops out some 100 above the floor, clear of
            // the balcony's edge, and comes down about 60 south, mid-balcony.
            entity(entjumppad, item(432, 456, floor), 30, -12, 0, 0);
            paint(box(416, 440, 511, 448, 472, 513), facingup, p.grid);

            // Teleports: south to north (tag 1), north to south (tag 2).
            entity(entteleport, vec3f(448, 160, floor + 8), 1, 0, 0, 0);
            entity(entteledest, feet(576, 736, 544), north, 1);
            entity(entteleport, vec3f(448, 864, 544 + 8), 2, 0, 0, 0);
            entity(entteledest, feet(576, 160, floor), north, 2);
            paint(box(432, 144, 511, 464, 176, 513), facingup, p.grid);
            paint(box(432, 848, 543, 464, 880, 545), facingup, p.grid);

            const struct { int x, y, z, yaw; } starts[] = {
                {160, 448, 512, east}, {160, 576, 512, east}, {896, 448, 576, west}, {896, 576, 576, west},
                {448, 288, 512, north}, {576, 288, 512, north}, {448, 736, 544, south}, {576, 864, 544, south},
                {416, 432, 512, north + 315}, {608, 432, 512, north + 45},
            };
            for(const auto &s : starts) entity(entplayerstart, feet(s.x, s.y, s.z), s.yaw, 0);

            const struct { int type, x, y, z; } items[] = {
                {entshells, 224, 448, 512}, {entcartridges, 224, 576, 512}, {entbullets, 512, 176, 512},
                {entbullets, 432, 560, 512}, {entrockets, 848, 512, 576}, {entriflerounds, 512, 832, 544},
                {entgrenades, 512, 608, 544}, {entshells, 208, 304, 512}, {entriflerounds, 768, 784, 576},
                {enthealth, 144, 512, 512}, {enthealth, 432, 304, 512}, {enthealth, 912, 512, 576},
                {enthealth, 592, 784, 544}, {enthealth, 416, 512, 512}, {enthealth, 608, 512, 512},
                {enthealth, 848, 720, 576},
                {enthealthboost, 512, 880, 544}, {entgreenarmour, 592, 208, 512},
                {entyellowarmour, 784, 576, 576}, {entquaddamage, 512, 400, 576},
            };
            for(const auto &i : items) entity(i.type, item(i.x, i.y, i.z));

            lamp(p, 512, 512, 640, 320, 224, 216, 200);
            lamp(p, 224, 512, 592, 192, 255, 200, 150);
            lamp(p, 512, 224, 608, 192, 200, 220, 255);
            lamp(p, 848, 512, 672, 192, 150, 200, 255);
            lamp(p, 512, 800, 640, 192, 220, 255, 200);
            lamp(p, 352, 512, 576, 96, 200, 200, 200);
            lamp(p, 512, 352, 560, 96, 200, 200, 200);
            lamp(p, 704, 512, 624, 128, 200, 200, 200);
            lamp(p, 512, 672, 608, 96, 200, 200, 200);
            lamp(p, 208, 352, 576, 96, 200, 200, 200);
            lamp(p, 320, 272, 576, 96, 200, 200, 200);
            lamp(p, 848, 704, 624, 96, 200, 200, 200);
            lamp(p, 672, 784, 624, 96, 200, 200, 200);

            aimstarts(256);
            paintworld(p.stone);
            return true;
        }

        // The team map: two bases facing each other across a courtyard open
        // to the sky. The east base is the west one turned half round the
        // map's centre, so both teams have the same way to the enemy flag.
        bool buildbases()
        {
            if(!startmap(10)) return false;
            palette p;
            if(!p.load()) return false;
            const int floor = 512;

            box court(384, 320, 512, 640, 704, 704);
            room(court, p.grass, p.rock, p.sky);
            block(box(480, 480, 512, 544, 544, 544), p.metal, p.concrete);
            block(box(440, 400, 512, 456, 416, 704), p.stone, p.stone);
            block(box(568, 608, 512, 584, 624, 704), p.stone, p.stone);

            struct team
            {
                int index, floortex, walltex, r, g, b;
            };
            const team teams[2] = {{1, p.tiles, p.brick, 255, 150, 130}, {2, p.wood, p.metal, 130, 170, 255}};
            for(const team &t : teams)
            {
                // Team 1's base in its own coordinates; team 2's turned round.
                bool turned = t.index == 2;
                auto at = [turned](int x, int y) { return turned ? ivec3(1024 - x, 1024 - y, 0) : ivec3(x, y, 0); };
                auto span = [&](int x0, int y0, int z0, int x1, int y1, int z1) {
                    ivec3 a = at(x0, y0), c = at(x1, y1);
                    return box(minimum(a.x, c.x), minimum(a.y, c.y), z0, maximum(a.x, c.x), maximum(a.y, c.y), z1);
                };
                int face = turned ? west : east;

                room(span(64, 384, 512, 320, 640, 624), t.floortex, t.walltex, p.concrete);
                room(span(320, 480, 512, 384, 544, 576), p.concrete, p.stone, p.concrete);  // main door
                room(span(320, 592, 512, 384, 624, 576), p.concrete, p.stone, p.concrete);  // side door
                room(span(320, 416, 544, 384, 448, 568), p.metal, p.metal, p.metal);        // window
                block(span(96, 480, 512, 160, 544, 516), p.metal, p.metal);                 // flag dais

                ivec3 flag = at(128, 512), base = at(224, 512);
                entity(entflag, vec3f(flag.x, flag.y, 516 + 1), face, t.index);
                entity(entbase, feet(base.x, base.y, floor), gunrocket, t.index);

                const int spawns[4][2] = {{96, 416}, {96, 608}, {224, 416}, {224, 608}};
                for(const auto &s : spawns)
                {
                    ivec3 o = at(s[0], s[1]);
                    entity(entplayerstart, feet(o.x, o.y, floor), face, t.index);
                }

                const struct { int type, x, y; } items[] = {
                    {enthealth, 256, 448}, {enthealth, 256, 576}, {entgreenarmour, 160, 416},
                    {entshells, 160, 608}, {entbullets, 288, 512}, {entcartridges, 352, 608},
                };
                for(const auto &i : items)
                {
                    ivec3 o = at(i.x, i.y);
                    entity(i.type, item(o.x, o.y, floor));
                }

                ivec3 light = at(192, 512), door = at(352, 512), side = at(352, 608);
                lamp(p, light.x, light.y, 624, 224, t.r, t.g, t.b);
                lamp(p, door.x, door.y, 576, 96, 200, 200, 200);
                lamp(p, side.x, side.y, 576, 80, 200, 200, 200);
            }

            // Starts for the modes without teams, in the courtyard's corners.
            const struct { int x, y, yaw; } open[] = {
                {416, 352, north}, {608, 672, south}, {416, 672, south}, {608, 352, north},
            };
            for(const auto &s : open) entity(entplayerstart, feet(s.x, s.y, floor), s.yaw, 0);

            const struct { int type, x, y, z; } items[] = {
                {entyellowarmour, 512, 512, 544}, {entrockets, 432, 512, 512}, {entrockets, 592, 512, 512},
                {entriflerounds, 512, 352, 512}, {entriflerounds, 512, 672, 512}, {enthealth, 400, 400, 512},
                {enthealth, 624, 624, 512}, {entgrenades, 400, 624, 512}, {entgrenades, 624, 400, 512},
            };
            for(const auto &i : items) entity(i.type, item(i.x, i.y, i.z));
            // The sky does not light the courtyard: a broad light high up does.
            entity(entlight, vec3f(512, 512, 688), 400, 230, 230, 210);

            aimstarts(256);
            paintworld(p.rock);
            return true;
        }
    }

    const mapdef maps[] = {
        {"havnhall", buildarena,
         "// Havn Hall, a small deathmatch arena. Made by tools/genmap: run tools/genmap/genmap.sh\n"
         "// instead of editing this file or the map.\n"
         "maptitle \"Havn Hall: a small deathmatch arena\"\n"
         "fog 3000\n"
         "fogcolour 0x404850\n"},
        {"twinbastion", buildbases,
         "// Twin Bastion, two team bases across an open courtyard (a flag and a base each).\n"
         "// Made by tools/genmap: run tools/genmap/genmap.sh instead of editing this file or the map.\n"
         "maptitle \"Twin Bastion: two bases, one courtyard\"\n"
         "fog 4000\n"
         "fogcolour 0x8099B3\n"},
    };
    const int nummaps = int(sizeof(maps) / sizeof(maps[0]));
}
