/*
 * Hand-packed client messages are fed straight into server::parseclientpacket, and the tests check
 * what the server changed, buffered for relay, sent or dropped. A test adds clients through the
 * harness fixture, chains a packet together and passes it to parse with the sender's number.
 * Outcomes are read from the player records and from the harness's shared lists `sent` and
 * `drops`. Those lists and the players' buffers carry over between packets, so tests with several
 * cases clear them or rebuild the whole fixture before the next case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <enet/enet.h>

#include "game/ctfmode.h"
#include "game/positions.h"
#include "game/tables.h"
#include "net/gameevents.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "packetbuilder.h"
#include "physics/physics.h"
#include "script/script.h"
#include "serverharness.h"
#include "shared/packing.h"
#include "world/entities.h"

using namespace serverharness;
using server::servplayer;

namespace
{
    // Mode numbers as server::gamemode and server::changemap take them.
    enum { ffa = 0, coopedit = 1, teamplay = 2 };

    // A packet built from packed values: ints, strings, raw bytes.
    struct packet : packetbuilder<packet>
    {
        // Appends the bytes as they are, with no length in front, so an already packed message
        // body can follow its type.
        packet &bytes(const growarray<uchar> &more) { return raw(more.buf, more.length); }
    };

    // The packed ints of a byte buffer.
    std::vector<int> ints(const growarray<uchar> &b)
    {
        std::vector<int> out;
        // The cast is there because bytebuf takes a mutable pointer; the buffer is only read here.
        // A packed string comes out as one int per character and a closing 0.
        bytebuf in(const_cast<uchar *>(b.buf), b.length);
        while(in.remaining() > 0) out.push_back(in.unpackint());
        return out;
    }
    // Builds what ints gives for a message holding one string: type and "hi" become {type, 'h',
    // 'i', 0}.
    std::vector<int> textints(int type, const char *text)
    {
        std::vector<int> out = {type};
        for(const char *c = text; *c; c++) out.push_back(*c);
        out.push_back(0);
        return out;
    }

    struct parser : fixture
    {
        void SetUp() override
        {
            initargidents();
            fixture::SetUp();
        }
        // Parses the packet from client cn; true when it read past its end.
        bool parse(int cn, const packet &pk, int channel = channelmessages, uint flags = ENET_PACKET_FLAG_RELIABLE)
        {
            // The parser works on a copy, so one const packet can be parsed several times. The
            // buffer ends exactly where the packet does, which is what makes a read beyond it show
            // up as an overread.
            growarray<uchar> copy;
            copy.putbytes(pk.b.buf, pk.b.length);
            bytebuf p(copy.buf, copy.length);
            server::parseclientpacket(cn, channel, p, flags);
            return p.overread();
        }
        servplayer *remote(int cn, const char *team = "")
        {
            // A peer round trip makes the record a remote client's.
            return addclient(cn, team, 50);
        }
    };
}

TEST_F(parser, protocolviolationsdropwiththeirreasons)
{
    // (mode, packet, reason; 0 none)
    packet flood;
    // Many tiny messages: this case is about their number, while the next packet is a single
    // message of more than 17000 bytes.
    for(int i = 0; i < 200; i++) flood.i(msgsound).i(1);
    packet budget;
    budget.i(msgservcmd);
    std::string big(17000, 'a');
    budget.s(big.c_str());
    uchar block[3] = {5, 0, 0};
    struct violation
    {
        // Printed when a check fails, to tell the table's rows apart.
        const char *what;
        int mode;
        // Each case owns its packet. The undo case announces 100 data bytes and carries two, so
        // its length runs past the end of the packet.
        packet p;
        int reason;
    } cases[] = {
        {"server-only type", ffa, packet().i(msgdamage).i(1).i(2).i(3).i(4).i(5), disconnectmessageerror},
        {"unknown type", ffa, packet().i(200), disconnectmessageerror},
        {"negative type", ffa, packet().i(-5), disconnectmessageerror},
        {"edit outside edit mode", ffa, packet().i(msgeditface), disconnectmessageerror},
        {"200 messages", ffa, flood, disconnectoverflow},
        {"over the byte budget", ffa, budget, disconnectoverflow},
        {"edit block past the end", coopedit, packet().i(msgedittex).i(0).i(0).i(0).i(0).i(0).i(0).i(0).i(0).i(0)
                                                  .i(0).i(0).i(0).i(0).i(0).i(0).raw(block, 3), disconnectmessageerror},
        {"undo past the end", coopedit, packet().i(msgundo).i(10).i(100).i(1).i(2), disconnectmessageerror},
        {"fine", ffa, packet().i(msgsound).i(3).i(msgtaunt), 0},
    };
    for(const violation &c : cases)
    {
        // Every case starts from a fresh fixture, as clients and recorded drops would otherwise
        // pile up. The first TearDown pairs with the SetUp that gtest ran, and gtest's final
        // TearDown pairs with the last SetUp here.
        TearDown();
        SetUp();
        // The mode has to be in place before the packet is parsed, since edit messages are judged
        // by it.
        server::gamemode = c.mode;
        remote(0);
        parse(0, c.p);
        if(c.reason)
        {
            // Fatal on purpose: drops[0] is read next and must exist.
            ASSERT_EQ(drops.size(), 1u) << c.what;
            EXPECT_EQ(drops[0].reason, c.reason) << c.what;
        }
        else EXPECT_TRUE(drops.empty()) << c.what;
    }
    // A map upload is bounded by its own limit, not the byte budget.
    TearDown();
    SetUp();
    server::gamemode = coopedit;
    remote(0);
    // 300 * 1024 is 307200 bytes, far more than the string that overflowed above. The channel
    // passed to parse decides which limit applies.
    std::vector<uchar> map(300 * 1024, 1);
    packet upload;
    upload.raw(map.data(), int(map.size()));
    parse(0, upload, channelfiles);
    EXPECT_TRUE(drops.empty());
    // A message cut short reads past the end; the engine drops the sender.
    TearDown();
    SetUp();
    remote(0);
    // The gun number is missing, so parsing reports an overread; the same message with its
    // argument ends exactly at the end of the buffer.
    EXPECT_TRUE(parse(0, packet().i(msggunselect)));
    EXPECT_FALSE(parse(0, packet().i(msggunselect).i(2)));
}

TEST_F(parser, chatisfilteredandrelayed)
{
    servplayer *a = remote(0);
    servplayer *spec = remote(1);
    spec->playstate = statespectator;
    // (sender, text sent, text relayed)
    struct chatcase
    {
        servplayer *from;
        // Tab, newline and vertical tab each become a space, while \f disappears together with the
        // character after it: "\f3red\fs" loses four characters and leaves "red".
        const char *text, *want;
    } cases[] = {
        {a, "hi\t\f3x", "hi x"},
        {a, "\f3red\fs", "red"},
        {a, "\x01\x7F", "\x01\x7F"},     // letters of the character set
        {a, "a\nb\vc", "a b c"},
        {spec, "watching", "watching"}, // chat has no spectator check
    };
    for(const chatcase &c : cases)
    {
        // Relayed messages are appended to the sender's msgbuffer, so it is emptied to compare
        // this case's output alone.
        c.from->msgbuffer.setlength(0);
        parse(c.from->clientnumber, packet().i(msgtext).s(c.text));
        EXPECT_EQ(ints(c.from->msgbuffer), textints(msgtext, c.want)) << c.text;
    }
    // Sounds and taunts of a spectator speaking for itself stay unrelayed.
    spec->msgbuffer.setlength(0);
    parse(1, packet().i(msgsound).i(4).i(msgtaunt));
    EXPECT_EQ(spec->msgbuffer.length, 0);
    a->msgbuffer.setlength(0);
    parse(0, packet().i(msgsound).i(4).i(msgtaunt));
    // The relay repeats the messages as sent, without a client number in front.
    std::vector<int> want = {msgsound, 4, msgtaunt};
    EXPECT_EQ(ints(a->msgbuffer), want);
}

TEST_F(parser, aclientspeaksonlyforitselfanditsbots)
{
    servplayer *a = remote(0);
    remote(1);
    // The two bots get the client numbers 128 and 129, which the cases below use to name them.
    servplayer *mine = addbot(0, 0);
    servplayer *theirs = addbot(1, 1);
    a->life.gunselect = gunpistol;
    growarray<uchar> shot = firemessage(100, gunpistol, vec3f(0, 0, 0), vec3f(10, 0, 0));
    // (bot named, who gets the shot)
    struct speakcase
    {
        int speaker;
        // The one player whose event queue must grow; null when the shot has to vanish.
        servplayer *want;
    } cases[] = {{129, nullptr}, {1, nullptr}, {128, mine}, {-1, a}, {300, nullptr}};
    // The speaker may be the sender's own bot or -1 for the sender itself. Another client's bot
    // (129), another client (1) and a number nobody has (300) leave the shot with no taker.
    for(const speakcase &c : cases)
    {
        for(servplayer *ci : server::servplayers)
            while(!ci->events.empty()) ci->dropfirstevent();
        parse(0, packet().i(msgfrombot).i(c.speaker).i(msgfire).bytes(shot));
        // Every player is checked, so a shot credited to the wrong one fails as well as a lost
        // one.
        for(servplayer *ci : server::servplayers)
            EXPECT_EQ(ci->events.length, ci == c.want ? 1 : 0) << c.speaker << " " << ci->clientnumber;
    }
    (void)theirs;
    // After another client's bot, -1 brings the sender back in one packet.
    for(servplayer *ci : server::servplayers)
        while(!ci->events.empty()) ci->dropfirstevent();
    // The refused first shot must still be read to its end; otherwise the second msgfrombot would
    // be taken from the middle of the shot's data.
    parse(0, packet().i(msgfrombot).i(129).i(msgfire).bytes(shot).i(msgfrombot).i(-1).i(msgfire).bytes(shot));
    EXPECT_EQ(a->events.length, 1);
    EXPECT_EQ(theirs->events.length, 0);
}

TEST_F(parser, mapvotesnameonlymapfilecharacters)
{
    remote(0);
    remote(1);
    remote(2);
    server::changemap("m1", ffa);
    struct votecase
    {
        // A dot ends the name, so "de.dust" is cut to "de", whereas a space is just left out and
        // the rest kept. Slash, underscore and minus survive, and a colour code goes with its
        // digit.
        const char *sent, *want;
    } cases[] = {{"de.dust", "de"}, {"base/m2", "base/m2"}, {"a b", "ab"}, {"\f3x_y-1", "x_y-1"}};
    for(const votecase &c : cases)
    {
        parse(0, packet().i(msgmapvote).s(c.sent).i(ffa));
        EXPECT_STREQ(server::playerbynumber(0)->votedmap, c.want) << c.sent;
    }
}

TEST_F(parser, spawnsandgunchoice)
{
    servplayer *a = remote(0);
    server::changemap("m1", ffa);
    ASSERT_EQ(a->playstate, statedead);
    // Read after the map change, so that it is the number the server expects for the coming spawn.
    int life = a->lifeseq;
    // A stale life sequence is ignored; the right one brings the player to life.
    parse(0, packet().i(msgspawn).i(life ^ 1).i(1));
    EXPECT_EQ(a->playstate, statedead);
    parse(0, packet().i(msgspawn).i(life).i(1));
    EXPECT_EQ(a->playstate, statealive);
    // (gun asked for, gun chosen)
    struct guncase
    {
        // A gun out of range selects 0 instead of keeping the old choice: 9 arrives while gun 3 is
        // selected and the result is 0.
        int gun, want;
    } cases[] = {{3, 3}, {9, 0}, {-1, 0}, {6, 6}};
    for(const guncase &c : cases)
    {
        parse(0, packet().i(msggunselect).i(c.gun));
        EXPECT_EQ(a->life.gunselect, c.want) << c.gun;
    }
}

TEST_F(parser, positionsofownplayersonly)
{
    servplayer *a = remote(0);
    servplayer *b = remote(1);
    servplayer *bot = addbot(0, 0);
    // (record's number, whose position buffer takes it)
    struct poscase
    {
        int cn;
        servplayer *want;
    } cases[] = {{0, a}, {1, nullptr}, {128, bot}};
    for(const poscase &c : cases)
    {
        for(servplayer *ci : server::servplayers) ci->posbuffer.setlength(0);
        // Feet at (100, 200, 30), standing in game clip.
        packet rec;
        // The record is built by hand in wire order: type, player number, a fixed byte, a packed
        // flag word, three 16-bit coordinates and six closing bytes.
        rec.i(msgposition);
        appendpackeduint(rec.b, uint(c.cn));
        uchar fixed[] = {0x01};
        rec.raw(fixed, 1);
        appendpackeduint(rec.b, 0x80);
        // Coordinates travel in sixteenths of a unit: 1600 / 16 = 100, 3200 / 16 = 200 and 480 /
        // 16 = 30.
        ushort coords[3] = {1600, 3200, 480};
        for(ushort v : coords)
        {
            // Low byte first: 1600 is 0x0640 and goes out as 0x40, 0x06.
            uchar w[2] = {uchar(v & 0xFF), uchar(v >> 8)};
            rec.raw(w, 2);
        }
        uchar rest[] = {0, 0, 90, 0, 0, 0};
        rec.raw(rest, 6);
        // A record for someone else's player must also be consumed without running past the end,
        // hence the same check in all three cases.
        EXPECT_FALSE(parse(0, rec, channelpositions, 0));
        // The record is relayed whole, so the taker's buffer is exactly as long as the packet and
        // all others stay empty.
        for(servplayer *ci : server::servplayers)
            EXPECT_EQ(ci->posbuffer.length, ci == c.want ? rec.b.length : 0) << c.cn;
        if(c.want)
        {
            EXPECT_FLOAT_EQ(c.want->lastpos.x, 100);
            EXPECT_FLOAT_EQ(c.want->lastpos.z, 30);
            EXPECT_TRUE(c.want->clipflag);
        }
    }
    (void)b;
}

TEST_F(parser, undoisresentoronlyconsumed)
{
    server::gamemode = coopedit;
    remote(0);
    remote(1);
    uchar data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The 8 is the count of data bytes that follow. The undo must consume exactly those for the
    // sound behind it to be read as a message.
    parse(0, packet().i(msgundo).i(100).i(8).raw(data, 8).i(msgsound).i(1));
    std::vector<sentmessage> undo = sentoftype(msgundo);
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(undo[0].exclude, 0);
    // The resent message has the sender's number 0 inserted after the type; the two lengths and
    // the data follow unchanged. The sender itself is excluded from it.
    std::vector<int> want = {msgundo, 0, 100, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(undo[0].values, want);
    // A packed length beyond the limit is skipped to the end, never resent.
    sent.clear();
    // Unlike a length of 100 that overruns the packet, which is a violation, a length of 70000
    // swallows the remaining 200 bytes and leaves the client connected.
    std::vector<uchar> rest(200, 7);
    parse(0, packet().i(msgundo).i(100).i(70000).raw(rest.data(), int(rest.size())));
    EXPECT_TRUE(sentoftype(msgundo).empty());
    EXPECT_TRUE(drops.empty());
}

TEST_F(parser, teamchanges)
{
    server::gamemode = teamplay;
    servplayer *a = remote(0, "good");
    servplayer *boss = remote(1, "good");
    boss->privilege = server::privmaster;
    // Own switch: a message with the spectator flag 0.
    parse(0, packet().i(msgswitchteam).s("evil"));
    EXPECT_STREQ(a->team, "evil");
    std::vector<sentmessage> got = sentoftype(msgsetteam);
    ASSERT_EQ(got.size(), 1u);
    std::vector<int> want = textints(msgsetteam, "evil");
    // The result is the type, client number 0, the letters of "evil" with their closing 0, and
    // last the spectator flag 0.
    want.insert(want.begin() + 1, 0);
    want.push_back(0);
    EXPECT_EQ(got[0].values, want);
    // Unprivileged clients cannot move others; masters can, a long name is cut.
    sent.clear();
    parse(0, packet().i(msgsetteam).i(1).s("evil"));
    EXPECT_STREQ(boss->team, "good");
    EXPECT_TRUE(sentoftype(msgsetteam).empty());
    // Six letters go in and four come out: "rebels" is stored as "rebe".
    parse(1, packet().i(msgsetteam).i(0).s("rebels"));
    EXPECT_STREQ(a->team, "rebe");
}

TEST_F(parser, speedandpauseneedprivilege)
{
    servplayer *a = remote(0);
    servplayer *admin = remote(1);
    admin->privilege = server::privadmin;
    // Both requests share a packet, so the second being refused also shows that the first was read
    // to its end.
    parse(0, packet().i(msggamespeed).i(1000).i(msgpausegame).i(1));
    EXPECT_EQ(server::scaletime(), 100);
    EXPECT_FALSE(server::ispaused());
    parse(1, packet().i(msggamespeed).i(1000).i(msgpausegame).i(1));
    EXPECT_EQ(server::scaletime(), 1000);
    EXPECT_TRUE(server::ispaused());
    // Each broadcast carries the new value and then the number of the client who asked, here 1. A
    // count of one per type shows that the refused requests sent nothing.
    std::vector<int> speed = {msggamespeed, 1000, 1}, pause = {msgpausegame, 1, 1};
    ASSERT_EQ(sentoftype(msggamespeed).size(), 1u);
    EXPECT_EQ(sentoftype(msggamespeed)[0].values, speed);
    ASSERT_EQ(sentoftype(msgpausegame).size(), 1u);
    EXPECT_EQ(sentoftype(msgpausegame)[0].values, pause);
    (void)a;
}

TEST_F(parser, itemlistofaclientwiththemap)
{
    servplayer *a = remote(0);
    server::changemap("m1", ffa);
    ASSERT_TRUE(server::waitingforitems);
    // Not before the client has reported the map.
    packet list = packet().i(msgitemlist).i(2).i(entshells).i(5).i(entquaddamage).i(7).i(3).i(-1);
    // The list holds pairs of index and type, closed by -1: shells at 2, quad damage at 5 and type
    // 3 at 7.
    parse(0, list);
    EXPECT_EQ(server::serveritems.length, 0);
    copybounded(a->reportedmap, "m1");
    parse(0, list);
    // The highest index is 7, so the list grows to 8 entries, including the indexes that were not
    // named.
    ASSERT_EQ(server::serveritems.length, 8);
    EXPECT_TRUE(server::serveritems[2].spawned);
    EXPECT_FALSE(server::serveritems[5].spawned);  // the big ones wait
    EXPECT_GT(server::serveritems[5].respawntime, 0);
    EXPECT_FALSE(server::serveritems[7].spawned); // not an item
    EXPECT_FALSE(server::waitingforitems);
    // An absurd index ends the list; what follows is read as messages.
    server::serveritems.setlength(0);
    // The accepted list ended the waiting, so it is switched on again for a second list to be
    // taken.
    server::waitingforitems = true;
    // Index 1 makes the list two long. The 10000 is read without a type after it, so the sound
    // message starts right behind it.
    parse(0, packet().i(msgitemlist).i(1).i(entshells).i(10000).i(msgsound).i(2));
    EXPECT_EQ(server::serveritems.length, 2);
    EXPECT_TRUE(drops.empty());
}

// A mode message sent for a bot acts for the bot: a hosted bot takes the
// flag it touched, the host does not, and another client's bot is not
// spoken for.
TEST_F(parser, modemessagesactfortheplayertheyspeakfor)
{
    servplayer *host = remote(0, "good");
    remote(1, "good");
    servplayer *mine = addbot(0, 0, "good");
    servplayer *theirs = addbot(1, 1, "good");
    server::gamemode = 11;  // ctf
    // Mode messages reach the flag code through this pointer, so it has to be set together with
    // the mode number.
    server::activemode = &server::ctfmode;
    server::ctfmode.resetmodestate();
    ASSERT_TRUE(server::ctfmode.putflag(0, vec3f(100, 100, 64), 1, 0));
    ASSERT_TRUE(server::ctfmode.putflag(1, vec3f(900, 900, 64), 2, 0));
    server::ctfmode.awaitingspots = false;
    const struct
    {
        int speaker;
        servplayer *want;
    } cases[] = {{128, mine}, {-1, host}, {129, nullptr}};
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.speaker);
        // An owner of -1 means nobody carries the flag. Resetting it keeps the previous case's
        // taker from passing for this one's.
        server::ctfmode.flags[1].owner = -1;
        // The message names the flag's version, which is read anew for each case so that it is
        // current when parsed.
        parse(0, packet().i(msgfrombot).i(c.speaker).i(msgtakeflag).i(1).i(server::ctfmode.flags[1].version));
        EXPECT_EQ(server::ctfmode.flags[1].owner, c.want ? c.want->clientnumber : -1);
    }
    (void)theirs;
    // The mode object is global and outlives the test, so its flags and the pointer to it are
    // cleared for the tests that follow.
    server::ctfmode.clearmapspots();
    server::activemode = nullptr;
}
