// Cooperative editing on the client: the edit messages other editors send
// through the server, map variables, the clipboard count and the messages
// this client's own edits queue.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/editmode_pending.h"
#include "edit/editsel.h"
#include "game/editing.h"
#include "game/game.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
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
    q.i(msgeditent).ints({3, 16, 32, 48, entplayerstart, 90, 0, 0, 0, 0});
    q.from(1);
    EXPECT_TRUE(sawline("end"));
    ASSERT_EQ(worldents.length, 4);
    EXPECT_EQ(worldents[0]->type, entlight);
    EXPECT_EQ(worldents[0]->o, vec3f(100, 200, 300.5f));
    EXPECT_EQ(worldents[0]->attr1, 64);
    EXPECT_EQ(worldents[3]->type, entplayerstart);
    EXPECT_EQ(worldents[1]->type, entnone);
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
