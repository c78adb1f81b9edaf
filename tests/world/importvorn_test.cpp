#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "net/client.h"
#include "net/server.h"
#include "script/script.h"
#include "shared/files.h"
#include "testworld.h"
#include "ui/console.h"

namespace {

// Writes old-format files from the format's rules: header, entities and
// cells, gzipped by the gzip tool.
struct vornfile
{
    std::string bytes;
    void i32(int v) { for(int k = 0; k < 4; k++) bytes += char((uint(v) >> (8 * k)) & 0xff); }
    void i16(int v) { bytes += char(v & 0xff); bytes += char((v >> 8) & 0xff); }
    void u8(int v) { bytes += char(v); }

    void header(const char *magic, int version, int factor, int ents)
    {
        bytes += std::string(magic, 4);
        i32(version);
        i32(916);
        i32(factor);
        i32(ents);
        bytes += std::string(128 + 3 * 256, '\0');
        if(version >= 4) bytes += std::string(64, '\0');
    }
    void solid(int wtex = 1) { u8(0); u8(wtex); u8(0); }
    // A version 5 open cell: its textures, delta, upper texture, a spare byte.
    void open(int type, int floor, int ceil, int vdelta = 0) { u8(type); u8(floor); u8(ceil); u8(2); u8(3); u8(4); u8(vdelta); u8(5); u8(0); }
};

class ImportVorn : public TestWorldHome
{
protected:
    void SetUp() override { makehome("vorn_", "packages/vorn"); }
    void save(const char *name, const vornfile &v)
    {
        std::string raw = home + "packages/vorn/" + name + ".raw";
        std::ofstream(raw, std::ios::binary) << v.bytes;
        ASSERT_EQ(system(("gzip -c '" + raw + "' > '" + home + "packages/vorn/" + name + ".vgz'").c_str()), 0);
    }
    static bool sawline(const char *prefix)
    {
        for(int i = 0; i < conlines.count && i < 20; i++) if(!strncmp(conlines.line(i).text, prefix, strlen(prefix))) return true;
        return false;
    }
    // The centre of the 4-unit cube of cell (x, y) at height z lies outside
    // every solid shape (remip may have merged cubes into larger ones).
    static bool emptyat(int x, int y, int z) { return pointempty(vec3f(1024 + 4 * x + 2, 1024 + 4 * y + 2, 2048 + 4 * z + 2)); }
    static bool pointempty(const vec3f &p)
    {
        ivec3 o;
        int size;
        const diza &c = findcubeat(ivec3(p), 0, o, size);
        if(isempty(c)) return true;
        diza probe = c;
        probe.visible = 0x80;   // planes from a fresh visibility test
        cubeplanes pl;
        buildclipplanes(probe, o, size, pl, false);
        for(int d = 0; d < 3; d++) if(std::fabs(p[d] - pl.centre[d]) > pl.halfsize[d]) return true;
        for(int i = 0; i < pl.count; i++) if(pl.planes[i].dist(p) > 0) return true;
        return false;
    }
};

// A 16 x 16 grid: a room of cells 1..14 with floor 0 and ceiling 16, a
// corner cell at (1, 1) and a floor heightfield at (5, 5).
vornfile room()
{
    vornfile v;
    v.header("VORN", 5, 4, 1);
    v.i16(8); v.i16(8); v.i16(2); v.i16(90); v.u8(2); v.u8(0); v.u8(0); v.u8(0);   // a player start
    for(int y = 0; y < 16; y++)
        for(int x = 0; x < 16; x++)
        {
            bool inside = x >= 1 && x <= 14 && y >= 1 && y <= 14;
            if(!inside) v.solid();
            else if(x == 1 && y == 1) v.open(1, 16, 16);
            else if(x == 5 && y == 5) v.open(2, 2, 16);
            else v.open(4, 0, 16, x == 6 && y == 6 ? 4 : 0);
        }
    return v;
}

TEST_F(ImportVorn, RoomWithCornerAndHeightfield)
{
    save("room", room());
    runscript("importvorn room");
    ASSERT_TRUE(sawline("read vorn map packages/vorn/room.vgz (")) << conlines.line(0).text;
    EXPECT_EQ(mapsize, 4096);
    for(int x = 0; x < 16; x++)
        for(int y = 0; y < 16; y++)
        {
            if((x == 1 && y == 1) || (x == 5 && y == 5)) continue;
            bool inside = x >= 1 && x <= 14 && y >= 1 && y <= 14;
            for(int z : {0, 7, 15}) EXPECT_EQ(emptyat(x, y, z), inside) << x << " " << y << " " << z;
            EXPECT_FALSE(emptyat(x, y, -1));
            EXPECT_FALSE(emptyat(x, y, 16));
        }
    // The corner cell: its solid neighbours below and left, open ones above
    // and right.
    const diza &corner = lookupcube(ivec3(1024 + 4 + 2, 1024 + 4 + 2, 2048 + 4 * 5 + 2), 0);
    EXPECT_EQ(lookupsize, 4);
    EXPECT_EQ(corner.faces[1], 0x00008080u);
    // The heightfield: open from its floor at 2 up, the cube below it
    // sloped down towards the corner with the larger delta.
    EXPECT_TRUE(emptyat(5, 5, 2));
    EXPECT_FALSE(emptyat(5, 5, 0));
    EXPECT_FALSE(pointempty(vec3f(1024 + 20.5f, 1024 + 20.5f, 2048 + 7.5f)));
    EXPECT_TRUE(pointempty(vec3f(1024 + 23.5f, 1024 + 23.5f, 2048 + 5.5f)));
    EXPECT_FALSE(pointempty(vec3f(1024 + 23.5f, 1024 + 23.5f, 2048 + 3.5f)));
    // The player start, converted and turned.
    ASSERT_EQ(worldents.length, 1);
    EXPECT_EQ(worldents[0]->type, entplayerstart);
    EXPECT_EQ(worldents[0]->attr1, 270);
    EXPECT_EQ(worldents[0]->o.x, 1024 + 32);
}

TEST_F(ImportVorn, MalformedFilesAreRefused)
{
    makeworld(10, facesempty);
    diza *before = worldroot;
    struct badcase { const char *name, *message; vornfile file; };
    std::vector<badcase> cases;
    {
        vornfile v;
        v.header("VORN", 5, 2, 0);
        v.u8(255); v.u8(3);
        cases.push_back({"runfirst", "while reading map: type out of range: 255 @ 0", v});
    }
    {
        vornfile v;
        v.header("VORN", 5, 2, 0);
        v.solid();
        v.u8(255); v.u8(40);
        cases.push_back({"longrun", "while reading map: type out of range: 255 @ 1", v});
    }
    {
        vornfile v;
        v.header("VORN", 5, 2, 0);
        v.solid();
        v.u8(77);
        cases.push_back({"badcell", "while reading map: type out of range: 77 @ 1", v});
    }
    {
        vornfile v;
        v.header("VORN", 5, 16, 0);
        cases.push_back({"hugefactor", "map packages/vorn/hugefactor.vgz has malformatted header", v});
    }
    {
        vornfile v;
        v.header("VORN", 5, 2, 0);
        cases.push_back({"truncated", "while reading map: type out of range: -1 @ 0", v});
    }
    {
        vornfile v;
        v.header("XXXX", 5, 2, 0);
        cases.push_back({"magic", "map packages/vorn/magic.vgz has malformatted header", v});
    }
    for(badcase &c : cases)
    {
        save(c.name, c.file);
        runscript(("importvorn " + std::string(c.name)).c_str());
        EXPECT_TRUE(sawline(c.message)) << c.name << ": " << conlines.line(0).text;
        EXPECT_EQ(worldroot, before) << c.name;
        EXPECT_EQ(mapsize, 1024);
    }
    runscript("importvorn missing");
    EXPECT_TRUE(sawline("could not read vorn map packages/vorn/missing.vgz"));
    remoteclientcount = 1;
    runscript("importvorn room");
    EXPECT_TRUE(sawline("operation not available in multiplayer"));
    remoteclientcount = 0;
}

TEST_F(ImportVorn, EntitiesByMagicAndVersion)
{
    for(const char *magic : {"QZRT", "VORN"})
    {
        vornfile v;
        v.header(magic, std::string(magic) == "VORN" ? 6 : 5, 1, 1);
        v.i16(0); v.i16(0); v.i16(0); v.i16(0); v.u8(1); v.u8(0); v.u8(0); v.u8(0);
        for(int i = 0; i < 4; i++) v.solid();
        save("noents", v);
        runscript("importvorn noents");
        EXPECT_EQ(worldents.length, 0) << magic;
        EXPECT_TRUE(isentirelysolid(worldroot[0]));
    }
    // Version 1: no upper wall texture and two skipped bytes per cell; a
    // light of colour (r, 0, 0) becomes grey.
    vornfile v;
    v.header("VORN", 1, 1, 1);
    v.i16(1); v.i16(1); v.i16(1); v.i16(10); v.u8(1); v.u8(200); v.u8(0); v.u8(0);
    v.u8(0); v.u8(6); v.u8(0); v.u8(9); v.u8(9);
    v.u8(4); v.u8(0); v.u8(16); v.u8(7); v.u8(3); v.u8(4); v.u8(9); v.u8(9); v.u8(0);
    v.solid(); v.u8(9); v.u8(9);
    v.solid(); v.u8(9); v.u8(9);
    save("v1", v);
    runscript("importvorn v1");
    ASSERT_TRUE(sawline("read vorn map"));
    ASSERT_EQ(worldents.length, 1);
    EXPECT_EQ(worldents[0]->attr1, 40);
    EXPECT_EQ(worldents[0]->attr3, 200);
    EXPECT_EQ(worldents[0]->attr4, 200);
    EXPECT_TRUE(emptyat(1, 0, 3));
    EXPECT_EQ(lookupcube(ivec3(1024 + 4 + 2, 1024 + 2, 2048 + 14), 0).texture[0], 7);
}

} // namespace
