/*
 * Checks the platform layer against the real system: environment variables, a scratch folder on
 * disk and the unattended mode. The environment belongs to the whole process, so the test that
 * changes it saves the old values first and puts them back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <algorithm>

#include "platform/platform.h"

namespace
{
    // The folder may remain from an earlier run, so the result of makefolder is not checked here;
    // the caller tests that the folder exists.
    std::string scratchfolder(const char *name)
    {
        std::string path = std::string(testing::TempDir()) + name;
        platform::makefolder(path.c_str());
        return path;
    }
}

TEST(platform, homefolderfollowsxdgandhome)
{
    // Copied into strings because setenv may invalidate the pointer that getenv returned.
    std::string oldxdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    std::string oldhome = getenv("HOME") ? getenv("HOME") : "";
    // Empty values stand for unset variables.
    struct { const char *xdg, *home, *expected; } cases[] = {
        {"/tmp/xdgdata", "/home/someone", "/tmp/xdgdata/glimmerhavn/"},
        {"/tmp/xdgdata//", "", "/tmp/xdgdata/glimmerhavn/"},
        {"", "/home/someone", "/home/someone/.local/share/glimmerhavn/"},
        {"", "/home/someone/", "/home/someone/.local/share/glimmerhavn/"},
        {"", "/", "/.local/share/glimmerhavn/"},
        // A relative XDG value is not a valid base and is ignored.
        {"relative", "/home/someone", "/home/someone/.local/share/glimmerhavn/"},
        {"", "", ""},
        {"relative", "", ""},
    };
    for(const auto &c : cases)
    {
        if(c.xdg[0]) setenv("XDG_DATA_HOME", c.xdg, 1); else unsetenv("XDG_DATA_HOME");
        if(c.home[0]) setenv("HOME", c.home, 1); else unsetenv("HOME");
        EXPECT_EQ(platform::defaulthomefolder(), c.expected) << "XDG_DATA_HOME=" << c.xdg << " HOME=" << c.home;
    }
    if(oldxdg.empty()) unsetenv("XDG_DATA_HOME"); else setenv("XDG_DATA_HOME", oldxdg.c_str(), 1);
    setenv("HOME", oldhome.c_str(), 1);
}

TEST(platform, foldersandlistings)
{
    std::string dir = scratchfolder("platformlist");
    ASSERT_TRUE(platform::isfolder(dir.c_str()));
    EXPECT_TRUE(platform::makefolder(dir.c_str())); // already there counts as made
    std::string sub = dir + "/sub", file = dir + "/file.txt";
    ASSERT_TRUE(platform::makefolder(sub.c_str()));
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // folder is listed.
    std::ofstream(file) << "x";
    std::vector<platform::folderentry> entries;
    ASSERT_TRUE(platform::listfolder(dir.c_str(), entries));
    // The system lists entries in no particular order, so they are sorted before being checked by
    // index.
    std::sort(entries.begin(), entries.end(), [](auto &a, auto &b) { return a.name < b.name; });
    // Exactly two also means that "." and ".." are left out.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "file.txt");
    EXPECT_FALSE(entries[0].folder);
    EXPECT_EQ(entries[1].name, "sub");
    EXPECT_TRUE(entries[1].folder);
    EXPECT_FALSE(platform::makefolder(file.c_str())); // a file is not a folder
    EXPECT_TRUE(platform::removefile(file.c_str()));
    EXPECT_FALSE(platform::exists(file.c_str()));
    EXPECT_FALSE(platform::listfolder((dir + "/missing").c_str(), entries));
}

TEST(platform, testsrununattended)
{
    EXPECT_TRUE(platform::unattended());
    // A box that waited for a click would hang the test run.
    platform::errorbox("title", "must return at once under tests");
}
