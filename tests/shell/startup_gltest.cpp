// Start-up order, run in a fresh child process with a small data set.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/startup.h"
#include "shell/window.h"
#include "testfiles.h"

namespace
{
    // Binary mode keeps the text byte for byte. The stream creates the file but no folders, so the
    // target folder has to exist already.
    void writefile(const std::string &path, const std::string &text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    // A data set in a fresh folder: the program runs from there with its home
    // folder inside it.
    struct dataset
    {
        // Both paths end in a slash, because file names are appended to them directly.
        std::string root, home;

        explicit dataset(const char *name)
        {
            // The folder name carries no process id. A threadsafe death test runs the test body
            // again in a new process, which must arrive at the same folder for the parent to read
            // the log afterwards. That child also passes through this constructor, so it wipes the
            // folder and fills it again before starting.
            root = testing::TempDir() + name + "/";
            home = root + "home/";
            std::string cmd = "rm -rf '" + root + "' && mkdir -p '" + root + "data' '" + root + "packages/textures' '" + home + "'";
            EXPECT_EQ(system(cmd.c_str()), 0);
        }
        void add(const std::string &file, const std::string &text) { writefile(root + file, text); }
        void addnotexture()
        {
            // A tiny valid PNG: 1x1 magenta.
            static const unsigned char png[] = {
                0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
                0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53,
                0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xf0, 0x1f,
                0x00, 0x04, 0x00, 0x01, 0xff, 0x1c, 0xf7, 0xe9, 0x5c, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e,
                0x44, 0xae, 0x42, 0x60, 0x82
            };
            std::ofstream out(root + "packages/textures/notexture.png", std::ios::binary);
            // The length comes from the array, since the image contains zero bytes that would end
            // a C string early.
            out.write(reinterpret_cast<const char *>(png), sizeof(png));
        }
        std::string log() const { return readfile(home + "log.txt"); }

        // Runs the program's start-up in this process (a death-test child).
        [[noreturn]] void run(std::vector<std::string> extra = {})
        {
            // 99 and 98 are statuses no test expects, so a failed folder change or a return from
            // shellmain shows up as a wrong exit code instead of passing for a normal quit.
            if(chdir(root.c_str()) != 0) _exit(99);
            std::vector<std::string> args = { "glimmerhavn", "-q" + home, "-glog.txt" };
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char *> argv;
            // These pointers lead into the strings of args, so args must not grow or change from
            // here until shellmain is done.
            for(std::string &a : args) argv.push_back(&a[0]);
            // Like the argv of a real main, the array ends in a null pointer that the count leaves
            // out.
            argv.push_back(nullptr);
            shellmain(int(args.size()), argv.data());
            _exit(98);
        }
    };

    // The "init: " lines of a log, in order.
    std::vector<std::string> initlines(const std::string &log)
    {
        std::vector<std::string> out;
        std::istringstream in(log);
        // Searching backwards from position 0 matches only at the start of the line. Cutting six
        // characters drops the prefix, so "init: sdl" gives "sdl".
        for(std::string line; std::getline(in, line);) if(line.rfind("init: ", 0) == 0) out.push_back(line.substr(6));
        return out;
    }

    // Changes LSAN_OPTIONS around each test so that the child processes inherit it, then puts the
    // old state back.
    struct startup : testing::Test
    {
        std::string savedlsan;
        bool hadlsan = false;

        void SetUp() override
        {
            GTEST_FLAG_SET(death_test_style, "threadsafe");
            // The children end through exit after SDL_Quit has unloaded the
            // driver libraries, whose blocks then can neither be freed nor
            // attributed: a leak check there only reports the drivers.
            const char *lsan = getenv("LSAN_OPTIONS");
            // Kept apart from the saved text, because a variable set to an empty string must be
            // restored as empty, not removed.
            hadlsan = lsan != nullptr;
            if(lsan) savedlsan = lsan;
            // Existing options stay in front: "verbosity=1" becomes "verbosity=1:detect_leaks=0",
            // and an unset variable becomes just "detect_leaks=0".
            setenv("LSAN_OPTIONS", (savedlsan + (savedlsan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
        }
        void TearDown() override
        {
            if(hadlsan) setenv("LSAN_OPTIONS", savedlsan.c_str(), 1);
            else unsetenv("LSAN_OPTIONS");
        }
    };
}

TEST_F(startup, missingstdlibisfatal)
{
    dataset d("startupnostdlib");
    d.addnotexture();
    // The pattern is a regular expression matched against the child's stderr, hence the escaped
    // parentheses.
    EXPECT_EXIT(d.run(), testing::ExitedWithCode(1), "cannot find data files \\(you are running from the wrong folder, try .bat file in the main folder\\)");
    std::string log = d.log();
    EXPECT_NE(log.find("Setting log file: log.txt\n"), std::string::npos) << log;
    // The list ends at "console": the start stops there, before "world" is logged.
    EXPECT_EQ(initlines(log), (std::vector<std::string>{ "sdl", "net", "game", "video", "gl", "console" })) << log;
    EXPECT_NE(log.find("cannot find data files"), std::string::npos);
}

TEST_F(startup, emptystdlibcountsasmissing)
{
    dataset d("startupemptystdlib");
    d.addnotexture();
    d.add("data/stdlib.cfg", "");
    EXPECT_EXIT(d.run(), testing::ExitedWithCode(1), "cannot find data files");
}

TEST_F(startup, missingfontdefinitions)
{
    dataset d("startupnofont");
    d.addnotexture();
    // A lone comment is enough to make the library count as present, so the start gets as far as
    // the fonts.
    d.add("data/stdlib.cfg", "// library\n");
    EXPECT_EXIT(d.run(), testing::ExitedWithCode(1), "cannot find font definitions");
}

TEST_F(startup, fontfilewithoutdefaultfont)
{
    dataset d("startupnodefaultfont");
    d.addnotexture();
    d.add("data/stdlib.cfg", "// library\n");
    d.add("data/font.cfg", "// no fonts\n");
    EXPECT_EXIT(d.run(), testing::ExitedWithCode(1), "no default font specified");
}

TEST_F(startup, missingcoretexture)
{
    dataset d("startupnotexture");
    d.add("data/stdlib.cfg", "// library\n");
    // The font files are absent here too, yet the texture message is expected, so the textures
    // have to be checked before the fonts.
    EXPECT_EXIT(d.run(), testing::ExitedWithCode(1), "could not find core textures");
}

namespace
{
    void addminimal(dataset &d)
    {
        d.addnotexture();
        d.add("data/stdlib.cfg", "// library\n");
        // The shipped shader definitions and default font.
        for(const char *file : { "data/glsl.cfg", "data/font.cfg", "data/font.png" })
        {
            std::string text = readfile(std::string(GLIMMERHAVN_SOURCE) + "/" + file);
            // A fatal assertion leaves only this helper, not the test that called it.
            ASSERT_FALSE(text.empty()) << file;
            d.add(file, text);
        }
    }

    bool hasline(const std::string &text, const std::string &line)
    {
        // The added newlines make only whole lines match: "fsaa 2" is not found in "fsaa 24". A
        // last line without a newline is not found either.
        return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
    }
}

TEST_F(startup, fullorderthenquit)
{
    dataset d("startupfull");
    addminimal(d);
    // No "config.cfg": the defaults run instead. "once.cfg" runs once.
    d.add("data/defaults.cfg", "depthbits 16\n");
    d.add("home/once.cfg", "fsaa 2\n");
    EXPECT_EXIT(d.run({ "-t0", "-xquit" }), testing::ExitedWithCode(0), "");
    std::string log = d.log();
    EXPECT_EQ(initlines(log), (std::vector<std::string>{ "sdl", "net", "game", "video", "gl", "console", "world", "sound",
                                                          "cfg", "render", "mainloop" })) << log;
    // The data set starts without this file, so its contents come from the child. The 16 shows
    // that the defaults ran, the 2 that "once.cfg" did.
    std::string initcfg = readfile(d.home + "init.cfg");
    EXPECT_TRUE(hasline(initcfg, "depthbits 16")) << initcfg;
    EXPECT_TRUE(hasline(initcfg, "fsaa 2")) << initcfg;
    EXPECT_TRUE(hasline(initcfg, "fullscreen 0")) << initcfg;
    EXPECT_FALSE(access((d.home + "once.cfg").c_str(), F_OK) == 0);

    // With a "config.cfg" the defaults do not run; "init.cfg" of the last
    // exit is read first, the configuration after it.
    d.add("home/config.cfg", "depthbits 24\n");
    EXPECT_EXIT(d.run({ "-t0", "-xquit", "-lpackages/base/startmap" }), testing::ExitedWithCode(0), "");
    initcfg = readfile(d.home + "init.cfg");
    // "defaults.cfg" still says 16, so 24 shows that "config.cfg" took its place.
    EXPECT_TRUE(hasline(initcfg, "depthbits 24")) << initcfg;
    EXPECT_TRUE(hasline(initcfg, "fsaa 2")) << initcfg;
    log = d.log();
    EXPECT_EQ(initlines(log).back(), "localconnect") << log;
}

TEST_F(startup, commandlinesizeshapesthewindow)
{
    dataset d("startupsize");
    addminimal(d);
    EXPECT_EXIT(d.run({ "-t0", "-h600", "-xquit" }), testing::ExitedWithCode(0), "");
    std::string initcfg = readfile(d.home + "init.cfg");
    EXPECT_TRUE(hasline(initcfg, "scr_h 600")) << initcfg;
    // The width followed the desktop's aspect.
    EXPECT_FALSE(hasline(initcfg, "scr_w -1")) << initcfg;
}

TEST_F(startup, resetglrebuildswithoutfatalerror)
{
    // Keeps the reset's object file in this program, which registers the command.
    void (*volatile keep)() = resetgl;
    (void)keep;
    dataset d("startupresetgl");
    addminimal(d);
    // Two resets in a row also exercise a reset of state that a reset has just rebuilt.
    EXPECT_EXIT(d.run({ "-t0", "-xresetgl; resetgl; quit" }), testing::ExitedWithCode(0), "");
    std::string log = d.log();
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
}
