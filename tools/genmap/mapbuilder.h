// The map builder of genmap: shapes a world through the world model's own
// operations (octree splits and leaves, corner shaping, face textures,
// entity edits), the way an editor would, and saves it with the map writer.
//
// Everything is given in world units with boxes whose maximum is exclusive.
// A map starts as one solid block; rooms are carved out of it, so every map
// is closed and nothing outside it can be reached. Textures are painted last:
// each face takes the texture of the last paint rule whose box holds the
// point just in front of it and whose orientation mask has the face.
//
// Main thread only, like the world itself.
#pragma once

#include "shared/vec.h"

namespace genmap
{
    struct box
    {
        ivec3 lo, hi;
        box(const ivec3 &lo, const ivec3 &hi) : lo(lo), hi(hi) {}
        box(int x0, int y0, int z0, int x1, int y1, int z1) : lo(x0, y0, z0), hi(x1, y1, z1) {}
        bool contains(const vec3f &p) const
        {
            return p.x >= lo.x && p.x < hi.x && p.y >= lo.y && p.y < hi.y && p.z >= lo.z && p.z < hi.z;
        }
    };

    // Orientation masks of paint rules (bit n for orientation n).
    enum
    {
        facingwest = 1 << 0, facingeast = 1 << 1, facingsouth = 1 << 2, facingnorth = 1 << 3,
        facingdown = 1 << 4, facingup = 1 << 5,
        facingwalls = 0x0f, facingall = 0x3f
    };

    // A new world of edge 2^scale, entirely solid, with the default map
    // settings run and every earlier map state cleared. False when the
    // palette lacks an image the maps use.
    bool startmap(int scale);

    // The variant of the default palette whose first image is
    // "textures/<name>.jpg" (or .png); reports and answers -1 when the
    // palette has none.
    int palettetexture(const char *name);
    // A slot the map's own configuration adds after the palette: runs its
    // lines (the same lines must go into the configuration) and answers the
    // new slot's variant, or -1 when they made no slot.
    int mapslot(const char *lines);

    // Geometry. Boxes must lie inside the world.
    void fill(const box &b);
    void carve(const box &b);
    // A wedge filling b: its top rises from b.lo.z at the low end of the axis
    // (0 x, 1 y) to b.hi.z at the high end, or falls when descending. The
    // rise per unit must give whole eighths of the cells (height over length
    // of 1/8, 1/4, 1/2 or 1); b must be carved above the wedge. A ramp that
    // does not fit is reported and keeps the map from being saved, as do
    // stairs whose steps do not divide the box.
    void ramp(const box &b, int axis, bool descending);
    // Steps of equal rise and depth filling b, the first step at the low end
    // of the axis (high end when descending) and the top one at b.hi.z.
    void stairs(const box &b, int axis, bool descending, int steps);

    // Every cell inside b takes the material (water, lava, glass, clip:
    // world/octree.h's values), whatever it holds; cells that b cuts are
    // split first. Materials are given after the geometry they fill.
    void material(const box &b, int mat);

    // A variant of the texture drawing `layer` as its top blend layer;
    // -1 when the palette cannot make one.
    int layeredtexture(int texture, int layer);

    // Texturing: rules are kept until `paintworld`, which gives every face of
    // the world its texture (`fallback` where no rule matches).
    void paint(const box &b, int mask, int texture);
    // A carved room: floor, walls and ceiling textures for the faces around b.
    void room(const box &b, int floor, int wall, int ceiling);
    void paintworld(int fallback);

    // Entities by type and attributes, as an entity edit gives them; answers
    // the entity's number.
    int entity(int type, const vec3f &o, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0, int a5 = 0);

    // Turns each player start whose view along its yaw meets a wall within
    // `clear` units (from a standing player's eye) towards open space: the
    // smallest turn in steps of 45 degrees that sees that far, else the
    // direction that sees farthest. The shipped maps call it once their
    // geometry stands.
    void aimstarts(float clear);

    // Remips the world, bakes its lightmaps when asked (`calclight 1`) and
    // saves it as "packages/base/<name>.ogz" under the home folder, with
    // "packages/base/<name>.cfg" holding cfg. False with a message on stderr
    // when a shape of the map was refused or a file cannot be written.
    bool savemap(const char *name, const char *cfg, bool bake = false);

    // A text file beside the maps ("packages/base/<file>" under the home
    // folder); false with a message on stderr when it cannot be written.
    bool savetext(const char *file, const char *text);
}
