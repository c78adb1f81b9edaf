// Demo recording, the kept demos and the clients' requests for them, and
// playback in the demo mode. Recorded files are checked with gzip and zcat;
// played files are compressed with gzip.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <enet/enet.h>

#include "game/tables.h"
#include "net/demos.h"
#include "net/server.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/servplayer.h"
#include "serverharness.h"
#include "shared/files.h"
#include "shared/packing.h"
#include "shared/random.h"
#include "shell/clock.h"
#include "testfiles.h"

using namespace serverharness;
using server::servplayer;

namespace
{
    // Mode numbers as the server takes them, passed to changemap or put straight into
    // server::gamemode. Of these four only ffa leads to a recording here, and demomode makes a map
    // change play a demo.
    enum { sp = -3, demomode = -1, ffa = 0, coopedit = 1 };

    typedef std::vector<uchar> bytes;

    // Compares whole messages, so a text that merely contains the wanted words does not count.
    bool hastext(const std::string &text)
    {
        for(const std::string &t : servertexts())
            if(t == text) return true;
        return false;
    }

    // Writes the lowest byte first, whatever the byte order of the machine running the test. The
    // cast to uint makes the shift well defined for negative values. 260 is 0x104 and comes out as
    // the bytes 4, 1, 0, 0.
    void putle32(bytes &b, int v)
    {
        for(int i = 0; i < 4; i++) b.push_back(uchar(uint(v) >> (8 * i)));
    }
    // Inverse of putle32. The cast to uchar keeps bytes of 128 and above from being sign-extended
    // into the higher bits. There is no bounds check, so the caller must make sure that at + 4
    // does not pass the end of the string.
    int getle32(const std::string &s, size_t at)
    {
        uint v = 0;
        for(int i = 0; i < 4; i++) v |= uint(uchar(s[at + i])) << (8 * i);
        return int(v);
    }

    // Marks a record whose length field is to be taken from its data. INT_MIN is used because the
    // tests also write false lengths such as -1 and 0x7FFFFFFF, which must stay distinguishable
    // from "not given".
    enum { fromdata = INT_MIN };
    // One record as a test describes it. Leaving out the last member gives an honest length, while
    // {10, 1, chat, 50} writes a head that claims 50 bytes in front of only three.
    struct record
    {
        int time, channel;
        bytes data;
        int length = fromdata; // the length field written
    };

    // Builds the uncompressed file: 16 bytes of magic, version and protocol as 4 bytes each, then
    // for each record a 12-byte head (time, channel, length) and its data. The header is thus 24
    // bytes, and a record with three bytes of data adds 15. The defaults are the version and
    // protocol that playback accepts; tests pass others to provoke a refusal.
    bytes demofile(const std::vector<record> &records, int version = 1, int protocol = 260)
    {
        bytes b(server::demoheader, server::demoheader + 16);
        putle32(b, version);
        putle32(b, protocol);
        for(const record &r : records)
        {
            putle32(b, r.time);
            putle32(b, r.channel);
            putle32(b, r.length != fromdata ? r.length : int(r.data.size()));
            b.insert(b.end(), r.data.begin(), r.data.end());
        }
        return b;
    }

    // Gives each test an empty home folder of its own and known recording limits. The fixture has
    // the same name as the server's list, so inside it the list has to be written as
    // server::demos.
    struct demos : fixture
    {
        std::string oldhome, home;

        void SetUp() override
        {
            fixture::SetUp();
            // Has to be read before the home folder is reassigned below, since TearDown restores
            // it from here.
            oldhome = homefolder();
            home = testing::TempDir() + "demohome/";
            // Files left by an earlier test or run would otherwise still be found by name. The
            // path ends in a slash because file names are appended to it directly.
            ASSERT_EQ(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
            ASSERT_TRUE(assignhomefolder(home.c_str()));
            // maxdemos counts kept demos and maxdemosize is in units of 1024 * 1024 bytes. Tests
            // that change them rely on this reset for the tests that follow.
            server::maxdemos = 5;
            server::maxdemosize = 16;
            server::demonextmatch = false;
            // play leaves its own step in this shared variable, so it is put back before each
            // test.
            framestep = 0;
        }
        void TearDown() override
        {
            acceptpackets = true;
            server::stopdemoplayback();
            // Stopping a recording adds it to the kept demos, so this must come before the list is
            // cleared; the other way round, a demo would leak into the next test.
            server::stopdemorecord();
            server::cleardemos(0);
            server::demonextmatch = false;
            fixture::TearDown();
            if(!oldhome.empty()) assignhomefolder(oldhome.c_str());
        }

        // One short recording of a match on the map.
        void recordmatch(const char *map)
        {
            // The map name and mode are set by hand because the demo's description is made from
            // them. This path skips changemap and demonextmatch, so a test can make several
            // recordings in a row without a client. Whether the result is kept depends on maxdemos
            // and maxdemosize.
            copybounded(server::mapname, map);
            server::gamemode = ffa;
            server::startdemorecord();
            uchar packet[] = {msgservertext, 'x', 0};
            server::recorddemopacket(channelmessages, packet, sizeof(packet));
            server::stopdemorecord();
        }
        // Returns the map names of the kept demos in list order, oldest first, read back from
        // their descriptions.
        std::vector<std::string> keptmaps()
        {
            std::vector<std::string> out;
            for(const server::demoentry &d : server::demos)
            {
                std::string info = d.info;
                // The map name lies between the first and the last ", ", as the date holds no
                // comma. In "d: ffa, m1, 0.00kB" a is 8 and b is 10, which cuts out "m1".
                size_t a = info.find(", ") + 2, b = info.rfind(", ");
                out.push_back(info.substr(a, b - a));
            }
            return out;
        }

        // The file, gzip-compressed by gzip, as "<name>.dmo" in the home folder.
        void writedemo(const std::string &name, const bytes &raw, bool compress = true)
        {
            // The raw bytes go to a file of their own first, since gzip and cp read them from
            // there.
            std::string rawpath = home + name + ".raw";
            FILE *f = fopen(rawpath.c_str(), "wb");
            // A failed ASSERT in a helper leaves only the helper, so the calling test goes on and
            // may report further failures after this one.
            ASSERT_TRUE(f);
            // data() of an empty vector may be null, which fwrite should not be handed. The empty
            // file is still created.
            if(!raw.empty()) fwrite(raw.data(), 1, raw.size(), f);
            fclose(f);
            // With -n gzip stores neither name nor time, so equal input gives equal output.
            // Without compression the file keeps its .dmo name but is no gzip file, which the
            // refusal test needs.
            std::string cmd = compress ? "gzip -n -c '" + rawpath + "' > '" + home + name + ".dmo'"
                                       : "cp '" + rawpath + "' '" + home + name + ".dmo'";
            ASSERT_EQ(system(cmd.c_str()), 0);
        }
        // Plays "<map>.dmo" in the demo mode in steps of `step` ms until it
        // ends or `limit` ms have passed.
        void play(const char *map, int step = 50, int limit = 5000)
        {
            acceptpackets = true;
            // Playback derives the file name from the map name, so the name must be in place
            // before startdemoplayback.
            copybounded(server::mapname, map);
            server::gamemode = demomode;
            server::startdemoplayback();
            framestep = step;
            // t counts the time spent apart from server::gametime. With the defaults the loop
            // gives up after 100 steps, so a playback that never ends shows as demoplaying() still
            // being true instead of hanging the test. If the start is refused, the body does not
            // run at all.
            for(int t = 0; server::demoplaying() && t < limit; t += step)
            {
                // The clock moves before the step, so even a record of time 0 goes out at the end
                // of the first step and not at the start of playback.
                server::gametime += step;
                server::demoplaybackstep();
            }
        }
        // The played records: packets to everybody that start with the prefix.
        std::vector<sentpacket> played()
        {
            std::vector<sentpacket> out;
            for(const sentpacket &p : packets)
                if(p.cn == -1 && !p.bytes.empty() && p.bytes[0] == msgdemopacket) out.push_back(p);
            return out;
        }
    };

    // Follows one recording from the request to the finished file: the request only sets a flag,
    // the next map change uses the flag up and starts recording, and stopping puts the demo in the
    // list. The bytes are then unpacked with zcat and walked record by record.
    TEST_F(demos, amatchrecordedtomemoryisagzipfileofitsbroadcasts)
    {
        servplayer *ci = addclient(0);
        server::recordnextmatch(ci, 1);
        EXPECT_TRUE(hastext("demo recording is enabled for next match"));
        ASSERT_TRUE(server::demonextmatch);
        server::changemap("m1", ffa);
        EXPECT_FALSE(server::demonextmatch);
        ASSERT_TRUE(server::demorecording());
        EXPECT_TRUE(hastext("recording demo"));

        // The clock is set by hand so that the times expected in the records are exact.
        server::gametime = 120;
        uchar chat[] = {msgservertext, 'h', 'i', 0};
        server::recorddemopacket(channelmessages, chat, sizeof(chat));
        server::gametime = 250;
        // A record without data is legal and still takes its 12-byte head in the file.
        server::recorddemopacket(channelpositions, nullptr, 0);
        // Leaves only the message from stopping for the check of servertexts() below.
        sent.clear();
        server::stopdemorecord();
        EXPECT_FALSE(server::demorecording());

        ASSERT_EQ(server::demos.length, 1);
        const server::demoentry &d = server::demos[0];
        // "<ctime date>: ffa, m1, <kB with two decimals>kB"
        std::string info = d.info;
        // The colons inside the time of day are followed by digits, so the first ": " is the end
        // of the date.
        size_t colon = info.find(": ");
        ASSERT_NE(colon, std::string::npos) << info;
        std::string datetext = info.substr(0, colon);
        struct tm date = {};
        const char *dateend = strptime(datetext.c_str(), "%a %b %e %H:%M:%S %Y", &date);
        // strptime returns null on a mismatch and otherwise the first character it did not use, so
        // both tests together require that the whole text is a date.
        EXPECT_TRUE(dateend && !*dateend) << info;
        // "ffa, m1, " is 9 characters long. The min keeps substr from throwing when the
        // description is shorter than that.
        std::string rest = info.substr(colon + 2), size = rest.substr(std::min(rest.size(), size_t(9)));
        EXPECT_EQ(rest.substr(0, 9), "ffa, m1, ") << info;
        // For "0.07kB" the length is 6, the point stands at index 1 (size - 5) and the first
        // character that is neither digit nor point is at index 4 (size - 2).
        EXPECT_TRUE(size.size() > 5 && size.compare(size.size() - 2, 2, "kB") == 0 && size[size.size() - 5] == '.' &&
                    size.find_first_not_of("0123456789.") == size.size() - 2)
            << info;
        EXPECT_EQ(servertexts(), std::vector<std::string>{"demo \"" + std::string(d.info) + "\" recorded"});

        std::string path = home + "kept.dmo";
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(d.data, 1, size_t(d.length), f);
        fclose(f);
        // gzip -t also checks the checksum and length at the end of the file, so this fails if the
        // stream was not properly finished.
        EXPECT_EQ(system(("gzip -t '" + path + "'").c_str()), 0);
        std::string raw = commandoutput("zcat '" + path + "'");
        // getle32 and the offsets below need the full 24-byte header.
        ASSERT_GE(raw.size(), 24u);
        EXPECT_EQ(raw.substr(0, 16), "GLIMMERHAVN_DEMO");
        EXPECT_EQ(getle32(raw, 16), 1);
        EXPECT_EQ(getle32(raw, 20), 260);

        struct seen
        {
            int time, channel;
            std::string data;
        };
        std::vector<seen> records;
        // Records have no separator or count, so each one is found by stepping over the previous
        // head and data. The chat record has 4 bytes of data and moves at by 16.
        for(size_t at = 24; at + 12 <= raw.size();)
        {
            int length = getle32(raw, at + 8);
            ASSERT_LE(at + 12 + size_t(length), raw.size());
            records.push_back({getle32(raw, at), getle32(raw, at + 4), raw.substr(at + 12, size_t(length))});
            at += 12 + size_t(length);
        }
        ASSERT_EQ(records.size(), 3u);
        // The first record is a welcome for no client at the start of the match.
        EXPECT_EQ(records[0].time, 0);
        EXPECT_EQ(records[0].channel, channelmessages);
        ASSERT_FALSE(records[0].data.empty());
        EXPECT_EQ(uchar(records[0].data[0]), msgwelcome);
        EXPECT_NE(records[0].data.find("m1"), std::string::npos);
        EXPECT_EQ(records[1].time, 120);
        EXPECT_EQ(records[1].channel, channelmessages);
        EXPECT_EQ(records[1].data, std::string(reinterpret_cast<char *>(chat), sizeof(chat)));
        EXPECT_EQ(records[2].time, 250);
        EXPECT_EQ(records[2].channel, channelpositions);
        EXPECT_EQ(records[2].data, "");
    }

    // The unit changes only above 1048576 bytes: exactly that many are still "1024.00kB", one more
    // is "1.00MB". A mode number the server does not know is described as "unknown".
    TEST_F(demos, describedsizes)
    {
        struct
        {
            int length;
            const char *size;
        } cases[] = {{0, "0.00kB"}, {1536, "1.50kB"}, {1048576, "1024.00kB"}, {1048577, "1.00MB"}, {3 * 1048576, "3.00MB"}};
        for(const auto &c : cases)
        {
            char out[260];
            server::describedemo(out, "Mon Jan  4 10:00:00 2027", ffa, "m1", c.length);
            EXPECT_EQ(std::string(out), std::string("Mon Jan  4 10:00:00 2027: ffa, m1, ") + c.size);
        }
        char out[260];
        server::describedemo(out, "d", 99, "m", 0);
        EXPECT_STREQ(out, "d: unknown, m, 0.00kB");
    }

    // When the list is full the oldest demo goes first: with room for two, four recordings leave
    // m3 and m4. If either limit is 0, nothing is kept.
    TEST_F(demos, keptdemosstaywithinmaxdemos)
    {
        struct
        {
            int maxdemos, maxdemosize, recordings;
            std::vector<std::string> kept;
        } cases[] = {
            {1, 16, 2, {"m2"}},
            {5, 16, 5, {"m1", "m2", "m3", "m4", "m5"}},
            {5, 16, 6, {"m2", "m3", "m4", "m5", "m6"}},
            {2, 16, 4, {"m3", "m4"}},
            {0, 16, 2, {}},
            {5, 0, 2, {}},
        };
        for(const auto &c : cases)
        {
            // Each row starts from an empty list, so that demos kept under the previous limits do
            // not count.
            server::cleardemos(0);
            server::maxdemos = c.maxdemos;
            server::maxdemosize = c.maxdemosize;
            for(int i = 1; i <= c.recordings; i++) recordmatch(("m" + std::to_string(i)).c_str());
            EXPECT_EQ(keptmaps(), c.kept) << c.maxdemos << " " << c.maxdemosize << " " << c.recordings;
        }
    }

    TEST_F(demos, arecordingendsatitssizelimit)
    {
        server::maxdemosize = 1;
        copybounded(server::mapname, "m1");
        server::startdemorecord();
        // Random bytes do not compress, so the file grows as they come.
        bytes noise(64 * 1024);
        // A fixed seed gives the same noise on each run, so the size reached is repeatable.
        seedrandom(7);
        int sentpackets = 0;
        // The recording has to end by itself. The cap of 64 packets, 4 MiB of noise, only stops
        // the loop if it does not.
        while(server::demorecording() && sentpackets < 64)
        {
            for(uchar &b : noise) b = uchar(nextrandom());
            server::recorddemopacket(channelmessages, noise.data(), int(noise.size()));
            sentpackets++;
        }
        EXPECT_FALSE(server::demorecording());
        // The limit is 1 MiB and each packet holds 64 KiB that do not shrink, so 16 packets are
        // the least that can reach it.
        EXPECT_GE(sentpackets, 16);
        ASSERT_EQ(server::demos.length, 1);
        EXPECT_GE(server::demos[0].length, 1024 * 1024);
        // The file may pass the limit by up to one packet's worth of bytes.
        EXPECT_LE(server::demos[0].length, 1024 * 1024 + 65536);
        EXPECT_NE(std::string(server::demos[0].info).find("MB"), std::string::npos);
    }

    // In each row a recording has been asked for. Modes that cannot be recorded still use up the
    // request, but a change to the demo mode leaves it standing for a later match.
    TEST_F(demos, recordingisstartedonlyinmodesthatallowit)
    {
        addclient(0);
        struct
        {
            int mode;
            bool recording, flagafter;
        } cases[] = {{ffa, true, false}, {coopedit, false, false}, {sp, false, false}, {demomode, false, true}};
        for(const auto &c : cases)
        {
            acceptpackets = true;
            server::demonextmatch = true;
            server::changemap("m1", c.mode);
            EXPECT_EQ(server::demorecording(), c.recording) << c.mode;
            EXPECT_EQ(server::demonextmatch, c.flagafter) << c.mode;
            // Ends whatever the row started, and the mode is put back, so that the next map change
            // does not begin from a running recording or from the demo mode.
            server::stopdemo();
            server::gamemode = ffa;
        }
        // In the demo mode the map change played the map's demo instead.
        EXPECT_TRUE(hastext("could not read demo \"m1.dmo\""));
    }

    TEST_F(demos, clientslistfetchandcleardemos)
    {
        acceptpackets = true;
        servplayer *ci = addclient(3);
        // Decodes the latest packet as a demo list: the message number, a count, then that many
        // strings. It also checks that the packet went reliably to client 3 and holds nothing
        // more.
        auto lastlist = [&] {
            std::vector<std::string> out;
            EXPECT_FALSE(packets.empty());
            // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a
            // value, so back() on an empty list has to be avoided by hand.
            if(packets.empty()) return out;
            const sentpacket &p = packets.back();
            EXPECT_EQ(p.cn, 3);
            EXPECT_EQ(p.channel, channelmessages);
            EXPECT_TRUE(p.flags & ENET_PACKET_FLAG_RELIABLE);
            bytebuf b(const_cast<uchar *>(p.bytes.data()), int(p.bytes.size()));
            EXPECT_EQ(b.unpackint(), msgdemolist);
            int count = b.unpackint();
            for(int i = 0; i < count; i++)
            {
                char s[260];
                unpackstring(s, b);
                out.push_back(s);
            }
            EXPECT_EQ(b.remaining(), 0);
            return out;
        };
        // A list request is answered even when nothing is kept, with a count of 0.
        server::listdemos(ci);
        EXPECT_EQ(lastlist(), std::vector<std::string>{});

        auto downloads = [&] {
            std::vector<sentpacket> out;
            for(const sentpacket &p : packets)
                if(p.channel == channelfiles) out.push_back(p);
            return out;
        };
        // With no demos kept, "the newest" does not exist and no download is sent.
        server::senddemo(ci, 0);
        EXPECT_TRUE(downloads().empty());
        recordmatch("m1");
        recordmatch("m2");
        server::listdemos(ci);
        EXPECT_EQ(lastlist(), (std::vector<std::string>{server::demos[0].info, server::demos[1].info}));

        // 0 is the newest; numbers outside the list are ignored.
        struct
        {
            // Requests count from 1 for the oldest demo, the list from 0. With two demos, 1 gives
            // index 0, 2 gives index 1, and 0 gives index 1 as well; an index of -1 here means
            // that nothing is sent.
            int number, index;
        } gets[] = {{0, 1}, {1, 0}, {2, 1}, {3, -1}, {-1, -1}};
        servplayer *other = addclient(4);
        for(const auto &g : gets)
        {
            packets.clear();
            server::senddemo(ci, g.number);
            server::senddemo(other, g.number);
            std::vector<sentpacket> m = downloads();
            if(g.index < 0)
            {
                EXPECT_TRUE(m.empty()) << g.number;
                continue;
            }
            ASSERT_EQ(m.size(), 2u) << g.number;
            EXPECT_EQ(m[0].cn, 3);
            EXPECT_EQ(m[1].cn, 4);
            EXPECT_TRUE(m[0].flags & ENET_PACKET_FLAG_RELIABLE);
            const server::demoentry &d = server::demos[g.index];
            // A download is one message byte followed by the compressed file exactly as it is
            // kept.
            bytes expect{uchar(msgsenddemo)};
            expect.insert(expect.end(), d.data, d.data + d.length);
            EXPECT_EQ(m[0].bytes, expect) << g.number;
            EXPECT_EQ(m[1].bytes, expect) << g.number;
            // Both downloads are the demo's own buffer, not copies of it.
            EXPECT_EQ(m[0].data, d.file->data) << g.number;
            EXPECT_EQ(m[1].data, d.file->data) << g.number;
            EXPECT_EQ(d.file->uses, 1) << "the stand-in keeps no packet";
        }

        // One download at a time; its end frees the client for the next.
        ENetPacket *inflight = enet_packet_create(nullptr, 1, ENET_PACKET_FLAG_RELIABLE);
        // A packet in demodownload marks the client as busy, so the next request is dropped
        // without a download.
        ci->demodownload = inflight;
        packets.clear();
        server::senddemo(ci, 1);
        EXPECT_TRUE(downloads().empty());
        // ENet calls freeCallback from enet_packet_destroy, so it must be set before the packet is
        // destroyed. The callback then clears the client's demodownload.
        inflight->freeCallback = server::freedemodownload;
        enet_packet_destroy(inflight);
        EXPECT_EQ(ci->demodownload, nullptr);

        sent.clear();
        // Numbers outside the list, here 3 and -1 with two demos, remove nothing and announce
        // nothing.
        server::cleardemos(3);
        server::cleardemos(-1);
        EXPECT_EQ(keptmaps(), (std::vector<std::string>{"m1", "m2"}));
        // Numbered from 1 like the requests, so this removes the oldest demo and m2 moves up to
        // its place.
        server::cleardemos(1);
        EXPECT_EQ(keptmaps(), std::vector<std::string>{"m2"});
        server::cleardemos(0);
        EXPECT_TRUE(keptmaps().empty());
        // Clearing an empty list is still announced, which is why the text is expected twice.
        server::cleardemos(0);
        EXPECT_EQ(servertexts(), (std::vector<std::string>{"cleared demo 1", "cleared all demos", "cleared all demos"}));
    }

    TEST_F(demos, recordingdisabledbysettingsistoldtotheasker)
    {
        servplayer *ci = addclient(2);
        // Each limit is set to 0 in turn with the other left usable, as either one alone disables
        // recording. The refusal goes to the asking client only, and the request is not
        // remembered.
        for(int setting : {0, 1})
        {
            sent.clear();
            server::maxdemos = setting ? 5 : 0;
            server::maxdemosize = setting ? 0 : 16;
            server::recordnextmatch(ci, 1);
            std::vector<sentmessage> m = sentoftype(msgservertext);
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0].cn, 2);
            EXPECT_EQ(textof(m[0]), "the server has disabled demo recording");
            EXPECT_FALSE(server::demonextmatch);
        }
    }

    TEST_F(demos, playbacksendseachrecordatitstime)
    {
        addclient(0);
        addclient(1);
        writedemo("m1", demofile({{0, 1, {msgservertext, 'a', 0}},
                                  {100, 0, {1, 2, 3}},
                                  {100, 1, {msgservertext, 'b', 0}},
                                  {260, 2, {}},
                                  {400, 1, {msgservertext, 'c', 0}}}));
        play("m1");
        EXPECT_FALSE(server::demoplaying());
        std::vector<std::string> texts = servertexts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts.front(), "playing demo \"m1.dmo\"");
        EXPECT_EQ(texts.back(), "demo playback finished");
        std::vector<sentmessage> states = sentoftype(msgdemoplayback);
        ASSERT_EQ(states.size(), 3u);
        // The start is broadcast once, with 1 and no client number. The end is sent to each client
        // separately, with 0 and that client's own number.
        EXPECT_EQ(states[0].values, (std::vector<int>{msgdemoplayback, 1, -1}));
        EXPECT_EQ(states[0].cn, -1);
        EXPECT_EQ(states[1].values, (std::vector<int>{msgdemoplayback, 0, 0}));
        EXPECT_EQ(states[1].cn, 0);
        EXPECT_EQ(states[2].values, (std::vector<int>{msgdemoplayback, 0, 1}));
        EXPECT_EQ(states[2].cn, 1);

        // Steps of 50 ms: each record goes in the first step that reaches
        // its time, records of one time in file order.
        struct
        {
            int gametime, channel;
            bytes data;
        } expect[] = {{50, 1, {msgdemopacket, msgservertext, 'a', 0}},
                      {100, 0, {msgdemopacket, 1, 2, 3}},
                      {100, 1, {msgdemopacket, msgservertext, 'b', 0}},
                      {300, 2, {msgdemopacket}},
                      {400, 1, {msgdemopacket, msgservertext, 'c', 0}}};
        std::vector<sentpacket> got = played();
        ASSERT_EQ(got.size(), sizeof(expect) / sizeof(expect[0]));
        for(size_t i = 0; i < got.size(); i++)
        {
            EXPECT_EQ(got[i].gametime, expect[i].gametime) << i;
            EXPECT_EQ(got[i].channel, expect[i].channel) << i;
            EXPECT_EQ(got[i].bytes, expect[i].data) << i;
            // The file stores no delivery flag, and playback sends its records unreliably.
            EXPECT_FALSE(got[i].flags & ENET_PACKET_FLAG_RELIABLE) << i;
        }
        // Then a fresh welcome for each client.
        std::vector<int> welcomed;
        for(const sentpacket &p : packets)
            if(p.cn >= 0 && !p.bytes.empty() && p.bytes[0] == msgwelcome) welcomed.push_back(p.cn);
        EXPECT_EQ(welcomed, (std::vector<int>{0, 1}));
    }

    // Covers three stages of refusal: a file that cannot be read, one with a bad header, and one
    // whose fault lies in a later record. A file that merely breaks off inside a record or its
    // head is not refused but ends like a complete one.
    TEST_F(demos, filesthatarenotplayabledemosarerefused)
    {
        addclient(0);
        bytes header = demofile({});
        bytes wrongmagic = header;
        // Only one byte of the magic changes; version and protocol stay right, so the refusal must
        // come from the magic.
        wrongmagic[3] = 'X';
        const bytes chat = {msgservertext, 'a', 0};
        struct
        {
            const char *what;
            bytes file;
            bool compress;
            const char *refusal; // null: stops without a refusal
            // How many records go out before playback stops. A good record in front of a bad one
            // is still sent, so those rows expect 1.
            int played;
        } cases[] = {
            {"empty", {}, true, "\"m1.dmo\" is not a demo file", 0},
            {"short header", bytes(header.begin(), header.begin() + 23), true, "\"m1.dmo\" is not a demo file", 0},
            {"wrong magic", wrongmagic, true, "\"m1.dmo\" is not a demo file", 0},
            {"not gzip", header, false, "could not read demo \"m1.dmo\"", 0},
            {"version 2", demofile({}, 2), true, "demo \"m1.dmo\" requires an newer version of Vorn 2: Glimmerhavn", 0},
            {"version 0", demofile({}, 0), true, "demo \"m1.dmo\" requires an older version of Vorn 2: Glimmerhavn", 0},
            {"protocol 259", demofile({}, 1, 259), true, "demo \"m1.dmo\" requires an older version of Vorn 2: Glimmerhavn", 0},
            {"protocol 261", demofile({}, 1, 261), true, "demo \"m1.dmo\" requires an newer version of Vorn 2: Glimmerhavn", 0},
            {"negative length", demofile({{0, 1, chat}, {10, 1, chat, -1}}), true, "\"m1.dmo\" is not a demo file", 1},
            {"length 2^31 - 1", demofile({{0, 1, chat}, {10, 1, chat, 0x7FFFFFFF}}), true, "\"m1.dmo\" is not a demo file", 1},
            {"length past the largest record", demofile({{0, 1, {}, server::maxdemorecord + 1}}), true,
             "\"m1.dmo\" is not a demo file", 0},
            {"channel 7", demofile({{0, 1, chat}, {10, 7, chat}}), true, "\"m1.dmo\" is not a demo file", 1},
            {"channel -1", demofile({{0, -1, chat}}), true, "\"m1.dmo\" is not a demo file", 0},
            {"record cut short", demofile({{0, 1, chat}, {10, 1, chat, 50}}), true, nullptr, 1},
            {"record head cut short", [&] { bytes b = demofile({{0, 1, chat}}); b.resize(b.size() - 5); return b; }(),
             true, nullptr, 0},
            {"no records", header, true, nullptr, 0},
        };
        for(const auto &c : cases)
        {
            // All rows reuse the name m1, so the messages and packets of the previous row must not
            // be counted again.
            sent.clear();
            packets.clear();
            writedemo("m1", c.file, c.compress);
            play("m1");
            EXPECT_FALSE(server::demoplaying()) << c.what;
            std::vector<std::string> texts = servertexts();
            // The start message comes first if the header was accepted, so it tells whether a
            // finish message is due.
            bool started = !texts.empty() && texts[0] == "playing demo \"m1.dmo\"";
            if(c.refusal) EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string(c.refusal)), 1) << c.what;
            else EXPECT_TRUE(started) << c.what;
            // A file refused at its header never starts; one refused later
            // ends as any other playback does.
            EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string("demo playback finished")), started ? 1 : 0)
                << c.what;
            EXPECT_EQ(int(played().size()), c.played) << c.what;
        }
        sent.clear();
        // No such file was written, so the refusal is the only message: nothing starts and nothing
        // finishes.
        play("absent");
        EXPECT_EQ(servertexts(), std::vector<std::string>{"could not read demo \"absent.dmo\""});
    }

    // The map name is cut before it becomes a file name, so path characters after a valid start
    // cannot lead out of the home folder.
    TEST_F(demos, thedemofilenamegoesthroughthemapnamefilter)
    {
        addclient(0);
        writedemo("ok", demofile({{0, 1, {msgservertext, 'a', 0}}}));
        // Everything from the first character a map name may not hold is cut.
        play("ok.. /../../etc/passwd");
        EXPECT_EQ(servertexts().front(), "playing demo \"ok.dmo\"");
        EXPECT_EQ(played().size(), 1u);
    }
}
