// The server browser in this process: its list and commands, the display
// order, "servers.cfg", pings against a UDP stand-in on 127.0.0.1 on a clock
// the test moves, name lookups through a stand-in resolver, the list's pages
// in a recording panel, and a real dedicated server with a joined peer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <enet/enet.h>

#include "net/browser.h"
#include "net/resolver.h"
#include "script/script.h"
#include "shared/files.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "ui/nullgui.h"
#include "peerrun.h"
#include "testfiles.h"

namespace
{
    const uint loopback = htonl(INADDR_LOOPBACK);

    // A server's info port on 127.0.0.1: the pings that came, and replies
    // built as the game server writes them.
    struct fakeserver
    {
        int fd = -1, gameport = 0;
        sockaddr_in browser{};

        bool open()
        {
            fd = socket(AF_INET, SOCK_DGRAM, 0);
            if(fd < 0) return false;
            fcntl(fd, F_SETFL, O_NONBLOCK);
            for(int tries = 0; tries < 100; tries++)
            {
                gameport = testport(unsigned(tries));
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = loopback;
                a.sin_port = htons(uint16_t(gameport + 1));
                if(!bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a))) return true;
            }
            return false;
        }
        // The stamps of the pings received since the last call.
        std::vector<int> pings()
        {
            std::vector<int> out;
            uchar data[64];
            socklen_t len = sizeof(browser);
            for(ssize_t n; (n = recvfrom(fd, data, sizeof(data), 0, reinterpret_cast<sockaddr *>(&browser), &len)) > 0;)
            {
                bytebuf p(data, int(n));
                out.push_back(p.unpackint());
            }
            return out;
        }
        void reply(int stamp, int players, const std::vector<int> &attributes, const char *map, const char *description,
                   int announced = -1)
        {
            growarray<uchar> b;
            appendpackedint(b, stamp);
            appendpackedint(b, players);
            appendpackedint(b, announced >= 0 ? announced : int(attributes.size()));
            for(int a : attributes) appendpackedint(b, a);
            if(map) appendpackedstring(b, map);
            if(description) appendpackedstring(b, description);
            sendto(fd, b.buf, size_t(b.length), 0, reinterpret_cast<sockaddr *>(&browser), sizeof(browser));
        }
        ~fakeserver()
        {
            if(fd >= 0) close(fd);
        }
    };

    // Records every item's text and answers a click on the text asked for.
    struct recordinggui : nullgui
    {
        std::vector<std::string> items;
        std::string click;
        int shouldtabafter = -1; // answers before the panel asks for a new tab; -1 never
        int tabcalls = 0;

        int item(const char *kind, const char *t)
        {
            items.push_back(std::string(kind) + ":" + (t ? t : ""));
            return t && !click.empty() && strstr(t, click.c_str()) ? guiup : 0;
        }
        int text(const char *t, int, const char *) override { return item("text", t); }
        int button(const char *t, int, const char *) override { return item("button", t); }
        int title(const char *t, int, const char *) override { return item("title", t); }
        void pushlist() override { items.push_back("push"); }
        void poplist() override { items.push_back("pop"); }
        bool allowautotab(bool) override { return true; }
        bool shouldtab() override { return shouldtabafter >= 0 && ++tabcalls > shouldtabafter; }
        void tab(const char *, int) override
        {
            items.push_back("tab");
            tabcalls = 0;
        }

        bool shows(const std::string &text) const
        {
            for(const std::string &i : items) if(i.find(text) != std::string::npos) return true;
            return false;
        }
        int count(const std::string &exact) const
        {
            int n = 0;
            for(const std::string &i : items) n += i == exact;
            return n;
        }
    };

    // Each test runs on a clock of its own, far past every earlier test's.
    int nextclock()
    {
        static int base = 1000000;
        base += 10000000;
        return base;
    }

    struct browser : testing::Test
    {
        std::string home;
        int savedmillis = 0;

        void SetUp() override
        {
            enet_initialize();
            initargidents();
            savedmillis = totalmillis;
            totalmillis = nextclock();
            clearserverentries(true);
            setvar("searchlan", 0);
            setvar("servpingrate", 5000);
            setvar("servpingdecay", 15000);
            setvar("maxservpings", 10);
            setvar("autosortservers", 0);
            home = testing::TempDir() + "browserhome_" + std::to_string(getpid()) + "/";
            ASSERT_EQ(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
            ASSERT_NE(assignhomefolder(home.c_str()), nullptr);
        }
        void TearDown() override
        {
            clearserverentries(true);
            setresolverlookup(nullptr);
            setvar("autosortservers", 1);
            totalmillis = savedmillis;
            system(("rm -rf '" + home + "'").c_str());
        }

        // Steps the clock in 100 ms frames, refreshing at each.
        static void run(int millis)
        {
            for(int t = 0; t < millis; t += 100)
            {
                totalmillis += 100;
                refreshservers();
            }
        }

        static std::string listed()
        {
            std::string out;
            for(const browserentry *e : servers)
                out += std::string(e->name) + ":" + std::to_string(e->port) + ":" + (e->password ? e->password : "-") +
                       (e->keep ? ":kept " : " ");
            return out;
        }
    };
}

// The commands' rules for new and known entries, and what clearing keeps.
TEST_F(browser, entriesfromcommands)
{
    const struct
    {
        const char *script, *list;
    } steps[] = {
        {"addserver a.example 1", "a.example:1:- "},
        {"addserver a.example 1 pw", "a.example:1:pw "},
        {"addserver a.example 1", "a.example:1:pw "},  // no password given: kept
        {"keepserver a.example 1", "a.example:1:pw:kept "},
        {"addserver a.example 1 other", "a.example:1:other:kept "},
        {"addserver a.example 0", "a.example:1:other:kept a.example:28785:- "},
        {"addserver a.example -5", "a.example:1:other:kept a.example:28785:- "},
        {"addserver b.example 2", "a.example:1:other:kept a.example:28785:- b.example:2:- "},
        {"clearservers 0", "a.example:1:other:kept "},
        {"clearservers 1", ""},
    };
    for(const auto &s : steps)
    {
        runscript(s.script);
        EXPECT_EQ(listed(), s.list) << s.script;
    }
    EXPECT_EQ(newbrowserentry(nullptr, 1, 0), nullptr);
    browserentry *lan = newbrowserentry(nullptr, 28785, htonl(0x0A000105));
    ASSERT_NE(lan, nullptr);
    EXPECT_STREQ(lan->name, "10.0.1.5");
    EXPECT_EQ(lan->address.port, 28786);
    EXPECT_EQ(lan->resolve, int(browserentry::resolved));
    EXPECT_EQ(newbrowserentry("x", -1, 0)->address.port, 28786);
}

// Sorting: this protocol first, then kept ones, more players, lower ping,
// name and port.
TEST_F(browser, displayorder)
{
    auto entry = [](const char *name, int port, bool ours, bool keep, int players, int ping) {
        browserentry *e = newbrowserentry(name, port, 0);
        if(ours) e->attributes.add(260);
        else e->attributes.add(259);
        e->keep = keep;
        e->players = players;
        e->ping = ping;
        return e;
    };
    browserentry *keptempty = entry("k", 1, true, true, 0, 50);
    browserentry *busy = entry("b", 1, true, false, 10, 50);
    browserentry *busyfast = entry("b", 1, true, false, 10, 20);
    browserentry *old = entry("a", 1, false, true, 99, 1);
    browserentry *named = entry("a", 2, true, false, 10, 20);
    browserentry *port = entry("a", 1, true, false, 10, 20);
    browserentry *none = newbrowserentry("z", 1, 0);
    const struct
    {
        browserentry *a, *b;
    } firsts[] = {
        {keptempty, busy}, {busyfast, busy}, {port, named}, {named, busyfast}, {busy, old}, {old, none},
    };
    for(const auto &c : firsts)
    {
        EXPECT_TRUE(browserentryorder(c.a, c.b)) << c.a->name << c.a->port << " before " << c.b->name << c.b->port;
        EXPECT_FALSE(browserentryorder(c.b, c.a)) << c.b->name << c.b->port;
    }
    EXPECT_FALSE(browserentryorder(port, port));
    sortservers();
    EXPECT_EQ(servers[0], keptempty);
    EXPECT_EQ(servers[servers.length - 1], none);
}

// "servers.cfg": kept entries under their header, then the others; names
// that are not plain host names and every password quoted; readable by its
// owner alone while it holds a password; run again, it gives the same list.
TEST_F(browser, savedlist)
{
    runscript("keepserver \"my host\" 40002 pw; addserver 127.0.0.1 40000; addserver \"$weird\" 40003; "
              "keepserver plain.example:x 1; addserver \"a;b[c]\" 5");
    saveserverlist();
    std::string saved = readfile(home + "servers.cfg");
    EXPECT_EQ(saved, "// servers that should never be cleared from the server list\n\n"
                     "keepserver \"my host\" 40002 \"pw\"\n"
                     "keepserver plain.example:x 1\n"
                     "\n"
                     "// servers connected to are added here automatically\n\n"
                     "addserver 127.0.0.1 40000\n"
                     "addserver \"$weird\" 40003\n"
                     "addserver \"a;b[c]\" 5\n");
    struct stat st;
    ASSERT_EQ(stat((home + "servers.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    clearserverentries(true);
    ASSERT_TRUE(runscriptfile("servers.cfg"));
    saveserverlist();
    EXPECT_EQ(readfile(home + "servers.cfg"), saved);

    // Without passwords the file is an ordinary one; with no kept entry the
    // first header is left out.
    clearserverentries(true);
    runscript("addserver 127.0.0.1 40000");
    saveserverlist();
    EXPECT_EQ(readfile(home + "servers.cfg"), "// servers connected to are added here automatically\n\naddserver 127.0.0.1 40000\n");
    ASSERT_EQ(stat((home + "servers.cfg").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0077, 0u);
}

// Batches: `maxservpings` entries at a time, the whole list once per
// `servpingrate`.
TEST_F(browser, pingbatches)
{
    fakeserver fake;
    ASSERT_TRUE(fake.open());
    for(int i = 0; i < 25; i++) newbrowserentry(("s" + std::to_string(i)).c_str(), fake.gameport, loopback);
    const struct
    {
        int maxpings, step, pings;
    } steps[] = {
        {10, 0, 10}, {10, 1665, 0}, {10, 1, 10}, {10, 1666, 10}, {10, 1000, 0},
        {0, 100000, 25}, {0, 4999, 0}, {0, 1, 25},
    };
    for(const auto &s : steps)
    {
        setvar("maxservpings", s.maxpings);
        totalmillis += s.step;
        refreshservers();
        EXPECT_EQ(int(fake.pings().size()), s.pings) << s.maxpings << " +" << s.step;
    }
}

// Replies: the round trip of the ping answered and the server's state; an
// answer with a stamp the entry no longer remembers changes nothing; texts
// are cleaned; silence resets the entry, and the ping sent with the reset is
// forgotten too.
TEST_F(browser, pingreplies)
{
    fakeserver fake;
    ASSERT_TRUE(fake.open());
    setvar("servpingrate", 1000);
    setvar("servpingdecay", 3000);
    browserentry *e = newbrowserentry("127.0.0.1", fake.gameport, loopback);
    // The stamp of the next ping, the clock standing where it was sent.
    auto awaitping = [&] {
        for(int i = 0; i < 100; i++)
        {
            totalmillis += 100;
            refreshservers();
            std::vector<int> p = fake.pings();
            if(!p.empty()) return p.back();
        }
        return 0;
    };
    int first = awaitping();
    ASSERT_NE(first, 0);
    run(200);
    fake.reply(first, 3, {260, 0, 480, 12, 1}, "\f2dark\r harbour", "tab\there\f1x\nand \fZcolour");
    run(100);
    EXPECT_EQ(e->ping, 300);
    EXPECT_EQ(e->players, 3);
    EXPECT_EQ(std::vector<int>(e->attributes.begin(), e->attributes.end()), (std::vector<int>{260, 0, 480, 12, 1}));
    EXPECT_STREQ(e->map, "darkharbour");
    EXPECT_STREQ(e->description, "tab herex and colour");
    EXPECT_EQ(e->waitingsince, -1);

    // Three more pings go unanswered; the first of them is no longer
    // remembered when its answer comes.
    int a = awaitping(), b = awaitping(), c = awaitping();
    ASSERT_TRUE(a && b && c);
    fake.reply(a, 9, {1}, "other", "other");
    run(100);
    EXPECT_STREQ(e->map, "darkharbour");
    EXPECT_EQ(e->players, 3);
    // The newest one is: a second sample, and the average; a count of
    // attributes beyond the datagram reads what is there.
    fake.reply(c, 4, {260, 5}, nullptr, nullptr, 1000);
    run(100);
    EXPECT_EQ(e->ping, (300 + 200) / 2);
    EXPECT_EQ(e->players, 4);
    EXPECT_EQ(e->attributes.length, 2);
    EXPECT_STREQ(e->map, "");
    // The same stamp twice counts once.
    fake.reply(c, 5, {260, 5}, "m", "d");
    run(100);
    EXPECT_EQ(e->ping, 250);
    EXPECT_EQ(e->players, 4);

    // Silence past `servpingdecay`: a batch resets the entry, and forgets
    // the ping it has just sent with it.
    int lastping = 0;
    bool reset = false;
    for(int i = 0; i < 8 && !reset; i++)
    {
        lastping = awaitping();
        reset = e->sentstamps[0] == 0 && e->sentstamps[1] == 0;
    }
    ASSERT_TRUE(reset);
    EXPECT_EQ(e->ping, int(browserentry::waiting));
    EXPECT_EQ(e->players, 0);
    EXPECT_EQ(e->attributes.length, 0);
    fake.reply(lastping, 2, {260}, "m", "d");
    run(100);
    EXPECT_EQ(e->players, 0);
    EXPECT_STREQ(e->map, "");
    // The next one counts.
    int next = awaitping();
    fake.reply(next, 2, {260}, "m", "d");
    run(100);
    EXPECT_EQ(e->players, 2);
    EXPECT_EQ(e->ping, 100);
    EXPECT_STREQ(e->map, "m");
}

// Names are looked up once: a found host is pinged, an unknown one shows as
// such and is never pinged.
TEST_F(browser, namelookups)
{
    fakeserver fake;
    ASSERT_TRUE(fake.open());
    static int lookups;
    lookups = 0;
    setresolverlookup([](ENetAddress *address, const char *name) {
        lookups++;
        if(strcmp(name, "good.test")) return -1;
        address->host = htonl(INADDR_LOOPBACK);
        return 0;
    });
    addserverentry("good.test", fake.gameport, nullptr, false);
    addserverentry("nowhere.test", fake.gameport, nullptr, false);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto done = [] {
        for(const browserentry *e : servers) if(e->resolve != browserentry::resolved) return false;
        return true;
    };
    while(!done() && std::chrono::steady_clock::now() < end)
    {
        run(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(done());
    EXPECT_EQ(servers[0]->address.host, loopback);
    EXPECT_EQ(servers[1]->address.host, 0u);
    run(20000);
    EXPECT_EQ(lookups, 2);
    EXPECT_FALSE(fake.pings().empty());
    recordinggui g;
    serverlistgui(g, nullptr, 0, INT_MAX);
    EXPECT_TRUE(g.shows("[unknown host]"));
    EXPECT_TRUE(g.shows("[waiting for response]"));
}

// Clearing drops every queued lookup; a kept entry whose lookup went with
// them asks again and still finds its host.
TEST_F(browser, keptentrylooksupagainafterclearing)
{
    setresolverlookup([](ENetAddress *address, const char *name) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if(strcmp(name, "kept.test")) return -1;
        address->host = htonl(INADDR_LOOPBACK);
        return 0;
    });
    runscript("keepserver kept.test 5000; addserver other.test 5000");
    checkresolvedservers();
    ASSERT_EQ(servers[0]->resolve, int(browserentry::resolving));
    clearserverentries(false);
    ASSERT_EQ(servers.length, 1);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while(servers[0]->resolve != browserentry::resolved && std::chrono::steady_clock::now() < end)
    {
        checkresolvedservers();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(servers[0]->resolve, int(browserentry::resolved));
    EXPECT_EQ(servers[0]->address.host, loopback);
}

// Pages: a new tab for each page after the first, the header above each;
// a page ends at `pagemax` rows or when the panel is full, never before
// `pagemin` rows. A click selects the row and asks to connect, unless a row
// is already selected.
TEST_F(browser, pagesandclicks)
{
    for(int i = 0; i < 5; i++) newbrowserentry(("host" + std::to_string(i)).c_str(), 1000 + i, 0);
    codeword *header = compilecode("guiheaderruns = (+ $guiheaderruns 1)");
    const struct
    {
        int pagemin, pagemax, tabafter, tabs;
    } cases[] = {
        {0, INT_MAX, -1, 0}, {0, 2, -1, 2}, {0, 1, -1, 4}, {0, 5, -1, 0}, {0, INT_MAX, 2, 1}, {0, INT_MAX, 0, 4},
        {4, INT_MAX, 0, 1}, {0, 0, -1, 4},
    };
    for(const auto &c : cases)
    {
        runscript("guiheaderruns = 0");
        recordinggui g;
        g.shouldtabafter = c.tabafter;
        EXPECT_EQ(serverlistgui(g, header + 1, c.pagemin, c.pagemax), nullptr);
        EXPECT_EQ(g.count("tab"), c.tabs) << c.pagemin << " " << c.pagemax << " " << c.tabafter;
        EXPECT_EQ(runscript("result $guiheaderruns"), c.tabs + 1);
        for(int i = 0; i < 5; i++) EXPECT_TRUE(g.shows("host" + std::to_string(i))) << i;
    }
    recordinggui g;
    g.click = "host3";
    EXPECT_STREQ(serverlistgui(g, nullptr, 0, INT_MAX), "connectselected");
    ASSERT_NE(selectedserver, nullptr);
    EXPECT_STREQ(selectedserver->name, "host3");
    g.click = "host1";
    EXPECT_EQ(serverlistgui(g, nullptr, 0, INT_MAX), nullptr);
    EXPECT_STREQ(selectedserver->name, "host3");
    // An empty list runs only the header.
    clearserverentries(true);
    runscript("guiheaderruns = 0");
    recordinggui empty;
    EXPECT_EQ(serverlistgui(empty, header + 1, 0, INT_MAX), nullptr);
    EXPECT_EQ(runscript("result $guiheaderruns"), 1);
    EXPECT_TRUE(empty.items.empty());
    releasecode(header);
}

// A real dedicated server with one joined peer: its ping, player count,
// protocol and mode, map and description reach the entry and its row.
TEST_F(browser, showsarealdedicatedserver)
{
    peerrun peer;
    peer.start(std::string("joined '") + GLIMMERHAVN_PROGRAM + "' 60", "browserpeers.py");
    int port = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while(!port && peer.running() && std::chrono::steady_clock::now() < end)
    {
        for(const std::string &l : peer.lines()) if(l.rfind("ready ", 0) == 0) port = atoi(l.c_str() + 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(port, 0) << readfile(peer.outpath);
    runscript(("addserver 127.0.0.1 " + std::to_string(port)).c_str());
    browserentry *e = servers[0];
    // The real clock's steps, on the test's own clock.
    int start = totalmillis;
    auto realstart = std::chrono::steady_clock::now();
    end = realstart + std::chrono::seconds(30);
    while((e->ping == browserentry::waiting || !e->map[0]) && std::chrono::steady_clock::now() < end)
    {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realstart);
        totalmillis = start + int(elapsed.count()) + 1;
        refreshservers();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(e->ping, int(browserentry::waiting)) << "resolve " << e->resolve << ", host " << e->address.host << ", port "
                                                   << e->address.port << "\n" << readfile(peer.outpath);
    EXPECT_GE(e->ping, 0);
    EXPECT_LT(e->ping, 15000);
    EXPECT_EQ(e->players, 1);
    ASSERT_GE(e->attributes.length, 5);
    EXPECT_EQ(e->attributes[0], 260);
    EXPECT_EQ(e->attributes[1], 0);
    EXPECT_STREQ(e->map, "havnhall");
    EXPECT_STREQ(e->description, "Harbour night");
    recordinggui g;
    serverlistgui(g, nullptr, 0, INT_MAX);
    EXPECT_TRUE(g.shows("havnhall"));
    EXPECT_TRUE(g.shows("Harbour night"));
    EXPECT_TRUE(g.shows(std::to_string(e->ping)));
}

namespace
{
    std::string runcheck(const char *script)
    {
        return commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                             "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore " + std::string(script) + " 2>&1; echo rc=$?");
    }
}

// The dedicated server's info replies read from outside with the protocol
// kit: the ordinary reply, the extended info, a flood from one source
// answered within its budget, and player listings of 0 to 16 players whose
// flood sends back fewer bytes than it brought.
TEST(inforeplypeers, decodedbythekitandbudgeted)
{
    std::string out = runcheck("inforeply_check.py");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// LAN discovery between two network namespaces joined by veth.
TEST(lanpeers, browserfindstheserverbybroadcast)
{
    std::string out = runcheck("lan_check.py");
    size_t skipped = out.find("skipped: ");
    if(skipped != std::string::npos) GTEST_SKIP() << out.substr(skipped, out.find('\n', skipped) - skipped);
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
