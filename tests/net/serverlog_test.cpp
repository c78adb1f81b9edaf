#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "net/peerlog.h"
#include "net/serverlog.h"
#include "shared/charset.h"
#include "shared/files.h"
#include "testfiles.h"

namespace
{
    std::string scratchpath(const char *name)
    {
        return testing::TempDir() + "serverlog_" + name + "_" + std::to_string(getpid()) + ".txt";
    }

    // The file that writeserverlog writes one text to.
    std::string written(const char *text)
    {
        std::string path = scratchpath("write");
        FILE *f = fopen(path.c_str(), "wb");
        writeserverlog(f, text);
        fclose(f);
        std::string out = readfile(path);
        remove(path.c_str());
        return out;
    }
}

TEST(serverlog, writesutf8withoutcolourcodes)
{
    char e = char(unitocharset(0xE9)), zhe = char(unitocharset(0x416));
    ASSERT_NE(e, 0);
    ASSERT_NE(zhe, 0);
    const std::string text = std::string("\f3error ") + e + zhe + "\fs!\fr";
    struct { std::string in, out; } cases[] = {
        { "", "" },                                   // empty text: nothing at all
        { "\f3error", "error\n" },
        { "plain", "plain\n" },
        { text, "error \xC3\xA9\xD0\x96!\n" },       // U+00E9 and U+0416 in UTF-8
        { "\f", "\n" },                              // a colour lead at the very end
    };
    for(auto &c : cases) EXPECT_EQ(written(c.in.c_str()), c.out) << c.in;
}

TEST(serverlog, longtextwrittenwhole)
{
    // 400 two-byte characters need more than one pass through the output buffer;
    // none may be split or lost.
    char e = char(unitocharset(0xE9));
    std::string text(400, e), expect;
    for(int i = 0; i < 400; i++) expect += "\xC3\xA9";
    EXPECT_EQ(written(text.c_str()), expect + "\n");
}

TEST(serverlog, fileonlywhenopened)
{
    std::string path = scratchpath("open");
    openserverlog(nullptr);
    EXPECT_EQ(getserverlogfile(), nullptr);
    serverlog("dropped %d", 1);

    openserverlog(path.c_str());
    ASSERT_NE(getserverlogfile(), nullptr);
    serverlog("line %d", 1);
    std::string longline(600, 'x');
    serverlog("%s", longline.c_str());
    closeserverlog();
    EXPECT_EQ(getserverlogfile(), nullptr);
    EXPECT_EQ(readfile(path), "line 1\n" + std::string(511, 'x') + "\n");

    // Reopening truncates; an empty name closes.
    openserverlog(path.c_str());
    serverlog("again");
    openserverlog("");
    EXPECT_EQ(getserverlogfile(), nullptr);
    serverlog("after close");
    EXPECT_EQ(readfile(path), "again\n");
    remove(path.c_str());

    // A file that cannot be opened leaves no log file.
    openserverlog("/nonexistent-folder-for-log/x/log.txt");
    EXPECT_EQ(getserverlogfile(), nullptr);
}

// Runs last in this program: once started, the ring stays on.
TEST(serverlog, consolering)
{
    static int shown = 0;
    static std::string lastshown;
    startserverconsole([](const serverconsoleslot &slot) { shown++; lastshown.assign(slot.text, slot.length); });
    std::string path = scratchpath("ring");
    openserverlog(path.c_str());

    std::string longline(600, 'y');
    serverlog("%s", longline.c_str());
    EXPECT_EQ(serverconsolecount(), 1);
    const serverconsoleslot &first = serverconsoleline(0);
    EXPECT_EQ(first.length, 511);
    EXPECT_EQ(std::string(first.text), std::string(510, 'y') + "\n");
    EXPECT_EQ(lastshown, std::string(510, 'y') + "\n");
    closeserverlog();
    EXPECT_EQ(readfile(path), std::string(511, 'y') + "\n");
    remove(path.c_str());

    for(int i = 1; i <= 200; i++) serverlog("line %d", i);
    EXPECT_EQ(shown, 201);
    EXPECT_EQ(serverconsolecount(), 200);
    EXPECT_STREQ(serverconsoleline(0).text, "line 1\n");     // the 600-character line is gone
    EXPECT_STREQ(serverconsoleline(199).text, "line 200\n");
    EXPECT_EQ(serverconsoleline(199).length, 9);
}

// Sets the home folder for the rest of this program: keep it last.
TEST(serverlog, relativenameinhomefolder)
{
    std::string home = testing::TempDir() + "serverlog_home_" + std::to_string(getpid());
    ASSERT_NE(assignhomefolder(home.c_str()), nullptr);
    openserverlog("logs/today/log.txt");
    ASSERT_NE(getserverlogfile(), nullptr);
    serverlog("in the home folder");
    closeserverlog();
    std::string path = home + "/logs/today/log.txt";
    EXPECT_EQ(readfile(path), "in the home folder\n");
    remove(path.c_str());

    // A name that climbs out of the home folder is refused.
    openserverlog("../escaped-log.txt");
    EXPECT_EQ(getserverlogfile(), nullptr);
}

namespace
{
    std::vector<std::string> peerlines;
    void keeppeerline(const char *text) { peerlines.push_back(text); }
}

// Lines about one address: one a second, the latest held line written once
// the second has passed with the count of those left out; other addresses
// are not held up; quiet addresses are forgotten.
TEST(peerlog, onelineperaddressasecond)
{
    peerlogger l(keeppeerline);
    peerlines.clear();
    const uint a = 0x0100007F, b = 0x0200007F;
    struct { long long at; uint address; const char *text; std::vector<std::string> want; } steps[] = {
        { 0, a, "client connected (a)", {"client connected (a)"} },
        { 10, a, "client (a) disconnected because: end of packet", {} },
        { 20, b, "client connected (b)", {"client connected (b)"} },
        { 999, a, nullptr, {} },
        { 1000, a, nullptr, {"client (a) disconnected because: end of packet"} },
        { 1500, a, "client connected (a)", {} },
        { 1600, a, "client (a) disconnected because: overflow", {} },
        { 1700, a, "client connected (a)", {} },
        { 1999, a, nullptr, {} },
        { 2000, a, nullptr, {"client connected (a) (2 more lines of this address left out)"} },
        { 3100, a, "disconnected client (a)", {"disconnected client (a)"} },
    };
    for(auto &s : steps)
    {
        peerlines.clear();
        if(s.text) l.line(s.address, s.at, s.text);
        else l.flush(s.at);
        EXPECT_EQ(peerlines, s.want) << "at " << s.at;
    }
    l.flush(10000);
    EXPECT_EQ(l.tracked(), 0);

    // A long flood writes a line a second however many come.
    peerlogger flood(keeppeerline);
    peerlines.clear();
    for(long long t = 0; t < 10000; t++)
    {
        flood.line(a, t, "client connected (a)");
        flood.flush(t);
    }
    EXPECT_EQ(peerlines.size(), 10u);
    EXPECT_EQ(peerlines.back(), "client connected (a) (999 more lines of this address left out)");
}
