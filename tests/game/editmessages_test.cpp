// Cooperative editing on the client: the edit messages other editors send
// through the server, map variables, the clipboard count and the messages
// this client's own edits queue.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/copybuffers.h"
#include "edit/cubeblock.h"
#include "edit/editmode.h"
#include "edit/editsel.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "game/editing.h"
#include "game/game.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "gl/slots.h"
#include "net/messages.h"
#include "net/server.h"
#include "packetbuilder.h"
#include "script/script.h"
#include "shared/packing.h"
#include "ui/console.h"
#include "ui/consolelines.h"
#include "world/entities.h"
#include "world/testworld.h"
#include "welcomedplayer.h"

HVARM(testmapcolour, 0, 0, 0xFFFFFF);
HVARM(testmaphex, -1, 0, 0xFFFF);
FVARM(testmapfloat, 0, 1, 10);
SVARM(testmaptext, "");
VARP(testkeptsetting, 0, 5, 10);

namespace
{
    enum { coopedit = 1 };

    struct packet : packetbuilder<packet>
    {
        // A selection of the 13 ints: origin, size, grid 16, the rest 0.
        packet &sel(int type, ivec3 o = ivec3(0, 0, 0), ivec3 size = ivec3(1, 1, 1))
        {
            return i(type).ints({o.x, o.y, o.z, size.x, size.y, size.z, 16, 0, 0, 2, 0, 2, 0});
        }
        // The messages as client cn's block with a server text "in" at its
        // end, then a server text "end" after the block: they show whether
        // the handling reached the end of the block and of the packet.
        void from(int cn)
        {
            i(msgservertext).s("in");
            growarray<uchar> all;
            appendpackedint(all, msgfromclient);
            appendpackedint(all, cn);
            appendpackeduint(all, uint(b.length));
            all.putbytes(b.buf, b.length);
            appendpackedint(all, msgservertext);
            appendpackedstring(all, "end");
            bytebuf p(all.buf, all.length);
            game::handlemessages(-1, nullptr, p);
        }
        // The messages at the top level, then the end marker.
        void top()
        {
            i(msgservertext).s("end");
            bytebuf p(b.buf, b.length);
            game::handlemessages(-1, nullptr, p);
        }
    };

    struct editmessages : TestWorld
    {
        gameplayer *me = nullptr, *bob = nullptr;

        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            me = welcomedlocalplayer();
            copybounded(me->name, "me");
            bob = game::clientslot(1);
            copybounded(bob->name, "bob");
            game::activemode = coopedit;
            game::resetmessagequeue();
            clearconsole();
        }
        void TearDown() override
        {
            game::resetonleave(true);
            game::activemode = 0;
            game::clipboardunsent = -1;
            editmode = false;
            copybounded(me->name, "unnamed");
            TestWorld::TearDown();
        }
        std::vector<int> queuedints() const
        {
            std::vector<int> out;
            bytebuf in(game::messagequeue.buf, game::messagequeue.length);
            while(in.remaining() > 0) out.push_back(in.unpackint());
            return out;
        }
    };
}

TEST_F(editmessages, mapvariablesfromothereditors)
{
    struct
    {
        int kind;
        const char *name, *value;
        const char *line; // null: nothing printed
    } cases[] = {
        {0, "testmapcolour", "1056816", "bob set map var \"testmapcolour\" to 0x102030 (16, 32, 48)"},
        {0, "testmaphex", "-1", "bob set map var \"testmaphex\" to -1"},
        {0, "testmaphex", "4660", "bob set map var \"testmaphex\" to 0x1234"},
        {1, "testmapfloat", "2.5", "bob set map var \"testmapfloat\" to 2.5"},
        {2, "testmaptext", "sky", "bob set map var \"testmaptext\" to \"sky\""},
        // A setting that belongs to the player is only announced.
        {0, "testkeptsetting", "9", "bob set map var \"testkeptsetting\" to 5"},
        {0, "nosuchvariable", "3", nullptr},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.name);
        clearconsole();
        packet q;
        q.i(msgeditvar).i(t.kind).s(t.name);
        if(t.kind == 0) q.i(atoi(t.value));
        else if(t.kind == 1)
        {
            float f = float(atof(t.value));
            uchar bytes[4];
            memcpy(bytes, &f, 4);
            q.raw(std::vector<uchar>(bytes, bytes + 4));
        }
        else q.s(t.value);
        q.from(1);
        if(t.line) EXPECT_TRUE(sawline(t.line));
        else EXPECT_EQ(conlines.count, 2); // the markers alone
        EXPECT_TRUE(sawline("end"));
    }
    EXPECT_EQ(testmapcolour, 0x102030);
    EXPECT_EQ(testmapfloat, 2.5f);
    EXPECT_EQ(testkeptsetting, 5);
    // Nothing goes back to the server.
    EXPECT_TRUE(game::messagequeue.empty());
}

TEST_F(editmessages, ownmapvariablesaremirroredincoopeditonly)
{
    runscript("testmapcolour 0x102030");
    std::vector<int> want = {msgeditvar, 0};
    for(const char *c = "testmapcolour"; *c; c++) want.push_back(*c);
    want.push_back(0);
    want.push_back(0x102030);
    EXPECT_EQ(queuedints(), want);
    EXPECT_TRUE(sawline("me set map var \"testmapcolour\" to 0x102030 (16, 32, 48)"));
    // Outside cooperative editing the change stays local and unannounced.
    game::resetmessagequeue();
    clearconsole();
    game::activemode = 0;
    runscript("testmapcolour 0x405060");
    EXPECT_EQ(testmapcolour, 0x405060);
    EXPECT_TRUE(game::messagequeue.empty());
    EXPECT_EQ(conlines.count, 0);
}

TEST_F(editmessages, entityeditsandnewmaps)
{
    packet q;
    q.i(msgeditent).ints({0, 100 * 16, 200 * 16, 300 * 16 + 8, entlight, 64, 255, 128, 0, 0});
    q.i(msgeditent).ints({10000, 16, 16, 16, entlight, 1, 2, 3, 4, 5});
    // No such type: dropped, and the rest of the buffer still read.
    q.i(msgeditent).ints({2, 16, 16, 16, maxenttypes, 1, 2, 3, 4, 5});
    q.i(msgeditent).ints({1, 16, 16, 16, 255, 1, 2, 3, 4, 5});
    q.i(msgeditent).ints({3, 16, 32, 48, entplayerstart, 90, 0, 0, 0, 0});
    q.from(1);
    EXPECT_TRUE(sawline("end"));
    ASSERT_EQ(worldents.length, 4);
    EXPECT_EQ(worldents[0]->type, entlight);
    EXPECT_EQ(worldents[0]->o, vec3f(100, 200, 300.5f));
    EXPECT_EQ(worldents[0]->attr1, 64);
    EXPECT_EQ(worldents[3]->type, entplayerstart);
    EXPECT_EQ(worldents[1]->type, entnone);
    EXPECT_EQ(worldents[2]->type, entnone);
    EXPECT_EQ(worldents[1]->attr1, 0);
    // Changed in place.
    packet r;
    r.i(msgeditent).ints({0, 16, 16, 16, entmapmodel, 1, 0, 0, 0, 0});
    r.from(1);
    EXPECT_EQ(worldents[0]->type, entmapmodel);
    EXPECT_EQ(worldents.length, 4);
    // A new map and an enlarged one, announced with the resulting scale.
    clearconsole();
    packet n;
    n.i(msgnewmap).i(11).i(msgnewmap).i(-1);
    n.from(1);
    EXPECT_EQ(mapscale, 12);
    EXPECT_TRUE(sawline("bob started a new map of size 11"));
    EXPECT_TRUE(sawline("bob enlarged the map to size 12"));
    EXPECT_TRUE(worldents.empty());
    // An entity edit needs a sender: at the top level it ends the buffer.
    clearconsole();
    packet t;
    t.i(msgeditent).ints({0, 16, 16, 16, entlight, 0, 0, 0, 0, 0}).top();
    EXPECT_FALSE(sawline("end"));
    EXPECT_TRUE(worldents.empty());
}

TEST_F(editmessages, selectioneditsstayinstepwiththeirslotblocks)
{
    std::vector<uchar> one = {1, 0, 255}, empty = {0, 0};
    struct
    {
        const char *what;
        packet q;
        bool reachesend;
    } cases[] = {
        {"face and flip", packet().sel(msgeditface).ints({1, 0}).sel(msgflip), true},
        {"slot edit with an empty slot", packet().sel(msgeditvslot).ints({0, 1}).raw(one), true},
        {"texture with no properties", packet().sel(msgedittex).ints({5, 0}).raw(empty), true},
        {"replace", packet().sel(msgreplace).ints({5, 6, 1}).raw(empty), true},
        {"selection outside the world", packet().sel(msgdelcube, ivec3(4096, 0, 0)).sel(msgrotate).i(1), true},
        {"block longer than the packet", packet().sel(msgedittex).ints({5, 0}).raw({200, 0, 1, 2}), false},
        {"length cut short", packet().sel(msgeditvslot).ints({0, 1}).raw({1}), false},
        {"paste without a copy", packet().sel(msgpaste).sel(msgcopy), true},
    };
    for(auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        clearconsole();
        t.q.from(1);
        EXPECT_EQ(sawline("in"), t.reachesend);
        EXPECT_TRUE(sawline("end"));
    }
}

TEST_F(editmessages, relayedblockswithhostilelengths)
{
    // A real compressed block of 1000 bytes.
    std::vector<uchar> plain(1000, 7), packed(compressBound(1000));
    uLongf size = packed.size();
    ASSERT_EQ(compress2(packed.data(), &size, plain.data(), plain.size(), 9), Z_OK);
    packed.resize(size);
    std::vector<uchar> noise(64);
    for(size_t i = 0; i < noise.size(); i++) noise[i] = uchar(i * 37 + 11);
    struct
    {
        int unpacked, packed;
        std::vector<uchar> bytes;
        bool inflates;
    } cases[] = {
        {2147483647, 64, noise, false},
        {0x100000, int(packed.size()), packed, false}, // bound above the limit
        {-1, 64, noise, false},
        {1000, 64, noise, false},                      // not zlib
        {1000, 2147483647, noise, false},              // more than the packet holds
        {1000, int(packed.size()), packed, true},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.unpacked);
        growarray<uchar> out;
        int n = std::min(t.packed, int(t.bytes.size()));
        EXPECT_EQ(game::unpackblock(t.bytes.data(), n, t.unpacked, out), t.inflates);
        EXPECT_LE(out.capacity, 0x100000);
        if(t.inflates)
        {
            EXPECT_EQ(out.length, 1000);
        }
        // Relayed as a clipboard and as an undo step, the stream stays in
        // step; only a block that inflates gets the player a holder.
        clearconsole();
        packet q;
        q.i(msgclipboard).ints({1, t.unpacked, t.packed}).raw(t.bytes);
        q.i(msgundo).ints({1, t.unpacked, t.packed}).raw(t.bytes);
        q.from(1);
        EXPECT_EQ(bob->copybuffer != nullptr, t.inflates && t.unpacked == 1000 && t.packed == int(packed.size()));
        EXPECT_TRUE(sawline("end"));
    }
}

// A good clipboard and a good undo step from another editor are taken only
// in cooperative editing; elsewhere they are read past and change nothing.
TEST_F(editmessages, clipboardsandundostepsaretakenincoopeditonly)
{
    for(int i = 0; i < 4; i++) solidfaces(worldroot[i]);
    blockheader h;
    h.origin = ivec3(64, 64, 496);
    h.size = ivec3(2, 2, 2);
    h.grid = 8;
    h.orient = 5;
    cubeblock *b = cubeblock::create(h, h.grid);
    ASSERT_NE(b, nullptr);
    growarray<uchar> clip, undo;
    packcubeblock(*b, clip);
    packblockvslots(*b, clip);
    undo.addushort(0);
    packcubeblock(*b, undo);
    for(int i = 0; i < 8; i++) undo.add(3);
    packblockvslots(*b, undo);
    freecubeblock(b);
    growarray<uchar> zclip, zundo;
    ASSERT_TRUE(compressedit(clip.buf, clip.length, zclip));
    ASSERT_TRUE(compressedit(undo.buf, undo.length, zundo));
    std::vector<uchar> clipbytes(zclip.buf, zclip.buf + zclip.length), undobytes(zundo.buf, zundo.length + zundo.buf);
    for(int mode : {0, int(coopedit)})
    {
        SCOPED_TRACE(mode);
        game::activemode = mode;
        // The region is air before the step; the step puts the ground back.
        for(int x = 0; x < 2; x++)
            for(int y = 0; y < 2; y++)
                for(int z = 0; z < 2; z++) emptyfaces(lookupcube(ivec3(64 + 8 * x, 64 + 8 * y, 496 + 8 * z), 8));
        clearconsole();
        packet q;
        q.i(msgclipboard).ints({1, clip.length, zclip.length}).raw(clipbytes);
        q.i(msgundo).ints({1, undo.length, zundo.length}).raw(undobytes);
        q.from(1);
        EXPECT_TRUE(sawline("end"));
        bool taken = mode == coopedit;
        EXPECT_EQ(bob->copybuffer && bob->copybuffer->copy, taken);
        if(taken)
        {
            EXPECT_EQ(bob->copybuffer->copy->size, h.size);
        }
        EXPECT_EQ(!isempty(lookupcube(ivec3(72, 72, 504), 8)), taken);
    }
}

TEST_F(editmessages, editmodeofothers)
{
    packet().i(msgeditmode).i(1).from(1);
    EXPECT_EQ(bob->state, stateediting);
    EXPECT_EQ(bob->editstate, statealive);
    packet().i(msgeditmode).i(0).from(1);
    EXPECT_EQ(bob->state, statealive);
    bob->state = statedead;
    packet().i(msgeditmode).i(1).i(msgeditmode).i(0).from(1);
    EXPECT_EQ(bob->state, statedead);
}

TEST_F(editmessages, owneditsandtheclipboardcount)
{
    editsel sel;
    sel.origin = ivec3(16, 32, 48);
    sel.size = ivec3(1, 2, 3);
    sel.grid = 16;
    std::vector<int> head = {16, 32, 48, 1, 2, 3, 16, 0, 0, 2, 0, 2, 0};
    auto with = [&](int type, std::vector<int> extra) {
        std::vector<int> v = {type};
        v.insert(v.end(), head.begin(), head.end());
        v.insert(v.end(), extra.begin(), extra.end());
        return v;
    };
    // A texture with no properties: the plain number, an empty slot block.
    game::sendeditop(sel, 1, 5, 1, 0, nullptr);
    // The two length bytes read as two zero ints.
    std::vector<int> want = with(msgedittex, {5, 1, 0, 0});
    EXPECT_EQ(queuedints(), want);
    EXPECT_EQ(game::messagequeue[game::messagequeue.length - 2], 0);
    EXPECT_EQ(game::messagequeue[game::messagequeue.length - 1], 0);
    // A slot edit without a slot carries the single byte 255.
    game::resetmessagequeue();
    game::sendeditop(sel, 10, 0, 1, 0, nullptr);
    int n = game::messagequeue.length;
    ASSERT_GE(n, 3);
    EXPECT_EQ(std::vector<uchar>(game::messagequeue.buf + n - 3, game::messagequeue.buf + n), std::vector<uchar>({1, 0, 255}));
    // A copy, a join, then a paste: the clipboard goes first.
    game::resetmessagequeue();
    game::sendeditop(sel, 4, 0, 0, 0, nullptr);
    EXPECT_EQ(game::clipboardunsent, 0);
    packet().i(msginitclient).i(2).s("carl").s("").i(0).top();
    EXPECT_EQ(game::clipboardunsent, 1);
    game::sendeditop(sel, 5, 0, 0, 0, nullptr);
    EXPECT_EQ(game::clipboardunsent, -1);
    // The copy left with the forced tick; the paste waits in the queue.
    EXPECT_EQ(queuedints(), with(msgpaste, {}));
    // Remip has no selection; nothing at all outside cooperative editing.
    game::resetmessagequeue();
    game::sendeditop(sel, 9, 0, 0, 0, nullptr);
    EXPECT_EQ(queuedints(), std::vector<int>({msgremip}));
    game::resetmessagequeue();
    game::activemode = 0;
    game::sendeditop(sel, 8, 0, 0, 0, nullptr);
    EXPECT_TRUE(game::messagequeue.empty());
}

TEST_F(editmessages, editmodeisrefusedinmultiplayeroutsidecoopedit)
{
    int savedlocal = localclientcount, savedremote = remoteclientcount;
    localclientcount = remoteclientcount = 1;
    game::activemode = 0;
    EXPECT_FALSE(game::mayedit());
    EXPECT_TRUE(sawline("editing in multiplayer requires coop edit mode (1)"));
    game::activemode = coopedit;
    EXPECT_TRUE(game::mayedit());
    runscript("allowedittoggle = [result 0]");
    EXPECT_FALSE(game::mayedit());
    runscript("allowedittoggle = [result 1]");
    EXPECT_TRUE(game::mayedit());
    // Toggling tells the server, and a player who entered dead leaves dead.
    remoteclientcount = 0;
    game::resetmessagequeue();
    me->state = statedead;
    runscript("edittoggle");
    EXPECT_TRUE(editmode);
    EXPECT_EQ(me->state, stateediting);
    runscript("edittoggle");
    EXPECT_FALSE(editmode);
    EXPECT_EQ(me->state, statedead);
    EXPECT_EQ(queuedints(), std::vector<int>({msgeditmode, 1, msgeditmode, 0}));
    EXPECT_EQ(me->respawnkey, -2);
    localclientcount = savedlocal;
    remoteclientcount = savedremote;
}

// A received delete or face edit changes the world and records no undo
// entry; one naming more cubes than an edit may touch is dropped before any
// cube is split.
TEST_F(editmessages, receiveddizaeditsarecheckedandleavenoundo)
{
    struct
    {
        const char *what;
        packet q;
        bool applied;
    } cases[] = {
        {"delete", packet().i(msgdelcube).ints({64, 64, 0, 2, 1, 1, 8, 0, 0, 2, 0, 2, 0}), true},
        {"face push", packet().i(msgeditface).ints({64, 64, 0, 2, 1, 1, 8, 5, 0, 4, 0, 2, 0, 1, 0}), true},
        {"delete over too many cubes", packet().i(msgdelcube).ints({0, 0, 0, 128, 128, 65, 1, 0, 0, 256, 0, 256, 0}),
         false},
        {"face push over too many cubes",
         packet().i(msgeditface).ints({0, 0, 0, 128, 128, 65, 1, 5, 0, 256, 0, 256, 0, 1, 0}), false},
    };
    for(auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        makeworld(10, facessolid);
        trimundos(0);
        forceundostep();
        int octets = cubeoctetcount;
        clearconsole();
        t.q.from(1);
        EXPECT_TRUE(sawline("end"));
        ivec3 o;
        int size;
        const diza &c = findcubeat(ivec3(64, 64, 0), 0, o, size);
        EXPECT_EQ(!isentirelysolid(c), t.applied);
        if(!t.applied) { EXPECT_EQ(cubeoctetcount, octets); }
        EXPECT_TRUE(undolist.empty());
        EXPECT_EQ(undosize, 0);
        EXPECT_TRUE(game::messagequeue.empty());
    }
}

// Received texture, variant, material, flip, rotate and replace edits change
// the selected cube as the sender's did, leave no undo step and send
// nothing; values naming nothing here fall back or drop the edit.
TEST_F(editmessages, receivedtextureandshapeedits)
{
    int old = identflags;
    identflags |= identoverridden;
    clearslots();
    runscript("texture 0 sky.png; texture 0 a.png; texture 0 b.png; texture 0 c.png");
    identflags = old;
    auto block = [](const vslot &v) {
        growarray<uchar> bytes;
        packvslot(bytes, v);
        std::vector<uchar> out = {uchar(bytes.length), uchar(bytes.length >> 8)};
        for(uchar c : bytes) out.push_back(c);
        return out;
    };
    vslot grey;
    grey.changed = vslotcolor;
    grey.colorscale = vec3f(0.5f, 0.5f, 0.5f);
    vslot param;
    param.changed = vslotshparam;
    slotparam &p = param.params.add();
    p.name = internparamname("nosuchparam");
    p.loc = -1;
    p.val[0] = p.val[1] = p.val[2] = p.val[3] = 2;
    const std::vector<uchar> none = {0, 0}, bad = {2, 0, 0x30, 0xFF};
    // The top face of the cube of edge 16 at (64, 64, 0).
    auto sel = [](int type) { return packet().i(type).ints({64, 64, 0, 1, 1, 1, 16, 5, 0, 2, 0, 2, 0}); };
    const std::vector<int> start = {1, 1, 1, 1, 1, 1};
    struct
    {
        const char *what;
        packet q;
        std::vector<int> faces;   // the cube's six textures after
        int material;             // its material after (4 before)
        const char *colour;       // of its top face's variant, or null
    } cases[] = {
        // First, while no variant of slot 1 has properties: only found, not made.
        {"replace of a variant not made here", sel(msgreplace).ints({0x10001, 2, 1}).raw(block(grey)), start, 4,
         nullptr},
        {"texture", sel(msgedittex).ints({2, 0}).raw(none), {1, 1, 1, 1, 1, 2}, 4, nullptr},
        {"texture on all faces", sel(msgedittex).ints({3, 1}).raw(none), {3, 3, 3, 3, 3, 3}, 4, nullptr},
        {"texture beyond the variants: the fallback", sel(msgedittex).ints({999, 0}).raw(none), {1, 1, 1, 1, 1, 1}, 4,
         nullptr},
        {"texture with properties", sel(msgedittex).ints({0x10002, 0}).raw(block(grey)), {}, 4, "0.5 0.5 0.5"},
        {"texture with unreadable properties", sel(msgedittex).ints({0x10002, 0}).raw(bad), start, 4, nullptr},
        {"variant colour", sel(msgeditvslot).ints({0, 0}).raw(block(grey)), {}, 4, "0.5 0.5 0.5"},
        {"variant parameter the shader lacks", sel(msgeditvslot).ints({0, 0}).raw(block(param)), start, 4, nullptr},
        {"material lava", sel(msgeditmat).ints({8, -1}), start, 8 | 0x100, nullptr},
        {"material air on solid cubes", sel(msgeditmat).ints({-1, 0x30000}), start, 0, nullptr},
        {"unknown material", sel(msgeditmat).ints({77, -1}), start, 4, nullptr},
        {"unknown filter", sel(msgeditmat).ints({8, 0x50000}), start, 4, nullptr},
        {"flip", sel(msgflip), {10, 11, 12, 13, 15, 14}, 4, nullptr},
        {"rotate", sel(msgrotate).i(1), {13, 12, 10, 11, 14, 15}, 4, nullptr},
        // Made square it would reach past the world along x.
        {"rotate of a selection too long to square",
         packet().i(msgrotate).ints({64, 0, 0, 1, 64, 64, 16, 5, 0, 2, 0, 128, 0}).i(1), {10, 11, 12, 13, 14, 15}, 4,
         nullptr},
        {"replace", sel(msgreplace).ints({1, 2, 1}).raw(none), {2, 2, 2, 2, 2, 2}, 4, nullptr},
        {"replace by a texture beyond the variants", sel(msgreplace).ints({1, 999, 1}).raw(none), start, 4, nullptr},
    };
    for(auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        makeworld(10, facessolid);
        editsel at;
        at.origin = ivec3(64, 64, 0);
        at.size = ivec3(1, 1, 1);
        at.grid = 16;
        at.orient = 5;
        diza &c = selcubeat(0, 0, 0, at, 16);
        bool shaped = !strcmp(t.what, "flip") || !strncmp(t.what, "rotate", 6);
        for(int f = 0; f < 6; f++) c.texture[f] = ushort(shaped ? 10 + f : 1);
        c.material = 4;
        trimundos(0);
        forceundostep();
        game::resetmessagequeue();
        clearconsole();
        t.q.from(1);
        EXPECT_TRUE(sawline("end"));
        const diza &now = selcubeat(0, 0, 0, at, -16);
        if(!t.faces.empty()) { EXPECT_EQ(std::vector<int>(now.texture, now.texture + 6), t.faces); }
        EXPECT_EQ(now.material, t.material);
        if(t.colour)
        {
            const vslot &vs = lookupvslot(now.texture[5], false);
            ASSERT_TRUE(vs.slot);
            EXPECT_EQ(vs.slot->index, strstr(t.what, "texture") ? 2 : 1);
            EXPECT_NE(now.texture[5], 1);
            EXPECT_EQ(vs.colorscale, vec3f(0.5f, 0.5f, 0.5f));
            // The other faces keep theirs.
            EXPECT_EQ(now.texture[0], 1);
        }
        if(strstr(t.what, "not made")) { EXPECT_EQ(vslots.length, 4); }
        EXPECT_TRUE(undolist.empty());
        EXPECT_TRUE(game::messagequeue.empty());
    }
    destroyvslot(param);
    clearslots();
}
