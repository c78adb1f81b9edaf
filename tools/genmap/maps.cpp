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
#include "world/octree.h"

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

        // The default map settings' map models, by index.
        enum { crate = 0, barrel = 1, pillar = 2, lampmodel = 3, bench = 4, plant = 5, tree = 6 };

        // A map model standing on the floor, turned by yaw.
        void prop(int model, int x, int y, int floor, int yaw = 0) { entity(entmapmodel, feet(x, y, floor), yaw, model); }

        // A standing lamp (48 high, its globe at the top) with a flame on the
        // globe, the light of the flame just above it and the crackle of
        // map sound 0 (the torch) heard within 128 units.
        void torch(int x, int y, int floor, int r, int g, int b)
        {
            prop(lampmodel, x, y, floor);
            // Fire (particle type 0) of radius 2 and height 1, default colour.
            entity(entparticles, vec3f(x, y, floor + 49), 0, 200, 100, 0);
            entity(entlight, vec3f(x, y, floor + 54), 96, r, g, b);
            entity(entsound, vec3f(x, y, floor + 49), 0, 128);
        }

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

            // Torches in the corners of the west and east rooms and on the
            // platform; crates by the west and south doors, pillars along
            // the north room's far wall and a plant in the east room.
            torch(136, 424, floor, 255, 170, 90);
            torch(136, 600, floor, 255, 170, 90);
            torch(920, 424, 576, 255, 170, 90);
            torch(920, 600, 576, 255, 170, 90);
            torch(392, 632, 544, 255, 170, 90);
            torch(568, 632, 544, 255, 170, 90);
            prop(crate, 296, 428, floor);
            prop(crate, 300, 596, floor, 30);
            prop(crate, 592, 144, floor);
            prop(crate, 592, 144 + 16, floor);
            prop(pillar, 424, 888, 544);
            prop(pillar, 600, 888, 544);
            prop(plant, 784, 432, 576);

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
            // Two pools of water in the courtyard, north and south of the
            // middle block, filled to the floor: a step deep, so that
            // players and bots wade through and out again and never drown.
            for(const box &pool : {box(480, 400, 508, 544, 448, 512), box(480, 576, 508, 544, 624, 512)})
            {
                room(pool, p.tiles, p.stone, p.concrete);
                material(pool, matwater);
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

            // The entities the bases share, added after the rest so that
            // the entity numbers above stay as they were: torches in the
            // back corners, crates by the main door and trees in the
            // courtyard.
            for(int turned = 0; turned < 2; turned++)
            {
                auto at = [turned](int x, int y) { return turned ? ivec3(1024 - x, 1024 - y, 0) : ivec3(x, y, 0); };
                const int r = turned ? 140 : 255, b = turned ? 255 : 110;
                for(ivec3 o : {at(72, 392), at(72, 632)}) torch(o.x, o.y, floor, r, 170, b);
                for(ivec3 o : {at(296, 400), at(312, 400)}) prop(crate, o.x, o.y, floor);
                ivec3 o = at(400, 464);
                prop(tree, o.x, o.y, floor);
            }

            aimstarts(256);
            paintworld(p.rock);
            return true;
        }

        // The single-player level, three rooms in a row. The start room
        // holds crates and barrels; the hall beyond it sleeping monsters, a
        // crate platform sliding from wall to wall and, at its east end, a
        // lamp that is the trigger: touched, it sinks away and raises the
        // pillar (an elevator on tag 1) that stops the narrow door east. The
        // last room has a crate elevator going up and down, and the exit, a
        // second lamp that ends the level.
        bool buildlevel()
        {
            if(!startmap(10)) return false;
            palette p;
            if(!p.load()) return false;
            const int floor = 512;
            // Trigger kinds of map models: sinks away on touch (with a
            // rumble), and the same ending the level.
            enum { vanishes = 13, exits = 29 };

            room(box(96, 96, 512, 352, 352, 608), p.wood, p.stone, p.concrete);     // start
            room(box(192, 352, 512, 256, 448, 576), p.concrete, p.brick, p.concrete); // way north
            room(box(96, 448, 512, 480, 800, 640), p.tiles, p.rock, p.concrete);     // hall
            // The door east is exactly a pillar wide; the pillar waits in it
            // and rises into the shaft above once the trigger is touched.
            room(box(480, 616, 512, 576, 632, 576), p.metal, p.metal, p.metal);
            carve(box(488, 616, 576, 504, 632, 656));
            room(box(576, 480, 512, 864, 800, 624), p.wood, p.brick, p.concrete);    // exit room

            entity(entplayerstart, feet(160, 160, floor), north, 0);
            const struct { int type, x, y; } items[] = {
                {entshells, 320, 128}, {entbullets, 128, 320}, {enthealth, 320, 320},
                {entrockets, 128, 768}, {enthealth, 448, 480}, {entgreenarmour, 832, 512},
            };
            for(const auto &i : items) entity(i.type, item(i.x, i.y, floor));
            // Crates and barrels to push and shoot (a barrel goes off).
            entity(entbox, feet(288, 224, floor), 0, crate, 0, 0);
            entity(entbox, feet(304, 256, floor), 45, crate, 40, 0);
            entity(entbarrel, feet(128, 224, floor), 0, barrel, 0, 0);
            entity(entbarrel, feet(128, 256, floor), 0, barrel, 0, 0);
            entity(entbox, feet(640, 768, floor), 0, crate, 0, 0);

            // Asleep until they see or hear the player.
            entity(entmonster, feet(160, 736, floor), south, 0, 0);
            entity(entmonster, feet(416, 736, floor), south, 1, 0);
            entity(entmonster, feet(288, 704, floor), south, 7, 0);
            entity(entmonster, feet(800, 736, floor), west, 2, 0);

            // The crate platform slides east and west across the hall.
            entity(entplatform, feet(288, 560, floor), east, crate, 0, 24);
            entity(entmapmodel, feet(448, 704, floor), west, lampmodel, vanishes, 1);
            entity(entelevator, feet(496, 624, floor), 0, pillar, 1, 32);
            // The crate elevator in the exit room, up to its ceiling and back.
            entity(entelevator, feet(704, 544, floor), 0, crate, 0, 16);
            entity(entmapmodel, feet(832, 768, floor), south, lampmodel, exits, 0);

            // Furniture that is only seen and stood against.
            entity(entmapmodel, feet(112, 112, floor), 0, plant);
            entity(entmapmodel, feet(336, 112, floor), 0, plant);
            entity(entmapmodel, feet(224, 784, floor), 90, bench);
            entity(entmapmodel, feet(592, 784, floor), 0, plant);

            lamp(p, 224, 224, 608, 192, 255, 210, 160);
            lamp(p, 224, 400, 576, 80, 200, 200, 200);
            lamp(p, 288, 624, 640, 288, 200, 210, 255);
            lamp(p, 528, 624, 576, 64, 200, 200, 200);
            lamp(p, 720, 640, 624, 256, 255, 230, 200);

            aimstarts(128);
            paintworld(p.stone);
            return true;
        }
    }

    const mapdef maps[] = {
        {"havnhall", buildarena,
         "// Havn Hall, a small deathmatch arena. Made by tools/genmap: run tools/genmap/genmap.sh\n"
         "// instead of editing this file or the map.\n"
         "maptitle \"Havn Hall: a small deathmatch arena\"\n"
         "fog 3000\n"
         "fogcolour 0x404850\n"
         "// Map sound 0, the torches' crackle.\n"
         "mapsound \"ambient/torch\" 110 -1\n"},
        {"twinbastion", buildbases,
         "// Twin Bastion, two team bases across an open courtyard (a flag and a base each).\n"
         "// Made by tools/genmap: run tools/genmap/genmap.sh instead of editing this file or the map.\n"
         "maptitle \"Twin Bastion: two bases, one courtyard\"\n"
         "fog 4000\n"
         "fogcolour 0x8099B3\n"
         "// Map sound 0, the torches' crackle.\n"
         "mapsound \"ambient/torch\" 110 -1\n"},
        {"glimmerdeep", buildlevel,
         "// Glimmer Deep, a single-player level: through the hall of sleepers to the exit.\n"
         "// Made by tools/genmap: run tools/genmap/genmap.sh instead of editing this file or the map.\n"
         "maptitle \"Glimmer Deep: a single-player descent\"\n"
         "fog 3000\n"
         "fogcolour 0x303840\n"
         "// The lamp at the hall's east end raises the pillar in the door.\n"
         "level_trigger_1 = [platform 1 1]\n"},
    };
    const int nummaps = int(sizeof(maps) / sizeof(maps[0]));
}
