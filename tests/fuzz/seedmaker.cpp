// Makes the seeds of the fuzz harnesses that need the program's own writers:
// maps (saved by the map writer; for the content harness also decompressed
// by the program's gzip reader), files of the older grid format (laid out by
// that format's rules), packed messages, key texts, packed variant-slot
// properties, images written by the image writers and waypoint files. gencorpus.sh runs it and adds what outside tools make.
//
// seedmaker OUTPUT-FOLDER: writes OUTPUT-FOLDER/<harness>/<seed>.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzzinit.h"
#include "gl/image.h"
#include "gl/slots.h"
#include "game/mapchange.h"
#include "game/waypoints.h"
#include "shared/crypto.h"
#include "shared/packing.h"
#include "shared/stream.h"
#include "world/world.h"
#include "world/worldops.h"
#include "lighting/lightmaps.h"
#include "lighting/pvs.h"
#include "edit/blendmap.h"
#include "edit/copybuffers.h"
#include "edit/cubeblock.h"

namespace
{
    std::string out;

    void put(const std::string &harness, const std::string &name, const void *data, size_t size)
    {
        std::string dir = out + "/" + harness;
        mkdir(dir.c_str(), 0755);
        std::ofstream f(dir + "/" + name, std::ios::binary | std::ios::trunc);
        f.write(static_cast<const char *>(data), std::streamsize(size));
        if(!f) { fprintf(stderr, "seedmaker: cannot write %s/%s\n", dir.c_str(), name.c_str()); exit(1); }
    }
    void put(const std::string &harness, const std::string &name, const std::string &bytes) { put(harness, name, bytes.data(), bytes.size()); }

    std::string readall(stream *s)
    {
        std::string bytes;
        char buf[4096];
        for(size_t n; s && (n = s->read(buf, sizeof(buf))) > 0;) bytes.append(buf, n);
        delete s;
        return bytes;
    }

    worldent *addent(int type, const vec3f &o, int a1, int a2)
    {
        worldent *e = new worldent();
        e->type = uchar(type);
        e->o = o;
        e->attr1 = short(a1);
        e->attr2 = short(a2);
        worldents.add(e);
        return e;
    }

    // Splits the octet's first children down to `to`, giving each level other
    // textures and materials, and cuts one corner of every leaf made.
    void carve(diza *octet, int size, int to, int depth)
    {
        for(int i = 0; i < 8; i += 3)
        {
            diza &c = octet[i];
            c.texture[i % 6] = ushort(2 + depth);
            if(size > to && splitcube(c)) carve(c.children, size / 2, to, depth + 1);
            else if(i == 3) c.edges[0] = 0x48;
            else if(i == 6) c.material = matwater;
        }
    }

    void makemaps()
    {
        struct { const char *name; int scale, to, ents; } maps[] = { { "empty", 6, 64, 0 }, { "carved", 6, 16, 3 }, { "deep", 10, 64, 6 } };
        for(const auto &m : maps)
        {
            createemptymap(m.scale, true, nullptr, false);
            carve(worldroot, mapsize / 2, m.to, 0);
            static const int types[] = { entlight, entplayerstart, entmapmodel, entparticles, entsound, entspotlight };
            for(int i = 0; i < m.ents; i++) addent(types[i % 6], vec3f(8 + 4 * i, 8 + 2 * i, 16), 64 + i, i);
            std::string mname = std::string("seed_") + m.name;
            if(!writemapfile(mname.c_str())) { fprintf(stderr, "seedmaker: map %s not written\n", m.name); exit(1); }
            std::string ogz = "packages/base/" + mname + ".ogz";
            put("mapfileraw", std::string(m.name) + ".ogz", readall(opendiskfile(ogz.c_str(), "rb")));
            put("mapfile", m.name, readall(opengzstream(ogz.c_str(), "rb")));
        }
        createemptymap(6, true, nullptr, false);
    }

    // Little-endian pieces of the blocks below.
    void putint(std::string &b, int v) { for(int k = 0; k < 4; k++) b += char((uint(v) >> (8 * k)) & 0xff); }
    void putshort(std::string &b, int v) { b += char(v & 0xff); b += char((v >> 8) & 0xff); }

    // Hands the bytes to a block reader as a file would.
    bool readblock(const std::string &bytes, bool (*reader)(stream *))
    {
        fuzz::writehomefile("block.bin", bytes.data(), bytes.size());
        stream *f = opendiskfile("block.bin", "rb");
        bool ok = f && reader(f);
        delete f;
        return ok;
    }

    // Maps that carry the blocks after the octree: a full lightmap page, the
    // PVS (with and without water planes) and the blend map (a branch with
    // solid and image tiles). The PVS and blend readers keep what they read,
    // and the writer saves it back, so the seeds go through both.
    void makeblockmaps()
    {
        // A branch at the root, then one of each leaf and a nested branch.
        std::string blend;
        blend += char(0);
        blend += char(1);
        blend += char(40);
        blend += char(2);
        for(int i = 0; i < 4096; i++) blend += char(i * 7);
        blend += char(0);
        for(int i = 0; i < 4; i++) { blend += char(1); blend += char(i * 60); }
        blend += char(1);
        blend += char(255);

        // Two view cells of one record each (with water, the second has a
        // water byte first), then the tree: a branch whose first child is
        // a branch of leaves.
        auto pvs = [](bool water) {
            std::string b;
            putint(b, (water ? 19 : 18) | (water ? int(0x80000000u) : 0));
            if(water)
            {
                putint(b, 2);
                putint(b, 100);
                putint(b, 260);
            }
            putshort(b, 9);
            putshort(b, water ? 10 : 9);
            b += std::string("\xff\0\0\0\0\0\0\0\0", 9);
            if(water) b += char(1);
            b += std::string("\xff\xff\0\0\0\0\0\0\x0f", 9);
            b += char(0xFE);
            b += char(0xFF);
            for(int i = 0; i < 8; i++) putint(b, i % 3 - 1);
            for(int i = 1; i < 8; i++) putint(b, i & 1);
            return b;
        };

        struct { const char *name; bool page, withpvs, water, withblend; } maps[] = {
            { "lightpage", true, false, false, false },
            { "pvs", false, true, false, false },
            { "pvswater", false, true, true, false },
            { "blendmap", false, false, false, true },
            { "allblocks", true, true, true, true },
        };
        for(const auto &m : maps)
        {
            createemptymap(10, true, nullptr, false);
            carve(worldroot, mapsize / 2, 128, 0);
            addent(entlight, vec3f(64, 64, 64), 128, 0);
            if(m.page)
            {
                lightmap lm;
                lm.type = 0;
                lm.bpp = 3;
                size_t bytes = size_t(lightmapsize) * lightmapsize * 3;
                lm.data = static_cast<uchar *>(malloc(bytes));
                for(size_t i = 0; i < bytes; i++) lm.data[i] = uchar(i / 3 % lightmapsize);
                lightmaps.add(lm);
            }
            if(m.withpvs && !readblock(pvs(m.water), [](stream *f) { return loadpvs(f, 2); }))
            {
                fprintf(stderr, "seedmaker: the PVS of %s was refused\n", m.name);
                exit(1);
            }
            if(m.withblend && !readblock(blend, loadblendmap))
            {
                fprintf(stderr, "seedmaker: the blend map of %s was refused\n", m.name);
                exit(1);
            }
            std::string mname = std::string("seed_") + m.name;
            if(!writemapfile(mname.c_str())) { fprintf(stderr, "seedmaker: map %s not written\n", m.name); exit(1); }
            std::string ogz = "packages/base/" + mname + ".ogz";
            put("mapfileraw", std::string(m.name) + ".ogz", readall(opendiskfile(ogz.c_str(), "rb")));
            // A full page is larger than the content harness's inputs.
            if(!m.page) put("mapfile", m.name, readall(opengzstream(ogz.c_str(), "rb")));
            clearmapstate();
        }
        createemptymap(6, true, nullptr, false);
    }

    // Files of the older grid format, by the format's rules.
    struct vornfile
    {
        std::string bytes;
        void i32(int v) { for(int k = 0; k < 4; k++) bytes += char((uint(v) >> (8 * k)) & 0xff); }
        void i16(int v) { bytes += char(v & 0xff); bytes += char((v >> 8) & 0xff); }
        void u8(int v) { bytes += char(v); }
        void header(int version, int factor, int ents)
        {
            bytes += "VORN";
            i32(version);
            i32(916);
            i32(factor);
            i32(ents);
            bytes += std::string(128 + 3 * 256, '\0');
            if(version >= 4) bytes += std::string(64, '\0');
        }
    };

    void makevorn()
    {
        for(int ents : { 0, 2 })
        {
            vornfile v;
            v.header(5, 4, ents);
            if(ents)
            {
                v.i16(8); v.i16(8); v.i16(2); v.i16(90); v.u8(2); v.u8(0); v.u8(0); v.u8(0);
                v.i16(4); v.i16(5); v.i16(6); v.i16(7); v.u8(1); v.u8(0); v.u8(0); v.u8(0);
            }
            for(int y = 0; y < 16; y++)
                for(int x = 0; x < 16; x++)
                {
                    bool inside = x >= 1 && x <= 14 && y >= 1 && y <= 14;
                    // solid, corner, heightfield floor, open with a delta
                    if(!inside) { v.u8(0); v.u8(1); v.u8(0); }
                    else
                    {
                        int type = x == 1 && y == 1 ? 1 : x == 5 && y == 5 ? 2 : 4;
                        v.u8(type); v.u8(type == 2 ? 2 : 0); v.u8(16); v.u8(2); v.u8(3); v.u8(4);
                        v.u8(x == 6 && y == 6 ? 4 : 0); v.u8(5); v.u8(0);
                    }
                }
            put("importvorn", "room" + std::to_string(ents), v.bytes);
        }
    }

    void makemessages()
    {
        growarray<uchar> m;
        for(int v : { 0, 1, -1, 127, -126, 128, -127, 30000, -32768, 70000, 1 << 30, -(1 << 30) }) appendpackedint(m, v);
        put("packing", "ints", m.buf, size_t(m.length));
        m.shrink(0);
        m.add(1);
        for(uint v : { 0u, 127u, 128u, 16383u, 16384u, (1u << 21) - 1, 1u << 21, (1u << 28) - 1 }) appendpackeduint(m, v);
        put("packing", "uints", m.buf, size_t(m.length));
        m.shrink(0);
        m.add(3);
        appendpackedstring(m, "hello world");
        appendpackedfloat(m, 1.5f);
        appendpackedint(m, -5);
        appendpackedstring(m, "");
        put("packing", "mixed", m.buf, size_t(m.length));
        int n = 0;
        for(const char *mask : { "10.0.0.1", "192.168.1.0/24", "10.0.*", "255.255.255.255/32", "1.2.3.4/0" })
            put("packing", "mask" + std::to_string(n++), mask, strlen(mask));
    }

    // Variant-slot properties as edit messages pack them: every property
    // (a shader parameter among them), a few, none.
    void makevslots()
    {
        vslot all;
        all.changed = vslotall & ~vslotlayer;
        all.params.add(slotparam{ "specscale", -1, { 0.5f, 1, 2, 0 } });
        all.scale = 2;
        all.rotation = 5;
        all.offset[0] = 16;
        all.offset[1] = 300;
        all.scroll[0] = 0.25f;
        all.scroll[1] = -0.5f;
        all.alphafront = 0.75f;
        all.alphaback = 0.25f;
        all.colorscale = vec3f(1, 0.5f, 0);
        vslot few;
        few.changed = vslotscale | vslotrotation;
        few.scale = 0.5f;
        few.rotation = 2;
        vslot none;
        struct { const char *name; const vslot &v; } seeds[] = { { "all", all }, { "few", few }, { "none", none } };
        for(const auto &seed : seeds)
        {
            growarray<uchar> buf;
            packvslot(buf, seed.v);
            put("vslotpack", seed.name, buf.buf, size_t(buf.length));
        }
    }

    // The clipboard harness's forms (fuzz_clipboard.cpp): a mode byte, then
    // an image, or an announced length and the image compressed.
    void putclipboard(int mode, const std::string &name, const growarray<uchar> &image)
    {
        std::string bytes(1, char(mode));
        bytes.append(reinterpret_cast<const char *>(image.buf), size_t(image.length));
        put("clipboard", name, bytes);
        growarray<uchar> packed;
        if(!compressedit(image.buf, image.length, packed)) { fprintf(stderr, "seedmaker: cannot compress %s\n", name.c_str()); exit(1); }
        bytes.assign(1, char(mode | 2));
        for(int k = 0; k < 4; k++) bytes += char(image.length >> (8 * k) & 0xFF);
        bytes.append(reinterpret_cast<const char *>(packed.buf), size_t(packed.length));
        put("clipboard", name + "-sent", bytes);
    }
    // A block as a clipboard and as an undo step (grid map at the block's grid).
    void putclipboards(const cubeblock &b, const std::string &name)
    {
        growarray<uchar> clip, undo;
        packcubeblock(b, clip);
        packblockvslots(b, clip);
        putclipboard(0, "clip-" + name, clip);
        undo.addushort(0);
        packcubeblock(b, undo);
        int level = 0;
        while((1 << level) < b.grid) level++;
        for(long long i = 0; i < b.count(); i++) undo.add(uchar(level));
        packblockvslots(b, undo);
        putclipboard(1, "undo-" + name, undo);
    }
    // An entity undo step of two records.
    void putentityundo()
    {
        growarray<uchar> undo;
        undo.addushort(2);
        for(int i = 0; i < 2; i++)
        {
            storedent e = {};
            e.o = vec3f(16.0f * (i + 1), 16, 16);
            e.type = uchar(i + 1);
            e.attr1 = 64;
            undo.addushort(ushort(i * 3));
            undo.putbytes(reinterpret_cast<const uchar *>(&e), int(sizeof(e)));
        }
        putclipboard(1, "undo-ents", undo);
    }

    // Diza blocks as clipboards and undo steps pack them: one leaf, a
    // carved subtree of mixed textures, materials and shapes, and a block of
    // several rows across it.
    void makecubeblocks()
    {
        diza *savedroot = worldroot;
        int savedsize = mapsize, savedscale = mapscale;
        mapscale = 10;
        mapsize = 1024;
        worldroot = newcubeoctet(facessolid, matair);
        carve(worldroot, 512, 64, 0);
        struct { const char *name; ivec3 origin, size; int grid, orient; } seeds[] = {
            { "oneleaf", { 512, 0, 0 }, { 1, 1, 1 }, 512, 0 },
            { "carved", { 0, 0, 0 }, { 1, 1, 1 }, 512, 5 },
            { "rows", { 0, 0, 0 }, { 2, 2, 1 }, 256, 2 },
        };
        for(const auto &seed : seeds)
        {
            blockheader h;
            h.origin = seed.origin;
            h.size = seed.size;
            h.grid = seed.grid;
            h.orient = seed.orient;
            // The cubes as they are, unsplit.
            cubeblock *b = cubeblock::create(h, -h.grid);
            growarray<uchar> buf;
            if(!b || !packcubeblock(*b, buf)) { fprintf(stderr, "seedmaker: cannot pack block %s\n", seed.name); exit(1); }
            put("cubeblock", seed.name, buf.buf, size_t(buf.length));
            putclipboards(*b, seed.name);
            freecubeblock(b);
        }
        putentityundo();
        freecubeoctet(worldroot);
        worldroot = savedroot;
        mapsize = savedsize;
        mapscale = savedscale;
    }

    void makekeys()
    {
        int n = 0;
        for(const char *secret : { "correct horse", "a", "glimmerhavn" })
        {
            growarray<char> priv, pub, challenge;
            makekeypair(secret, priv, pub);
            ecpoint *key = pubkeyfromtext(pub.buf);
            bignum *answer = makechallenge(*key, challenge);
            growarray<char> reply;
            solvechallenge(priv.buf, challenge.buf, reply);
            std::string seed = std::string(pub.buf) + "\n" + priv.buf + "\n" + reply.buf;
            put("authkey", "pair" + std::to_string(n), seed);
            put("authkey", "challenge" + std::to_string(n++), std::string(challenge.buf) + "\n" + priv.buf + "\n0");
            releaseanswer(answer);
            releasepubkey(key);
        }
    }

    void makeimages()
    {
        imagebuffer image;
        for(int bpp : { 1, 3, 4 })
        {
            image.init(7, 5, bpp);
            for(size_t i = 0; i < image.datasize(); i++) image.data[i] = uchar(i * 37 + bpp);
            struct { const char *ext; int format; } formats[] = { { "tga", imagetga }, { "png", imagepng }, { "bmp", imagebmp } };
            for(const auto &f : formats)
            {
                // The harness takes the extension from the first byte: dds 0, tga 1, png 2, jpg 3, bmp 4.
                uchar pick = uchar(f.format == imagetga ? 1 : f.format == imagepng ? 2 : 4);
                std::string file = std::string("seed.") + f.ext;
                if(!saveimage(file.c_str(), f.format, image)) continue;   // not every writer takes grey
                std::string bytes = std::string(1, char(pick)) + readall(opendiskfile(file.c_str(), "rb"));
                put("image", std::string(f.ext) + std::to_string(bpp), bytes);
            }
        }
    }
}

namespace
{
    // Waypoint files saved by the program: a small linked graph, a waypoint
    // with six links, and waypoint 0 alone.
    void makewaypoints()
    {
        copybounded(game::curmapname, "seed");
        const char *names[] = {"graph", "sixlinks", "empty"};
        for(int kind = 0; kind < 3; kind++)
        {
            game::resetwaypoints(false);
            game::addwaypoint(vec3f(0, 0, 0));
            int count = kind == 0 ? 12 : kind == 1 ? 8 : 0;
            for(int i = 1; i <= count; i++) game::addwaypoint(vec3f(40.0f * i, 30.0f + 7 * i, 70));
            for(int i = 1; i <= count; i++)
            {
                int links = kind == 1 && i == 1 ? 6 : 2;
                for(int k = 1; k <= links; k++) game::linkwaypoint(game::waypointlist[i], 1 + (i + k - 1) % count);
            }
            game::writewaypointfile(true, nullptr);
            put("waypoints", names[kind], readall(opengzstream("packages/base/seed.wpt", "rb")));
        }
        game::resetwaypoints(true);
    }
}

int main(int argc, char **argv)
{
    if(argc != 2) { fprintf(stderr, "usage: seedmaker OUTPUT-FOLDER\n"); return 2; }
    char *abs = realpath(argv[1], nullptr);
    if(!abs) { fprintf(stderr, "seedmaker: no folder %s\n", argv[1]); return 1; }
    out = abs;
    free(abs);
    fuzz::start(fuzz::withworld);
    makemaps();
    makeblockmaps();
    makevorn();
    makemessages();
    makekeys();
    makevslots();
    makecubeblocks();
    makeimages();
    makewaypoints();
    return 0;
}
