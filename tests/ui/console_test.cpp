#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "net/serverlog.h"
#include "script/script.h"
#include "shared/charset.h"
#include "shell/clock.h"
#include "testfiles.h"
#include "ui/console.h"

namespace
{
    // Sets maxcon the way a script assignment ends: storage, then its handler.
    void setmaxcon(int n)
    {
        ident *id = lookupident("maxcon");
        ASSERT_NE(id, nullptr);
        *id->istorage = n;
        if(id->changed) id->changed();
    }

    struct console : testing::Test
    {
        void SetUp() override
        {
            initargidents();
            clearconsole();
            setmaxcon(200);
            conscroll = miniconscroll = 0;
        }
        void TearDown() override
        {
            closeserverlog();
            clearconsole();
            setmaxcon(200);
        }
    };
}

TEST_F(console, linereacheslogasutf8)
{
    std::string path = testing::TempDir() + "console_log_" + std::to_string(getpid()) + ".txt";
    openserverlog(path.c_str());
    ASSERT_NE(getserverlogfile(), nullptr);

    char e = char(unitocharset(0xE9));
    ASSERT_NE(e, 0);
    totalmillis = 1234;
    conprintf(conmsgerror, "\f3caf%c \fs%d\fr warnings", e, 3);
    coninfo("second %s", "line\nwith a break");
    std::string longtext(600, 'z');
    conprintf(conmsgwarning, "%s", longtext.c_str());
    closeserverlog();

    EXPECT_EQ(readfile(path), "caf\xC3\xA9 3 warnings\nsecond line\nwith a break\n" + std::string(511, 'z') + "\n");
    remove(path.c_str());

    // The console keeps the line as printed, colour codes included.
    ASSERT_EQ(conlines.count, 3);
    EXPECT_EQ(std::string(conlines.line(2).text), std::string("\f3caf") + e + " \fs3\fr warnings");
    EXPECT_EQ(conlines.line(2).type, conmsgerror);
    EXPECT_EQ(conlines.line(2).time, 1234);
    EXPECT_EQ(conlines.line(1).type, conmsginfo);
    EXPECT_EQ(std::string(conlines.line(0).text), std::string(511, 'z'));
    EXPECT_EQ(conlines.line(0).type, conmsgwarning);
    totalmillis = 0;
}

TEST_F(console, maxconlimitsthering)
{
    setmaxcon(10);
    for(int i = 0; i < 12; i++) conprintf(conmsginfo, "line %d", i);
    ASSERT_EQ(conlines.count, 10);
    EXPECT_STREQ(conlines.line(0).text, "line 11");
    EXPECT_STREQ(conlines.line(9).text, "line 2");

    // Lowering the limit drops the oldest lines, as new messages would.
    clearconsole();
    setmaxcon(200);
    for(int i = 0; i < 50; i++) conprintf(conmsginfo, "line %d", i);
    setmaxcon(10);
    ASSERT_EQ(conlines.count, 10);
    EXPECT_STREQ(conlines.line(0).text, "line 49");
    EXPECT_STREQ(conlines.line(9).text, "line 40");
    conprintf(conmsginfo, "line 50");
    EXPECT_EQ(conlines.count, 10);
    EXPECT_STREQ(conlines.line(9).text, "line 41");

    clearconsole();
    EXPECT_EQ(conlines.count, 0);
    clearconsole();   // nothing to do on an empty console
    EXPECT_EQ(conlines.count, 0);
}

TEST_F(console, fullringreusesbuffers)
{
    setmaxcon(1000);
    for(int i = 0; i < 1000; i++) conprintf(conmsginfo, "%d", i);
    ASSERT_EQ(conlines.count, 1000);
    const char *oldest = conlines.line(999).text;
    EXPECT_STREQ(oldest, "0");
    conprintf(conmsginfo, "new");
    EXPECT_EQ(conlines.count, 1000);
    EXPECT_EQ(conlines.line(0).text, oldest);   // the oldest line's buffer, not a new one
    EXPECT_STREQ(conlines.line(0).text, "new");
    EXPECT_STREQ(conlines.line(999).text, "1");
}

TEST_F(console, scrollingcountsfilteredlines)
{
    // Newest first: line i has type 1 when i is even, 2 when odd.
    for(int i = 29; i >= 0; i--) conprintf(i % 2 ? conmsgwarning : conmsginfo, "line %d", i);
    int offset = 0;
    scrollconlines(offset, conmsginfo, 5);
    EXPECT_EQ(offset, 10);
    scrollconlines(offset, conmsginfo, -2);
    EXPECT_EQ(offset, 6);
    scrollconlines(offset, conmsginfo | conmsgwarning, 3);
    EXPECT_EQ(offset, 9);
    scrollconlines(offset, conmsginfo, -100);
    EXPECT_EQ(offset, 0);
    scrollconlines(offset, conmsginfo, 100);
    EXPECT_EQ(offset, 29);
    // A filter nothing passes walks to the end and stops there.
    offset = 3;
    scrollconlines(offset, conmsgchat, 1);
    EXPECT_EQ(offset, 29);
    // An offset beyond the ring is clamped first; an empty ring gives 0.
    offset = 500;
    scrollconlines(offset, conmsginfo, 0);
    EXPECT_EQ(offset, 29);
    clearconsole();
    scrollconlines(offset, conmsginfo, 4);
    EXPECT_EQ(offset, 0);
}
