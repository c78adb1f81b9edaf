// Fatal errors and the crash guard, each run in a child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "net/serverlog.h"
#include "shared/files.h"
#include "shell/fatal.h"
#include "testfiles.h"

namespace
{
    // Not inlined and not static-folded, so the report can name it.
    __attribute__((noinline, no_sanitize("address", "undefined"))) void crashbynullwrite(volatile int *target)
    {
        *target = 42;
    }

    __attribute__((noinline)) void crashdeeper(volatile int *target)
    {
        crashbynullwrite(target);
        asm volatile("" ::: "memory");
    }
}

TEST(fatalerror, cutat259andlogged)
{
    std::string home = testing::TempDir() + "fatalhome/";
    std::string longtext(300, 'x');
    EXPECT_EXIT(
        {
            assignhomefolder(home.c_str());
            openserverlog("fatal.txt");
            fatalerror("%s%s", "", longtext.c_str());
        },
        testing::ExitedWithCode(1), "^x{259}\n$");
    std::string log = readfile(home + "fatal.txt");
    EXPECT_EQ(log, std::string(259, 'x') + "\n");
}

TEST(fatalerror, percentsignsshownunchanged)
{
    EXPECT_EXIT(fatalerror("%s", "100% sure %d"), testing::ExitedWithCode(1), "100% sure %d");
}

TEST(crashguard, nulldereferencereportsfunction)
{
    std::string home = testing::TempDir() + "crashhome/";
    EXPECT_EXIT(
        {
            assignhomefolder(home.c_str());
            openserverlog("crash.txt");
            installcrashguard();
            crashdeeper(nullptr);
        },
        testing::ExitedWithCode(1), "Linux signal: 0xb \\[0x0\\][^$]*crashbynullwrite");
    std::string log = readfile(home + "crash.txt");
    EXPECT_NE(log.find("Vorn 2: Glimmerhavn Linux signal: 0xb [0x0]\n\n"), std::string::npos) << log;
    EXPECT_NE(log.find("crashbynullwrite"), std::string::npos) << log;
    EXPECT_NE(log.find("crashdeeper"), std::string::npos) << log;
    EXPECT_NE(log.find(" - "), std::string::npos) << log;
}

TEST(crashguard, abortisreported)
{
    EXPECT_EXIT(
        {
            installcrashguard();
            abort();
        },
        testing::ExitedWithCode(1), "Linux signal: 0x6 \\[-1\\]");
}

// The sanitizer's allocator reports a double free itself.
#ifndef __SANITIZE_ADDRESS__
// A damaged heap found by the allocator aborts with the allocator's lock held
// (it is taken once the program has had a second thread): the report still
// comes, and the program ends rather than waiting for that lock.
TEST(crashguard, aheapdamagedundertheallocatorslockisreported)
{
    EXPECT_EXIT(
        {
            installcrashguard();
            std::thread([] {}).join();
            // A wait for the lock ends the child here instead of hanging.
            alarm(20);
            void *volatile block = malloc(2000);
            void *volatile after = malloc(2000);
            free(block);
            free(block);
            free(after);
        },
        testing::ExitedWithCode(1), "Linux signal: 0x6 \\[-1\\]");
}
#endif
