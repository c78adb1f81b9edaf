// The maps shipped under packages/base/: the generator gives back the
// committed bytes (maps, settings and walked waypoint files), and each map reads back through the map reader with the
// entities a game on it needs, every one of them standing in open space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/tables.h"
#include "gl/slots.h"
#include "lighting/pvs.h"
#include "models/model.h"
#include "shell/sound.h"
#include "testfiles.h"
#include "testworld.h"
#include "ui/console.h"
#include "world/raycast.h"

namespace
{
    struct shippedmap
    {
        const char *name, *title;
        std::map<std::string, int> counts;   // entities by type name
        int teams;                           // teams with starts, flag and base of their own
        bool ramp;                           // has sloped floors
        bool singleplayer = false;           // one start, no team starts
        bool water = false;                  // has water
    };

    const shippedmap shippedmaps[] = {
        {"havnhall", "Havn Hall: a small deathmatch arena",
         {{"playerstart", 10}, {"light", 19}, {"teleport", 2}, {"teledest", 2}, {"jumppad", 1},
          {"mapmodel", 13}, {"particles", 6}, {"sound", 6},
          {"shells", 2}, {"bullets", 2}, {"rockets", 1}, {"riflerounds", 2}, {"grenades", 1}, {"cartridges", 1},
          {"health", 7}, {"healthboost", 1}, {"greenarmour", 1}, {"yellowarmour", 1}, {"quaddamage", 1}},
         0, true},
        {"twinbastion", "Twin Bastion: two bases, one courtyard",
         {{"playerstart", 12}, {"light", 11}, {"mapmodel", 10}, {"particles", 4}, {"sound", 4}, {"flag", 2}, {"base", 2}, {"shells", 2}, {"bullets", 2},
          {"rockets", 2}, {"riflerounds", 2}, {"grenades", 2}, {"cartridges", 2}, {"health", 6},
          {"greenarmour", 2}, {"yellowarmour", 1}},
         2, false, false, true},
        {"glimmerdeep", "Glimmer Deep: a single-player descent",
         {{"playerstart", 1}, {"light", 5}, {"monster", 4}, {"box", 3}, {"barrel", 2}, {"platform", 1},
          {"elevator", 2}, {"mapmodel", 6}, {"shells", 1}, {"bullets", 1}, {"rockets", 1}, {"health", 2},
          {"greenarmour", 1}},
         0, false, true},
    };

    const std::string source = GLIMMERHAVN_SOURCE;

    class ShippedMaps : public TestWorldHome
    {
    protected:
        void SetUp() override { makehome("shippedmaps_", "packages/base"); }

        // The committed map, its configuration and the default map settings
        // in the scratch home, where the reader looks first.
        void install(const char *name)
        {
            std::string cmd = "mkdir -p '" + home + "data' && cp '" + source + "/data/default_map_settings.cfg' '" +
                              home + "data/' && cp '" + source + "/packages/base/" + name + ".ogz' '" + source +
                              "/packages/base/" + name + ".cfg' '" + home + "packages/base/'";
            ASSERT_EQ(system(cmd.c_str()), 0);
        }

        static bool sawline(const std::string &prefix)
        {
            for(int i = 0; i < conlines.count && i < 40; i++)
                if(!strncmp(conlines.line(i).text, prefix.c_str(), prefix.size())) return true;
            return false;
        }
    };

    bool openat(const vec3f &p)
    {
        ivec3 origin;
        int size;
        return !isentirelysolid(findcubeat(ivec3(int(p.x), int(p.y), int(p.z)), 0, origin, size));
    }

    // The open space joined to the first player start, in cells of 8 units
    // (open: the leaf at the cell's centre is not entirely solid), over the
    // heights the maps use.
    struct openspace
    {
        enum { cell = 8, zlo = 504, zhi = 720 };
        int n = 0, layers = 0;
        std::vector<char> reached;

        int index(const vec3f &p) const
        {
            int x = int(p.x) / cell, y = int(p.y) / cell, z = (int(p.z) - zlo) / cell;
            if(x < 0 || y < 0 || x >= n || y >= n || z < 0 || z >= layers) return -1;
            return (z * n + y) * n + x;
        }
        bool holds(const vec3f &p) const
        {
            int i = index(p);
            return i >= 0 && reached[i];
        }

        explicit openspace(const vec3f &start)
        {
            n = mapsize / cell;
            layers = (zhi - zlo) / cell;
            reached.assign(size_t(n) * n * layers, 0);
            std::vector<int> todo;
            auto visit = [&](int x, int y, int z) {
                if(x < 0 || y < 0 || x >= n || y >= n || z < 0 || z >= layers) return;
                int i = (z * n + y) * n + x;
                if(reached[i] || !openat(vec3f(x * cell + cell / 2, y * cell + cell / 2, zlo + z * cell + cell / 2))) return;
                reached[i] = 1;
                todo.push_back(i);
            };
            int first = index(start);
            if(first < 0) return;
            visit(first % n, first / n % n, first / (n * n));
            while(!todo.empty())
            {
                int i = todo.back();
                todo.pop_back();
                int x = i % n, y = i / n % n, z = i / (n * n);
                visit(x - 1, y, z);
                visit(x + 1, y, z);
                visit(x, y - 1, z);
                visit(x, y + 1, z);
                visit(x, y, z - 1);
                visit(x, y, z + 1);
            }
        }
    };

    // Leaves whose top is a slope, and faces that kept the fresh-cube texture
    // or name no slot.
    void surveyleaves(const diza *octet, int &slopes, int &unpainted)
    {
        for(int i = 0; i < 8; i++)
        {
            const diza &c = octet[i];
            if(c.children)
            {
                surveyleaves(c.children, slopes, unpainted);
                continue;
            }
            if(isempty(c)) continue;
            if(!flatface(c, 5)) slopes++;
            for(ushort t : c.texture) if(t == 1 || t >= slots.length) unpainted++;
        }
    }

    int watercells(const diza *octet)
    {
        int n = 0;
        for(int i = 0; i < 8; i++)
            n += octet[i].children ? watercells(octet[i].children) : (octet[i].material & matvolume) == matwater;
        return n;
    }
}

TEST_F(ShippedMaps, GeneratorRebuildsTheCommittedBytes)
{
    std::string out = home + "generated", work = home + "work";
    ASSERT_EQ(system(("mkdir -p '" + out + "' '" + work + "'").c_str()), 0);
    std::string log = commandoutput("cd '" + work + "' && '" GLIMMERHAVN_GENMAP "' -q'" + out + "' -k'" + source +
                                    "/' 2>&1; echo status $?");
    EXPECT_NE(log.find("status 0"), std::string::npos) << log;
    std::string listed = commandoutput("cd '" + source + "/packages/base' && ls");
    std::vector<std::string> files;
    for(const shippedmap &m : shippedmaps)
    {
        files.push_back(std::string(m.name) + ".cfg\n" + m.name + ".ogz\n" + m.name + ".wpt\n");
        for(const char *ext : {".ogz", ".cfg", ".wpt"})
        {
            std::string file = std::string("packages/base/") + m.name + ext;
            EXPECT_EQ(system(("cmp '" + source + "/" + file + "' '" + out + "/" + file + "'").c_str()), 0) << file;
        }
        std::string ogz = source + "/packages/base/" + m.name + ".ogz";
        EXPECT_EQ(system(("gzip -t '" + ogz + "'").c_str()), 0) << ogz;
    }
    // Nothing stale beside the maps the generator makes (ls sorts).
    std::sort(files.begin(), files.end());
    std::string expected;
    for(const std::string &f : files) expected += f;
    EXPECT_EQ(listed, expected);
    // Only the map files: no backups, no temporary files.
    EXPECT_EQ(commandoutput("cd '" + out + "' && find . -type f | sort"),
              "./packages/base/glimmerdeep.cfg\n./packages/base/glimmerdeep.ogz\n./packages/base/glimmerdeep.wpt\n"
              "./packages/base/havnhall.cfg\n./packages/base/havnhall.ogz\n./packages/base/havnhall.wpt\n"
              "./packages/base/twinbastion.cfg\n./packages/base/twinbastion.ogz\n./packages/base/twinbastion.wpt\n");
    EXPECT_EQ(commandoutput("ls -A '" + work + "'"), "");
}

TEST_F(ShippedMaps, GeneratorRefusesUnknownMaps)
{
    std::string work = home + "work";
    ASSERT_EQ(system(("mkdir -p '" + work + "'").c_str()), 0);
    std::string log = commandoutput("cd '" + work + "' && '" GLIMMERHAVN_GENMAP "' -q'" + work + "' nosuchmap 2>&1; echo status $?");
    EXPECT_NE(log.find("usage: genmap"), std::string::npos) << log;
    EXPECT_NE(log.find("havnhall twinbastion glimmerdeep"), std::string::npos) << log;
    EXPECT_NE(log.find("status 2"), std::string::npos) << log;
    EXPECT_EQ(commandoutput("find '" + work + "' -type f"), "");
}

TEST_F(ShippedMaps, EachMapReadsBackPlayable)
{
    for(const shippedmap &m : shippedmaps)
    {
        SCOPED_TRACE(m.name);
        install(m.name);
        clearconsole();
        ASSERT_TRUE(readmapfile(m.name));
        EXPECT_TRUE(sawline(std::string("read map packages/base/") + m.name + ".ogz ("));
        EXPECT_TRUE(sawline(m.title));
        EXPECT_FALSE(sawline("garbage in map"));
        EXPECT_FALSE(sawline("warning: ent outside of world"));
        EXPECT_STREQ(maptitle, m.title);
        EXPECT_EQ(mapsize, 1024);
        EXPECT_EQ(mapversion, int(mapfileversion));
        // The visibility sets baked by the program came along.
        EXPECT_GT(getnumviewcells(), 100);

        std::map<std::string, int> counts;
        std::map<int, int> teamstarts, teamflags, teambases;
        for(const worldent *e : worldents)
        {
            counts[game::entityname(e->type)]++;
            if(e->type == entplayerstart) teamstarts[e->attr2]++;
            if(e->type == entflag) teamflags[e->attr2]++;
            if(e->type == entbase) teambases[e->attr2]++;
            // Every entity stands inside the world, in open space.
            EXPECT_TRUE(insideworld(e->o)) << game::entityname(e->type);
            EXPECT_TRUE(openat(e->o)) << game::entityname(e->type) << " at " << e->o.x << " " << e->o.y << " " << e->o.z;
        }
        EXPECT_EQ(counts, m.counts);
        EXPECT_GE(counts["playerstart"], m.singleplayer ? 1 : 8);
        for(int t = 1; t <= m.teams; t++)
        {
            EXPECT_GE(teamstarts[t], 4) << "team " << t;
            EXPECT_EQ(teamflags[t], 1) << "team " << t;
            EXPECT_EQ(teambases[t], 1) << "team " << t;
        }
        if(!m.singleplayer)
        {
            EXPECT_GE(teamstarts[0], 4) << "starts for the modes without teams";
        }

        for(const worldent *e : worldents)
        {
            if(e->type == entplayerstart)
            {
                // Room for a standing player: feet, middle and head.
                for(float dz : {1.0f, 8.0f, 15.0f})
                    EXPECT_TRUE(openat(e->o + vec3f(0, 0, dz))) << "start at " << e->o.x << " " << e->o.y;
            }
            if(e->type == entteleport)
            {
                int dest = -1;
                for(int i = 0; i < worldents.length; i++)
                    if(worldents[i]->type == entteledest && worldents[i]->attr2 == e->attr1) { dest = i; break; }
                ASSERT_GE(dest, 0) << "teleport tag " << e->attr1;
                EXPECT_GT(worldents[dest]->o.dist(e->o), 256) << "teleport tag " << e->attr1;
            }
            if(e->type == entjumppad) { EXPECT_GT(e->attr1, 0); }
            if(e->type == entlight)
            {
                EXPECT_GT(e->attr1, 0);
                EXPECT_GT(e->attr2 + e->attr3 + e->attr4, 0);
            }
            // Map models name a row of the map's model table: the props.
            if(e->type == entmapmodel)
            {
                const mapmodelentry *mm = getmminfo(e->attr2);
                ASSERT_NE(mm, nullptr) << "map model " << e->attr2;
                EXPECT_EQ(strncmp(mm->name, "props/", 6), 0) << mm->name;
            }
            // Fire burns only on a lamp's globe, under a light, beside a
            // sound entity that plays one of the map's sounds.
            if(e->type == entparticles)
            {
                EXPECT_EQ(e->attr1, 0) << "fire";
                bool lamp = false, light = false, sound = false;
                for(const worldent *o : worldents)
                {
                    vec3f d = o->o - e->o;
                    bool above = std::fabs(d.x) < 1 && std::fabs(d.y) < 1;
                    lamp |= above && o->type == entmapmodel && o->attr2 == 3 && d.z > -50 && d.z < 0;
                    light |= above && o->type == entlight && d.z > 0 && d.z < 16;
                    sound |= above && o->type == entsound && std::fabs(d.z) < 1;
                }
                EXPECT_TRUE(lamp && light && sound) << "fire at " << e->o.x << " " << e->o.y << " " << e->o.z;
            }
            if(e->type == entsound)
            {
                EXPECT_GE(e->attr1, 0);
                EXPECT_LT(e->attr1, mapsounds.configs.length);
                EXPECT_GT(e->attr2, 0) << "heard nowhere";
            }
        }
        EXPECT_EQ(counts["particles"], counts["sound"]);
        EXPECT_EQ(watercells(worldroot) > 0, m.water);

        // No room is sealed off: every entity shares the open space of the
        // first player start.
        int firststart = findentoftype(entplayerstart);
        ASSERT_GE(firststart, 0);
        openspace open(worldents[firststart]->o);
        for(const worldent *e : worldents)
            EXPECT_TRUE(open.holds(e->o)) << game::entityname(e->type) << " at " << e->o.x << " " << e->o.y << " " << e->o.z;

        // The ramp kept its slope, and every face wears a palette texture.
        int slopes = 0, unpainted = 0;
        surveyleaves(worldroot, slopes, unpainted);
        EXPECT_EQ(slopes > 0, m.ramp);
        EXPECT_EQ(unpainted, 0);
        EXPECT_EQ(slots.length, 12);
    }
}

// A player who spawns looks along the start's yaw from standing eye height:
// every start of every shipped map looks into open space, not at a wall.
TEST_F(ShippedMaps, StartsLookIntoOpenSpace)
{
    const float eyeheight = 14, sight = 128;
    for(const shippedmap &m : shippedmaps)
    {
        SCOPED_TRACE(m.name);
        install(m.name);
        ASSERT_TRUE(readmapfile(m.name));
        int starts = 0;
        for(const worldent *e : worldents)
        {
            if(e->type != entplayerstart) continue;
            starts++;
            float yaw = e->attr1 * float(M_PI / 180);
            vec3f eye = e->o + vec3f(0, 0, eyeheight), dir(-std::sin(yaw), std::cos(yaw), 0);
            EXPECT_GE(castray(eye, dir, sight, 0), sight)
                << "start at " << e->o.x << " " << e->o.y << " " << e->o.z << " facing " << e->attr1;
        }
        EXPECT_EQ(starts, m.counts.at("playerstart"));
    }
}
