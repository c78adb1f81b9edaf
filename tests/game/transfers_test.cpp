// Map and demo transfers in a local game: the map uploaded and fetched
// again, a demo recorded, listed and downloaded through the commands, and
// the files a server may send on the file channel. Downloaded demos are
// checked with gzip.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/gamemessages.h"
#include "game/messagequeue.h"
#include "game/session.h"
#include "net/demos.h"
#include "net/messages.h"
#include "net/server.h"
#include "script/script.h"
#include "shared/files.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "testfiles.h"
#include "ui/console.h"
#include "ui/consolelines.h"
#include "world/mapfile.h"
#include "world/testworld.h"

namespace
{
    // Runs the commands and sends what they queued, as the next tick would.
    void run(const char *script)
    {
        // The whole script runs before anything is sent, so commands joined by semicolons queue up
        // together. Tests that call runscript directly leave their messages in the queue.
        runscript(script);
        game::sendqueuedmessages();
    }

    // Gives each test its own home directory, a player with a known name and a fixed clock,
    // because the expected file names and console lines are built from them.
    struct transfers : TestWorldHome
    {
        void SetUp() override
        {
            makehome("transfers_", "packages/base");
            game::createlocalplayer();
            // The name the console lines below carry.
            copybounded(game::localgameplayer->name, "unnamed");
            setvar("mainmenu", 1, false);
            // Transfer files are named after this clock, as in sendmap_5000.ogz, so tests set it
            // to know which file to look for.
            gamemillis = 5000;
            clearconsole();
        }
        void TearDown() override
        {
            droplocalclients(true);
            // The demo list belongs to the server and not to the fixture; left filled, it would
            // upset the next test's count and numbering. Zero clears the whole list.
            server::cleardemos(0);
            TestWorldHome::TearDown();
        }
        bool inhome(const std::string &name) const { return pathexists((home + name).c_str()); }

        // A file packet as a server sends it: the type, then the bytes.
        static void deliver(int type, const std::vector<uchar> &data, int *position = nullptr)
        {
            // The type is packed into a growarray, which appendpackedint writes to, and then
            // copied in front of the data to form one packet.
            std::vector<uchar> b;
            growarray<uchar> t;
            appendpackedint(t, type);
            b.assign(t.buf, t.buf + t.length);
            b.insert(b.end(), data.begin(), data.end());
            bytebuf p(b.data(), int(b.size()));
            game::storereceivedfile(p);
            // Lets a caller see how far the packet was read; 1 means the type byte alone.
            if(position) *position = p.position;
        }
    };
}

TEST_F(transfers, anuploadedmapisfetchedandloadedbyaneditor)
{
    runscript("newmap 10");
    ASSERT_TRUE(game::isconnected());
    clearconsole();
    run("sendmap");
    EXPECT_TRUE(sawline("sending map...")) << ::testing::PrintToString(consolelines());
    EXPECT_TRUE(sawline("[unnamed sent a map to server, \"/getmap\" to receive it]")) << ::testing::PrintToString(consolelines());
    // The file written for the upload must be gone once the map is sent.
    EXPECT_FALSE(inhome("packages/base/sendmap_5000.ogz"));

    gamemillis = 6000;
    // The uploaded map has to outlast this disconnect. The argument is a power of two: 11 gives
    // 2048 where 10 gave 1024, so the size tells which map is loaded.
    runscript("localdisconnect; newmap 11");
    ASSERT_EQ(mapsize, 2048);
    clearconsole();
    run("getmap");
    // Each line is only looked for, so other output and the order do not matter here.
    std::vector<std::string> want = {"getting map...", "[unnamed is getting the map]", "received map"};
    std::vector<std::string> got = consolelines();
    for(const std::string &w : want) EXPECT_TRUE(sawline(w)) << w << ::testing::PrintToString(got);
    // The sent map (size 1024) replaced the new one, and its file is gone.
    EXPECT_EQ(mapsize, 1024);
    EXPECT_FALSE(inhome("packages/base/getmap_6000.ogz"));
}

TEST_F(transfers, mapsmoveonlyincoopedit)
{
    runscript("mode 0; map m1");
    ASSERT_TRUE(game::isconnected());
    ASSERT_EQ(game::activemode, 0);
    clearconsole();
    run("sendmap; getmap");
    // An exact comparison: each command is refused with one line and nothing else is printed.
    EXPECT_EQ(consolelines(), (std::vector<std::string>{"\"sendmap\" only works in coop edit mode",
                                                  "\"getmap\" only works in coop edit mode"}));
    // A map from the server outside edit modes is not read past its type.
    int position = 0;
    // Three data bytes follow the type, and all of them must stay unread.
    deliver(msgsendmap, {1, 2, 3}, &position);
    EXPECT_EQ(position, 1);
    EXPECT_FALSE(sawline("received map"));
}

TEST_F(transfers, ademorecordedlocallyislistedanddownloaded)
{
    runscript("mode 0; map m1");
    ASSERT_TRUE(game::isconnected());
    // This only arms the recording; the change to m2 starts the match that is recorded.
    run("recorddemo 1");
    EXPECT_TRUE(sawline("demo recording is enabled for next match"));
    runscript("map m2");
    EXPECT_TRUE(server::demorecording());
    EXPECT_TRUE(sawline("recording demo"));
    run("stopdemo");
    EXPECT_FALSE(server::demorecording());
    // Has to stop the test when no demo was stored, as the lines below read entry 0.
    ASSERT_EQ(server::demos.length, 1);
    // Taken from the server instead of being written out, since both the recording message and the
    // listing must carry the same text.
    std::string info = server::demos[0].info;
    EXPECT_TRUE(sawline("demo \"" + info + "\" recorded"));

    clearconsole();
    run("listdemos");
    // Listed numbers start at 1, so entry 0 of the array is the demo that "getdemo 1" fetches.
    EXPECT_EQ(consolelines(), (std::vector<std::string>{"listing demos...", "1. " + info}));

    clearconsole();
    gamemillis = 7000;
    run("getdemo 1");
    EXPECT_EQ(consolelines(), (std::vector<std::string>{"getting demo 1...", "received demo \"7000.dmo\""}));
    std::string path = home + "7000.dmo";
    std::vector<uchar> file = readbytes(path);
    EXPECT_EQ(file, std::vector<uchar>(server::demos[0].data, server::demos[0].data + server::demos[0].length));
    // Exit status 0 means gzip could unpack the stream to its end with a matching checksum.
    EXPECT_EQ(system(("gzip -t '" + path + "'").c_str()), 0);
    // Compares the first 24 unpacked bytes, printed as 48 hex digits on one line.
    EXPECT_EQ(commandoutput("zcat '" + path + "' | head -c 24 | xxd -p"), "474c494d4d45524841564e5f44454d4f0100000004010000\n");

    // The same millisecond again: the first download is kept.
    clearconsole();
    // With 0 the message names no number, and the only stored demo is still the one sent. The
    // clock has not moved, so the file name collides.
    run("getdemo 0");
    EXPECT_EQ(consolelines(), (std::vector<std::string>{"getting demo...", "demo \"7000.dmo\" already exists"}));
    EXPECT_EQ(readbytes(path), file);

    run("cleardemos 0");
    EXPECT_TRUE(sawline("cleared all demos"));
    EXPECT_EQ(server::demos.length, 0);
}

TEST_F(transfers, ademoistakenonlyasthisessionsanswertogetdemo)
{
    runscript("mode 0; map m1");
    ASSERT_TRUE(game::isconnected());
    // Four bytes are enough, because the saved file is compared byte for byte and not unpacked.
    std::vector<uchar> demo = {0x1f, 0x8b, 8, 0};
    // The cases run in order and build on each other: "asked once" expects a refusal because the
    // case before it used up the request.
    struct
    {
        const char *what;
        const char *script; // run before the file arrives
        // A different time for each case gives each its own file name, so an earlier save cannot
        // pass for a later one.
        int millis;
        size_t size;        // 0: the small demo
        bool saved;
    } cases[] = {
        {"unasked", "", 100, 0, false},
        {"asked", "getdemo 3", 200, 0, true},
        {"asked once", "", 300, 0, false},
        {"asked in an earlier session", "getdemo 3; localdisconnect; mode 0; map m1", 400, 0, false},
        {"too large", "getdemo 3", 500, 31 * 1024 * 1024 + 65537, false},
        {"the largest", "getdemo 3", 600, 31 * 1024 * 1024 + 65536, true},
    };
    for(const auto &c : cases)
    {
        // Runs before the clock is set, so the file is named after the time of arrival and not of
        // the request.
        runscript(c.script);
        gamemillis = c.millis;
        // The limit is 32571392 bytes of data, the type not counted: that size is saved, and one
        // byte more is refused.
        std::vector<uchar> data = c.size ? std::vector<uchar>(c.size, 7) : demo;
        deliver(msgsenddemo, data);
        std::string name = std::to_string(c.millis) + ".dmo";
        EXPECT_EQ(inhome(name), c.saved) << c.what;
        if(c.saved)
        {
            EXPECT_EQ(readbytes(home + name), data) << c.what;
        }
    }
    EXPECT_TRUE(sawline("demo \"500.dmo\" is too large (32571393 bytes)"));

    // Other types are skipped; a played-back packet's prefix ends the reading.
    runscript("getdemo 3");
    gamemillis = 700;
    growarray<uchar> b;
    // Three bare types of one byte each. The first is skipped and the second ends the reading at
    // position 2, so the demo type is not reached although a demo was asked for.
    for(int v : {msgservertext, msgdemopacket, msgsenddemo}) appendpackedint(b, v);
    bytebuf p(b.buf, b.length);
    game::storereceivedfile(p);
    EXPECT_EQ(p.position, 2);
    EXPECT_FALSE(inhome("700.dmo"));
}

TEST_F(transfers, demorequestsneedlocalplayoraprivilege)
{
    // Builds a remote session without a server: the client connects, then gets a welcome message
    // of one byte by hand.
    game::gameconnect(true);
    uchar welcome = msgwelcome;
    bytebuf w(&welcome, 1);
    game::handlemessages(-1, nullptr, w);
    ASSERT_TRUE(game::isremote());
    for(int privilege : {0, 1})
    {
        game::localgameplayer->privilege = privilege;
        // Empties the queue so that each round compares only its own commands.
        game::resetmessagequeue();
        clearconsole();
        runscript("cleardemos 1; recorddemo 1; stopdemo");
        // Stays empty for privilege 0. With 1 it holds each command's type followed by its
        // argument, if it takes one; these values pack into single bytes, so the raw queue can be
        // compared.
        std::vector<uchar> want;
        if(privilege) want = {msgcleardemos, 1, msgrecorddemo, 1, msgstopdemo};
        EXPECT_EQ(std::vector<uchar>(game::messagequeue.buf, game::messagequeue.buf + game::messagequeue.length), want);
        // The refusal is silent too: neither round prints a line.
        EXPECT_TRUE(consolelines().empty());
    }
    // Undoes the hand-made remote session before TearDown, which deals with local clients.
    game::resetonleave(true);
}
