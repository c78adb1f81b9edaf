// Copy and paste on a scratch world, the variant tables of blocks, and the
// packed undo and clipboard images as another client receives them: what
// they put back, and hostile images refused without a change.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include <zlib.h>

#include "edit/copybuffers.h"
#include "edit/cubeblock.h"
#include "edit/editmode.h"
#include "edit/entedit.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "gl/slots.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shared/runtime.h"
#include "ui/console.h"
#include "world/testworld.h"
#include "worldsnapshot.h"

namespace
{
    void mapcfg(const char *text)
    {
        int old = identflags;
        identflags |= identoverridden;
        runscript(text);
        identflags = old;
    }

    class CopyBuffers : public TestWorld
    {
    protected:
        copybufferholder *remote = nullptr;

        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            clearslots();
            mapcfg("texture 0 sky.png; texture 0 a.png; texture 0 b.png; texture 0 c.png");
            editmode = true;
            editinview = 0;
            undomegs = 5;
            trimundos(0);
            cancelsel();
            cursorface = 5;
            totalmillis = 1000;
            freecubeblock(localcopybuffer.copy);
            localcopybuffer.copy = nullptr;
            // The lower half of the world is solid.
            makeworld(10, facesempty);
            for(int i = 0; i < 4; i++) solidfaces(worldroot[i]);
        }
        void TearDown() override
        {
            editmode = false;
            editinview = 1;
            undomegs = 5;
            trimundos(0);
            cancelsel();
            freecopybuffer(remote);
            freecubeblock(localcopybuffer.copy);
            localcopybuffer.copy = nullptr;
            clearslots();
            TestWorld::TearDown();
        }

        static std::vector<uchar> snapshot() { return worldsnapshot(); }
        static editsel selection(const ivec3 &o, const ivec3 &size, int grid)
        {
            editsel s;
            s.origin = o;
            s.size = size;
            s.grid = grid;
            s.orient = 5;
            s.facexsize = 2 * size.x;
            s.faceysize = 2 * size.y;
            return s;
        }
        static diza &cell(const ivec3 &at, int size) { return lookupcube(at, size); }
        static const diza &leafat(const ivec3 &at, int &size)
        {
            ivec3 o;
            return findcubeat(at, 0, o, size);
        }
        // A variant of slot 2 with a scale: it must travel in the table.
        static vslot *scaledvariant(float scale)
        {
            vslot change;
            change.changed = vslotscale;
            change.scale = scale;
            return editvslot(*slots[2]->variants, change);
        }
        static growarray<uchar> compress(const std::vector<uchar> &image)
        {
            growarray<uchar> out;
            EXPECT_TRUE(compressedit(image.data(), int(image.size()), out));
            return out;
        }
    };
}

// Copy a 2 x 3 x 1 region at grid 8 (one cell of it air) and paste it at
// grid 16 over solid ground: the selection's grid wins, the selection takes
// the block's size, the textures and shapes come along, the air cell leaves
// the ground, and undo puts the world back.
TEST_F(CopyBuffers, pasteputsthecopiedcubesattheselectionsgridandundotakesthemback)
{
    editsel from = selection(ivec3(64, 64, 504), ivec3(2, 3, 1), 8);
    for(int x = 0; x < 2; x++)
        for(int y = 0; y < 3; y++)
        {
            diza &c = cell(ivec3(64 + 8 * x, 64 + 8 * y, 504), 8);
            for(int i = 0; i < 6; i++) c.texture[i] = ushort(1 + (x + y + i) % 3);
            c.edges[0] = uchar(0x80 + x + 2 * y);   // a shape of its own
        }
    emptyfaces(cell(ivec3(72, 80, 504), 8));
    std::vector<uchar> before = snapshot();
    cursel = from;
    runscript("copy");
    ASSERT_NE(localcopybuffer.copy, nullptr);
    EXPECT_EQ(localcopybuffer.copy->size, ivec3(2, 3, 1));
    // Copying leaves the world as it was and records nothing.
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(undolist.empty());

    int size = 0;
    cursel = selection(ivec3(256, 256, 496), ivec3(1, 1, 1), 16);
    selactive = true;
    runscript("paste");
    EXPECT_EQ(cursel.size, ivec3(2, 3, 1));
    EXPECT_EQ(cursel.grid, 16);
    for(int x = 0; x < 2; x++)
        for(int y = 0; y < 3; y++)
        {
            SCOPED_TRACE(testing::Message() << "cell " << x << " " << y);
            const diza &pasted = leafat(ivec3(256 + 16 * x, 256 + 16 * y, 496), size);
            EXPECT_EQ(size, 16);
            if(x == 1 && y == 2)
            {
                // Air copied over ground leaves the ground.
                EXPECT_EQ(pasted.faces[0], uint(facessolid));
                continue;
            }
            const diza &copied = cell(ivec3(64 + 8 * x, 64 + 8 * y, 504), 8);
            EXPECT_EQ(0, memcmp(pasted.edges, copied.edges, sizeof(copied.edges)));
            EXPECT_EQ(0, memcmp(pasted.texture, copied.texture, sizeof(copied.texture)));
        }
    EXPECT_NE(snapshot(), before);
    runscript("undo");
    EXPECT_EQ(snapshot(), before);

    // pastehilite sizes the selection to the buffer and keeps its corner.
    cursel = selection(ivec3(512, 0, 0), ivec3(5, 5, 5), 32);
    cursorface = 0;
    runscript("pastehilite");
    EXPECT_EQ(cursel.size, ivec3(2, 3, 1));
    EXPECT_EQ(cursel.origin, ivec3(512, 0, 0));
    EXPECT_EQ(cursel.orient, 0);
    EXPECT_EQ(cursel.facexsize, 6);   // y is the row axis of x faces
    EXPECT_EQ(cursel.faceysize, 2);
}

TEST_F(CopyBuffers, pasteofnothingandhilitebeforeanycopychangenothing)
{
    std::vector<uchar> before = snapshot();
    editsel s = selection(ivec3(0, 0, 0), ivec3(3, 3, 3), 8);
    cursel = s;
    runscript("pastehilite; paste");
    EXPECT_EQ(cursel.size, s.size);
    EXPECT_EQ(snapshot(), before);
    clearconsole();
    editmode = false;
    runscript("copy");
    EXPECT_EQ(localcopybuffer.copy, nullptr);
}

// A paste reaching past the world's edge drops the cells outside, which
// would otherwise land on the edge cell (positions clamp into the world).
TEST_F(CopyBuffers, apastepasttheworldsedgedropsthecellsoutside)
{
    editsel from = selection(ivec3(64, 64, 504), ivec3(2, 1, 1), 8);
    for(int x = 0; x < 2; x++)
    {
        diza &c = cell(ivec3(64 + 8 * x, 64, 504), 8);
        for(ushort &t : c.texture) t = ushort(2 + x);
    }
    cursel = from;
    runscript("copy");
    cursel = selection(ivec3(1016, 64, 504), ivec3(1, 1, 1), 8);
    runscript("paste");
    EXPECT_EQ(cell(ivec3(1016, 64, 504), 8).texture[0], 2);
}

// The variant table: plain variants give the 4 end bytes alone; a variant
// with properties on twenty faces is listed once.
TEST_F(CopyBuffers, avariantwithpropertiesislistedonceperblock)
{
    vslot *scaled = scaledvariant(2);
    ASSERT_NE(scaled, nullptr);
    editsel s = selection(ivec3(0, 0, 504), ivec3(4, 1, 1), 8);
    cubeblock *b = cubeblock::create(s, s.grid);
    ASSERT_NE(b, nullptr);
    growarray<uchar> plain, listed;
    EXPECT_TRUE(packblockvslots(*b, plain));
    EXPECT_EQ(std::vector<uchar>(plain.buf, plain.buf + plain.length), std::vector<uchar>(4, 0));
    for(int i = 0; i < 4; i++)
        for(int f = 0; f < 5; f++) b->cubes()[i].texture[f] = ushort(scaled->index);
    EXPECT_TRUE(packblockvslots(*b, listed));
    growarray<uchar> props;
    packvslot(props, *scaled);
    ASSERT_EQ(listed.length, 4 + props.length + 4);
    EXPECT_EQ(listed[0] | listed[1] << 8, scaled->index);
    EXPECT_EQ(listed[2] | listed[3] << 8, 2);
    EXPECT_EQ(0, memcmp(listed.buf + 4, props.buf, size_t(props.length)));
    freecubeblock(b);
}

// A clipboard read where the variants have other numbers: listed faces are
// renumbered to a variant of the same slot and properties, a face whose
// index the table does not list keeps it, and table entries for indices the
// faces do not use, or listed twice, make nothing.
TEST_F(CopyBuffers, areceivedclipboardrenumbersitsfacesthroughthetable)
{
    vslot *scaled = scaledvariant(4);
    ASSERT_NE(scaled, nullptr);
    int oldindex = scaled->index;
    editsel s = selection(ivec3(0, 0, 504), ivec3(2, 1, 1), 8);
    localcopybuffer.copy = cubeblock::create(s, s.grid);
    ASSERT_NE(localcopybuffer.copy, nullptr);
    diza *c = localcopybuffer.copy->cubes();
    for(int f = 0; f < 6; f++) c[0].texture[f] = ushort(oldindex);
    c[1].texture[0] = 3;
    int unpacked = 0;
    growarray<uchar> packed;
    ASSERT_TRUE(packclipboard(unpacked, packed));

    // The receiver's palette has two more variants before the one it makes.
    clearslots();
    mapcfg("texture 0 sky.png; texture 0 a.png; texture 0 b.png; texture 0 c.png");
    scaledvariant(3);
    scaledvariant(5);
    ASSERT_TRUE(unpackclipboard(remote, packed.buf, packed.length, unpacked));
    ASSERT_NE(remote, nullptr);
    ASSERT_NE(remote->copy, nullptr);
    const diza *got = remote->copy->cubes();
    int now = got[0].texture[0];
    ASSERT_TRUE(vslots.inrange(now));
    EXPECT_NE(now, oldindex);
    EXPECT_EQ(vslots[now]->slot, slots[2]);
    EXPECT_EQ(vslots[now]->scale, 4);
    for(int f = 1; f < 6; f++) EXPECT_EQ(got[0].texture[f], now);
    EXPECT_EQ(got[1].texture[0], 3);

    // A table naming unused indices and one used index twice.
    growarray<uchar> image;
    editsel one = selection(ivec3(0, 0, 504), ivec3(1, 1, 1), 8);
    cubeblock *b = cubeblock::create(one, one.grid);
    for(int f = 0; f < 6; f++) b->cubes()[0].texture[f] = 40;
    ASSERT_TRUE(packcubeblock(*b, image));
    growarray<uchar> props;
    vslot change;
    change.changed = vslotscale;
    change.scale = 7;
    packvslot(props, change);
    for(int old : {41, 42, 40, 40})
    {
        image.addushort(ushort(old));
        image.addushort(1);
        image.putbytes(props.buf, props.length);
    }
    image.addushort(0);
    image.addushort(0);
    int made = vslots.length;
    growarray<uchar> z = compress(std::vector<uchar>(image.buf, image.buf + image.length));
    ASSERT_TRUE(unpackclipboard(remote, z.buf, z.length, image.length));
    EXPECT_EQ(vslots.length, made + 1);
    EXPECT_EQ(remote->copy->cubes()[0].texture[0], vslots.length - 1);
    freecubeblock(b);
}

// Undo and redo steps packed on one client and applied on another that
// holds the edited world give the world the first client has.
TEST_F(CopyBuffers, apackedundoorredoappliedelsewheregivesthesameworld)
{
    subdivideworld(64);
    vslot *scaled = scaledvariant(2);
    cell(ivec3(512, 512, 504), 8).texture[4] = ushort(scaled->index);
    forceundostep();
    std::vector<uchar> before = snapshot();
    cursel = selection(ivec3(504, 504, 496), ivec3(3, 3, 2), 8);
    runscript("delcube");
    std::vector<uchar> deleted = snapshot();
    int unpacked = 0, none = 0;
    growarray<uchar> undo, redo;
    ASSERT_TRUE(packlastundo(11, unpacked, undo));
    EXPECT_FALSE(packlastundo(12, none, redo));
    // The other client's world is the deleted one.
    ASSERT_TRUE(applypackedundo(undo.buf, undo.length, unpacked));
    EXPECT_EQ(snapshot(), before);
    // The whole 64-unit leaf came back, not split pieces.
    int size = 0;
    leafat(ivec3(520, 500, 500), size);
    EXPECT_EQ(size, 64);

    // Locally: undo, then the redo step goes over the wire.
    trimundos(0);
    forceundostep();
    totalmillis += 20;
    cursel = selection(ivec3(504, 504, 496), ivec3(3, 3, 2), 8);
    runscript("delcube; undo");
    ASSERT_TRUE(packlastundo(12, unpacked, redo));
    ASSERT_TRUE(applypackedundo(redo.buf, redo.length, unpacked));
    EXPECT_EQ(snapshot(), deleted);
}

// Entity records: three need 78 bytes after the kind; 77 change nothing.
TEST_F(CopyBuffers, anentityundowithshortrecordsisignored)
{
    for(int have : {77, 78})
    {
        SCOPED_TRACE(have);
        clearents();
        std::vector<uchar> image = {3, 0};
        for(int i = 0; i < 3; i++)
        {
            storedent e = {};
            e.o = vec3f(16.0f * (i + 1), 8, 8);
            e.type = 1;
            e.attr1 = short(100 + i);
            image.push_back(uchar(i * 2));
            image.push_back(0);
            const uchar *p = reinterpret_cast<const uchar *>(&e);
            image.insert(image.end(), p, p + sizeof(e));
        }
        image.resize(size_t(2 + have));
        growarray<uchar> z = compress(image);
        bool applied = applypackedundo(z.buf, z.length, int(image.size()));
        EXPECT_EQ(applied, have == 78);
        if(!applied)
        {
            EXPECT_EQ(worldents.length, 0);
            continue;
        }
        ASSERT_EQ(worldents.length, 5);
        EXPECT_EQ(worldents[4]->attr1, 102);
        EXPECT_EQ(worldents[2]->o, vec3f(32, 8, 8));
        EXPECT_EQ(worldents[1]->type, 0);
    }
}

// Hostile undo images: each is refused and the world stays as it was.
TEST_F(CopyBuffers, hostilepackedundoisrefusedwithoutachange)
{
    editsel s = selection(ivec3(64, 64, 504), ivec3(2, 2, 1), 8);
    cubeblock *b = cubeblock::create(s, s.grid);
    ASSERT_NE(b, nullptr);
    std::vector<uchar> before = snapshot();
    // An image: kind 0, a block with the header changed, grid map, table.
    auto image = [&](const ivec3 &origin, int grid, int gridvalue, int mapbytes, bool table) {
        blockheader saved = *b;
        b->origin = origin;
        b->grid = grid;
        growarray<uchar> out;
        out.addushort(0);
        packcubeblock(*b, out);
        for(int i = 0; i < mapbytes; i++) out.add(uchar(gridvalue));
        if(table)
        {
            out.addushort(0);
            out.addushort(0);
        }
        static_cast<blockheader &>(*b) = saved;
        return std::vector<uchar>(out.buf, out.buf + out.length);
    };
    struct
    {
        const char *what;
        std::vector<uchar> bytes;
        bool applies;
    } cases[] = {
        {"a good image", image(ivec3(64, 64, 504), 8, 3, 4, true), true},
        {"origin outside the world", image(ivec3(2048, 64, 504), 8, 3, 4, true), false},
        {"block reaching past the edge", image(ivec3(1016, 64, 504), 8, 3, 4, true), false},
        {"negative origin", image(ivec3(-8, 64, 504), 8, 3, 4, true), false},
        {"grid as large as the world", image(ivec3(0, 0, 0), 1024, 10, 4, true), false},
        {"grid map below the grid", image(ivec3(64, 64, 504), 8, 0, 4, true), false},
        {"grid map short", image(ivec3(64, 64, 504), 8, 3, 3, false), false},
        {"table cut short", image(ivec3(64, 64, 504), 8, 3, 4, false), false},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        growarray<uchar> z = compress(t.bytes);
        // Cubes go blank first, so that a good image shows.
        for(int x = 0; x < 2; x++)
            for(int y = 0; y < 2; y++) emptyfaces(cell(ivec3(64 + 8 * x, 64 + 8 * y, 504), 8));
        std::vector<uchar> blank = snapshot();
        EXPECT_EQ(applypackedundo(z.buf, z.length, int(t.bytes.size())), t.applies);
        EXPECT_EQ(snapshot(), t.applies ? before : blank);
        makeworld(10, facesempty);
        for(int i = 0; i < 4; i++) solidfaces(worldroot[i]);
    }
    // Lengths beyond the caps are refused before inflating, and the budget
    // bounds an undo image too.
    growarray<uchar> z = compress(cases[0].bytes);
    EXPECT_FALSE(applypackedundo(z.buf, z.length, 0x7FFFFFFF));
    EXPECT_FALSE(applypackedundo(z.buf, z.length, -5));
    EXPECT_FALSE(applypackedundo(z.buf, z.length - 1, int(cases[0].bytes.size())));
    undomegs = 0;
    EXPECT_FALSE(applypackedundo(z.buf, z.length, int(cases[0].bytes.size())));
    freecubeblock(b);
}

// A cut-short or oversized clipboard leaves the sender's buffer empty.
TEST_F(CopyBuffers, abadclipboardleavesthebufferempty)
{
    editsel s = selection(ivec3(0, 0, 496), ivec3(3, 3, 3), 8);
    localcopybuffer.copy = cubeblock::create(s, s.grid);
    int unpacked = 0;
    growarray<uchar> packed;
    ASSERT_TRUE(packclipboard(unpacked, packed));
    ASSERT_TRUE(unpackclipboard(remote, packed.buf, packed.length, unpacked));
    ASSERT_NE(remote->copy, nullptr);

    // The image without its last bytes: cubes cut short, or the table.
    std::vector<uchar> image = std::vector<uchar>(size_t(unpacked));
    uLongf got = uLongf(unpacked);
    ASSERT_EQ(uncompress(image.data(), &got, packed.buf, uLong(packed.length)), Z_OK);
    for(size_t cut : {size_t(2), size_t(4), size_t(40)})
    {
        SCOPED_TRACE(cut);
        std::vector<uchar> shorter(image.begin(), image.end() - long(cut));
        growarray<uchar> z = compress(shorter);
        ASSERT_TRUE(unpackclipboard(remote, packed.buf, packed.length, unpacked));
        EXPECT_FALSE(unpackclipboard(remote, z.buf, z.length, int(shorter.size())));
        EXPECT_EQ(remote->copy, nullptr);
    }
    ASSERT_TRUE(unpackclipboard(remote, packed.buf, packed.length, unpacked));
    EXPECT_FALSE(unpackclipboard(remote, packed.buf, packed.length, 0x100000));
    EXPECT_EQ(remote->copy, nullptr);
    // More packed bytes than a clipboard may have.
    std::vector<uchar> big(0x10001, 0);
    memcpy(big.data(), packed.buf, size_t(packed.length));
    EXPECT_FALSE(unpackclipboard(remote, big.data(), int(big.size()), unpacked));
    // The cell is listed once and goes with its record.
    int listed = 0;
    for(copybufferholder *h : copybuffers) listed += h == remote;
    EXPECT_EQ(listed, 1);
    copybufferholder *gone = remote;
    freecopybuffer(remote);
    EXPECT_EQ(remote, nullptr);
    for(copybufferholder *h : copybuffers) EXPECT_NE(h, gone);
}

// A clipboard compressing to 65536 bytes is packed; one to 65537 is not.
// The compressed sizes are found with zlib itself, on blocks of leaves
// whose first r face bytes are random and the rest zero; block shapes are
// tried until both sizes occur (zlib's sizes skip some values).
TEST_F(CopyBuffers, aclipboardmaycompresstoatmost65536bytes)
{
    std::mt19937 rng(7);
    std::vector<uchar> noise(64 * 64 * 24);
    for(uchar &v : noise) v = uchar(rng());
    bool tested[2] = {false, false};
    for(int rows = 48; rows <= 64 && !(tested[0] && tested[1]); rows++)
    {
        freecubeblock(localcopybuffer.copy);
        editsel s = selection(ivec3(0, 0, 0), ivec3(64, rows, 1), 8);
        localcopybuffer.copy = cubeblock::create(s, s.grid);
        ASSERT_NE(localcopybuffer.copy, nullptr);
        cubeblock &b = *localcopybuffer.copy;
        int leaves = int(b.count());
        auto fill = [&](int random) {
            diza *c = b.cubes();
            for(int i = 0; i < leaves; i++)
            {
                uchar bytes[24];
                for(int k = 0; k < 24; k++) bytes[k] = i * 24 + k < random ? noise[size_t(i * 24 + k)] : 0;
                memcpy(c[i].edges, bytes, 12);
                memcpy(c[i].texture, bytes + 12, 12);
                c[i].material = 0;
            }
            growarray<uchar> image;
            packcubeblock(b, image);
            packblockvslots(b, image);
            uLongf size = compressBound(uLong(image.length));
            std::vector<uchar> out(size);
            compress2(out.data(), &size, image.buf, uLong(image.length), 9);
            return long(size);
        };
        // The least noise that compresses beyond 65536 bytes.
        int lo = 0, hi = leaves * 24;
        ASSERT_GT(fill(hi), 65537);
        while(lo < hi)
        {
            int mid = (lo + hi) / 2;
            if(fill(mid) > 65536) hi = mid;
            else lo = mid + 1;
        }
        for(int r = lo - 16; r < lo + 16; r++)
        {
            long size = fill(r);
            if(size != 65536 && size != 65537) continue;
            SCOPED_TRACE(size);
            int unpacked = 0;
            growarray<uchar> packed;
            EXPECT_EQ(packclipboard(unpacked, packed), size == 65536);
            EXPECT_EQ(packed.length, size == 65536 ? 65536 : 0);
            tested[size - 65536] = true;
        }
    }
    EXPECT_TRUE(tested[0] && tested[1]);
}
