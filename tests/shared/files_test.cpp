/*
 * Runs the path and file lookup functions against real folders under the test temp directory.
 * Helpers build a scratch tree with shell commands, the tests register parts of it as home or
 * package folders, and the paths that come back are compared with that tree. The home folder, the
 * package folders, HOME and the working directory are process-wide state, so tests that change
 * home, HOME or the working directory put them back, while registered package folders stay for the
 * tests that follow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "shared/files.h"

namespace
{
    // A fresh folder per test; the search places are program-wide, so each
    // test gives its folders unique names.
    std::string scratchfolder(const char *name)
    {
        // The process id keeps two runs at the same time apart. Removing the folder first means
        // leftovers from an earlier process with the same id cannot add files to a listing.
        std::string path = std::string(testing::TempDir()) + "files_" + name + "_" + std::to_string(getpid());
        std::string cmd = "rm -rf '" + path + "' && mkdir -p '" + path + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        return path;
    }

    // Creates the missing parent folders, then the file. ASSERT_EQ needs a function returning
    // void, and on failure it leaves only this helper, so the calling test carries on.
    void makefile(const std::string &path, const char *text = "x")
    {
        std::string cmd = "mkdir -p \"$(dirname '" + path + "')\"";
        ASSERT_EQ(system(cmd.c_str()), 0);
        std::ofstream(path) << text;
    }

    // Takes over the strings the listing allocated: it copies them, frees each one and sets the
    // length to 0. Without that last step the next listing would append behind freed pointers.
    std::vector<std::string> names(growarray<char *> &files)
    {
        std::vector<std::string> out;
        for(char *f : files) out.push_back(f);
        for(char *&f : files) deletearray(f);
        files.setlength(0);
        return out;
    }

    // Puts the program-wide home folder back at the end of a test, also when an ASSERT returns
    // early. It must be declared before the test's first assignhomefolder call, or it saves the
    // test's own folder.
    struct homeguard
    {
        std::string old;
        homeguard() { old = homefolder(); }
        ~homeguard()
        {
            if(old.empty()) assignhomefolder("");   // refused: stays as the test left it
            else assignhomefolder(old.c_str());
        }
    };
}

TEST(files, normalizepath)
{
    struct { const char *in, *out; } cases[] =
    {
        { "data/../packages/./base/x.ogz", "packages/base/x.ogz" },
        { "a/b/../../c", "c" },
        { "a\\b\\c.png", "a/b/c.png" },
        { "<x>images\\a.png&<y>images/./b.png", "<x>images/a.png&<y>images/b.png" },
        { "<a><b:1,2>x/../y.png", "<a><b:1,2>y.png" },
        { "<broken/./x&a/./b", "<broken/./x&a/./b" },     // no '>': the rest is kept
        { "a/./b&c/../d", "a/b&d" },
        { "../x", "../x" },                                  // nothing to fold into
        { "../../a/../b", "../../b" },
        { "a/..", "a/.." },                                  // a final ".." is never folded
        { "/abs/./x", "/abs/x" },
        { "./x", "x" },
        { "", "" },
    };
    for(auto &t : cases)
    {
        // The path is copied into a writable array because a string literal must not be modified.
        // Each input has to fit in 64 characters with its terminator. In the first case "data/.."
        // folds away and "./" drops out, leaving "packages/base/x.ogz".
        char buf[64];
        strcpy(buf, t.in);
        EXPECT_STREQ(normalizepath(buf), t.out) << t.in;
    }
    EXPECT_STREQ(normalizedcopy("p\\q/./r"), "p/q/r");
}

TEST(files, homemarkerandhomefolder)
{
    homeguard keep;
    // The value is copied at once, since a later setenv may invalidate the pointer getenv
    // returned.
    std::string oldhome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", "/users/x/docs", 1);
    struct { const char *in, *out; } cases[] =
    {
        { "~/games", "/users/x/docs/games" },
        { "~", "/users/x/docs" },
        { "$HOME/x", "/users/x/docs/x" },
        { "/opt/a~b/c", "/opt/a~b/c" },        // a tilde inside a name is kept
        { "~user/x", "~user/x" },
        { "/plain", "/plain" },
    };
    for(auto &t : cases)
    {
        fixedstring out;
        EXPECT_TRUE(expandhomemarker(out, t.in));
        EXPECT_STREQ(out, t.out) << t.in;
    }
    // The result has the marker expanded and a slash added at the end. Two lines below, "/h/./g/"
    // is also normalized and does not get a second slash.
    EXPECT_STREQ(assignhomefolder("~/games"), "/users/x/docs/games/");
    EXPECT_STREQ(homefolder(), "/users/x/docs/games/");
    EXPECT_STREQ(assignhomefolder("/h/./g/"), "/h/g/");
    EXPECT_EQ(assignhomefolder(""), nullptr);

    // Without HOME a marker cannot be expanded, so both calls that contain one fail, while a path
    // with no marker still succeeds.
    unsetenv("HOME");
    fixedstring out;
    EXPECT_FALSE(expandhomemarker(out, "~/games"));
    EXPECT_EQ(assignhomefolder("$HOME/x"), nullptr);
    EXPECT_TRUE(expandhomemarker(out, "/no/marker"));
    setenv("HOME", oldhome.c_str(), 1);
}

TEST(files, pathhelpers)
{
    EXPECT_STREQ(dirpart("a/b/c.png"), "a/b");
    EXPECT_STREQ(dirpart("a\\b"), "a");
    EXPECT_STREQ(dirpart("/x"), "");
    EXPECT_STREQ(dirpart("name"), "");
    EXPECT_STREQ(joindirpath("models/x", "skin.png"), "models/x/skin.png");
    // The leading <...> parts stay in front and the folder goes between them and the file name.
    // With no folder, as in the next case, the extra prefix goes after the name's own prefix.
    EXPECT_STREQ(joindirpath("models/x", "<mad:1/1/1><ffmask:0.5>skin.png"), "<mad:1/1/1><ffmask:0.5>models/x/skin.png");
    EXPECT_STREQ(joindirpath(nullptr, "<c>n.png", "<extra>"), "<c><extra>n.png");
    EXPECT_STREQ(joindirpath(nullptr, "plain"), "plain");
    std::string longname(300, 'n');
    // "dir/" and 300 letters would make 304 characters, so the result is cut to 259 instead of
    // running over.
    EXPECT_EQ(strlen(joindirpath("dir", longname.c_str())), 259u);
    EXPECT_FALSE(makedirectory(""));
}

TEST(files, writesgobelowthehomefolder)
{
    homeguard keep;
    std::string home = scratchfolder("writehome");
    ASSERT_TRUE(assignhomefolder(home.c_str()));

    // Asking for a path to write also creates the folders it needs, here a and a/b, so the caller
    // can open the file straight away.
    const char *path = locatefile("a/b/c.cfg", "w");
    ASSERT_TRUE(path);
    EXPECT_EQ(std::string(path), home + "/a/b/c.cfg");
    EXPECT_TRUE(platform::isfolder((home + "/a/b").c_str()));
    EXPECT_EQ(std::string(locatefile("config.cfg", "wb")), home + "/config.cfg");
    // The name is folded before it is judged, so a ".." that stays inside the home folder is
    // accepted, while "a/../../x" below still climbs out and is refused.
    EXPECT_EQ(std::string(locatefile("x/../y.cfg", "a")), home + "/y.cfg");

    // Names that would leave the home folder are refused for writing.
    for(const char *bad : { "../x.cfg", "../../.bashrc", "a/../../x", "/etc/passwd", "..\\x", "" })
        EXPECT_EQ(locatefile(bad, "w"), nullptr) << bad;
    EXPECT_FALSE(platform::exists((home + "/../x.cfg").c_str()));

    // Reading: home first, else the name itself; mode "e" wants an existing file.
    makefile(home + "/data/here.cfg");
    EXPECT_EQ(std::string(locatefile("data/here.cfg", "r")), home + "/data/here.cfg");
    EXPECT_STREQ(locatefile("data/missing.cfg", "r"), "data/missing.cfg");
    EXPECT_EQ(locatefile("data/missing.cfg", "e"), nullptr);
    EXPECT_TRUE(pathexists((home + "/data/here.cfg").c_str(), "r"));
    // For writing, the file may be missing as long as its folder exists: data is there, nodir is
    // not.
    EXPECT_TRUE(pathexists((home + "/data/new.cfg").c_str(), "w"));
    EXPECT_FALSE(pathexists((home + "/nodir/new.cfg").c_str(), "w"));
}

TEST(files, packagefolderorderandfilters)
{
    homeguard keep;
    std::string root = scratchfolder("packages");
    ASSERT_TRUE(assignhomefolder((root + "/home").c_str()));
    std::string filtered = root + "/mods/packages/";
    // A folder whose path ends in "packages" is registered as its parent and marked as filtered.
    // The bare "packages" below has no parent part to fall back to and keeps its name.
    EXPECT_EQ(std::string(registerpackagefolder(filtered.c_str())), root + "/mods/");
    std::string plain = root + "/plain";
    EXPECT_EQ(std::string(registerpackagefolder(plain.c_str())), plain + "/");
    EXPECT_STREQ(registerpackagefolder("packages"), "packages/");
    EXPECT_EQ(registerpackagefolder(""), nullptr);

    // Both package folders hold both files, so each result depends on search order and filter
    // alone: mods was registered first, yet it is passed over for "data/".
    makefile(root + "/mods/packages/base/m.ogz");
    makefile(root + "/plain/packages/base/m.ogz");
    makefile(root + "/mods/data/stdlib.cfg");
    makefile(root + "/plain/data/stdlib.cfg");
    // The filtered folder comes first for names under "packages/" only.
    EXPECT_EQ(std::string(locatefile("packages/base/m.ogz", "rb")), root + "/mods/packages/base/m.ogz");
    EXPECT_EQ(std::string(locatefile("data/stdlib.cfg", "rb")), root + "/plain/data/stdlib.cfg");
    // The home folder wins over every package folder.
    makefile(root + "/home/packages/base/m.ogz");
    EXPECT_EQ(std::string(locatefile("packages/base/m.ogz", "rb")), root + "/home/packages/base/m.ogz");
}

TEST(files, listingsskipotherextensions)
{
    std::string dir = scratchfolder("list");
    for(const char *n : { "m1.ogz", "m1.ogz.bak", "ogz", ".ogz", "m2.OGZ", "m3.ogz" }) makefile(dir + "/" + n);
    growarray<char *> files;
    EXPECT_TRUE(listdirectory(dir.c_str(), false, "ogz", files));
    std::vector<std::string> got = names(files);
    std::sort(got.begin(), got.end());
    // The extension must match in case, stand at the very end and follow a non-empty name. That
    // drops m2.OGZ, m1.ogz.bak, ogz and .ogz, and the two names left lose their extension.
    EXPECT_EQ(got, (std::vector<std::string>{ "m1", "m3" }));

    // The result is false both when nothing in the folder matches and when the folder does not
    // exist. A null extension turns the filter off.
    EXPECT_FALSE(listdirectory(dir.c_str(), false, "cfg", files));
    EXPECT_FALSE(listdirectory((dir + "/none").c_str(), false, nullptr, files));
    EXPECT_TRUE(listdirectory(dir.c_str(), false, nullptr, files));
    got = names(files);
    EXPECT_EQ(got.size(), 8u);   // six files with "." and ".."
    EXPECT_NE(std::find(got.begin(), got.end(), ".."), got.end());
}

TEST(files, collectfilesvisitseveryplace)
{
    homeguard keep;
    std::string root = scratchfolder("collect");
    makefile(root + "/work/maps/a.ogz");
    makefile(root + "/home/maps/b.ogz");
    makefile(root + "/p1/maps/c.ogz");
    makefile(root + "/p1/maps/c.cfg");
    makefile(root + "/p2/packages/maps/d.ogz");
    makefile(root + "/p2/maps/hidden.ogz");
    ASSERT_TRUE(assignhomefolder((root + "/home").c_str()));
    registerpackagefolder((root + "/p1").c_str());
    registerpackagefolder((root + "/p2/packages").c_str());

    char oldcwd[4096];
    ASSERT_TRUE(getcwd(oldcwd, sizeof(oldcwd)));
    // The relative name "maps/" is also looked up in the working directory, so moving to work is
    // what makes a.ogz visible.
    ASSERT_EQ(chdir((root + "/work").c_str()), 0);
    growarray<char *> files;
    int places = collectfiles("maps/", "ogz", files);
    std::vector<std::string> got = names(files);
    // The filtered folder only serves names under "packages/".
    EXPECT_EQ(places, 3);
    // The names are not sorted here, so this also fixes the search order: working directory, home,
    // then package folders. c.cfg is left out by its extension.
    EXPECT_EQ(got, (std::vector<std::string>{ "a", "b", "c" }));

    places = collectfiles("packages/maps", "ogz", files);
    EXPECT_EQ(places, 1);
    EXPECT_EQ(names(files), (std::vector<std::string>{ "d" }));
    ASSERT_EQ(chdir(oldcwd), 0);
}
