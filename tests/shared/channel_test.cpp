#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared/channel.h"

namespace
{
    // What a sink was handed, one "type flags text" line per message.
    std::string received;
    void recordingsink(int type, const char *text, int flags)
    {
        received += std::to_string(type) + " " + std::to_string(flags) + " " + text + "\n";
    }

    // What a run of the channel in a fresh process (nothing printed and no
    // test sink registered yet) handed to a sink registered late, on stderr.
    void latesinkrun()
    {
        conprintf(conmsgwarning, "first %d", 1);
        conprintnolog(conmsginfo, "secret");
        coninfo("third");
        addmessagesink(recordingsink);
        conprintf(conmsgerror, "after");
        fprintf(stderr, "<<%s>>", received.c_str());
        fflush(stderr);
        exit(0);
    }
}

// A sink that registers late gets what was printed before, in order and with
// its flags, then every new message; the console and the log did not take
// the messages from it.
TEST(channel, latesinkgetsthekeptmessagesinorder)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(latesinkrun(), testing::ExitedWithCode(0),
                "<<(.*\n)*2 0 first 1\n1 1 secret\n1 0 third\n4 0 after\n>>");
}

// Every sink registered sees a new message once, in registration order, and
// a long text arrives cut to 511 characters.
TEST(channel, eachsinkgetsanewmessageonce)
{
    addmessagesink(recordingsink);
    received.clear();
    std::string longtext(600, 'y');
    conprintf(conmsgdebug, "%s", longtext.c_str());
    conprintf(conmsgecho, "short");
    EXPECT_EQ(received, "8 0 " + std::string(511, 'y') + "\n32 0 short\n");
}

// A fatal error reaches the sinks flagged as fatal, then the error window,
// and the process ends with 1; it is not kept for sinks that come later.
TEST(channel, fatalerrorgoestosinksthenwindow)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            addmessagesink(recordingsink);
            setfatalwindow([](const char *text) {
                fprintf(stderr, "<<%swindow %s>>", received.c_str(), text);
                fflush(stderr);
            });
            fatalerror("broken %s", "invariant");
        },
        testing::ExitedWithCode(1), "broken invariant\n<<4 2 broken invariant\nwindow broken invariant>>");
}
