// The master-server link: its line cutter and list reader, the link in this
// process against the protocol kit's fake master (tests/net/masterpeers.py),
// and the dedicated server against it from outside (master_check.py).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <enet/enet.h>

#include "net/master.h"
#include "net/masterlines.h"
#include "net/resolver.h"
#include "net/server.h"
#include "net/serverlog.h"
#include "script/script.h"
#include "shell/clock.h"
#include "peerrun.h"
#include "testfiles.h"

// What the link hands on, recorded (the test program wraps these).
namespace
{
    struct handedline
    {
        std::string word, args;
        bool operator==(const handedline &o) const { return word == o.word && args == o.args; }
    };
    std::vector<handedline> gamelines;
    int masterdrops = 0;
    std::vector<std::pair<std::string, int>> entries;
    // Browser entries while a link test runs: name, port, password, kept.
    bool recordbrowser = false;
    std::vector<std::string> browserentries;
    float mostprogress = 0;
}

extern "C"
{
    void __real__ZN6server12onmasterlineEPKciS1_(const char *line, int wordlength, const char *args);
    void __wrap__ZN6server12onmasterlineEPKciS1_(const char *line, int wordlength, const char *args)
    {
        gamelines.push_back({std::string(line, size_t(wordlength)), args});
        __real__ZN6server12onmasterlineEPKciS1_(line, wordlength, args);
    }
    void __real__ZN6server18masterdisconnectedEv();
    void __wrap__ZN6server18masterdisconnectedEv()
    {
        masterdrops++;
        __real__ZN6server18masterdisconnectedEv();
    }
    // The progress shown while the link waits: its fraction reaches 1 only
    // when a wait ran into its time limit.
    void __real__Z12showprogressfPKcjb(float fraction, const char *caption, unsigned int mapshot, bool forcebackground);
    void __wrap__Z12showprogressfPKcjb(float fraction, const char *caption, unsigned int mapshot, bool forcebackground)
    {
        if(fraction > mostprogress) mostprogress = fraction;
        __real__Z12showprogressfPKcjb(fraction, caption, mapshot, forcebackground);
    }
    void __real__Z14addserverentryPKciS0_b(const char *name, int port, const char *password, bool keep);
    void __wrap__Z14addserverentryPKciS0_b(const char *name, int port, const char *password, bool keep)
    {
        if(recordbrowser)
            browserentries.push_back(std::string(name) + " " + std::to_string(port) + " '" + (password ? password : "(null)") +
                                     "' " + (keep ? "kept" : "not kept"));
        __real__Z14addserverentryPKciS0_b(name, port, password, keep);
    }
}

namespace
{
    // Feeds the chunks one receive each (more when a chunk does not fit the
    // free space); the lines taken, "!" for a refusal.
    std::vector<std::string> cutlines(const std::vector<std::string> &chunks, masterinput &in)
    {
        std::vector<std::string> out;
        for(const std::string &chunk : chunks)
            for(size_t done = 0; done < chunk.size();)
            {
                int room = 0;
                char *space = in.space(room);
                EXPECT_GT(room, 0);
                size_t n = minimum(size_t(room), chunk.size() - done);
                memcpy(space, chunk.data() + done, n);
                in.received(int(n));
                done += n;
                masterline l;
                int status;
                while((status = in.nextline(l)) > 0)
                    out.push_back(std::string(l.text, size_t(l.wordlength)) + "|" + l.args);
                if(status < 0)
                {
                    out.push_back("!");
                    return out;
                }
            }
        return out;
    }

    void recordentry(const char *name, int port) { entries.push_back({name, port}); }

    std::vector<std::pair<std::string, int>> readlist(const std::string &reply)
    {
        entries.clear();
        readmasterlist(reply.c_str(), recordentry);
        return entries;
    }
}

TEST(masterlines, cutatlinefeeds)
{
    struct
    {
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    } cases[] = {
        {{"succreg\n"}, {"succreg|"}},
        {{"failreg too many\n"}, {"failreg|too many"}},
        // Two lines in one receive, one line over two.
        {{"cleargbans\naddgban 1.2.3.4\n"}, {"cleargbans|", "addgban|1.2.3.4"}},
        {{"chalauth 7 ab", "cd\n"}, {"chalauth|7 abcd"}},
        {{"succ", "reg\nfailreg x", "\n"}, {"succreg|", "failreg|x"}},
        // Whitespace after the first word is passed, the rest of the line kept.
        {{"failreg \t  no  room \r\n"}, {"failreg|no  room \r"}},
        {{"\n  lead\n"}, {"|", "|lead"}},
        {{"word"}, {}},
        // A line feed alone is an empty line; bytes after a 0 byte are cut.
        {{std::string("ab\0cd\n", 6)}, {"ab|"}},
    };
    for(const auto &c : cases)
    {
        masterinput in;
        EXPECT_EQ(cutlines(c.chunks, in), c.lines) << c.chunks[0];
    }
}

TEST(masterlines, longlinesrefusedandinputbounded)
{
    // The longest line passes, one byte more is refused, complete or not.
    std::string longest(maxmasterline, 'x');
    masterinput a;
    EXPECT_EQ(cutlines({longest.substr(0, 1000), longest.substr(1000) + "\n"}, a), std::vector<std::string>{longest + "|"});
    masterinput b;
    EXPECT_EQ(cutlines({longest + "x\n"}, b), std::vector<std::string>{"!"});
    masterinput c;
    EXPECT_EQ(cutlines({longest, "x"}, c), std::vector<std::string>{"!"});

    // Megabytes of lines through one buffer: it never holds more than the cap.
    masterinput d;
    std::string line = "addgban 10.0.0.0/8\n";
    std::string stream;
    while(stream.size() < 4 * 1024 * 1024) stream += line;
    std::vector<std::string> lines = cutlines({stream}, d);
    EXPECT_EQ(lines.size(), stream.size() / line.size());
    EXPECT_EQ(lines.back(), "addgban|10.0.0.0/8");
    EXPECT_LE(d.data.capacity, int(maxmasterinput));
}

TEST(masterlist, entriesfromreply)
{
    typedef std::vector<std::pair<std::string, int>> list;
    struct
    {
        const char *reply;
        list want;
    } cases[] = {
        {"addserver 127.0.0.1 40000\n", {{"127.0.0.1", 40000}}},
        {"addserver 127.0.0.1 40000\naddserver play.example.org 28785\n", {{"127.0.0.1", 40000}, {"play.example.org", 28785}}},
        // A password is dropped; quotes of the list rules are fine.
        {"addserver host-1 1 secret\n", {{"host-1", 1}}},
        {"addserver \"::1\" 65535", {{"::1", 65535}}},
        // Other lines and malformed entries are skipped.
        {"echo hi\n// addserver x 1\naddservers x 1\n\naddserver x\n", {}},
        {"addserver x 0\naddserver x 65536\naddserver x -1\naddserver x 12ab\naddserver x 0x10\n", {}},
        {"addserver \"a b\" 1\naddserver a;b 1\naddserver $x 1\naddserver ^f3x 1\naddserver \"\" 1\n", {}},
        // Blocks are script, never names or ports.
        {"addserver [a] 1\naddserver (echo) 1\naddserver x(1) 2\naddserver y [1]\naddserver z (+ 1 1)\n", {}},
        {"addserver ok 7; addserver also 8\n", {{"ok", 7}}},
    };
    for(const auto &c : cases) EXPECT_EQ(readlist(c.reply), c.want) << c.reply;

    // A name is at most 259 characters; a line longer than a master line
    // holds no entry.
    std::string name(259, 'a');
    EXPECT_EQ(readlist("addserver " + name + " 5\n"), (list{{name, 5}}));
    EXPECT_EQ(readlist("addserver " + name + "a 5\n"), list{});
    EXPECT_EQ(readlist("addserver b 5 " + std::string(maxmasterline, 'p') + "\naddserver c 6\n"), (list{{"c", 6}}));

    // At most 4096 entries from one reply.
    std::string many;
    for(int i = 0; i < 5000; i++) many += "addserver 127.0.0.1 " + std::to_string(30001 + i) + "\n";
    entries.clear();
    EXPECT_EQ(readmasterlist(many.c_str(), recordentry), int(maxmasterservers));
    ASSERT_EQ(entries.size(), size_t(maxmasterservers));
    EXPECT_EQ(entries.back().second, 30001 + maxmasterservers - 1);
}

namespace
{
    // A TCP port on 127.0.0.1 that nobody listens on right now.
    int closedport()
    {
        ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_STREAM);
        ENetAddress a = { 0, 0 };
        enet_address_set_host_ip(&a, "127.0.0.1");
        enet_socket_bind(s, &a);
        enet_socket_get_address(s, &a);
        enet_socket_destroy(s);
        return a.port;
    }

    // Lookups are counted; names are looked up for real.
    int lookups = 0;
    int countinglookup(ENetAddress *address, const char *name)
    {
        __atomic_add_fetch(&lookups, 1, __ATOMIC_SEQ_CST);
        return enet_address_set_host(address, name);
    }

    struct masterlinktest : testing::Test
    {
        std::string logpath;
        int savedmillis = 0;
        // The link's attempt time outlives a test, so each test's clock starts
        // far past the last one's (the first test of a program at 0).
        int t0 = 0;

        void SetUp() override
        {
            enet_initialize();
            initargidents();
            savedmillis = totalmillis;
            static int runs = 0;
            t0 = runs++ * 100000000;
            setresolverlookup(countinglookup);
            logpath = testing::TempDir() + "masterlog" + std::to_string(getpid()) + ".txt";
            openserverlog(logpath.c_str());
            gamelines.clear();
            entries.clear();
            browserentries.clear();
            recordbrowser = true;
            masterdrops = 0;
            setvar("updatemaster", 1);
            setsvar("mastername", "127.0.0.1");
        }

        void TearDown() override
        {
            recordbrowser = false;
            setsvar("mastername", "");
            disconnectmaster();
            setvar("masterport", 28787);
            closeserverlog();
            totalmillis = savedmillis;
            setresolverlookup(nullptr);
        }

        int count(const std::string &text) const
        {
            std::string log = readfile(logpath);
            int n = 0;
            for(size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
            return n;
        }

        // Runs the link's upkeep as the server step does until `done` holds.
        static bool upkeepuntil(const std::function<bool()> &done, int millis = 5000)
        {
            auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
            while(std::chrono::steady_clock::now() < end)
            {
                if(done()) return true;
                updatemasterlink();
                if(masterregistrationdue()) registerwithmaster();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return done();
        }

        // Starts a master peer and waits for its port.
        static int startmaster(peerrun &peer, const std::string &args)
        {
            peer.start(args, "masterpeers.py");
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while(std::chrono::steady_clock::now() < end)
            {
                for(const std::string &l : peer.lines())
                    if(l.compare(0, 6, "ready ") == 0) return atoi(l.c_str() + 6);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return 0;
        }

        static bool hasline(const peerrun &peer, const std::string &line)
        {
            for(const std::string &l : peer.lines()) if(l == line) return true;
            return false;
        }
    };
}

// No master listening: the failure is logged, the next registration waits five
// minutes after the attempt. The first registration is not held back even at
// a start time below five minutes.
TEST_F(masterlinktest, failedmasterretriedafterfiveminutes)
{
    setvar("masterport", closedport());
    totalmillis = t0 + 1000;
    ASSERT_TRUE(masterregistrationdue());
    registerwithmaster();
    ASSERT_TRUE(upkeepuntil([&] { return count("could not connect to master server") == 1; }));
    EXPECT_FALSE(masterconnected());

    for(int t : {2000, 150000, 301000})
    {
        totalmillis = t0 + t;
        upkeepuntil([] { return false; }, 100);
        EXPECT_EQ(count("could not connect to master server"), 1) << t;
    }
    totalmillis = t0 + 301001;
    ASSERT_TRUE(upkeepuntil([&] { return count("could not connect to master server") == 2; }));
}

// A master that accepts but whose connect the server never sees complete is
// given up after 60000 ms, and the retry waits out the five minutes.
TEST_F(masterlinktest, connecttimeout)
{
    ENetSocket listener = enet_socket_create(ENET_SOCKET_TYPE_STREAM);
    ENetAddress a = { 0, 0 };
    enet_address_set_host_ip(&a, "127.0.0.1");
    ASSERT_EQ(enet_socket_bind(listener, &a), 0);
    ASSERT_EQ(enet_socket_listen(listener, 4), 0);
    enet_socket_get_address(listener, &a);
    setvar("masterport", a.port);

    totalmillis = t0 + 5000;
    registerwithmaster();
    totalmillis = t0 + 5000 + 59999;
    updatemasterlink();
    EXPECT_EQ(count("could not connect to master server"), 0);
    disconnectmaster();
    totalmillis = t0 + 400000;
    registerwithmaster();
    totalmillis = t0 + 400000 + 60000;
    updatemasterlink();
    EXPECT_EQ(count("could not connect to master server"), 1);
    EXPECT_FALSE(masterconnected());
    EXPECT_TRUE(masterregistrationdue());
    totalmillis += 1000;
    registerwithmaster();
    upkeepuntil([] { return false; }, 100);
    EXPECT_FALSE(masterconnected());
    enet_socket_destroy(listener);
}

// Registration, the master's lines both ways, a new port closing the link and
// the name looked up again for the next connection, the output cap, and
// `updatemaster` 0.
TEST_F(masterlinktest, linesbothways)
{
    peerrun peer;
    int port = startmaster(peer, "lines 20 'failreg too many' cleargbans 'addgban 10.0.0.0/8' 'chalauth 3 abc' "
                                 "'succauth 3' 'failregx y' 'succreg with words'");
    ASSERT_GT(port, 0);
    setvar("masterport", port);
    int before = lookups;
    totalmillis = t0 + 1000;
    registerwithmaster();
    EXPECT_FALSE(masterregistrationdue());
    EXPECT_EQ(lookups, before + 1);
    std::vector<handedline> want = {
        {"cleargbans", ""}, {"addgban", "10.0.0.0/8"}, {"chalauth", "3 abc"}, {"succauth", "3"}, {"failregx", "y"}};
    ASSERT_TRUE(upkeepuntil([&] { return gamelines.size() >= want.size() && count("registration succeeded") == 2; }))
        << readfile(logpath);
    EXPECT_EQ(gamelines, want);
    EXPECT_EQ(count("master server registration failed: too many\n"), 1);
    EXPECT_TRUE(masterconnected());
    EXPECT_TRUE(upkeepuntil([&] { return hasline(peer, "line 0 regserv " + std::to_string(serverport)); }));

    EXPECT_TRUE(requestmasterf("reqauth %u %s\n", 5u, "bob"));
    ASSERT_TRUE(upkeepuntil([&] { return gamelines.size() > want.size(); }));
    EXPECT_EQ(gamelines.back(), (handedline{"chalauth", "5 challenge5"}));
    EXPECT_TRUE(upkeepuntil([&] { return hasline(peer, "line 0 reqauth 5 bob"); }));

    // An hour later the server registers again on the same link.
    totalmillis = t0 + 1000 + 3600000;
    EXPECT_FALSE(masterregistrationdue());
    totalmillis++;
    EXPECT_TRUE(masterregistrationdue());
    ASSERT_TRUE(upkeepuntil([&] {
        int n = 0;
        for(const std::string &l : peer.lines()) if(l == "line 0 regserv " + std::to_string(serverport)) n++;
        return n == 2;
    }));
    EXPECT_FALSE(masterregistrationdue());
    EXPECT_EQ(lookups, before + 1);

    // A new port closes the link (cancelling auth requests); the next
    // connection looks the name up again.
    setvar("masterport", port);
    EXPECT_EQ(masterdrops, 1);
    EXPECT_FALSE(masterconnected());
    EXPECT_TRUE(masterregistrationdue());
    before = lookups;
    registerwithmaster();
    EXPECT_EQ(lookups, before + 1);
    ASSERT_TRUE(upkeepuntil([&] { return hasline(peer, "closed 0") && hasline(peer, "line 1 regserv " + std::to_string(serverport)); }));

    // 4096 queued bytes refuse more, without sending.
    std::string chunk(255, 'q');
    chunk += "\n";
    int queued = 0;
    while(requestmaster(chunk.c_str())) queued++;
    EXPECT_EQ(queued, 4096 / 256);
    EXPECT_FALSE(requestmasterf("reqauth 6 eve\n"));

    // Without `updatemaster` a registration sends nothing but counts.
    disconnectmaster();
    setvar("updatemaster", 0);
    totalmillis = t0 + 5000000;
    registerwithmaster();
    EXPECT_FALSE(masterregistrationdue());
    upkeepuntil([] { return false; }, 300);
    EXPECT_FALSE(hasline(peer, "line 2 regserv " + std::to_string(serverport)));
    for(const std::string &l : peer.lines()) EXPECT_EQ(l.find("line 2 "), std::string::npos) << l;
}

// The master closing the link ends it: pending authentication is cancelled.
TEST_F(masterlinktest, masterclosing)
{
    peerrun peer;
    int port = startmaster(peer, "lines 1");
    ASSERT_GT(port, 0);
    setvar("masterport", port);
    totalmillis = t0 + 1000;
    registerwithmaster();
    ASSERT_TRUE(upkeepuntil([&] { return count("registration succeeded") == 1; }));
    ASSERT_TRUE(upkeepuntil([&] { return masterdrops == 1; }, 10000));
    EXPECT_FALSE(masterconnected());
    EXPECT_TRUE(masterregistrationdue());
}

// The client's list fetch: the master's entries reach the browser; without a
// master the user is told.
TEST_F(masterlinktest, clientlistfetch)
{
    peerrun peer;
    int port = startmaster(peer, "list 20 'addserver 127.0.0.1 40000' 'echo no' 'addserver 127.0.0.2 40010 pw'");
    ASSERT_GT(port, 0);
    setvar("masterport", port);
    runscript("updatefrommaster");
    EXPECT_EQ(browserentries, (std::vector<std::string>{"127.0.0.1 40000 '(null)' not kept", "127.0.0.2 40010 '(null)' not kept"}));
    EXPECT_TRUE(hasline(peer, "line 0 list") || upkeepuntil([&] { return hasline(peer, "line 0 list"); }));
    EXPECT_EQ(count("master server not replying"), 0);

    browserentries.clear();
    setvar("masterport", closedport());
    runscript("updatefrommaster");
    EXPECT_TRUE(browserentries.empty());
    EXPECT_EQ(count("could not connect to master server"), 1);
    EXPECT_EQ(count("master server not replying"), 1);
}

// A master that never stops sending: the reply ends at its cap, at a line's
// end, and not at the 20 s limit (its progress never fills).
TEST_F(masterlinktest, listreplycapped)
{
    peerrun peer;
    int port = startmaster(peer, "flood 20 8000000");
    ASSERT_GT(port, 0);
    setvar("masterport", port);
    mostprogress = 0;
    growarray<char> reply;
    fetchmasterlist(reply);
    EXPECT_LT(mostprogress, 1.0f);
    ASSERT_GT(reply.length, maxmasterlist / 2);
    EXPECT_LE(reply.length, int(maxmasterlist) + 1);
    EXPECT_EQ(reply[reply.length - 1], '\0');
    EXPECT_EQ(reply[reply.length - 2], '\n');
    entries.clear();
    EXPECT_EQ(readmasterlist(reply.buf, recordentry), int(maxmasterservers));
}

// The dedicated server against the fake master, from outside: registration
// succeeding and failing, a reply over two segments, no master, and an endless
// line dropping the link with memory bounded (`ps`).
TEST(masterserver, dedicatedagainstfakemaster)
{
    ASSERT_TRUE(havetool("ps"));
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore master_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
