#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "edit/editmode_pending.h"
#include "gl/vslots_pending.h"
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
void randomtree(diza *octet, int size, std::mt19937 &rng)
{
    for(int i = 0; i < 8; i++)
    {
        diza &c = octet[i];
        if(size > 16 && rng() % 3 == 0)
        {
            c.children = newcubeoctet(facesempty, matair);
            randomtree(c.children, size / 2, rng);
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
        // Surfaces: face 0 merged with a stored rectangle, face 3 plain
        // with lightmap coordinates on two layers, face 5 one normal.
        c.merged = 1;
        growcubeextra(c, 20);
        memset(c.ext->surfaces, 0, sizeof(c.ext->surfaces));
        facevert *v = c.ext->verts();
        memset(v, 0, 20 * sizeof(facevert));
        facesurf &s0 = c.ext->surfaces[0];
        s0 = {{3, 0}, 0, 4 | 0x20};
        int cax = 2, rax = 1;
        int c0 = int(rng() % 100), c2 = c0 + 8, r0 = int(rng() % 100), r2 = r0 + 16;
        const int rect[4][2] = {{c0, r0}, {c0, r2}, {c2, r2}, {c2, r0}};
        for(int j = 0; j < 4; j++)
        {
            (&v[j].x)[cax] = ushort(rect[j][0]);
            (&v[j].x)[rax] = ushort(rect[j][1]);
            v[j].u = ushort(rng() % 1000);
            v[j].v = ushort(rng() % 1000);
        }
        facesurf &s3 = c.ext->surfaces[3];
        s3 = {{4, 7}, 4, 4 | 0x80 | 0x60};
        for(int j = 4; j < 12; j++)
        {
            v[j].u = ushort(1 + rng() % 500);
            v[j].v = ushort(1 + rng() % 500);
        }
        facesurf &s5 = c.ext->surfaces[5];
        s5 = {{9, 0}, 12, 3 | 0x20};
        for(int j = 12; j < 15; j++) v[j].norm = 77;
    }
}

void expectsametree(const diza *a, const diza *b, int size, bool surfaces)
{
    for(int i = 0; i < 8; i++)
    {
        const diza &x = a[i], &y = b[i];
        ASSERT_EQ(!x.children, !y.children);
        if(x.children)
        {
            expectsametree(x.children, y.children, size / 2, surfaces);
            continue;
        }
        ASSERT_EQ(memcmp(x.edges, y.edges, 12), 0);
        ASSERT_EQ(memcmp(x.texture, y.texture, sizeof(x.texture)), 0);
        ASSERT_EQ(x.material, y.material);
        if(!surfaces) continue;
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
            for(int j = 0; j < count; j++)
            {
                const facevert &p = x.ext->verts()[s.verts + j], &q = y.ext->verts()[t.verts + j];
                ASSERT_EQ(memcmp(&p, &q, sizeof(p)), 0) << "face " << n << " vertex " << j;
            }
        }
    }
}

TEST_F(MapFiles, RandomOctreesRoundTrip)
{
    std::mt19937 rng(21);
    for(int round = 0; round < 4; round++)
    {
        makeworld(10, facesempty);
        randomtree(worldroot, 512, rng);
        ASSERT_TRUE(writemapfile("rt"));
        diza *original = worldroot;
        worldroot = newcubeoctet();
        ASSERT_TRUE(readmapfile("rt"));
        // Shapes, textures and materials come back as they were.
        expectsametree(original, worldroot, 512, false);
        freecubeoctet(original);
        // A second pass gives back exactly the first one's surfaces.
        ASSERT_TRUE(writemapfile("rt2"));
        diza *first = worldroot;
        worldroot = newcubeoctet();
        ASSERT_TRUE(readmapfile("rt2"));
        expectsametree(first, worldroot, 512, true);
        freecubeoctet(first);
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
    vslots[3]->changed = vslotscale | vslotshparam;
    vslots[3]->scale = 2.5f;
    vslotparam &p = vslots[3]->params.add();
    p.name = internparamname("glowcolor");
    p.loc = -1;
    for(int k = 0; k < 4; k++) p.val[k] = float(k);
    vslots[1]->next = vslots[3];
    recenttextures.add(7);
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
    EXPECT_EQ(vslots[3]->scale, 2.5f);
    ASSERT_EQ(vslots[3]->params.length, 1);
    EXPECT_STREQ(vslots[3]->params[0].name, "glowcolor");
    EXPECT_EQ(vslots[3]->params[0].val[3], 3.0f);
    EXPECT_EQ(vslots[1]->next, vslots[3]);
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

// Hostile files: each read ends with a message or a partial world, never a
// crash, a hang or unbounded memory.
TEST_F(MapFiles, HostileFilesFailCleanly)
{
    runscript("newmap 10");
    addent(entlight, vec3f(10, 20, 30));
    makeworld(10, facesempty);
    std::mt19937 rng(4);
    randomtree(worldroot, 512, rng);
    ASSERT_TRUE(writemapfile("good"));
    std::string file = path("packages/base/good.ogz");
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 100u);
    std::string badfile = path("packages/base/cut.ogz");
    for(size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 64)
    {
        writebytes(badfile, bytes.substr(0, cut));
        readmapfile("cut");
    }
    std::string raw = commandoutput("gzip -dc '" + file + "'");
    ASSERT_GT(raw.size(), 100u);
    for(size_t cut = 28; cut < raw.size(); cut += 1 + cut / 32)
    {
        writegz("packages/base/cut.ogz", raw.substr(0, cut));
        readmapfile("cut");
    }
    for(int k = 0; k < 20; k++)
    {
        std::string noise(2000, '\0');
        for(char &ch : noise) ch = char(rng());
        writebytes(badfile, noise);
        EXPECT_FALSE(readmapfile("cut"));
        writegz("packages/base/cut.ogz", header(33, 1024, 0, 0, 0, 0, 0, 0) + noise);
        readmapfile("cut");
    }
    // Zeros: every node has children until size 1 refuses it.
    writegz("packages/base/cut.ogz", header(33, 65536, 0, 0, 0, 0, 0, 0) + std::string(1 << 20, '\0'));
    EXPECT_TRUE(readmapfile("cut"));
    EXPECT_TRUE(sawline("garbage in map"));
    // Huge counts stop at the end of the data.
    const std::string huge[] = {
        header(33, 1024, 0x7fffffff, 0, 0, 0, 0, 0),
        header(33, 1024, 0, 0, 1000000, 0, 0, 0),
        header(33, 1024, 0, 0x7fffffff, 0, 0, 0, 0),
        header(33, 1024, 0, 0, 0, 0, 0x7fffffff, 0),
        header(33, 1024, 0, 0, 0, 0, 0, 0x7fffffff),
        header(33, 1024, 0, 0, 0, 1, 0, 0),
    };
    for(const std::string &h : huge)
    {
        writegz("packages/base/cut.ogz", h + raw.substr(40));
        readmapfile("cut");
    }
    // A default run longer than the slots left.
    std::string run = header(33, 1024, 0, 0, 0, 0, 0, 2) + std::string("\x03" "fps", 4) + std::string(6, '\0');
    run += std::string("\xfb\xff\xff\xff", 4);
    writegz("packages/base/cut.ogz", run);
    readmapfile("cut");
    EXPECT_TRUE(sawline("garbage in map"));
    EXPECT_LE(vslots.length, 2);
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

TEST_F(MapFiles, SavingFailuresKeepTheOldMap)
{
    runscript("newmap 10");
    ASSERT_TRUE(writemapfile("keep"));
    std::string file = path("packages/base/keep.ogz");
    std::string before = commandoutput("cat '" + file + "' | md5sum");
    // A folder in the temporary file's place makes the write fail.
    ASSERT_EQ(system(("mkdir -p '" + file + ".tmp/x'").c_str()), 0);
    savebak = 0;
    EXPECT_FALSE(writemapfile("keep"));
    EXPECT_TRUE(sawline("could not write map to packages/base/keep.ogz"));
    EXPECT_EQ(commandoutput("cat '" + file + "' | md5sum"), before);
    system(("rm -rf '" + file + ".tmp'").c_str());
    savebak = 1;
    ASSERT_TRUE(writemapfile("keep"));
    EXPECT_EQ(access(path("packages/base/keep.BAK").c_str(), R_OK), 0);
    savebak = 2;
}

std::string le32(int v)
{
    std::string s;
    for(int k = 0; k < 4; k++) s += char((uint(v) >> (8 * k)) & 0xff);
    return s;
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
    std::string v32 = "OCTA" + le32(32) + le32(40) + le32(1000) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
    v32 += std::string("\x03" "fps\0", 5) + std::string(4, '\0') + std::string(2, '\0');
    v32 += std::string("\x41\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x21", 14);
    for(int i = 1; i < 8; i++) v32 += std::string("\x01\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00", 13);
    writegz("packages/base/old32.ogz", v32);
    ASSERT_TRUE(readmapfile("old32"));
    EXPECT_EQ(mapsize, 1024);   // 1000 rounds up
    EXPECT_EQ(worldroot[0].material, 0x104);
}

// Version 25: a solid leaf whose -x face has an old surface record with
// normals, converted into a surface with four vertices.
TEST_F(MapFiles, OldSurfacesAreConverted)
{
    std::string v = "OCTA" + le32(25) + le32(196) + le32(1024) + le32(0) + le32(0) + le32(0) + std::string(168, '\0');
    v += std::string("\x03" "fps\0", 5) + std::string(4, '\0') + std::string(2, '\0');
    v += std::string("\x02\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x41", 14);
    std::string rec = std::string("\x00\x00\xff\x00\xff\xff\x00\xff\x08\x08", 10) + std::string("\x0a\x00\x14\x00\x07\x00", 6);
    v += rec;
    for(int k = 0; k < 4; k++) v += std::string("\xff\x80\x80", 3);
    for(int i = 1; i < 8; i++) v += std::string("\x01\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x00", 14);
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
