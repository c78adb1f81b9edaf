#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "edit/editmode.h"
#include "gl/slots.h"
#include "lighting/lightmaps.h"
#include "script/script.h"
#include "shared/files.h"
#include "shared/stream.h"
#include "testfiles.h"
#include "testworld.h"
#include "ui/console.h"

namespace {

class MapFiles : public TestWorldHome
{
protected:
    void SetUp() override { makehome("mapfile_", ""); }

    static bool sawline(const std::string &prefix)
    {
        for(int i = 0; i < conlines.count && i < 30; i++) if(!strncmp(conlines.line(i).text, prefix.c_str(), prefix.size())) return true;
        return false;
    }

    std::string path(const char *rel) { return home + rel; }

    // Blank pages, so that surfaces naming ids up to 5 + n keep them when
    // the map is read back (ids beyond the pages read as unlit).
    static void blankpages(int n)
    {
        freelightmaps();
        for(int i = 0; i < n; i++)
        {
            lightmap &lm = lightmaps.add();
            lm.packroot.avail = 0;
            lm.data = static_cast<uchar *>(calloc(size_t(lightmapsize) * lightmapsize, 3));
        }
    }

    void writebytes(const std::string &file, const std::string &bytes)
    {
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }

    // A gzip file of raw bytes through the program's own writer.
    void writegz(const char *rel, const std::string &bytes)
    {
        stream *f = opengzstream(rel, "wb");
        ASSERT_TRUE(f);
        f->write(bytes.data(), bytes.size());
        ASSERT_TRUE(f->close());
        delete f;
    }
};

std::string header(int version, int worldsize, int ents, int pvs, int lms, int blend, int vars, int vslots)
{
    std::string h = "OCTA";
    for(int v : {version, 40, worldsize, ents, pvs, lms, blend, vars, vslots})
        for(int k = 0; k < 4; k++) h += char((uint(v) >> (8 * k)) & 0xff);
    return h;
}

std::string le32(int v)
{
    std::string s;
    for(int k = 0; k < 4; k++) s += char((uint(v) >> (8 * k)) & 0xff);
    return s;
}

TEST_F(MapFiles, SavedMapIsGzipWithTheHeaderAndItsCrc)
{
    runscript("newmap 10");
    runscript("savemap t");
    std::string file = path("packages/base/t.ogz");
    ASSERT_EQ(access(file.c_str(), R_OK), 0) << file;
    EXPECT_EQ(system(("gzip -t '" + file + "'").c_str()), 0);
    std::string head = commandoutput("gzip -dc '" + file + "' | head -c 40");
    ASSERT_EQ(head.size(), 40u);
    EXPECT_EQ(head, header(33, 1024, 0, 0, 0, 0, head[32] | head[33] << 8, 0));
    EXPECT_TRUE(sawline("wrote map file packages/base/t.ogz"));
    ASSERT_TRUE(readmapfile("t"));
    EXPECT_TRUE(sawline("read map packages/base/t.ogz ("));
    // The checksum is the CRC-32 of the decompressed data, as gzip reports it.
    std::string listing = commandoutput("gzip -lv '" + file + "' | tail -1");
    std::istringstream words(listing);
    std::string method, crc;
    words >> method >> crc;
    char ours[16];
    snprintf(ours, sizeof(ours), "%08x", getmapcrc());
    EXPECT_EQ(crc, ours);
    EXPECT_EQ(runscript("getmapcrc"), int(getmapcrc()));
    EXPECT_EQ(mapsize, 1024);
    // The server's entity read gives the same checksum.
    copybounded(servmapname, "t");
    servmapentities.shrink(0);
    ASSERT_TRUE(readmapents());
    EXPECT_EQ(servmapcrc, getmapcrc());
}

TEST_F(MapFiles, MapNames)
{
    struct namecase { const char *mname, *cname, *package, *mappath, *cfgbase; };
    const std::string longname(150, 'a');
    const namecase cases[] = {
        {"dm1", nullptr, "base", "base/dm1", "dm1"},
        {"pack/sub/map", nullptr, "pack", "pack/sub/map", "sub/map"},
        {"a b", nullptr, "base", "base/a", "a"},
        {"!!!", nullptr, "base", "base/untitled", "untitled"},
        {"dm1", "other/cfg", "other", "base/dm1", "cfg"},
    };
    for(const namecase &c : cases)
    {
        fixedstring package, mappath, cfgbase;
        splitmapname(c.mname, c.cname, package, mappath, cfgbase);
        EXPECT_STREQ(package, c.package) << c.mname;
        EXPECT_STREQ(mappath, c.mappath) << c.mname;
        EXPECT_STREQ(cfgbase, c.cfgbase) << c.mname;
    }
    fixedstring package, mappath, cfgbase;
    splitmapname(longname.c_str(), nullptr, package, mappath, cfgbase);
    EXPECT_EQ(std::string(mappath), "base/" + longname.substr(0, 100));
    setmapfilenames("dm1");
    EXPECT_STREQ(ogzname, "packages/base/dm1.ogz");
    EXPECT_STREQ(cfgname, "packages/base/dm1.cfg");
    EXPECT_STREQ(picname, "packages/base/dm1.jpg");
}

// Random trees with deformed leaves, materials, merged faces and surfaces.
// Every vertex is one the file keeps: a merged face's positions lie in the
// diza's face plane, the others' come from the diza's corners.
void randomtree(diza *octet, const ivec3 &o, int size, std::mt19937 &rng)
{
    for(int i = 0; i < 8; i++)
    {
        diza &c = octet[i];
        ivec3 co(i, o, size);
        if(size > 16 && rng() % 3 == 0)
        {
            c.children = newcubeoctet(facesempty, matair);
            randomtree(c.children, co, size / 2, rng);
            continue;
        }
        switch(rng() % 4)
        {
            case 0: emptyfaces(c); break;
            case 1: solidfaces(c); break;
            default:
                do
                {
                    for(int e = 0; e < 12; e++)
                    {
                        int lo = rng() % 5, hi = 4 + rng() % 5;
                        c.edges[e] = uchar(lo | hi << 4);
                    }
                } while(!validcubeshape(c));
        }
        for(int n = 0; n < 6; n++) c.texture[n] = ushort(rng() % 300);
        if(rng() % 3 == 0) c.material = ushort((rng() % 8) << 2 | (rng() % 2 ? matdeath : 0));
        if(isempty(c) || rng() % 2) continue;
        // Surfaces: face 0 of a solid leaf merged with a stored rectangle,
        // face 3 plain with lightmap coordinates on two layers, face 5 one
        // normal.
        growcubeextra(c, 20);
        memset(c.ext->surfaces, 0, sizeof(c.ext->surfaces));
        facevert *v = c.ext->verts();
        memset(v, 0, 20 * sizeof(facevert));
        if(isentirelysolid(c))
        {
            c.merged = 1;
            c.ext->surfaces[0] = {{3, 0}, 0, 4 | 0x20};
            int c0 = int(rng() % 100), c2 = c0 + 8, r0 = int(rng() % 100), r2 = r0 + 16;
            const int rect[4][2] = {{c0, r0}, {c0, r2}, {c2, r2}, {c2, r0}};
            for(int j = 0; j < 4; j++)
            {
                v[j].x = ushort(8 * (co.x & 0xfff));
                v[j].z = ushort(rect[j][0]);
                v[j].y = ushort(rect[j][1]);
                v[j].u = ushort(rng() % 1000);
                v[j].v = ushort(rng() % 1000);
            }
        }
        c.ext->surfaces[3] = {{4, 7}, 4, 4 | 0x80 | 0x60};
        for(int j = 4; j < 12; j++)
        {
            v[j].u = ushort(1 + rng() % 500);
            v[j].v = ushort(1 + rng() % 500);
        }
        c.ext->surfaces[5] = {{9, 0}, 12, 3 | 0x20};
        for(int j = 12; j < 15; j++) v[j].norm = 77;
    }
}

// What two trees must share: shapes, textures and materials; or also the
// surfaces as the writer stored them (lightmap coordinates and normals of
// every vertex, positions of merged faces, which are stored); or everything.
enum treematch { sameshapes, samestored, sameall };

void expectsametree(const diza *a, const diza *b, int size, treematch match)
{
    for(int i = 0; i < 8; i++)
    {
        const diza &x = a[i], &y = b[i];
        ASSERT_EQ(!x.children, !y.children);
        if(x.children)
        {
            expectsametree(x.children, y.children, size / 2, match);
            continue;
        }
        ASSERT_EQ(memcmp(x.edges, y.edges, 12), 0);
        ASSERT_EQ(memcmp(x.texture, y.texture, sizeof(x.texture)), 0);
        ASSERT_EQ(x.material, y.material);
        if(match == sameshapes) continue;
        ASSERT_EQ(x.merged, y.merged);
        ASSERT_EQ(!x.ext, !y.ext);
        if(!x.ext) continue;
        for(int n = 0; n < 6; n++)
        {
            const facesurf &s = x.ext->surfaces[n], &t = y.ext->surfaces[n];
            ASSERT_EQ(s.lmid[0], t.lmid[0]);
            ASSERT_EQ(s.lmid[1], t.lmid[1]);
            ASSERT_EQ(s.numverts, t.numverts);
            int count = (s.numverts & 0xf) * (s.numverts & 0x80 ? 2 : 1);
            bool positions = match == sameall || x.merged & (1 << n);
            for(int j = 0; j < count; j++)
            {
                const facevert &p = x.ext->verts()[s.verts + j], &q = y.ext->verts()[t.verts + j];
                if(positions)
                {
                    ASSERT_EQ(p.x, q.x) << "face " << n << " vertex " << j;
                    ASSERT_EQ(p.y, q.y) << "face " << n << " vertex " << j;
                    ASSERT_EQ(p.z, q.z) << "face " << n << " vertex " << j;
                }
                ASSERT_EQ(p.u, q.u) << "face " << n << " vertex " << j;
                ASSERT_EQ(p.v, q.v) << "face " << n << " vertex " << j;
                ASSERT_EQ(p.norm, q.norm) << "face " << n << " vertex " << j;
            }
        }
    }
}

// Reads a map over the tree that was written to it and compares the two.
void expectreadback(const char *name, treematch match)
{
    diza *written = worldroot;
    worldroot = newcubeoctet();
    ASSERT_TRUE(readmapfile(name));
    expectsametree(written, worldroot, mapsize / 2, match);
    freecubeoctet(written);
}

TEST_F(MapFiles, RandomOctreesRoundTrip)
{
    std::mt19937 rng(21);
    for(int round = 0; round < 4; round++)
    {
        makeworld(10, facesempty);
        randomtree(worldroot, ivec3(0, 0, 0), 512, rng);
        blankpages(4);
        // The tree comes back as it was written.
        ASSERT_TRUE(writemapfile("rt"));
        expectreadback("rt", samestored);
        // A second pass gives back exactly the first one's surfaces, the
        // positions rebuilt from the corners included.
        ASSERT_TRUE(writemapfile("rt2"));
        expectreadback("rt2", sameall);
    }
}

TEST_F(MapFiles, EntitiesVariablesAndSlotsRoundTrip)
{
    runscript("newmap 10");
    addent(entlight, vec3f(10, 20, 30), 1, 2, 3);
    addent(entnone, vec3f(0, 0, 0));
    addent(entmapmodel, vec3f(100, 200, 300), 45, 1);
    identflags |= identoverridden;
    runscript("maptitle [Round Trip]");
    identflags &= ~identoverridden;
    for(int i = 0; i < 5; i++)
    {
        vslot *vs = new vslot();
        initvslot(*vs, nullptr, i);
        vslots.add(vs);
    }
    vslots[4]->changed = vslotscale | vslotshparam;
    vslots[4]->scale = 2.5f;
    slotparam &p = vslots[4]->params.add();
    p.name = internparamname("glowcolor");
    p.loc = -1;
    for(int k = 0; k < 4; k++) p.val[k] = float(k);
    vslots[1]->next = vslots[4];
    // The writer compacts: faces keep every variant in use.
    for(int n = 0; n < 6; n++) worldroot[0].texture[n] = ushort(n % 5);
    recenttextures.add(4);
    recenttextures.add(3);
    ASSERT_TRUE(writemapfile("ents"));
    clearmapstate();
    ASSERT_TRUE(readmapfile("ents"));
    ASSERT_EQ(worldents.length, 2);   // the free slot is left out
    EXPECT_EQ(worldents[0]->o, vec3f(10, 20, 30));
    EXPECT_EQ(worldents[0]->attr3, 3);
    EXPECT_EQ(worldents[1]->type, entmapmodel);
    EXPECT_EQ(worldents[1]->attr1, 45);
    EXPECT_STREQ(maptitle, "Round Trip");
    ASSERT_EQ(vslots.length, 5);
    EXPECT_EQ(vslots[4]->scale, 2.5f);
    ASSERT_EQ(vslots[4]->params.length, 1);
    EXPECT_STREQ(vslots[4]->params[0].name, "glowcolor");
    EXPECT_EQ(vslots[4]->params[0].val[3], 3.0f);
    EXPECT_EQ(vslots[1]->next, vslots[4]);
    ASSERT_EQ(recenttextures.length, 2);
    EXPECT_EQ(recenttextures[1], 3);
}

TEST_F(MapFiles, HeadersAreChecked)
{
    struct headercase { std::string bytes; const char *message; };
    const headercase cases[] = {
        {"OCT", "malformatted header"},
        {"XCTA" + header(33, 1024, 0, 0, 0, 0, 0, 0).substr(4), "malformatted header"},
        {header(33, 0, 0, 0, 0, 0, 0, 0), "malformatted header"},
        {header(33, 131072, 0, 0, 0, 0, 0, 0), "malformatted header"},
        {header(33, 512, 0, 0, 0, 0, 0, 0), "malformatted header"},
        {header(33, 1000, 0, 0, 0, 0, 0, 0), "malformatted header"},
        {header(33, 1536, 0, 0, 0, 0, 0, 0), "malformatted header"},
        {header(33, 1 << 30, 0, 0, 0, 0, 0, 0), "malformatted header"},
        {header(33, 1024, -1, 0, 0, 0, 0, 0), "malformatted header"},
        {header(34, 1024, 0, 0, 0, 0, 0, 0), "requires a newer version"},
        {header(33, 1024, 0, 0, 0, 0, 0, 0).substr(0, 36), "malformatted header"},
    };
    makeworld(10, facesempty);
    diza *before = worldroot;
    for(const headercase &c : cases)
    {
        writegz("packages/base/bad.ogz", c.bytes);
        EXPECT_FALSE(readmapfile("bad"));
        EXPECT_TRUE(strstr(conlines.line(0).text, c.message)) << conlines.line(0).text;
        EXPECT_EQ(worldroot, before);   // untouched
    }
}

// A version-33 map with a fixed header field replaced.
std::string patched(const std::string &raw, int offset, int value)
{
    std::string m = raw;
    for(int k = 0; k < 4; k++) m[offset + k] = char((uint(value) >> (8 * k)) & 0xff);
    return m;
}

// Hostile files: each read ends with a refusal or a partial world and its
// message, never a crash or a hang.
TEST_F(MapFiles, HostileFilesFailCleanly)
{
    makeworld(10, facesempty);
    std::mt19937 rng(4);
    randomtree(worldroot, ivec3(0, 0, 0), 512, rng);
    addent(entlight, vec3f(10, 20, 30));
    ASSERT_TRUE(writemapfile("good"));
    std::string file = path("packages/base/good.ogz");
    std::string bytes = readfile(file);
    ASSERT_GT(bytes.size(), 100u);
    std::string badfile = path("packages/base/cut.ogz");
    auto readcut = [] {
        clearconsole();
        return readmapfile("cut");
    };
    // Cut gzip files: a cut stream is a read error, so what is read is a
    // refused header or a short octree.
    for(size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 64)
    {
        writebytes(badfile, bytes.substr(0, cut));
        if(readcut())
        {
            EXPECT_TRUE(sawline("garbage in map")) << cut;
        }
        else
        {
            EXPECT_TRUE(sawline("map packages/base/cut.ogz has malformatted header") || sawline("could not read map")) << cut;
        }
    }
    std::string raw = commandoutput("gzip -dc '" + file + "'");
    ASSERT_GT(raw.size(), 100u);
    for(size_t cut = 28; cut < raw.size(); cut += 1 + cut / 32)
    {
        writegz("packages/base/cut.ogz", raw.substr(0, cut));
        EXPECT_EQ(readcut(), cut >= 40) << cut;
        if(cut < 40)
        {
            EXPECT_TRUE(sawline("map packages/base/cut.ogz has malformatted header")) << cut;
        }
        else if(cut < raw.size() / 2)
        {
            // Cut in its first half, the octree is short.
            EXPECT_TRUE(sawline("garbage in map")) << cut;
        }
    }
    for(int k = 0; k < 20; k++)
    {
        std::string noise(2000, '\0');
        for(char &ch : noise) ch = char(rng());
        writebytes(badfile, noise);
        EXPECT_FALSE(readcut());
        EXPECT_TRUE(sawline("could not read map packages/base/cut.ogz") || sawline("map packages/base/cut.ogz has malformatted header"));
        writegz("packages/base/cut.ogz", header(33, 1024, 0, 0, 0, 0, 0, 0) + noise);
        EXPECT_TRUE(readcut());
        EXPECT_TRUE(sawline("garbage in map")) << k;
    }
    // Zeros: every node has children until size 1 refuses it.
    writegz("packages/base/cut.ogz", header(33, 65536, 0, 0, 0, 0, 0, 0) + std::string(1 << 20, '\0'));
    EXPECT_TRUE(readcut());
    EXPECT_TRUE(sawline("garbage in map"));
    // Huge counts in the good map's header: the map loads, its bad block is
    // refused and nothing after it is read.
    struct countcase { int offset, value; const char *warning; };
    const countcase huge[] = {
        {16, 0x7fffffff, "warning: map has 2147483647 entities"},
        {20, 0x7fffffff, nullptr},
        {20, 1, nullptr},
        {24, 1000000, nullptr},
        {24, 1, nullptr},
        {28, 1, nullptr},
        {32, 0x7fffffff, nullptr},
        {36, 0x7fffffff, nullptr},
        {36, 65536, nullptr},
    };
    for(const countcase &c : huge)
    {
        writegz("packages/base/cut.ogz", patched(raw, c.offset, c.value));
        EXPECT_TRUE(readcut()) << c.offset;
        EXPECT_TRUE(sawline("garbage in map")) << c.offset << " " << c.value;
        if(c.warning)
        {
            EXPECT_TRUE(sawline(c.warning));
        }
        EXPECT_LE(vslots.length, 65536);
    }
    // A default run longer than the slots left.
    std::string run = header(33, 1024, 0, 0, 0, 0, 0, 2) + std::string("\x03" "fps", 4) + std::string(6, '\0');
    run += std::string("\xfb\xff\xff\xff", 4);
    writegz("packages/base/cut.ogz", run);
    EXPECT_TRUE(readcut());
    EXPECT_TRUE(sawline("garbage in map"));
    EXPECT_LE(vslots.length, 2);
}

// A node stream of the root's eight children split depth levels down,
// every leaf the given bytes.
std::string fulltree(int depth, const std::string &leaf)
{
    std::string level = leaf;
    for(int d = 0; d < depth; d++)
    {
        std::string up = "\0";
        up.resize(1);
        for(int i = 0; i < 8; i++) up += level;
        level = up;
    }
    std::string root;
    for(int i = 0; i < 8; i++) root += level;
    return root;
}

#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER 1
#endif
#endif

#ifndef ADDRESS_SANITIZER
// Bytes of address space in use now.
long long addressspace()
{
    std::ifstream in("/proc/self/statm");
    long long pages = 0;
    in >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}
#endif

// Hostile maps whose declared sizes ask for far more than their bytes: each
// is read in a child process whose address space may grow by four times the
// unpacked file plus 64 MiB (not under the address sanitizer, which reserves
// its own), and must end with the expected result.
TEST_F(MapFiles, HostileFilesStayWithinMemory)
{
    const std::string game = std::string("\x03" "fps\0", 5) + std::string(6, '\0');
    const std::string empty = "\x01" + std::string(12, '\0'), textures(12, '\x01');
    std::string deepblend;
    for(int d = 0; d < 9; d++) deepblend += std::string(1, '\0') + "\x01\xff" "\x01\xff" "\x01\xff";
    for(int i = 0; i < 4; i++) deepblend += "\x02" + std::string(4096, '\x40');
    std::string fifteen = "\x22" + textures + "\x3f\xb4";
    for(int n = 0; n < 6; n++) fifteen += std::string("\x00\x00\x00\x8f", 4);
    struct memcase { const char *what; std::string unpacked; bool garbage; };
    const memcase cases[] = {
        // Leaves declaring 255 vertices and holding none.
        {"vertex totals", header(33, 65536, 0, 0, 0, 0, 0, 0) + game + fulltree(5, "\x21" + textures + std::string("\x00\xff", 2)), false},
        // Faces of fifteen vertices on two layers without positions.
        {"corner faces", header(33, 65536, 0, 0, 0, 0, 0, 0) + game + fulltree(5, fifteen), true},
        // A PVS whose data length is 2 GB.
        {"pvs length", header(33, 1024, 0, 1, 0, 0, 0, 0) + game + fulltree(0, empty) + le32(0x7fffffff) + std::string(8 << 20, '\0'), true},
        // A blend map nine levels deep in a world that has room for three.
        {"blend depth", header(33, 1024, 0, 0, 0, 1, 0, 0) + game + fulltree(0, empty) + deepblend, true},
        // Every variant slot a 16-bit index can name, from four bytes.
        {"slot run", header(33, 1024, 0, 0, 0, 0, 0, 65536) + game + le32(-65536) + fulltree(0, empty), false},
    };
    for(const memcase &c : cases)
    {
        writegz("packages/base/hostile.ogz", c.unpacked);
        clearconsole();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if(!child)
        {
#ifndef ADDRESS_SANITIZER
            rlim_t limit = rlim_t(addressspace() + 4 * (long long)c.unpacked.size() + (64 << 20));
            rlimit lim = {limit, limit};
            setrlimit(RLIMIT_AS, &lim);
#endif
            bool loaded = readmapfile("hostile");
            _exit(loaded && sawline("garbage in map") == c.garbage ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << c.what << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << c.what;
    }
}

// More octets than a fixed cap of 2^20 would let through: a world of 2048
// whose part below z = 1344 is split down to size 8, the leaves' shapes and
// textures taken from their place. The tree read back is compared with the
// rule, so only one tree is held at a time.
namespace largeworld
{
    const int height = 1344;
    bool splits(const ivec3 &o, int size) { return size > 8 && o.z < height; }
    void leaf(diza &c, const ivec3 &o)
    {
        int k = o.x / 8 + 3 * (o.y / 8) + 7 * (o.z / 8);
        if(k % 3 == 0) solidfaces(c);
        for(int n = 0; n < 6; n++) c.texture[n] = ushort((k + n) % 1000);
    }
    int build(diza *octet, const ivec3 &o, int size)
    {
        int octets = 1;
        for(int i = 0; i < 8; i++)
        {
            ivec3 co(i, o, size);
            if(splits(co, size))
            {
                octet[i].children = newcubeoctet(facesempty, matair);
                octets += build(octet[i].children, co, size / 2);
            }
            else leaf(octet[i], co);
        }
        return octets;
    }
    int mismatches(const diza *octet, const ivec3 &o, int size)
    {
        int bad = 0;
        for(int i = 0; i < 8; i++)
        {
            ivec3 co(i, o, size);
            const diza &c = octet[i];
            if(splits(co, size) != bool(c.children)) bad++;
            else if(c.children) bad += mismatches(c.children, co, size / 2);
            else
            {
                diza want = {};
                emptyfaces(want);
                leaf(want, co);
                if(memcmp(want.edges, c.edges, 12) || memcmp(want.texture, c.texture, sizeof(want.texture))) bad++;
            }
        }
        return bad;
    }
}

TEST_F(MapFiles, LargeWorldsRoundTrip)
{
    makeworld(11, facesempty);
    int octets = largeworld::build(worldroot, ivec3(0, 0, 0), mapsize / 2);
    ASSERT_GE(octets, 1500000);
    ASSERT_TRUE(writemapfile("large"));
    clearconsole();
    ASSERT_TRUE(readmapfile("large"));
    EXPECT_FALSE(sawline("garbage in map"));
    EXPECT_EQ(mapsize, 2048);
    EXPECT_EQ(largeworld::mismatches(worldroot, ivec3(0, 0, 0), mapsize / 2), 0);
}

// A fuzzed map whose first entity lies at x = 5.9e20, and positions from
// files and peers that are not numbers or lie far out: each is clamped
// before the entity is linked, and the entity is kept outside the world.
TEST_F(MapFiles, EntityPositionsFarOutside)
{
    ASSERT_EQ(system(("mkdir -p '" + path("packages/base") + "' && cp '" GLIMMERHAVN_SOURCE "/tests/world/fixtures/entity-far-outside.ogz' '" + path("packages/base/farent.ogz") + "'").c_str()), 0);
    clearconsole();
    ASSERT_TRUE(readmapfile("farent"));
    EXPECT_TRUE(sawline("warning: ent outside of world"));
    ASSERT_GE(worldents.length, 1);
    EXPECT_EQ(worldents[0]->o.x, float(maxentcoord));
    EXPECT_TRUE(worldents[0]->flags & entflaglinked);
    EXPECT_GE(outsideents.find(0), 0);

    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct poscase { vec3f in, out; bool outside; };
    const poscase cases[] = {
        {vec3f(5.9e20f, 10, 10), vec3f(maxentcoord, 10, 10), true},
        {vec3f(10, -5.9e20f, 10), vec3f(10, -maxentcoord, 10), true},
        {vec3f(nan, 10, 10), vec3f(-maxentcoord, 10, 10), true},
        {vec3f(10, inf, -inf), vec3f(10, maxentcoord, -maxentcoord), true},
        {vec3f(100, 200, 300), vec3f(100, 200, 300), false},
    };
    // Written into a map file by hand, and sent by a peer.
    std::string m = header(33, 1024, int(sizeof(cases) / sizeof(cases[0])), 0, 0, 0, 0, 0) + std::string("\x03" "fps\0", 5) + std::string(6, '\0');
    for(const poscase &c : cases)
    {
        storedent e = {};
        e.o = c.in;
        e.type = entmapmodel;
        m += std::string(reinterpret_cast<const char *>(&e), sizeof(e));
    }
    for(int i = 0; i < 8; i++) m += "\x01" + std::string(12, '\0');
    writegz("packages/base/farents.ogz", m);
    ASSERT_TRUE(readmapfile("farents"));
    for(int pass = 0; pass < 2; pass++)
    {
        for(int i = 0; i < int(sizeof(cases) / sizeof(cases[0])); i++)
        {
            if(pass) applyentedit(i, cases[i].in, entplayerstart, 0, 0, 0, 0, 0);
            ASSERT_TRUE(worldents.inrange(i));
            const worldent &e = *worldents[i];
            EXPECT_EQ(e.o, cases[i].out) << pass << " " << i;
            EXPECT_TRUE(e.flags & entflaglinked) << pass << " " << i;
            EXPECT_EQ(outsideents.find(i) >= 0, cases[i].outside) << pass << " " << i;
        }
    }
}

TEST_F(MapFiles, NodeBytes)
{
    makeworld(10, facesempty);
    worldroot[0].material = matwater;
    for(int n = 0; n < 6; n++) worldroot[0].texture[n] = ushort(n + 1);
    solidfaces(worldroot[1]);
    ASSERT_TRUE(writemapfile("nodes"));
    std::string raw = commandoutput("gzip -dc '" + path("packages/base/nodes.ogz") + "'");
    size_t at = raw.find(std::string("\x41\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00\x04\x00", 15));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(raw.substr(at + 15, 13), std::string("\x02\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00", 13));
    EXPECT_EQ(convertoldmaterial(0x21), (0x1 << 2) | (0x1 << 8));
}

// One face record as the format lays it out: a merged solid leaf whose -x
// face is a rectangle (mask 0x05) with a lightmap rectangle starting at its
// second vertex (0x02 | 1 << 4) on two layers (0x40), one normal for every
// vertex (0x88).
TEST_F(MapFiles, FaceRecordBytes)
{
    makeworld(10, facesempty);
    diza &c = worldroot[0];
    solidfaces(c);
    for(int n = 0; n < 6; n++) c.texture[n] = ushort(n + 1);
    c.merged = 1;
    growcubeextra(c, 8);
    memset(c.ext->surfaces, 0, sizeof(c.ext->surfaces));
    c.ext->surfaces[0] = {{5, 9}, 0, 4 | 0x80 | 0x60};
    facevert *v = c.ext->verts();
    // Positions (z, y) of the rectangle, then the lightmap coordinates of
    // both layers: a rectangle from vertex 1, not from vertex 0.
    const int zy[4][2] = {{16, 24}, {16, 1600}, {800, 1600}, {800, 24}};
    const int uv[8][2] = {{20, 30}, {10, 30}, {10, 40}, {20, 40}, {60, 70}, {50, 70}, {50, 80}, {60, 80}};
    for(int j = 0; j < 8; j++)
    {
        v[j].x = 0;
        v[j].z = ushort(zy[j % 4][0]);
        v[j].y = ushort(zy[j % 4][1]);
        v[j].u = ushort(uv[j][0]);
        v[j].v = ushort(uv[j][1]);
        v[j].norm = 0x1234;
    }
    blankpages(4);
    ASSERT_TRUE(writemapfile("face"));
    std::string raw = commandoutput("gzip -dc '" + path("packages/base/face.ogz") + "'");
    auto u16s = [](std::initializer_list<int> values) {
        std::string out;
        for(int x : values) out += std::string(1, char(x & 0xff)) + char(x >> 8);
        return out;
    };
    // Type 0xa2 (solid, merged mask, surfaces), textures, merged mask 1,
    // surface mask 1, eight vertices in all.
    std::string leaf = "\xa2" + u16s({1, 2, 3, 4, 5, 6}) + std::string("\x01\x01\x08", 3);
    std::string record = std::string("\x05\x09\xdf\xe4", 4);
    record += u16s({16, 24, 800, 1600});        // vertices 0 and 2: z, y
    record += u16s({10, 30, 20, 40});           // first layer: vertices 1 and 3
    record += u16s({50, 70, 60, 80});           // second layer: vertices 5 and 7
    record += u16s({0x1234});                   // the one normal
    size_t at = raw.find(leaf);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(raw.substr(at + leaf.size(), record.size()), record);
    // And it reads back as written.
    expectreadback("face", sameall);
}

// Variant chains: the block may name a later variant as the one before
// (compaction numbers variants by use), but a loop, or an index past the
// block, is refused; the octree is then not read, and saving still ends.
TEST_F(MapFiles, VariantChains)
{
    enum { base = -2 };
    struct chaincase
    {
        std::vector<int> prev;   // per slot: a base slot, or a variant and the one before it
        bool refused;
        std::vector<int> next;   // expected next index per slot, -1 for none
    };
    const chaincase cases[] = {
        {{0}, true, {}},
        {{1, 0}, true, {}},
        {{base, 2, 1}, true, {}},
        {{5}, true, {}},
        {{base, 2, 0}, false, {2, -1, 1}},
        {{base, 0, 1}, false, {1, 2, -1}},
    };
    for(const chaincase &c : cases)
    {
        std::string m = header(33, 1024, 0, 0, 0, 0, 0, int(c.prev.size())) + std::string("\x03" "fps\0", 5) + std::string(6, '\0');
        for(int p : c.prev) m += p == base ? le32(-1) : le32(vslotscale) + le32(p) + le32(0x40000000);
        // The solid cube's faces use the three variants, so that the
        // compaction the writer runs keeps them.
        m += "\x02" + std::string("\0\0\1\0\2\0", 6) + std::string(6, '\0');
        for(int i = 1; i < 8; i++) m += "\x01" + std::string(12, '\0');
        writegz("packages/base/chain.ogz", m);
        clearconsole();
        ASSERT_TRUE(readmapfile("chain"));
        EXPECT_EQ(sawline("garbage in map"), c.refused) << c.prev.size();
        EXPECT_NE(isentirelysolid(worldroot[0]), c.refused);
        ASSERT_TRUE(writemapfile("chainsaved"));
        if(c.refused) continue;
        for(int pass = 0; pass < 2; pass++)
        {
            ASSERT_EQ(vslots.length, int(c.next.size()));
            for(int j = 0; j < vslots.length; j++)
            {
                EXPECT_EQ(vslots[j]->next ? vslots[j]->next->index : -1, c.next[j]) << j;
                EXPECT_EQ(vslots[j]->scale, c.prev[j] == base ? 1.0f : 2.0f);
            }
            // Saved and read again, the chains stay.
            ASSERT_TRUE(writemapfile("chainsaved"));
            clearconsole();
            ASSERT_TRUE(readmapfile("chainsaved"));
            EXPECT_FALSE(sawline("garbage in map"));
        }
    }
}

TEST_F(MapFiles, SavingFailuresKeepTheOldMap)
{
    runscript("newmap 10");
    ASSERT_TRUE(writemapfile("keep"));
    std::string file = path("packages/base/keep.ogz");
    std::string before = readfile(file);
    // A folder in the temporary file's place makes the write fail; with
    // every backup setting the map stays under its own name, and a backup
    // made before the write is a copy of it.
    ASSERT_EQ(system(("mkdir -p '" + file + ".tmp/x'").c_str()), 0);
    for(int bak : {0, 1, 2})
    {
        savebak = bak;
        EXPECT_FALSE(writemapfile("keep"));
        EXPECT_TRUE(sawline("could not write map to packages/base/keep.ogz"));
        EXPECT_EQ(readfile(file), before) << bak;
        if(bak)
        {
            EXPECT_EQ(readfile(home + bakname), before) << bak;
        }
    }
    system(("rm -rf '" + file + ".tmp'").c_str());
    savebak = 1;
    // The first newmap joined a local coop-edit game; another needs edit mode.
    editmode = true;
    runscript("newmap 11");
    ASSERT_TRUE(writemapfile("keep"));
    EXPECT_EQ(readfile(path("packages/base/keep.BAK")), before);
    EXPECT_NE(readfile(file), before);
    EXPECT_EQ(access((file + ".tmp").c_str(), F_OK), -1);
    savebak = 2;
}

// Hand-made files of older versions, built from the format's rules.
TEST_F(MapFiles, OlderVersions)
{
    // Version 11: the 168-byte tail, a 256-byte texture history, byte
    // textures with a mask byte, and textures 0/4 and 1/5 traded.
    std::string v11 = "OCTA" + le32(11) + le32(28 + 168) + le32(1024) + le32(0) + le32(0) + le32(0);
    std::string tail(168, '\0');
    memcpy(&tail[40], "Old Title", 9);
    v11 += tail + std::string(256, '\0');
    v11 += std::string("\x02\x01\x02\x03\x04\x05\x06\x00", 8);
    for(int i = 1; i < 8; i++) v11 += std::string("\x01\x01\x01\x01\x01\x01\x01\x00", 8);
    writegz("packages/base/old11.ogz", v11);
    ASSERT_TRUE(readmapfile("old11"));
    EXPECT_EQ(mapversion, 11);
    EXPECT_STREQ(maptitle, "Old Title");
    EXPECT_TRUE(isentirelysolid(worldroot[0]));
    const ushort want[6] = {5, 6, 3, 4, 1, 2};
    for(int n = 0; n < 6; n++) EXPECT_EQ(worldroot[0].texture[n], want[n]) << n;
    EXPECT_TRUE(isempty(worldroot[1]));

    // Version 32: a one-byte material, converted.
    std::string v32 = "OCTA" + le32(32) + le32(40) + le32(2048) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
    v32 += std::string("\x03" "fps\0", 5) + std::string(4, '\0') + std::string(2, '\0');
    v32 += std::string("\x41\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x21", 14);
    for(int i = 1; i < 8; i++) v32 += std::string("\x01\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00", 13);
    writegz("packages/base/old32.ogz", v32);
    ASSERT_TRUE(readmapfile("old32"));
    EXPECT_EQ(mapsize, 2048);
    EXPECT_EQ(mapscale, 11);
    EXPECT_EQ(worldroot[0].material, 0x104);
}

// The oldest versions get the edge conversion (up to 8) and the face and
// texture trades (up to 11) as well: version 6 reads a deformed leaf as
// version 8 does, version 12 keeps the bytes as stored.
TEST_F(MapFiles, OldestVersionsAreConverted)
{
    const std::string edges("\x80\x80\x80\x80\x80\x80\x80\x80\x40\x80\x80\x80", 12);
    auto oldmap = [&](int version) {
        std::string m = "OCTA" + le32(version) + le32(196) + le32(1024) + le32(0) + le32(0) + le32(0) + std::string(168, '\0');
        m += std::string(256, '\0');
        // Before 7, three bytes follow the textures; from 7 on, a mask byte.
        std::string after = version < 7 ? std::string(3, '\0') : std::string(1, '\0');
        m += "\x03" + edges + std::string("\x01\x02\x03\x04\x05\x06", 6) + after;
        for(int i = 1; i < 8; i++) m += std::string("\x01\x01\x01\x01\x01\x01\x01", 7) + after;
        return m;
    };
    diza read[3];
    const int versions[3] = {6, 8, 12};
    for(int k = 0; k < 3; k++)
    {
        writegz("packages/base/oldest.ogz", oldmap(versions[k]));
        clearconsole();
        ASSERT_TRUE(readmapfile("oldest")) << versions[k];
        EXPECT_FALSE(sawline("garbage in map")) << versions[k];
        read[k] = worldroot[0];
        read[k].ext = nullptr;
        EXPECT_TRUE(isempty(worldroot[1])) << versions[k];
    }
    EXPECT_FALSE(isempty(read[0]));
    EXPECT_EQ(memcmp(read[0].edges, read[1].edges, 12), 0);
    EXPECT_EQ(memcmp(read[2].edges, edges.data(), 12), 0);
    EXPECT_NE(memcmp(read[0].edges, edges.data(), 12), 0);
    const ushort traded[6] = {5, 6, 3, 4, 1, 2}, kept[6] = {1, 2, 3, 4, 5, 6};
    for(int n = 0; n < 6; n++)
    {
        EXPECT_EQ(read[0].texture[n], traded[n]) << n;
        EXPECT_EQ(read[1].texture[n], traded[n]) << n;
        EXPECT_EQ(read[2].texture[n], kept[n]) << n;
    }
}

// Version 25: a solid leaf whose -x face has an old surface record with
// normals, converted into a surface with four vertices.
TEST_F(MapFiles, OldSurfacesAreConverted)
{
    // Two blank pages, so that lightmap id 7 names a page the map has.
    std::string v = "OCTA" + le32(25) + le32(196) + le32(1024) + le32(0) + le32(0) + le32(2) + std::string(168, '\0');
    v += std::string("\x03" "fps\0", 5) + std::string(4, '\0') + std::string(2, '\0');
    v += std::string("\x02\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x41", 14);
    std::string rec = std::string("\x00\x00\xff\x00\xff\xff\x00\xff\x08\x08", 10) + std::string("\x0a\x00\x14\x00\x07\x00", 6);
    v += rec;
    for(int k = 0; k < 4; k++) v += std::string("\xff\x80\x80", 3);
    for(int i = 1; i < 8; i++) v += std::string("\x01\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x00", 14);
    for(int page = 0; page < 2; page++) v += std::string(1 + 512 * 512 * 3, '\0');
    writegz("packages/base/old25.ogz", v);
    ASSERT_TRUE(readmapfile("old25"));
    const diza &c = worldroot[0];
    ASSERT_TRUE(isentirelysolid(c));
    ASSERT_TRUE(c.ext);
    const facesurf &s = c.ext->surfaces[0];
    EXPECT_EQ(s.lmid[0], 7);
    EXPECT_EQ(s.numverts, 4 | 0x20);
    const facevert *fv = c.ext->verts() + s.verts;
    EXPECT_EQ(fv[0].u, 1280);   // (0 + 10) x 128, rounded
    EXPECT_EQ(fv[1].u, 2176);   // (7 + 10) x 128
    EXPECT_EQ(fv[0].v, 2560);
    for(int j = 0; j < 4; j++)
    {
        EXPECT_NE(fv[j].norm, 0);
        EXPECT_EQ(fv[j].x, 0);   // the -x face of the diza at the origin
    }
    // Written again it keeps its surface.
    ASSERT_TRUE(writemapfile("old25again"));
    ASSERT_TRUE(readmapfile("old25again"));
    ASSERT_TRUE(worldroot[0].ext);
    EXPECT_EQ(worldroot[0].ext->surfaces[0].numverts, 4 | 0x20);

    // A record whose lightmap id and layer byte are both 0 is read but
    // holds no surface.
    std::string none = "OCTA" + le32(25) + le32(196) + le32(1024) + le32(0) + le32(0) + le32(0) + std::string(168, '\0');
    none += std::string("\x03" "fps\0", 5) + std::string(4, '\0') + std::string(2, '\0');
    none += std::string("\x02\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01", 14) + rec.substr(0, 14) + std::string(2, '\0');
    none += std::string("\x02\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x00", 14);
    for(int i = 2; i < 8; i++) none += std::string("\x01\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x00", 14);
    writegz("packages/base/old25none.ogz", none);
    clearconsole();
    ASSERT_TRUE(readmapfile("old25none"));
    EXPECT_FALSE(sawline("garbage in map"));
    EXPECT_FALSE(worldroot[0].ext);
    EXPECT_TRUE(isentirelysolid(worldroot[1]));
    EXPECT_TRUE(isempty(worldroot[2]));
}

TEST_F(MapFiles, EntityConversions)
{
    storedent e = {};
    e.type = 7;
    fixentbyversion(e, 10);   // one step per renumbering from version 10 on
    EXPECT_EQ(e.type, 14);
    e = {};
    e.type = entmapmodel;
    e.attr1 = 10;
    fixentbyversion(e, 30);
    EXPECT_EQ(e.attr1, 195);   // turned, then snapped to 15s
    e.attr1 = 356;
    fixentbyversion(e, 31);
    EXPECT_EQ(e.attr1, 360);
}

} // namespace
